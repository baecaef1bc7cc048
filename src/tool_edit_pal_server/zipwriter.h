#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/platformfile.h"
#include "tool_edit_pal_server/fileinfo.h"

struct ZipWriterOptions {
  // The most deflate threads: 0 for one per processor; at most ZipWriter::kMaxThreads.
  unsigned threads = 0;
  // Stores data whose bytes look random (compressed or encrypted already) without deflating it
  // first. When off, all data is deflated and a run of it is stored only when deflating it did
  // not make it smaller: the same archive within a fraction of a percent, more slowly.
  bool quick_incompressible_test = true;
};

// Writes a standard ZIP archive (PKWARE application note: no encryption, ZIP64 only when sizes or
// counts need it) into a file (or a string in memory, the same bytes), streaming each entry from an
// open file. Memory stays flat whatever the sizes: files are read in chunks of kChunkSize, and
// deflate runs on up to kMaxThreads chunks at once (every chunk primed with the 32 KiB of input
// before it, so the entry is one ordinary deflate stream). Inside a deflated entry, data that
// deflate cannot shrink goes out as stored deflate blocks, at the speed of a copy. The archive's
// bytes depend on the files and options only, never on the number of threads. Entries carry the
// file's modification time (DOS time in local time plus the extended timestamp in UTC) and its
// permission bits.
//
// One writer belongs to one thread. It compresses one chunk of each round on that thread and the
// others on a worker pool of its own (base::WorkerPool, at most kMaxThreads - 1 workers), made with
// the first entry and ended with the writer.
class ZipWriter {
 public:
  static constexpr size_t kChunkSize = 1 << 20;
  static constexpr unsigned kMaxThreads = 4;

  enum class AddResult {
    kAdded,
    kUnreadable,   // the source could not be read whole; the archive is as it was before the call
    kWriteFailed,  // the archive file could not be written; the writer is unusable
  };

  // Writes into `file` (opened for writing and empty); the caller keeps and closes it.
  explicit ZipWriter(base::PlatformFile file, const ZipWriterOptions& options = {});
  // Writes into `memory` (emptied first; it must outlive the writer) the bytes it would write
  // into a file. For tests and fuzzing, which then need no disk.
  explicit ZipWriter(std::string* memory, const ZipWriterOptions& options = {});
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // Adds the regular file open on `source` (`info` from GetFileInfo on it) as entry `name`
  // (slashes between folders, UTF-8 or raw bytes). `level` 1 to 9 deflates at that level; 0
  // stores. Reads exactly info.size bytes; a file that reads shorter (it shrank, or a read
  // failed) is left out.
  AddResult AddFile(base::PlatformFile source, const FileInfo& info, std::string_view name,
                    int level);

  // Removes the entry added last (its source changed while it was read). False when the archive
  // file could not be cut back; the writer is then unusable.
  bool DropLastEntry();

  // Writes the central directory. False when the archive file could not be written.
  bool Finish();

  size_t entry_count() const { return entries_.size(); }

  // Called on the writer's thread with the size of every piece read from a source, as it is read
  // (for progress; a file left out or packed again counts each time it is read).
  void SetReadObserver(std::function<void(size_t bytes)> observer) {
    read_observer_ = std::move(observer);
  }

 private:
  struct Entry {
    std::string name;
    uint16_t method = 0;
    uint16_t flags = 0;
    uint16_t dos_time = 0;
    uint16_t dos_date = 0;
    int64_t mtime = 0;
    uint32_t crc = 0;
    uint64_t compressed_size = 0;
    uint64_t size = 0;
    uint64_t offset = 0;
    uint32_t mode = 0;
  };
  class Deflater;

  // Where the archive's bytes go: the file, or memory_ when set.
  bool WriteOut(std::string_view bytes);
  bool WriteOutAt(std::string_view bytes, uint64_t offset);
  bool CutOutTo(uint64_t offset);

  bool Append(const void* data, size_t size);
  bool Flush();
  // Drops everything written since `offset` (the start of an entry that could not be completed).
  bool RollBack(uint64_t offset);
  bool PatchLocalHeader(const Entry& entry, bool zip64);
  bool StreamStored(base::PlatformFile source, uint64_t size, Entry* entry, AddResult* result);
  bool StreamDeflated(base::PlatformFile source, uint64_t size, int level, Entry* entry,
                      AddResult* result);

  base::PlatformFile file_ = base::kInvalidPlatformFile;
  std::string* memory_ = nullptr;
  ZipWriterOptions options_;
  uint64_t offset_ = 0;  // bytes of the archive so far, buffered ones included
  bool failed_ = false;
  std::string buffer_;
  std::vector<Entry> entries_;
  std::unique_ptr<Deflater> deflater_;
  std::function<void(size_t bytes)> read_observer_;
};
