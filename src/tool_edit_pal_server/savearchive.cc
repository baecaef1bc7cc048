#include "tool_edit_pal_server/savearchive.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "base/atomicfilewriter.h"
#include "base/logging.h"
#include "base/scopedfd.h"
#include "base/stringutil.h"
#include "base/utfconvert.h"
#include "tool_edit_pal_server/fileinfo.h"
#include "tool_edit_pal_server/openfolder.h"
#include "tool_edit_pal_server/zipwriter.h"

namespace {

constexpr int kDeflateLevel = 8;

bool SameSizeAndTime(const FileInfo& a, const FileInfo& b) {
  return a.size == b.size && a.modified_seconds == b.modified_seconds &&
         a.modified_nanoseconds == b.modified_nanoseconds;
}

class FolderPacker {
 public:
  FolderPacker(ZipWriter* writer, const FileInfo& archive, std::string folder,
               const PackedFileObserver& after_read)
      : writer_(writer), archive_(archive), folder_(std::move(folder)), after_read_(after_read) {}

  // Packs the open `dir`; false when the archive could not be written, a file kept changing while
  // it was read, a folder went or the save folder itself cannot be listed.
  bool Pack(const OpenFolder& dir, const std::string& prefix) {
    std::vector<std::string> files, folders;
    std::vector<LeftOutFile> others;
    if (!List(dir, &files, &folders, &others)) {
      // Without its listing the archive would hold nothing, and replace the server's world.
      if (prefix.empty()) {
        unlisted_ = true;
        return false;
      }
      LeaveOut(prefix, LeftOutFile::Reason::kUnreadable);
      return true;
    }
    for (const LeftOutFile& other : others) {
      if (!LeftOutForItsName(prefix + other.path))
        LeaveOut(prefix + other.path, other.reason);
    }
    for (const std::string& name : files) {
      if (LeftOutForItsName(prefix + name))
        continue;
      if (!PackFile(dir, name, prefix + name))
        return false;
    }
    for (const std::string& name : folders) {
      if (LeftOutForItsName(prefix + name + "/"))
        continue;
      std::unique_ptr<OpenFolder> sub;
      OpenFolder::OpenResult opened = dir.OpenSubfolder(name, &sub);
      if (opened == OpenFolder::OpenResult::kGone) {
        removed_folder_ = prefix + name + "/";
        return false;
      }
      if (opened != OpenFolder::OpenResult::kOpened) {
        LeaveOut(prefix + name + "/", LeftOutFile::Reason::kUnreadable);
        continue;
      }
      if (!Pack(*sub, prefix + name + "/"))
        return false;
    }
    // A folder removed while it was packed (the save moved or deleted meanwhile) leaves an
    // archive with part of the world at most, which would replace the server's whole world.
    if (dir.WasRemoved()) {
      removed_folder_ = prefix.empty() ? "." : prefix;
      return false;
    }
    return true;
  }

  // The file that kept changing, or the folder that went, when that failed the packing; whether
  // the save folder could not be listed.
  const std::string& changing_file() const { return changing_file_; }
  const std::string& removed_folder() const { return removed_folder_; }
  bool unlisted() const { return unlisted_; }
  const std::vector<LeftOutFile>& left_out() const { return left_out_; }

  // The bytes of the files Pack would read from the open `dir`.
  static uint64_t BytesToPack(const OpenFolder& dir) {
    std::vector<OpenFolder::Entry> entries;
    if (!dir.List(&entries))
      return 0;
    uint64_t bytes = 0;
    for (const OpenFolder::Entry& entry : entries) {
      if (!entry.looked_at)
        continue;
      if (entry.type == FileInfo::Type::kRegular) {
        bytes += entry.size;
      } else if (entry.type == FileInfo::Type::kFolder) {
        std::unique_ptr<OpenFolder> sub;
        if (dir.OpenSubfolder(entry.name, &sub) == OpenFolder::OpenResult::kOpened)
          bytes += BytesToPack(*sub);
      }
    }
    return bytes;
  }

