/*
 * Windows side of ScopedTempDir: numbered quillor-test- names under GetTempPathW's folder are
 * tried, at most 100 times.
 */
#include "support/scopedtempdir.h"

#include <windows.h>

#include <string>

namespace test_support {

ScopedTempDir::ScopedTempDir() {
  wchar_t buffer[MAX_PATH + 1];
  // GetTempPathW returns the length without the null, or the needed size when the buffer is short,
  // so anything above MAX_PATH fails.
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
  if (length == 0 || length > MAX_PATH)
    return;
  const std::filesystem::path base(std::wstring(buffer, length));
  LARGE_INTEGER ticks{};
  ::QueryPerformanceCounter(&ticks);
  uint64_t seed = static_cast<uint64_t>(ticks.QuadPart) ^ ::GetCurrentProcessId();
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Linear congruential step; the bits from 20 up, taken modulo 10^9, give a number of up to
    // nine digits.
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    const std::filesystem::path candidate =
        base / (L"quillor-test-" + std::to_wstring((seed >> 20) % 1000000000));
    // The new folder takes the temp folder's access list, which is the user's own.
    if (::CreateDirectoryW(candidate.c_str(), nullptr)) {
      path_ = candidate;
      return;
    }
    // Only a taken name moves on to the next try; any other error leaves path_ empty.
    if (::GetLastError() != ERROR_ALREADY_EXISTS)
      return;
  }
}

ScopedTempDir::~ScopedTempDir() {
  if (path_.empty())
    return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace test_support
