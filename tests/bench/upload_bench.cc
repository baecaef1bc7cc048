// Sends a large save archive to quillor-sandbox on loopback with our upload (the IO thread's call,
// ServiceEndpoints::UploadSave) and with `curl -F file=@...`, and prints both throughputs, their
// ratio, and the peak memory growth of both senders.
//
//   upload_bench [--size-mb 1024] [--runs 3] [--store]
//
// The archive is ZipSaveFolder's of a game-shaped save of about --size-mb MB. The sandbox runs in
// this process and reads every body whole; it then answers at once without storing the save (a
// fault that skips the operation), so that the numbers are those of the transfer. With --store it
// checks and stores every upload as the service does. Each sender is a process of its own, so that
// its memory is its own: ours is this program started again with --send, curl is started through
// this program with --measure. The senders take turns,
// and the best of --runs is reported for each. Targets: our throughput at least 0.9 of curl's, our
// peak memory growth below 16 MB.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/fileutil.h"
#include "http/httptransfer.h"
#include "sandboxserver.h"
#include "support/scopedtempdir.h"
#include "support/syntheticsave.h"
#include "support/testutil.h"
#include "tool_edit_pal_server/savearchive.h"
#include "tool_edit_pal_server/serviceendpoints.h"

namespace {

// A line of /proc/self/status in kB ("VmRSS", "VmHWM").
long StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.compare(0, prefix.size(), prefix) == 0)
      return std::atol(line.c_str() + prefix.size());
  }
  return -1;
}

// The sender: uploads `archive` once, as the panel does, and prints
// "<status> <seconds> <peak memory growth in kB>".
int Send(const std::string& base_address, const std::filesystem::path& archive,
         const std::filesystem::path& ca_file, const std::filesystem::path& token_file) {
  std::string token, error;
  if (!base::ReadFileToString(token_file, &token) ||
      !AddExtraRootCertificatesFile(ca_file, &error)) {
    std::fprintf(stderr, "cannot read the token or the CA certificate %s\n", error.c_str());
    return 1;
  }
  ServiceEndpoints endpoints(base_address, Global);
  const long before_kb = StatusKb("VmRSS");
  std::string body;
  auto start = std::chrono::steady_clock::now();
  int status = endpoints.UploadSave(token, archive, &body);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%d %.6f %ld\n", status, seconds, StatusKb("VmHWM") - before_kb);
  return 0;
}

double CpuSeconds(const rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs `args` and returns its standard output, empty when it failed; `cpu_seconds` gets the time
// it spent on the processors.
std::string RunAndRead(std::vector<std::string> args, double* cpu_seconds) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0)
    return "";
  std::string text;
  std::thread reader([&] {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof(buffer))) > 0)
      text.append(buffer, static_cast<size_t>(n));
  });
  rusage usage{};
  bool ok = test_support::SpawnAndWait(std::move(args), {}, out[1], &usage);
  ::close(out[1]);
  reader.join();
  ::close(out[0]);
  *cpu_seconds = CpuSeconds(usage);
  return ok ? text : "";
}

// The wrapper: runs the command after "--measure" and appends its peak memory in kB to its
// output. A process started by this (large) program inherits its peak as its own; one started
// from the small wrapper has its own peak.
int Measure(int argc, char** argv) {
  rusage usage{};
  if (!test_support::SpawnAndWait(std::vector<std::string>(argv, argv + argc), {}, -1, &usage))
    return 1;
  std::printf(" %ld\n", usage.ru_maxrss);
  return 0;
}

struct Sender {
  const char* name;
  std::vector<std::string> command;
  double best_seconds = 1e30;
  // Processor time of the best run: the sender's, and the sandbox's (this process's) receiving it.
  double cpu_seconds = 0;
  double sandbox_cpu_seconds = 0;
  long peak_kb = 0;  // ours: above its memory before the upload; curl: its whole peak
};