 private:
  // The names of the regular files and of the folders, each in name order, and everything else
  // (links, special files, names that cannot be looked at).
  static bool List(const OpenFolder& dir, std::vector<std::string>* files,
                   std::vector<std::string>* folders, std::vector<LeftOutFile>* others) {
    std::vector<OpenFolder::Entry> entries;
    if (!dir.List(&entries))
      return false;
    for (OpenFolder::Entry& entry : entries) {
      // Links are neither followed nor packed: a link inside a save must not pull a file from
      // elsewhere into the upload.
      if (entry.looked_at && entry.type == FileInfo::Type::kRegular)
        files->push_back(std::move(entry.name));
      else if (entry.looked_at && entry.type == FileInfo::Type::kFolder)
        folders->push_back(std::move(entry.name));
      else
        others->push_back({std::move(entry.name), entry.looked_at
                                                      ? LeftOutFile::Reason::kSpecialFile
                                                      : LeftOutFile::Reason::kUnreadable});
    }
    std::sort(files->begin(), files->end());
    std::sort(folders->begin(), folders->end());
    std::sort(others->begin(), others->end(),
              [](const LeftOutFile& a, const LeftOutFile& b) { return a.path < b.path; });
    return true;
  }

  // Entry names are flagged as UTF-8; a name that is not would make the archive unreadable for
  // strict readers (Python's zipfile, Java, libzip), so the file or folder is left out. So is a
  // name with a control character other than tab, CR and LF: libzip refuses the whole archive
  // when such a name is flagged as UTF-8, and reads it as another name (a CP437 glyph) when not.
  bool LeftOutForItsName(const std::string& relative_path) {
    if (base::IsValidUTF8(relative_path) && !HasControlCharacter(relative_path))
      return false;
    LeaveOut(relative_path, LeftOutFile::Reason::kName);
    return true;
  }

  void LeaveOut(const std::string& relative_path, LeftOutFile::Reason reason) {
    const char* why =
        reason == LeftOutFile::Reason::kName          ? "its name is not UTF-8 every reader takes"
        : reason == LeftOutFile::Reason::kSpecialFile ? "it is a link or a special file"
                                                      : "it cannot be opened or read";
    LOG(WARNING) << "left out of the archive, " << why << ": "
                 << base::EscapeBytes(folder_ + "/" + relative_path);
    left_out_.push_back({relative_path, reason});
  }

  static bool HasControlCharacter(std::string_view name) {
    return std::any_of(name.begin(), name.end(), [](unsigned char c) {
      return c < 0x20 && c != '\t' && c != '\r' && c != '\n';
    });
  }

  // Packs one file. One that changes while it is read (a running server writing it) would be torn
  // in the archive: it is packed once more, and when it changes again the packing fails.
  bool PackFile(const OpenFolder& dir, const std::string& name, const std::string& entry_name) {
    for (int attempt = 1; attempt <= 2; ++attempt) {
      base::PlatformFile opened = base::kInvalidPlatformFile;
      OpenFolder::OpenResult result_of_open = dir.OpenFile(name, &opened);
      if (result_of_open != OpenFolder::OpenResult::kOpened) {
        // A file removed since the listing is no longer part of the world.
        if (result_of_open != OpenFolder::OpenResult::kGone)
          LeaveOut(entry_name, LeftOutFile::Reason::kUnreadable);
        return true;
      }
      base::ScopedFd file(opened);
      FileInfo before, after;
      bool looked_at = GetFileInfo(file.get(), &before);
      if (!looked_at || before.type != FileInfo::Type::kRegular) {
        // Replaced since the listing, by a link or a pipe for instance.
        LeaveOut(entry_name,
                 looked_at ? LeftOutFile::Reason::kSpecialFile : LeftOutFile::Reason::kUnreadable);
        return true;
      }
      // The archive itself, when it is written into the save folder.
      if (before.identity == archive_.identity)
        return true;
      ZipWriter::AddResult result = writer_->AddFile(
          file.get(), before, entry_name, IsStoredArchiveName(entry_name) ? 0 : kDeflateLevel);
      if (after_read_)
        after_read_(entry_name);
      bool changed = !GetFileInfo(file.get(), &after) || !SameSizeAndTime(before, after);
      if (result == ZipWriter::AddResult::kWriteFailed)
        return false;
      if (!changed && result == ZipWriter::AddResult::kUnreadable)
        LeaveOut(entry_name, LeftOutFile::Reason::kUnreadable);
      if (!changed)
        return true;
      if (result == ZipWriter::AddResult::kAdded && !writer_->DropLastEntry())
        return false;
      LOG(WARNING) << base::EscapeBytes(entry_name) << " changed while it was packed"
                   << (attempt == 1 ? "; packing it again" : "");
    }
    changing_file_ = entry_name;
    return false;
  }

