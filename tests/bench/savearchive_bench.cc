// Packs a synthetic world save with ZipSaveFolder and with Info-ZIP's `zip -8 -r -q`, and prints
// both throughputs, their ratio, both archive sizes and this process's peak memory.
//
//   savearchive_bench [--size-mb 200] [--runs 3]
//
// The save is about --size-mb MB: one large, mostly incompressible Level.sav, a few dozen small
// player files and some compressible metadata. Every run packs from the page cache (the files are
// read once beforehand); the best of --runs is reported for each packer. Targets: at least the
// throughput of `zip -8`, with peak memory below 64 MB.

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/scopedtempdir.h"
#include "tool_edit_pal_server/savearchive.h"

extern char** environ;

namespace {

struct Random {
  uint64_t state;
  uint64_t Next() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 2685821657736338717ULL;
  }
  void Fill(char* data, size_t size) {
    for (size_t i = 0; i + 8 <= size; i += 8) {
      uint64_t v = Next();
      std::memcpy(data + i, &v, 8);
    }
  }
};

// Writes `size` bytes in blocks of 64 KiB: a share `noise` of the blocks random, the rest
// record-like text.
void WriteFile(const std::filesystem::path& path, size_t size, double noise, Random* random) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  std::vector<char> block(65536);
  size_t block_number = 0;
  for (size_t written = 0; written < size; written += block.size(), ++block_number) {
    if ((random->Next() % 1000) < noise * 1000) {
      random->Fill(block.data(), block.size());
    } else {
      std::string text;
      while (text.size() < block.size()) {
        text += "{\"guid\":\"" + std::to_string(random->Next() % 100000) +
                "\",\"level\":" + std::to_string(block_number % 50) + ",\"items\":[1,2,3]}\n";
      }
      std::memcpy(block.data(), text.data(), block.size());
    }
    out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - written)));
  }
}

uint64_t MakeSave(const std::filesystem::path& world, size_t total) {
  Random random{0x9E3779B97F4A7C15ULL};
  const size_t players = 36, player_size = total / 1000 + 4096;
  const size_t metadata = total / 25;
  const size_t level = total - players * player_size - metadata - 4096;
  WriteFile(world / "Level.sav", level, 0.9, &random);
  WriteFile(world / "LevelMeta.sav", 4096, 0.0, &random);
  WriteFile(world / "WorldOption.json", metadata, 0.0, &random);
  for (size_t i = 0; i < players; ++i) {
    char name[64];
    std::snprintf(name, sizeof(name), "Players/%08zX000000000000000000000000.sav", i * 2654435761u);
    WriteFile(world / name, player_size, 0.5, &random);
  }
  uint64_t bytes = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(world)) {
    if (entry.is_regular_file())
      bytes += entry.file_size();
  }
  return bytes;
}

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

// Runs `zip -8 -r -q archive .` inside `world`; the time, or a negative value on failure.
double RunZip(const std::filesystem::path& world, const std::filesystem::path& archive) {
  std::filesystem::remove(archive);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, world.c_str());
  std::string target = archive.string();
  char zip[] = "zip", level[] = "-8", recurse[] = "-r", quiet[] = "-q", here[] = ".";
  char* argv[] = {zip, level, recurse, quiet, target.data(), here, nullptr};
  auto start = std::chrono::steady_clock::now();
  pid_t pid;
  int rc = posix_spawnp(&pid, "zip", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0)
    return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  double seconds = Seconds(std::chrono::steady_clock::now() - start);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
  size_t size_mb = 200;
  int runs = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--size-mb") == 0)
      size_mb = std::strtoul(argv[i + 1], nullptr, 10);
    if (std::strcmp(argv[i], "--runs") == 0)
      runs = std::max(1, std::atoi(argv[i + 1]));
  }
  test_support::ScopedTempDir temp;
  if (!temp.IsValid()) {
    std::fprintf(stderr, "cannot make a temporary folder\n");
    return 1;
  }
  const std::filesystem::path dir = temp.path(), world = dir / "world";
  const std::filesystem::path ours_archive = dir / "ours.zip", zip_archive = dir / "zip.zip";

  const uint64_t bytes = MakeSave(world, size_mb << 20);
  ReadAll(world);

  double best_ours = 1e30, best_zip = 1e30;
  bool ok = true;
  for (int run = 0; run < runs && ok; ++run) {
    auto start = std::chrono::steady_clock::now();
    ok = ZipSaveFolder(world, ours_archive);
    best_ours = std::min(best_ours, Seconds(std::chrono::steady_clock::now() - start));
    double zip_seconds = RunZip(world, zip_archive);
    if (zip_seconds < 0) {
      std::fprintf(stderr, "zip -8 failed (is Info-ZIP's zip installed?)\n");
      ok = false;
    }
    best_zip = std::min(best_zip, zip_seconds);
  }
  if (!ok)
    return 1;

  rusage self{};
  getrusage(RUSAGE_SELF, &self);
  const double mb = static_cast<double>(bytes) / (1 << 20);
  const double ours = mb / best_ours, zip = mb / best_zip;
  const double peak_mb = static_cast<double>(self.ru_maxrss) / 1024;
  size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(world)) {
    files += entry.is_regular_file() ? 1 : 0;
  }
  std::printf("save: %.1f MB in %zu files, best of %d runs\n", mb, files, runs);
  std::printf("ZipSaveFolder: %8.1f MB/s  %.3f s  archive %llu bytes\n", ours, best_ours,
              static_cast<unsigned long long>(std::filesystem::file_size(ours_archive)));
  std::printf("zip -8 -r -q:  %8.1f MB/s  %.3f s  archive %llu bytes\n", zip, best_zip,
              static_cast<unsigned long long>(std::filesystem::file_size(zip_archive)));
  std::printf("throughput ratio (ours / zip -8): %.2f (target >= 1.00): %s\n", ours / zip,
              ours >= zip ? "met" : "missed");
  std::printf("peak memory of this process: %.1f MB (target < 64 MB): %s\n", peak_mb,
              peak_mb < 64 ? "met" : "missed");
  return 0;
}
