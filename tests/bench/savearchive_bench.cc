// Packs two made-up world saves with ZipSaveFolder and with the reference packers, and prints for
// each: throughput, time and archive size of every packer, our ratios to them, and this process's
// peak memory.
//
//   savearchive_bench [--size-mb 300] [--runs 3] [--save game|mixed|both] [--folder DIR]
//
// The saves (tests/support/syntheticsave.h), about --size-mb MB each:
//   game-shaped  every .sav the game's header and a compressed stream (random bytes): a large
//                Level.sav, players' saves of 40 to 400 KB, one small text file;
//   mixed        a large Level.sav of 64 KiB blocks, nine in ten random, player files half random,
//                compressible metadata.
// The packers:
//   ZipSaveFolder                  ours, as the upload packs;
//   ZipSaveFolder, deflate all     ours with every stretch deflated first and stored only when
//                                  that did not shrink it (what the quick test saves, and costs);
//   zip -8 -r                      Info-ZIP at the level the archive asks for;
//   tar | pigz -8                  the parallel reference (one thread per processor);
//   zip -0 -r                      storing only: the speed of reading and writing the files.
// --folder packs DIR instead (a real save, or any compressible data to see what the quick test
// costs). Every run packs from the page cache (the files are read once beforehand); the best of
// --runs is reported for each packer. Targets: on the game-shaped save at least 5 times zip -8's
// throughput and half of zip -0's, with an archive no larger than zip -8's plus 0.1 percent; on the
// mixed save an archive no larger than zip -8's plus 0.5 percent; peak memory below 64 MB.

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/scopedtempdir.h"
#include "support/syntheticsave.h"
#include "support/testutil.h"
#include "tool_edit_pal_server/savearchive.h"

namespace {

void ReadAll(const std::filesystem::path& world) {
  std::vector<char> buffer(1 << 20);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(world)) {
    if (!entry.is_regular_file())
      continue;
    std::ifstream in(entry.path(), std::ios::binary);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
    }
  }
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

struct Packer {
  const char* name;
  // Packs `world` into `archive`; false on failure.
  std::function<bool(const std::filesystem::path& world, const std::filesystem::path& archive)>
      pack;
  double best_seconds = 1e30;
  uint64_t archive_bytes = 0;
};

std::vector<Packer> Packers() {
  return {
      {"ZipSaveFolder",
       [](const auto& world, const auto& archive) { return ZipSaveFolder(world, archive); }},
      {"ZipSaveFolder, deflate all",
       [](const auto& world, const auto& archive) {
         ZipSaveOptions options;
         options.writer.quick_incompressible_test = false;
         return ZipSaveFolder(world, archive, options);
       }},
      {"zip -8 -r",
       [](const auto& world, const auto& archive) {
         return test_support::SpawnAndWait({"zip", "-8", "-r", "-q", archive.string(), "."}, world);
       }},
      {"tar | pigz -8",
       [](const auto& world, const auto& archive) {
         return test_support::SpawnAndWait(
             {"sh", "-c", "tar -cf - . | pigz -8 > \"$1\"", "sh", archive.string()}, world);
       }},
      {"zip -0 -r",
       [](const auto& world, const auto& archive) {
         return test_support::SpawnAndWait({"zip", "-0", "-r", "-q", archive.string(), "."}, world);
       }},
  };
}

enum { kOurs, kOursDeflateAll, kZip8, kPigz8, kZip0 };

double PeakMemoryMb() {
  rusage self{};
  getrusage(RUSAGE_SELF, &self);
  return static_cast<double>(self.ru_maxrss) / 1024;
}

const char* Verdict(bool met) { return met ? "met" : "missed"; }