  ZipWriter* writer_;
  FileInfo archive_;
  std::string folder_;
  const PackedFileObserver& after_read_;
  std::string changing_file_;
  std::string removed_folder_;
  bool unlisted_ = false;
  std::vector<LeftOutFile> left_out_;
};

}  // namespace

bool IsStoredArchiveName(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos)
    return false;
  std::string_view extension = name.substr(dot);
  for (std::string_view stored : {".Z", ".zip", ".zoo", ".arc", ".lzh", ".arj", ".gz", ".tgz"}) {
    if (base::EqualsCaseInsensitiveASCII(extension, stored))
      return true;
  }
  return false;
}

bool ZipSaveFolder(const std::filesystem::path& folder, const std::filesystem::path& archive,
                   const ZipSaveOptions& options, std::vector<LeftOutFile>* left_out) {
  const PackingProgress& progress = options.progress;
  if (left_out)
    left_out->clear();
  const std::string archive_text = base::PathToUTF8(archive);
  const std::string folder_text = base::PathToUTF8(folder);
  std::error_code removed;
  // A folder of that name is never removed; creating the archive then fails.
  if (std::filesystem::symlink_status(archive, removed).type() !=
      std::filesystem::file_type::directory) {
    std::filesystem::remove(archive, removed);
    if (removed)
      LOG(WARNING) << "cannot remove the old archive " << archive_text << ": " << removed.message();
  }
  base::AtomicFileWriter::RemoveLeftovers(archive);

  base::AtomicFileWriter out(archive, 0600);
  FileInfo out_info;
  if (!out.is_open() || !GetFileInfo(out.file(), &out_info)) {
    LOG(ERROR) << "cannot create the archive " << archive_text << ": " << std::strerror(errno);
    return false;
  }

  bool ok = true;
  std::string changing_file, removed_folder;
  bool folder_opened = false, unlisted = false;
  uint64_t total = 0;
  size_t left_out_count = 0;
  {
    ZipWriter writer(out.file(), options.writer);
    std::unique_ptr<OpenFolder> root;
    std::error_code open_error;
    folder_opened = OpenFolder::Open(folder, &root, &open_error) == OpenFolder::OpenResult::kOpened;
    if (folder_opened) {
      if (progress) {
        total = FolderPacker::BytesToPack(*root);
        progress(0, total);
        // Files read twice or grown meanwhile never take the count past the sum.
        writer.SetReadObserver([&progress, &total, read = uint64_t{0}](size_t bytes) mutable {
          read += bytes;
          progress(std::min(read, total), total);
        });
      }
      FolderPacker packer(&writer, out_info, folder_text, options.after_read);
      ok = packer.Pack(*root, "");
      changing_file = packer.changing_file();
      removed_folder = packer.removed_folder();
      unlisted = packer.unlisted();
      left_out_count = packer.left_out().size();
      if (left_out)
        *left_out = packer.left_out();
      root.reset();
    } else {
      // The upload checked the folder before the packing started: it went (or became unreadable)
      // meanwhile, and an empty archive would replace the server's world with nothing.
      ok = false;
      LOG(ERROR) << "cannot open the save folder " << folder_text << ": " << open_error.message();
    }
    ok = ok && writer.Finish();
    if (ok)
      LOG(INFO) << "packed " << writer.entry_count() << " files of " << folder_text << ", left out "
                << left_out_count;
  }
  int error = errno;
  if (ok && !out.Commit()) {
    ok = false;
    error = errno;
  }
  if (ok && progress)
    progress(total, total);
  if (!ok && !changing_file.empty()) {
    LOG(ERROR) << "no archive of " << folder_text << ": " << base::EscapeBytes(changing_file)
               << " kept changing while it was packed";
  } else if (!ok && !removed_folder.empty()) {
    LOG(ERROR) << "no archive of " << folder_text << ": " << base::EscapeBytes(removed_folder)
               << " was removed while it was packed";
  } else if (!ok && unlisted) {
    LOG(ERROR) << "no archive of " << folder_text << ": the folder cannot be listed";
  } else if (!ok && folder_opened) {
    LOG(ERROR) << "cannot write the archive " << archive_text << ": " << std::strerror(error);
  }
  return ok;
}
