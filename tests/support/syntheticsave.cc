/*
 * Writes made-up world saves deterministically: each builder seeds its own xorshift generator,
 * which picks sizes and names and supplies file contents, so the same call yields the same bytes.
 * Create makes parent folders such as Players/ and truncates, and FolderBytes sums every regular
 * file below the world folder, including any already there.
 */
#include "support/syntheticsave.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace test_support {
namespace {

// xorshift64*: fast, and the same bytes on every machine.
struct Random {
  // Must start nonzero: a zero state stays zero under these shifts.
  uint64_t state;
  uint64_t Next() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 2685821657736338717ULL;
  }
  void Fill(char* data, size_t size) {
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
      uint64_t v = Next();
      std::memcpy(data + i, &v, 8);
    }
    // A tail of 1 to 7 bytes takes the leading bytes of one more draw.
    if (i < size) {
      uint64_t v = Next();
      std::memcpy(data + i, &v, size - i);
    }
  }
};

uint64_t FolderBytes(const std::filesystem::path& world) {
  uint64_t bytes = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(world)) {
    if (entry.is_regular_file())
      bytes += entry.file_size();
  }
  return bytes;
}

std::ofstream Create(const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  return std::ofstream(path, std::ios::binary | std::ios::trunc);
}

// Writes `size` bytes in blocks of 64 KiB: a share `noise` of the blocks random, the rest
// record-like text.
void WriteMixedFile(const std::filesystem::path& path, size_t size, double noise, Random* random) {
  std::ofstream out = Create(path);
  std::vector<char> block(65536);
  size_t block_number = 0;
  for (size_t written = 0; written < size; written += block.size(), ++block_number) {
    // A draw of 0..999 is compared with the share: 0.9 makes values below 900 random blocks, 0.0
    // never does.
    if ((random->Next() % 1000) < noise * 1000) {
      random->Fill(block.data(), block.size());
    } else {
      std::string text;
      while (text.size() < block.size()) {
        text += "{\"guid\":\"" + std::to_string(random->Next() % 100000) +
                "\",\"level\":" + std::to_string(block_number % 50) + ",\"items\":[1,2,3]}\n";
      }
      // Text is built past 64 KiB and cut to exactly one block, so the last record of a block is
      // usually cut short; the final block is further trimmed to what is left of size.
      std::memcpy(block.data(), text.data(), block.size());
    }
    out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - written)));
  }
}

// A .sav of `size` bytes (at least the header's 12): the header, then a stream of random bytes
// that starts as a zlib stream does for "PlZ".
void WriteGameSave(const std::filesystem::path& path, size_t size, const char magic[4],
                   Random* random) {
  std::ofstream out = Create(path);
  const size_t stream_size = size - 12;
  char header[12];
  // Raw length is five times the stream, capped at UINT32_MAX; a 100,000-byte file stores 99,988
  // packed and 499,940 raw, low byte first.
  const uint32_t raw_size = static_cast<uint32_t>(std::min<uint64_t>(stream_size * 5, UINT32_MAX));
  const uint32_t packed_size = static_cast<uint32_t>(stream_size);
  for (int i = 0; i < 4; ++i) {
    header[i] = static_cast<char>(raw_size >> (8 * i));
    header[4 + i] = static_cast<char>(packed_size >> (8 * i));
  }
  std::memcpy(header + 8, magic, 4);
  out.write(header, sizeof(header));
  std::vector<char> block(1 << 20);
  for (size_t written = 0; written < stream_size; written += block.size()) {
    random->Fill(block.data(), block.size());
    // Only the first block of a PlZ stream gets the two zlib header bytes; a PlM stream stays
    // wholly random.
    if (written == 0 && magic[2] == 'Z' && block.size() >= 2) {
      block[0] = 0x78;
      block[1] = static_cast<char>(0x9C);
    }
    out.write(block.data(),
              static_cast<std::streamsize>(std::min(block.size(), stream_size - written)));
  }
}

}  // namespace

uint64_t MakeGameShapedSave(const std::filesystem::path& world, uint64_t bytes) {
  Random random{0xD1B54A32D192ED03ULL};
  // About one player for every 4 MB of world, 4 to 120 of them.
  const size_t players = static_cast<size_t>(std::clamp<uint64_t>(bytes >> 22, 4, 120));
  uint64_t used = 0;
  for (size_t i = 0; i < players; ++i) {
    const size_t size = 40'000 + static_cast<size_t>(random.Next() % 360'001);
    char name[64];
    std::snprintf(name, sizeof(name), "Players/%08X000000000000000000000000.sav",
                  static_cast<unsigned>(random.Next()));
    WriteGameSave(world / name, size, "PlZ1", &random);
    used += size;
  }
  WriteGameSave(world / "LevelMeta.sav", 1'500, "PlZ1", &random);
  WriteGameSave(world / "WorldOption.sav", 9'000, "PlM1", &random);
  Create(world / "WorldInfo.txt") << "name=Test world\nplayers=" << players << "\nversion=0.3\n";
  used += 1'500 + 9'000;
  // Level.sav takes what the other saves left, but never less than 1 MiB, so small requests
  // overshoot.
  const uint64_t level = bytes > used + (1 << 20) ? bytes - used : 1 << 20;
  WriteGameSave(world / "Level.sav", static_cast<size_t>(level), "PlZ2", &random);
  return FolderBytes(world);
}

uint64_t MakeMixedSave(const std::filesystem::path& world, uint64_t bytes) {
  Random random{0x9E3779B97F4A7C15ULL};
  const size_t total = static_cast<size_t>(bytes);
  // For 100,000,000 bytes: players of 104,096 each, 4,000,000 of metadata and a Level.sav of
  // 92,248,448.
  const size_t players = 36, player_size = total / 1000 + 4096;
  const size_t metadata = total / 25;
  const size_t level = total - players * player_size - metadata - 4096;
  WriteMixedFile(world / "Level.sav", level, 0.9, &random);
  WriteMixedFile(world / "LevelMeta.sav", 4096, 0.0, &random);
  WriteMixedFile(world / "WorldOption.json", metadata, 0.0, &random);
  for (size_t i = 0; i < players; ++i) {
    char name[64];
    std::snprintf(name, sizeof(name), "Players/%08zX000000000000000000000000.sav", i * 2654435761u);
    WriteMixedFile(world / name, player_size, 0.5, &random);
  }
  return FolderBytes(world);
}

}  // namespace test_support
