// The program as a user starts it: one instance at a time (also when two start at once), a second
// start brings the first to the front and ends with 0, a lock left by a dead instance is taken
// over, a stuck instance is asked to end and killed after a grace period, and a signal ends the
// first in order.
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/scopedtempdir.h"
#include "support/testutil.h"
#include "support/xvfbserver.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::steady_clock;

// How long a start may take to end by itself: far more than a loaded machine needs.
constexpr std::chrono::seconds kEndLimit{60};

class InstanceEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.IsValid());
    ASSERT_TRUE(xvfb_.Start()) << "Xvfb did not start";
    // Copies under two names: the lock's name is fixed, so they still exclude each other. The
    // log goes beside each copy.
    for (const char* name : {"quillor", "quillor-renamed"}) {
      fs::create_directories(temp_.path() / name);
      fs::copy_file(QUILLOR_BINARY, temp_.path() / name / name);
    }
    for (const char* folder : {"run", "data", "home", "state"}) {
      fs::create_directories(temp_.path() / folder);
      fs::permissions(temp_.path() / folder, fs::perms::owner_all);
    }
    environment_ = {
        "DISPLAY=" + xvfb_.display(),
        "GDK_BACKEND=x11",
        "XDG_RUNTIME_DIR=" + (temp_.path() / "run").string(),
        "XDG_DATA_HOME=" + (temp_.path() / "data").string(),
        "XDG_STATE_HOME=" + (temp_.path() / "state").string(),
        "HOME=" + (temp_.path() / "home").string(),
        "PATH=/usr/bin:/bin",
        "QUILLOR_REPORT_FIRST_FRAME=1",
    };
    for (const std::string& entry : test_support::SanitizerEnvironment())
      environment_.push_back(entry);
  }

  // Starts a copy; `out_fd` receives its standard output when asked for.
  pid_t Start(const std::string& name, int* out_fd) {
    std::string program = (temp_.path() / name / name).string();
    std::vector<gchar*> argv = {program.data(), nullptr};
    std::vector<gchar*> envp;
    for (std::string& entry : environment_)
      envp.push_back(entry.data());
    envp.push_back(nullptr);
    GPid pid = 0;
    GError* error = nullptr;
    bool started = g_spawn_async_with_pipes(temp_.path().c_str(), argv.data(), envp.data(),
                                            G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid,
                                            nullptr, out_fd, nullptr, &error);
    EXPECT_TRUE(started) << (error ? error->message : "");
    g_clear_error(&error);
    return pid;
  }

  // Reads lines from `fd` until one equals `expected`.
  static bool WaitForLine(int fd, const std::string& expected) {
    std::string line;
    char c;
    while (::read(fd, &c, 1) == 1) {
      if (c != '\n') {
        line += c;
        continue;
      }
      if (line == expected)
        return true;
      line.clear();
    }
    return false;
  }

  // The exit code, or -1 when the process did not end normally within the time.
  static int WaitForExit(pid_t pid, std::chrono::seconds limit) {
    auto deadline = steady_clock::now() + limit;
    while (steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid)
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
  }

  std::string ReadLog(const std::string& name) {
    std::ifstream in(temp_.path() / name / "uitool.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  test_support::ScopedTempDir temp_;
  test_support::XvfbServer xvfb_;
  std::vector<std::string> environment_;
};

TEST_F(InstanceEndToEndTest, SecondStartRaisesTheFirstAndEndsWithZero) {
  int first_out = -1;
  pid_t first = Start("quillor", &first_out);
  ASSERT_TRUE(WaitForLine(first_out, "quillor: first frame"));
  EXPECT_TRUE(fs::is_directory(temp_.path() / "data" / "WRENFIELD"));

  pid_t second = Start("quillor-renamed", nullptr);
  EXPECT_EQ(WaitForExit(second, kEndLimit), 0);
  pid_t third = Start("quillor", nullptr);
  EXPECT_EQ(WaitForExit(third, kEndLimit), 0);

  // The first is unchanged and got both messages; no second window was made.
  EXPECT_EQ(::waitpid(first, nullptr, WNOHANG), 0);
  std::string log = ReadLog("quillor");
  size_t first_message = log.find("message 1136 from another instance");
  ASSERT_NE(first_message, std::string::npos) << log;
  EXPECT_NE(log.find("message 1136 from another instance", first_message + 1), std::string::npos);
  EXPECT_EQ(ReadLog("quillor-renamed").find("start"), std::string::npos);

  // SIGTERM ends it through the ordered shutdown.
  ::kill(first, SIGTERM);
  EXPECT_EQ(WaitForExit(first, kEndLimit), 0);
  log = ReadLog("quillor");
  EXPECT_NE(log.find("] stop\n"), std::string::npos) << log;
  ::close(first_out);
}

TEST_F(InstanceEndToEndTest, SecondStartReplacesAStuckFirstAndLogsIt) {
  int first_out = -1;
  pid_t first = Start("quillor", &first_out);
  ASSERT_TRUE(WaitForLine(first_out, "quillor: first frame"));
  // Stopped, it holds the lock and its socket but answers nothing and cannot act on SIGTERM.
  ASSERT_EQ(::kill(first, SIGSTOP), 0);

  pid_t second = Start("quillor", nullptr);
  EXPECT_EQ(WaitForExit(second, kEndLimit), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(first, &status, 0), first);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

  // The second start wrote why it ended the first into the log, and opened no window.
  std::string log = ReadLog("quillor");
  // It was asked to end first and killed only after the grace period.
  EXPECT_NE(log.find("terminated a stuck instance (pid " + std::to_string(first) +
                     "); killed after 500 ms"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("] start, log at "), log.rfind("] start, log at ")) << log;
  ::close(first_out);
}

TEST_F(InstanceEndToEndTest, TwoStartedAtOnceOpenOneWindow) {
  int out[2] = {-1, -1};
  pid_t panels[2] = {Start("quillor", &out[0]), Start("quillor-renamed", &out[1])};
  // One of them finds the other holding the lock, hands it the raise message and ends with 0.
  int ended = -1;
  int status = 0;
  for (auto deadline = steady_clock::now() + kEndLimit;
       ended < 0 && steady_clock::now() < deadline;) {
    for (int i = 0; i < 2 && ended < 0; ++i) {
      if (::waitpid(panels[i], &status, WNOHANG) == panels[i])
        ended = i;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GE(ended, 0) << "neither start ended";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const int kept = 1 - ended;
  const std::string kept_name = kept == 0 ? "quillor" : "quillor-renamed";
  EXPECT_TRUE(WaitForLine(out[kept], "quillor: first frame"));
  EXPECT_EQ(::waitpid(panels[kept], nullptr, WNOHANG), 0);
  std::string log = ReadLog(kept_name);
  EXPECT_NE(log.find("message 1136 from another instance"), std::string::npos) << log;
  EXPECT_EQ(ReadLog(kept == 0 ? "quillor-renamed" : "quillor").find("start"), std::string::npos);

  ::kill(panels[kept], SIGTERM);
  EXPECT_EQ(WaitForExit(panels[kept], kEndLimit), 0);
  ::close(out[0]);
  ::close(out[1]);
}

// A panel that died (killed, crashed) leaves its lock file with its pid and its socket behind: the
// next start takes both over and is reachable by the start after it.
TEST_F(InstanceEndToEndTest, ALockLeftByADeadInstanceIsTakenOver) {
  pid_t dead = ::fork();
  if (dead == 0)
    ::_exit(0);
  ASSERT_GT(dead, 0);
  ::waitpid(dead, nullptr, 0);
  fs::path run = temp_.path() / "run";
  ASSERT_TRUE(
      test_support::WriteFile(run / "QuillorToolInstance.lock", std::to_string(dead) + "\n"));
  // A socket file nobody listens on any more.
  int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, (run / "QuillorToolInstance.sock").c_str(),
               sizeof(address.sun_path) - 1);
  ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ::close(stale);

  int first_out = -1;
  pid_t first = Start("quillor", &first_out);
  ASSERT_TRUE(WaitForLine(first_out, "quillor: first frame"));
  std::ifstream lock(run / "QuillorToolInstance.lock");
  pid_t holder = 0;
  lock >> holder;
  EXPECT_EQ(holder, first);
  pid_t second = Start("quillor-renamed", nullptr);
  EXPECT_EQ(WaitForExit(second, kEndLimit), 0);
  EXPECT_NE(ReadLog("quillor").find("message 1136 from another instance"), std::string::npos);

  ::kill(first, SIGTERM);
  EXPECT_EQ(WaitForExit(first, kEndLimit), 0);
  ::close(first_out);
}

}  // namespace
