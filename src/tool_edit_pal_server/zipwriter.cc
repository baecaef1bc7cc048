#include "tool_edit_pal_server/zipwriter.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <latch>
#include <numbers>
#include <thread>

#include "base/fileutil.h"
#include "base/utfconvert.h"
#include "base/workerpool.h"

namespace {

constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint16_t kZip64ExtraId = 0x0001;
constexpr uint16_t kTimestampExtraId = 0x5455;
constexpr uint16_t kMadeByUnix30 = (3 << 8) | 30;
// The Unix file type in the external attributes (S_IFREG), the same from every system.
constexpr uint32_t kRegularFileType = 0100000;
constexpr uint16_t kFlagMaximumCompression = 1 << 1;
constexpr uint16_t kFlagUtf8 = 1 << 11;
constexpr uint32_t kMax32 = 0xFFFFFFFF;
// Entries from this size on get ZIP64 sizes in their local header: the compressed size may grow a
// little past the file's own size, and both must fit.
constexpr uint64_t kZip64EntrySize = 0xFF000000;
constexpr size_t kDictionarySize = 32768;
constexpr size_t kBufferLimit = 1 << 20;

void Put16(std::string* out, uint16_t v) {
  out->push_back(static_cast<char>(v & 0xFF));
  out->push_back(static_cast<char>(v >> 8));
}
void Put32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void Put64(std::string* out, uint64_t v) {
  for (int i = 0; i < 8; ++i)
    out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Names that are valid UTF-8 and not plain ASCII carry the UTF-8 flag; other names are raw bytes.
bool IsUtf8NonAscii(std::string_view name) {
  bool non_ascii = std::any_of(name.begin(), name.end(),
                               [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  return non_ascii && base::IsValidUTF8(name);
}

void ToDosTime(time_t mtime, uint16_t* dos_time, uint16_t* dos_date) {
  std::tm local{};
  if (!localtime_r(&mtime, &local) || local.tm_year < 80) {
    *dos_time = 0;
    *dos_date = (1 << 5) | 1;  // 1980-01-01, the earliest DOS date
    return;
  }
  if (local.tm_year > 207) {  // past the last DOS date: 2107-12-31 23:59:58
    local.tm_year = 207;
    local.tm_mon = 11;
    local.tm_mday = 31;
    local.tm_hour = 23;
    local.tm_min = 59;
    local.tm_sec = 59;
  }
  *dos_time =
      static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  *dos_date = static_cast<uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) |
                                    local.tm_mday);
}

uint32_t UnixTime32(int64_t t) {
  return static_cast<uint32_t>(std::clamp<int64_t>(t, INT32_MIN, INT32_MAX));
}

bool ReadExactly(base::PlatformFile file, unsigned char* buffer, size_t size) {
  while (size > 0) {
    int64_t n = ReadFromFile(file, buffer, size);
    if (n <= 0)
      return false;
    buffer += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// Deflates chunks of one entry side by side. Each chunk is compressed on its own, primed with the
// 32 KiB before it, and ends on a byte boundary (a sync flush, or the final block), so the outputs,
// joined in order, form one deflate stream.
//
// Within a chunk, runs of data that deflate cannot shrink (the game's saves are zlib or Oodle
// streams inside) go out as stored blocks: a run is stored when deflating it did not make it
// smaller, and, with the quick test on, when its bytes already look random (see
// LooksIncompressible), without deflating it at all. What a chunk becomes depends on its bytes
// and the 32 KiB before them only, so the archive is the same for any number of threads.
class ZipWriter::Deflater {
 public:
  struct Slot {
    // Grows to the largest chunk read so far (kChunkSize at most): small files need no
    // full-sized buffers.
    std::vector<unsigned char> input;
    size_t input_size = 0;
    std::vector<unsigned char> output;
    size_t output_size = 0;
    const unsigned char* dictionary = nullptr;
    size_t dictionary_size = 0;
    bool last = false;
    bool ok = false;
    uint32_t crc = 0;
    z_stream stream{};
    int level = -1;
    std::vector<unsigned char> window;  // a run's dictionary when it spans two buffers
  };

  Deflater(unsigned slots, bool quick_incompressible_test)
      : slots_(slots), quick_test_(quick_incompressible_test) {
    // The calling thread compresses the first chunk of every round itself.
    if (slots > 1)
      pool_ = std::make_unique<base::WorkerPool>("Zip", slots - 1);
  }
  ~Deflater() {
    if (pool_)
      pool_->Shutdown();
    for (Slot& slot : slots_) {
      if (slot.level >= 0)
        deflateEnd(&slot.stream);
    }
  }

  std::vector<Slot>& slots() { return slots_; }

  // Compresses slots [0, count) at `level`: the first here, the others on the pool's workers.
  void Run(size_t count, int level) {
    std::latch done(static_cast<std::ptrdiff_t>(count - 1));
    for (size_t i = 1; i < count; ++i) {
      Slot* slot = &slots_[i];
      bool posted = pool_->PostTask(FROM_HERE, [this, slot, level, &done] {
        Compress(slot, level);
        done.count_down();
      });
      if (!posted) {
        Compress(slot, level);
        done.count_down();
      }
    }
    Compress(&slots_[0], level);
    done.wait();
  }

 private:
  // The unit the quick test judges. A rest of less than kMinTestedSize at the end of a chunk goes
  // with the segment before it: too few bytes to judge.
  static constexpr size_t kSegmentSize = 16384;
  static constexpr size_t kMinTestedSize = 4096;
  static constexpr size_t kMaxStoredBlock = 65535;
  static constexpr size_t kStoredBlockHeader = 5;

  static size_t StoredSize(size_t size) {
    size_t blocks = std::max<size_t>(1, (size + kMaxStoredBlock - 1) / kMaxStoredBlock);
    return size + blocks * kStoredBlockHeader;
  }

  static void Reserve(Slot* slot, size_t more) {
    if (slot->output.size() < slot->output_size + more)
      slot->output.resize(std::max(slot->output_size + more, slot->output.size() * 2));
  }

  // True when the bytes look like compressed or random data. Their order-0 entropy (with the
  // Miller-Madow correction for the sample's size) says how much Huffman coding alone could save:
  // at 7.97 bits a byte, less than 0.4 percent, which a block's code tables eat up; and data that
  // dense has no repeats for deflate to find.
  static bool LooksIncompressible(const unsigned char* data, size_t size) {
    uint32_t counts[4][256] = {};
    size_t i = 0;
    for (; i + 4 <= size; i += 4) {
      ++counts[0][data[i]];
      ++counts[1][data[i + 1]];
      ++counts[2][data[i + 2]];
      ++counts[3][data[i + 3]];
    }
    for (; i < size; ++i)
      ++counts[0][data[i]];
    const double n = static_cast<double>(size);
    double bits = 0;
    int used = 0;
    for (int b = 0; b < 256; ++b) {
      const uint32_t count = counts[0][b] + counts[1][b] + counts[2][b] + counts[3][b];
      if (count == 0)
        continue;
      ++used;
      bits -= count * std::log2(count / n);
    }
    const double entropy = bits / n + (used - 1) / (2 * n * std::numbers::ln2);
    return entropy >= 7.97;
  }

  // Segments too short to judge (only a chunk that short has them) are deflated.
  bool IsIncompressibleSegment(const Slot& slot, size_t start) const {
    const size_t size = SegmentEnd(slot, start) - start;
    return quick_test_ && size >= kMinTestedSize &&
           LooksIncompressible(slot.input.data() + start, size);
  }

  static size_t SegmentEnd(const Slot& slot, size_t start) {
    size_t end = std::min(start + kSegmentSize, slot.input_size);
    return slot.input_size - end < kMinTestedSize ? slot.input_size : end;
  }

  // Appends input [start, end) as stored blocks; the last one is final when `final`.
  static void Store(Slot* slot, size_t start, size_t end, bool final) {
    Reserve(slot, StoredSize(end - start));
    unsigned char* out = slot->output.data() + slot->output_size;
    do {
      const size_t length = std::min(end - start, kMaxStoredBlock);
      const bool last_block = final && start + length == end;
      *out++ = last_block ? 1 : 0;  // BFINAL, BTYPE 00 (stored), then padding to the byte
      *out++ = static_cast<unsigned char>(length & 0xFF);
      *out++ = static_cast<unsigned char>(length >> 8);
      *out++ = static_cast<unsigned char>(~length & 0xFF);
      *out++ = static_cast<unsigned char>((~length >> 8) & 0xFF);
      std::memcpy(out, slot->input.data() + start, length);
      out += length;
      start += length;
    } while (start < end);
    slot->output_size = static_cast<size_t>(out - slot->output.data());
  }

  // Deflates input [start, end) as a stream of its own primed with the 32 KiB before it, ending
  // on a byte boundary (or with the final block when `final`); stores it instead when that is
  // not smaller. False when zlib fails.
  static bool Deflate(Slot* slot, size_t start, size_t end, int level, bool final) {
    z_stream& zs = slot->stream;
    if (slot->level != level) {
      if (slot->level >= 0)
        deflateEnd(&zs);
      zs = z_stream{};
      slot->level = -1;
      if (deflateInit2(&zs, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
      slot->level = level;
    } else if (deflateReset(&zs) != Z_OK) {
      return false;
    }
    const unsigned char* dictionary;
    size_t dictionary_size;
    if (start >= kDictionarySize) {
      dictionary = slot->input.data() + start - kDictionarySize;
      dictionary_size = kDictionarySize;
    } else if (start == 0) {
      dictionary = slot->dictionary;
      dictionary_size = slot->dictionary_size;
    } else {
      const size_t from_before = std::min(slot->dictionary_size, kDictionarySize - start);
      slot->window.assign(slot->dictionary + slot->dictionary_size - from_before,
                          slot->dictionary + slot->dictionary_size);
      slot->window.insert(slot->window.end(), slot->input.data(), slot->input.data() + start);
      dictionary = slot->window.data();
      dictionary_size = slot->window.size();
    }
    if (dictionary_size > 0 &&
        deflateSetDictionary(&zs, dictionary, static_cast<uInt>(dictionary_size)) != Z_OK) {
      return false;
    }
    const size_t begin = slot->output_size;
    Reserve(slot, deflateBound(&zs, end - start) + 64);
    zs.next_in = slot->input.data() + start;
    zs.avail_in = static_cast<uInt>(end - start);
    zs.next_out = slot->output.data() + begin;
    zs.avail_out = static_cast<uInt>(slot->output.size() - begin);
    const int flush = final ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
      int rc = deflate(&zs, flush);
      if (rc == Z_STREAM_ERROR)
        return false;
      bool done = final ? rc == Z_STREAM_END : (zs.avail_in == 0 && zs.avail_out > 0);
      if (done)
        break;
      if (zs.avail_out == 0) {
        size_t used = slot->output.size();
        slot->output.resize(used * 2);
        zs.next_out = slot->output.data() + used;
        zs.avail_out = static_cast<uInt>(slot->output.size() - used);
      } else if (rc == Z_BUF_ERROR) {
        return false;
      }
    }
    slot->output_size = slot->output.size() - zs.avail_out;
    // An empty final run stays a (tiny) deflate block: a stored one would be no smaller.
    if (end > start && slot->output_size - begin >= StoredSize(end - start)) {
      slot->output_size = begin;
      Store(slot, start, end, final);
    }
    return true;
  }

  void Compress(Slot* slot, int level) const {
    slot->ok = false;
    slot->output_size = 0;
    slot->crc =
        static_cast<uint32_t>(crc32(0, slot->input.data(), static_cast<uInt>(slot->input_size)));
    // Runs of segments judged alike; an empty last chunk is one empty run.
    size_t start = 0;
    bool incompressible = IsIncompressibleSegment(*slot, 0);
    do {
      size_t end = SegmentEnd(*slot, start);
      bool next = incompressible;
      while (end < slot->input_size &&
             (next = IsIncompressibleSegment(*slot, end)) == incompressible)
        end = SegmentEnd(*slot, end);
      const bool final = slot->last && end == slot->input_size;
      if (incompressible)
        Store(slot, start, end, final);
      else if (!Deflate(slot, start, end, level, final))
        return;
      start = end;
      incompressible = next;
    } while (start < slot->input_size);
    slot->ok = true;
  }

  std::vector<Slot> slots_;
  const bool quick_test_;
  std::unique_ptr<base::WorkerPool> pool_;
};

ZipWriter::ZipWriter(base::PlatformFile file, const ZipWriterOptions& options)
    : file_(file), options_(options) {
  if (options_.threads == 0)
    options_.threads = std::max(1u, std::thread::hardware_concurrency());
  options_.threads = std::min(options_.threads, kMaxThreads);
}

ZipWriter::ZipWriter(std::string* memory, const ZipWriterOptions& options)
    : ZipWriter(base::kInvalidPlatformFile, options) {
  memory_ = memory;
  memory_->clear();
}

ZipWriter::~ZipWriter() = default;

bool ZipWriter::WriteOut(std::string_view bytes) {
  if (!memory_)
    return base::WriteAll(file_, bytes);
  memory_->append(bytes);
  return true;
}

bool ZipWriter::WriteOutAt(std::string_view bytes, uint64_t offset) {
  if (!memory_)
    return base::WriteAllAt(file_, bytes, offset);
  if (offset > memory_->size() || bytes.size() > memory_->size() - offset)
    return false;
  memory_->replace(static_cast<size_t>(offset), bytes.size(), bytes);
  return true;
}

bool ZipWriter::CutOutTo(uint64_t offset) {
  if (!memory_) {
    return TruncateFile(file_, offset);
  }
  memory_->resize(std::min<uint64_t>(offset, memory_->size()));
  return true;
}

bool ZipWriter::Append(const void* data, size_t size) {
  if (failed_)
    return false;
  const char* bytes = static_cast<const char*>(data);
  if (buffer_.size() + size > kBufferLimit) {
    if (!Flush())
      return false;
    if (size >= kBufferLimit) {
      if (!WriteOut(std::string_view(bytes, size))) {
        failed_ = true;
        return false;
      }
      offset_ += size;
      return true;
    }
  }
  buffer_.append(bytes, size);
  offset_ += size;
  return true;
}

bool ZipWriter::Flush() {
  if (failed_)
    return false;
  if (!buffer_.empty() && !WriteOut(buffer_)) {
    failed_ = true;
    return false;
  }
  buffer_.clear();
  return true;
}

bool ZipWriter::DropLastEntry() {
  if (failed_ || entries_.empty())
    return false;
  const uint64_t offset = entries_.back().offset;
  entries_.pop_back();
  return RollBack(offset);
}

bool ZipWriter::RollBack(uint64_t offset) {
  uint64_t on_disk = offset_ - buffer_.size();
  if (offset >= on_disk) {
    buffer_.resize(static_cast<size_t>(offset - on_disk));
  } else {
    buffer_.clear();
    if (!CutOutTo(offset)) {
      failed_ = true;
      return false;
    }
  }
  offset_ = offset;
  return true;
}

bool ZipWriter::PatchLocalHeader(const Entry& entry, bool zip64) {
  if (!Flush())
    return false;
  std::string crc;
  Put32(&crc, entry.crc);
  bool ok = WriteOutAt(crc, entry.offset + 14);
  std::string sizes;
  if (zip64) {
    Put64(&sizes, entry.size);
    Put64(&sizes, entry.compressed_size);
    ok = ok && WriteOutAt(sizes, entry.offset + 30 + entry.name.size() + 4);
  } else {
    Put32(&sizes, static_cast<uint32_t>(entry.compressed_size));
    Put32(&sizes, static_cast<uint32_t>(entry.size));
    ok = ok && WriteOutAt(sizes, entry.offset + 18);
  }
  if (!ok)
    failed_ = true;
  return ok;
}

bool ZipWriter::StreamStored(base::PlatformFile source, uint64_t size, Entry* entry,
                             AddResult* result) {
  std::vector<unsigned char>& buffer = deflater_->slots()[0].input;
  uint32_t crc = 0;
  for (uint64_t remaining = size; remaining > 0;) {
    size_t length = static_cast<size_t>(std::min<uint64_t>(remaining, kChunkSize));
    if (buffer.size() < length)
      buffer.resize(length);
    if (!ReadExactly(source, buffer.data(), length)) {
      *result = AddResult::kUnreadable;
      return false;
    }
    if (read_observer_)
      read_observer_(length);
    crc = static_cast<uint32_t>(crc32(crc, buffer.data(), static_cast<uInt>(length)));
    if (!Append(buffer.data(), length)) {
      *result = AddResult::kWriteFailed;
      return false;
    }
    remaining -= length;
  }
  entry->crc = crc;
  entry->compressed_size = size;
  return true;
}

bool ZipWriter::StreamDeflated(base::PlatformFile source, uint64_t size, int level, Entry* entry,
                               AddResult* result) {
  std::vector<Deflater::Slot>& slots = deflater_->slots();
  std::vector<unsigned char> carry;  // the end of the previous round's last chunk
  uint64_t remaining = size;
  uint32_t crc = 0;
  uint64_t compressed = 0;
  bool finished = false;
  while (!finished) {
    size_t count = 0;
    while (count < slots.size() && !finished) {
      Deflater::Slot& slot = slots[count];
      slot.input_size = static_cast<size_t>(std::min<uint64_t>(remaining, kChunkSize));
      if (slot.input.size() < slot.input_size)
        slot.input.resize(slot.input_size);
      if (!ReadExactly(source, slot.input.data(), slot.input_size)) {
        *result = AddResult::kUnreadable;
        return false;
      }
      if (read_observer_)
        read_observer_(slot.input_size);
      remaining -= slot.input_size;
      slot.last = finished = remaining == 0;
      if (count == 0) {
        slot.dictionary = carry.data();
        slot.dictionary_size = carry.size();
      } else {
        const Deflater::Slot& before = slots[count - 1];
        slot.dictionary_size = std::min(before.input_size, kDictionarySize);
        slot.dictionary = before.input.data() + before.input_size - slot.dictionary_size;
      }
      ++count;
    }
    deflater_->Run(count, level);
    for (size_t i = 0; i < count; ++i) {
      const Deflater::Slot& slot = slots[i];
      if (!slot.ok) {
        *result = AddResult::kUnreadable;
        return false;
      }
      crc = static_cast<uint32_t>(
          crc32_combine(crc, slot.crc, static_cast<z_off_t>(slot.input_size)));
      if (!Append(slot.output.data(), slot.output_size)) {
        *result = AddResult::kWriteFailed;
        return false;
      }
      compressed += slot.output_size;
    }
    const Deflater::Slot& end = slots[count - 1];
    size_t keep = std::min(end.input_size, kDictionarySize);
    carry.assign(end.input.data() + end.input_size - keep, end.input.data() + end.input_size);
  }
  entry->crc = crc;
  entry->compressed_size = compressed;
  return true;
}

ZipWriter::AddResult ZipWriter::AddFile(base::PlatformFile source, const FileInfo& info,
                                        std::string_view name, int level) {
  if (failed_)
    return AddResult::kWriteFailed;
  if (name.empty() || name.size() > 0xFFFF || entries_.size() == SIZE_MAX) {
    return AddResult::kUnreadable;
  }
  if (!deflater_)
    deflater_ = std::make_unique<Deflater>(options_.threads, options_.quick_incompressible_test);
  HintSequentialRead(source);

  Entry entry;
  entry.name = std::string(name);
  entry.method = level > 0 ? Z_DEFLATED : 0;
  entry.flags = (IsUtf8NonAscii(name) ? kFlagUtf8 : 0) | (level >= 8 ? kFlagMaximumCompression : 0);
  entry.mtime = info.modified_seconds;
  ToDosTime(static_cast<time_t>(info.modified_seconds), &entry.dos_time, &entry.dos_date);
  entry.size = info.size;
  entry.offset = offset_;
  entry.mode = kRegularFileType | (info.permissions & 0777);
  const bool zip64 = entry.size >= kZip64EntrySize;

  std::string header;
  Put32(&header, kLocalHeaderSignature);
  Put16(&header, zip64 ? 45 : 20);
  Put16(&header, entry.flags);
  Put16(&header, entry.method);
  Put16(&header, entry.dos_time);
  Put16(&header, entry.dos_date);
  Put32(&header, 0);  // CRC, sizes: patched once the data is written
  Put32(&header, zip64 ? kMax32 : 0);
  Put32(&header, zip64 ? kMax32 : 0);
  Put16(&header, static_cast<uint16_t>(entry.name.size()));
  Put16(&header, static_cast<uint16_t>((zip64 ? 20 : 0) + 9));
  header += entry.name;
  if (zip64) {
    Put16(&header, kZip64ExtraId);
    Put16(&header, 16);
    Put64(&header, 0);
    Put64(&header, 0);
  }
  Put16(&header, kTimestampExtraId);
  Put16(&header, 5);
  header.push_back(1);  // modification time present
  Put32(&header, UnixTime32(entry.mtime));
  if (!Append(header.data(), header.size()))
    return AddResult::kWriteFailed;

  AddResult result = AddResult::kAdded;
  bool ok = level > 0 ? StreamDeflated(source, entry.size, level, &entry, &result)
                      : StreamStored(source, entry.size, &entry, &result);
  if (!ok) {
    if (result == AddResult::kUnreadable && !RollBack(entry.offset))
      return AddResult::kWriteFailed;
    return result;
  }
  if (!PatchLocalHeader(entry, zip64))
    return AddResult::kWriteFailed;
  entries_.push_back(std::move(entry));
  return AddResult::kAdded;
}

bool ZipWriter::Finish() {
  if (failed_)
    return false;
  const uint64_t directory_offset = offset_;
  for (const Entry& entry : entries_) {
    const bool zip64_sizes = entry.size >= kZip64EntrySize;
    const bool zip64_offset = entry.offset >= kMax32;
    std::string extra;
    if (zip64_sizes || zip64_offset) {
      Put16(&extra, kZip64ExtraId);
      Put16(&extra, static_cast<uint16_t>((zip64_sizes ? 16 : 0) + (zip64_offset ? 8 : 0)));
      if (zip64_sizes) {
        Put64(&extra, entry.size);
        Put64(&extra, entry.compressed_size);
      }
      if (zip64_offset)
        Put64(&extra, entry.offset);
    }
    Put16(&extra, kTimestampExtraId);
    Put16(&extra, 5);
    extra.push_back(1);
    Put32(&extra, UnixTime32(entry.mtime));

    std::string header;
    Put32(&header, kCentralHeaderSignature);
    Put16(&header, kMadeByUnix30);
    Put16(&header, zip64_sizes || zip64_offset ? 45 : 20);
    Put16(&header, entry.flags);
    Put16(&header, entry.method);
    Put16(&header, entry.dos_time);
    Put16(&header, entry.dos_date);
    Put32(&header, entry.crc);
    Put32(&header, zip64_sizes ? kMax32 : static_cast<uint32_t>(entry.compressed_size));
    Put32(&header, zip64_sizes ? kMax32 : static_cast<uint32_t>(entry.size));
    Put16(&header, static_cast<uint16_t>(entry.name.size()));
    Put16(&header, static_cast<uint16_t>(extra.size()));
    Put16(&header, 0);  // comment
    Put16(&header, 0);  // disk
    Put16(&header, 0);  // internal attributes
    Put32(&header, entry.mode << 16);
    Put32(&header, zip64_offset ? kMax32 : static_cast<uint32_t>(entry.offset));
    header += entry.name;
    header += extra;
    if (!Append(header.data(), header.size()))
      return false;
  }
  const uint64_t directory_size = offset_ - directory_offset;
  const uint64_t count = entries_.size();
  const bool zip64 = count >= 0xFFFF || directory_offset >= kMax32 || directory_size >= kMax32;

  std::string end;
  if (zip64) {
    const uint64_t record_offset = offset_;
    Put32(&end, kZip64EndSignature);
    Put64(&end, 44);  // size of the rest of the record
    Put16(&end, kMadeByUnix30);
    Put16(&end, 45);
    Put32(&end, 0);
    Put32(&end, 0);
    Put64(&end, count);
    Put64(&end, count);
    Put64(&end, directory_size);
    Put64(&end, directory_offset);
    Put32(&end, kZip64LocatorSignature);
    Put32(&end, 0);
    Put64(&end, record_offset);
    Put32(&end, 1);
  }
  Put32(&end, kEndSignature);
  Put16(&end, 0);
  Put16(&end, 0);
  Put16(&end, zip64 ? 0xFFFF : static_cast<uint16_t>(count));
  Put16(&end, zip64 ? 0xFFFF : static_cast<uint16_t>(count));
  Put32(&end, zip64 ? kMax32 : static_cast<uint32_t>(directory_size));
  Put32(&end, zip64 ? kMax32 : static_cast<uint32_t>(directory_offset));
  Put16(&end, 0);  // comment
  return Append(end.data(), end.size()) && Flush();
}
