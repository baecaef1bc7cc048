#pragma once

#include <cstdint>
#include <filesystem>

namespace test_support {

// World save folders made up for tests and benchmarks. The same call writes the same bytes; file
// times are left as the writing sets them. Each returns the bytes written (close to `bytes`).

// Shaped like the saves the game writes: every .sav is the game's 12-byte header (two
// little-endian lengths, then "PlZ" or "PlM" and a type byte) followed by a compressed stream,
// here random bytes, which no packer can shrink. A Level.sav of most of the size, LevelMeta.sav,
// WorldOption.sav, players' saves of 40 to 400 KB in Players/, and one small text file.
uint64_t MakeGameShapedSave(const std::filesystem::path& world, uint64_t bytes);

// A save of mixed content: a large Level.sav of 64 KiB blocks, nine in ten random and the others
// record-like text, 36 player files half random, a small LevelMeta.sav and a text file of
// records of 4 percent of the size.
uint64_t MakeMixedSave(const std::filesystem::path& world, uint64_t bytes);

}  // namespace test_support