double ProcessCpuSeconds() {
  rusage self{};
  getrusage(RUSAGE_SELF, &self);
  return CpuSeconds(self);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[1], "--send") == 0)
    return Send(argv[2], argv[3], argv[4], argv[5]);
  if (argc > 2 && std::strcmp(argv[1], "--measure") == 0)
    return Measure(argc - 2, argv + 2);

  uint64_t size_mb = 1024;
  int runs = 3;
  bool store = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--size-mb") == 0 && i + 1 < argc)
      size_mb = std::strtoull(argv[++i], nullptr, 10);
    else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
      runs = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--store") == 0)
      store = true;
  }
  test_support::ClearProxyEnvironment();
  test_support::ScopedTempDir temp;
  if (!temp.IsValid()) {
    std::fprintf(stderr, "cannot make a temporary folder\n");
    return 1;
  }
  const std::filesystem::path dir = temp.path(), archive = dir / kSaveArchiveFileName;
  test_support::MakeGameShapedSave(dir / "world", size_mb << 20);
  if (!ZipSaveFolder(dir / "world", archive)) {
    std::fprintf(stderr, "cannot pack the save\n");
    return 1;
  }
  std::filesystem::remove_all(dir / "world");
  const uint64_t archive_bytes = std::filesystem::file_size(archive);

  sandbox::SandboxServer::Options options;
  options.port = 0;
  options.data_dir = dir / "sandbox";
  options.log_requests = false;
  options.body_timeout_ms = 600'000;
  options.max_body_bytes = archive_bytes + (1 << 20);
  options.max_inflated_archive_bytes = archive_bytes * 2;
  if (!store)
    options.faults = {"upload:body=empty"};
  std::string error;
  std::unique_ptr<sandbox::SandboxServer> server = sandbox::SandboxServer::Create(options, &error);
  if (!server || !server->Start(&error)) {
    std::fprintf(stderr, "cannot start the sandbox: %s\n", error.c_str());
    return 1;
  }
  const std::string base_address = server->info().base_address;
  const std::string url = base_address + kSaveUploadPath;
  const std::filesystem::path token_file = dir / "token", headers_file = dir / "headers";
  const std::string token = server->info().demo_token;
  if (!test_support::WriteFile(token_file, token) ||
      !test_support::WriteFile(headers_file,
                               "Token: " + token + "\nClient-Language: en\nProduct-Line: NR\n")) {
    std::fprintf(stderr, "cannot write the token's files\n");
    return 1;
  }
  std::filesystem::permissions(token_file, std::filesystem::perms::owner_read);
  std::filesystem::permissions(headers_file, std::filesystem::perms::owner_read);

  Sender ours{"UploadSave",
              {"/proc/self/exe", "--send", base_address, archive.string(),
               server->info().ca_cert.string(), token_file.string()}};
  Sender curl{"curl -F file=@...",
              {"/proc/self/exe", "--measure", "curl", "-sS", "-o", "/dev/null", "-w",
               "%{http_code} %{time_total}", "--cacert", server->info().ca_cert.string(), "-H",
               "@" + headers_file.string(), "-F",
               "file=@" + archive.string() + ";type=application/zip", url}};
  for (int run = 0; run < runs; ++run) {
    for (Sender* sender : {&ours, &curl}) {
      int status = 0;
      double seconds = 0, cpu_seconds = 0;
      long peak_kb = 0;
      const double sandbox_start = ProcessCpuSeconds();
      std::string line = RunAndRead(sender->command, &cpu_seconds);
      const double sandbox_cpu_seconds = ProcessCpuSeconds() - sandbox_start;
      if (std::sscanf(line.c_str(), "%d %lf %ld", &status, &seconds, &peak_kb) != 3 ||
          status != 200) {
        std::fprintf(stderr, "%s failed: %s\n", sender->name, line.c_str());
        return 1;
      }
      if (seconds < sender->best_seconds) {
        sender->best_seconds = seconds;
        sender->cpu_seconds = cpu_seconds;
        sender->sandbox_cpu_seconds = sandbox_cpu_seconds;
      }
      sender->peak_kb = std::max(sender->peak_kb, peak_kb);
    }
  }
  server->Stop();

  const double mb = static_cast<double>(archive_bytes) / (1 << 20);
  std::printf("archive: %.1f MB, to quillor-sandbox on loopback (%s), best of %d runs\n", mb,
              store ? "checked and stored" : "read whole, not stored", runs);
  for (const Sender* sender : {&ours, &curl}) {
    std::printf(
        "  %-18s %8.1f MB/s %8.3f s  processor %.3f s (sandbox %.3f s)  peak memory %s %.1f MB\n",
        sender->name, mb / sender->best_seconds, sender->best_seconds, sender->cpu_seconds,
        sender->sandbox_cpu_seconds, sender == &ours ? "growth" : "in all",
        sender->peak_kb / 1024.0);
  }
  const double ratio = curl.best_seconds / ours.best_seconds;
  const double growth_mb = ours.peak_kb / 1024.0;
  std::printf("throughput ratio (ours / curl): %.2f (target >= 0.90): %s\n", ratio,
              ratio >= 0.9 ? "met" : "missed");
  std::printf("our peak memory growth: %.1f MB (target < 16 MB): %s\n", growth_mb,
              growth_mb < 16 ? "met" : "missed");
  return 0;
}
