#include "base/atomicfilewriter.h"

#include "base/fileutil.h"

namespace base {

AtomicFileWriter::~AtomicFileWriter() { Discard(); }

bool AtomicFileWriter::Commit() { return Finish(/*replace=*/true); }

bool AtomicFileWriter::CommitIfAbsent() { return Finish(/*replace=*/false); }

// static
std::filesystem::path AtomicFileWriter::FolderOf(const std::filesystem::path& target) {
  std::filesystem::path folder = target.parent_path();
  return folder.empty() ? std::filesystem::path(".") : folder;
}

// static
std::filesystem::path AtomicFileWriter::TempPrefix(const std::filesystem::path& target) {
  // Appended in the path's own encoding, so that no name goes through a narrow code page.
  std::filesystem::path prefix(".");
  prefix += target.filename().native();
  prefix += ".partial-";
  return prefix;
}

bool WriteFileAtomically(const std::filesystem::path& target, std::string_view contents,
                         FilePermissions permissions) {
  AtomicFileWriter writer(target, permissions);
  return writer.is_open() && WriteAll(writer.file(), contents) && writer.Commit();
}

}  // namespace base
