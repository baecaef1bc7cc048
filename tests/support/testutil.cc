/*
 * Holds the portable helpers: gzip compression through zlib, writing a file, and collecting the
 * sanitizer option variables.
 */
#include "support/testutil.h"

#include <zlib.h>

#include <cstdlib>
#include <fstream>

namespace test_support {

std::string GzipCompress(std::string_view data) {
  z_stream stream{};
  // 15 window bits + 16 selects the gzip wrapper.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return std::string();
  // A single deflate call with Z_FINISH must finish the stream, so the buffer is sized from
  // deflateBound plus 32 spare bytes and trimmed to total_out afterwards.
  std::string out(deflateBound(&stream, data.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  // Any result other than Z_STREAM_END yields an empty string; empty input still yields a complete
  // gzip stream.
  return rc == Z_STREAM_END ? out : std::string();
}

bool WriteFile(const std::filesystem::path& path, std::string_view contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  // Closing before the check makes a failed flush count as a failure.
  out.close();
  return static_cast<bool>(out);
}

std::vector<std::string> SanitizerEnvironment() {
  std::vector<std::string> entries;
  for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
    // Unset variables are skipped, so the result is empty when none of them is set.
    if (const char* value = std::getenv(name))
      entries.push_back(std::string(name) + "=" + value);
  }
  return entries;
}

}  // namespace test_support
