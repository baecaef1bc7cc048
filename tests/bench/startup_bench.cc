// Start-up of the panel against a bare GTK 3 window on a private Xvfb display: the time from
// starting the process to its first drawn frame, and the process's peak memory, each the median
// of several runs, with both ratios (targets: at most 1.3 times the bare window's time and 1.8
// times its memory). A third window, the bare one drawing a window-sized picture and a line of
// text, shows the least any skinned window costs, as a reference.
//
//   startup_bench [--runs 10]

#include <glib.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/scopedtempdir.h"
#include "support/xvfbserver.h"

namespace {

struct Run {
  double first_frame_ms = 0;
  double peak_mib = 0;
};

// Starts `program`, waits for its "first frame" line, ends it and reads its peak memory.
bool MeasureOnce(const std::string& program, const std::string& argument,
                 const std::vector<std::string>& environment, Run* run) {
  std::vector<gchar*> argv = {const_cast<gchar*>(program.c_str())};
  if (!argument.empty())
    argv.push_back(const_cast<gchar*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env = environment;
  std::vector<gchar*> envp;
  for (std::string& entry : env)
    envp.push_back(entry.data());
  envp.push_back(nullptr);
  GPid pid = 0;
  int out_fd = -1;
  GError* error = nullptr;
  auto start = std::chrono::steady_clock::now();
  if (!g_spawn_async_with_pipes(nullptr, argv.data(), envp.data(), G_SPAWN_DO_NOT_REAP_CHILD,
                                nullptr, nullptr, &pid, nullptr, &out_fd, nullptr, &error)) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), error ? error->message : "not started");
    g_clear_error(&error);
    return false;
  }
  std::string line;
  char c;
  bool seen = false;
  while (!seen && ::read(out_fd, &c, 1) == 1) {
    if (c != '\n') {
      line += c;
      continue;
    }
    seen = line == "quillor: first frame";
    line.clear();
  }
  run->first_frame_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  ::kill(pid, SIGTERM);
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  ::close(out_fd);
  run->peak_mib = usage.ru_maxrss / 1024.0;
  if (!seen)
    std::fprintf(stderr, "%s drew no frame\n", program.c_str());
  return seen;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 10;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0)
      runs = std::max(1, std::atoi(argv[i + 1]));
  }
  test_support::XvfbServer xvfb;
  if (!xvfb.Start("1024x768x24")) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return 1;
  }
  test_support::ScopedTempDir temp;
  for (const char* folder : {"run", "home"})
    std::filesystem::create_directories(temp.path() / folder);
  std::filesystem::permissions(temp.path() / "run", std::filesystem::perms::owner_all);
  std::vector<std::string> environment = {
      "DISPLAY=" + xvfb.display(),
      "GDK_BACKEND=x11",
      "HOME=" + (temp.path() / "home").string(),
      "XDG_RUNTIME_DIR=" + (temp.path() / "run").string(),
      "PATH=/usr/bin:/bin",
      "QUILLOR_REPORT_FIRST_FRAME=1",
  };

  struct Subject {
    const char* name;
    std::string program;
    std::string argument;
    std::vector<double> ms, mib;
  };
  Subject subjects[] = {{"quillor", QUILLOR_BINARY, "", {}, {}},
                        {"bare GTK 3", BARE_WINDOW_BINARY, "", {}, {}},
                        {"reference", BARE_WINDOW_BINARY, "--picture-and-text", {}, {}}};
  // Interleaved, so that both see the same state of the machine.
  for (int i = 0; i < runs; ++i) {
    for (Subject& subject : subjects) {
      Run run;
      if (!MeasureOnce(subject.program, subject.argument, environment, &run))
        return 1;
      subject.ms.push_back(run.first_frame_ms);
      subject.mib.push_back(run.peak_mib);
    }
  }
  double bare_ms = Median(subjects[1].ms);
  double bare_mib = Median(subjects[1].mib);
  std::printf("%-12s %16s %12s %14s   (median of %d runs)\n", "", "first frame", "peak memory",
              "against bare", runs);
  for (Subject& subject : subjects)
    std::printf("%-12s %13.1f ms %8.1f MiB %7.2fx %5.2fx\n", subject.name, Median(subject.ms),
                Median(subject.mib), Median(subject.ms) / bare_ms, Median(subject.mib) / bare_mib);
  std::printf(
      "targets for quillor: 1.3x the time, 1.8x the memory; the reference is the bare\n"
      "window drawing a window-sized picture and a line of text\n");
  return 0;
}