// Makes the save, packs it with every packer and prints the results; false when a packer failed.
// `make` null: `world` is there already.
bool Measure(const char* name, uint64_t (*make)(const std::filesystem::path&, uint64_t),
             const std::filesystem::path& world, const std::filesystem::path& dir, uint64_t size,
             int runs) {
  if (make)
    make(world, size);
  uint64_t bytes = 0;
  size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(world)) {
    if (entry.is_regular_file() && !entry.is_symlink()) {
      ++files;
      bytes += entry.file_size();
    }
  }
  ReadAll(world);

  std::vector<Packer> packers = Packers();
  for (int run = 0; run < runs; ++run) {
    for (size_t i = 0; i < packers.size(); ++i) {
      Packer& packer = packers[i];
      // zip adds ".zip" to a name without it.
      const std::filesystem::path archive = dir / ("archive" + std::to_string(i) + ".zip");
      std::filesystem::remove(archive);
      auto start = std::chrono::steady_clock::now();
      if (!packer.pack(world, archive)) {
        std::fprintf(stderr, "%s failed (are zip, tar and pigz installed?)\n", packer.name);
        return false;
      }
      packer.best_seconds =
          std::min(packer.best_seconds, Seconds(std::chrono::steady_clock::now() - start));
      packer.archive_bytes = std::filesystem::file_size(archive);
      std::filesystem::remove(archive);
    }
  }

  const double mb = static_cast<double>(bytes) / (1 << 20);
  auto throughput = [&](int i) { return mb / packers[i].best_seconds; };
  auto size_over = [&](int i, int reference) {
    return 100.0 * (static_cast<double>(packers[i].archive_bytes) /
                        static_cast<double>(packers[reference].archive_bytes) -
                    1);
  };
  std::printf("\n%s save: %.1f MB in %zu files, best of %d runs\n", name, mb, files, runs);
  for (size_t i = 0; i < packers.size(); ++i) {
    std::printf("  %-28s %8.1f MB/s %8.3f s  archive %12llu bytes  ours is %5.2fx as fast\n",
                packers[i].name, throughput(i), packers[i].best_seconds,
                static_cast<unsigned long long>(packers[i].archive_bytes),
                throughput(kOurs) / throughput(i));
  }
  const double to_zip8 = throughput(kOurs) / throughput(kZip8);
  const double to_zip0 = throughput(kOurs) / throughput(kZip0);
  const double over_zip8 = size_over(kOurs, kZip8);
  std::printf("  throughput: %.2fx zip -8, %.2fx pigz -8, %.2fx zip -0\n", to_zip8,
              throughput(kOurs) / throughput(kPigz8), to_zip0);
  std::printf("  archive: %+.3f%% against zip -8, %+.3f%% against deflating all\n", over_zip8,
              size_over(kOurs, kOursDeflateAll));
  if (make == &test_support::MakeGameShapedSave) {
    std::printf("  target: >= 5x zip -8's throughput: %s\n", Verdict(to_zip8 >= 5));
    std::printf("  target: >= 0.5x zip -0's throughput: %s\n", Verdict(to_zip0 >= 0.5));
    std::printf("  target: archive <= zip -8's + 0.1%%: %s\n", Verdict(over_zip8 <= 0.1));
  } else if (make == &test_support::MakeMixedSave) {
    std::printf("  target: archive <= zip -8's + 0.5%%: %s\n", Verdict(over_zip8 <= 0.5));
  }
  const double peak_mb = PeakMemoryMb();
  std::printf("  peak memory of this process so far: %.1f MB (target < 64 MB): %s\n", peak_mb,
              Verdict(peak_mb < 64));
  if (make)
    std::filesystem::remove_all(world);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t size_mb = 300;
  int runs = 3;
  std::string saves = "both";
  std::filesystem::path folder;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--size-mb") == 0)
      size_mb = std::strtoull(argv[i + 1], nullptr, 10);
    if (std::strcmp(argv[i], "--runs") == 0)
      runs = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--save") == 0)
      saves = argv[i + 1];
    if (std::strcmp(argv[i], "--folder") == 0)
      folder = argv[i + 1];
  }
  test_support::ScopedTempDir temp;
  if (!temp.IsValid()) {
    std::fprintf(stderr, "cannot make a temporary folder\n");
    return 1;
  }
  const std::filesystem::path dir = temp.path();
  if (!folder.empty())
    return Measure(folder.c_str(), nullptr, std::filesystem::absolute(folder), dir, 0, runs) ? 0
                                                                                             : 1;
  bool ok = true;
  if (saves == "both" || saves == "game") {
    ok = Measure("game-shaped", &test_support::MakeGameShapedSave, dir / "game", dir, size_mb << 20,
                 runs);
  }
  if (ok && (saves == "both" || saves == "mixed"))
    ok = Measure("mixed", &test_support::MakeMixedSave, dir / "mixed", dir, size_mb << 20, runs);
  return ok ? 0 : 1;
}
