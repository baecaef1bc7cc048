// The single-instance pieces: the lock and its pid, the raise message, and the stuck-instance
// rule's checks.
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <thread>

#include "base/logging.h"

#include "platform/instancelock.h"
#include "platform/instancemessenger.h"
#include "platform/stuckinstance.h"
#include "support/scopedtempdir.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr milliseconds kGrace(500);

class InstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.IsValid());
    folder_ = temp_.path();
  }
  void TearDown() override {
    for (pid_t child : children_) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
    }
  }

  // Starts `sleep` holding the instance lock in `folder_` with its pid written, as a stuck
  // instance (or another program that happens to hold the file) would. One that ignores SIGTERM
  // stands for an instance too stuck to end when asked.
  pid_t StartLockHolder(bool ignores_sigterm = false) {
    int fd =
        ::open((folder_ / platform::InstanceLock::kLockFileName).c_str(), O_RDWR | O_CREAT, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    pid_t child = ::fork();
    if (child == 0) {
      if (ignores_sigterm)
        ::signal(SIGTERM, SIG_IGN);  // kept across exec
      ::execlp("sleep", "sleep", "30", nullptr);
      ::_exit(127);
    }
    std::string pid = std::to_string(child) + "\n";
    EXPECT_EQ(::pwrite(fd, pid.data(), pid.size(), 0), static_cast<ssize_t>(pid.size()));
    ::close(fd);  // the child keeps the lock through its inherited descriptor
    children_.push_back(child);
    // Wait until the child is `sleep` itself, not the forked copy of this test.
    for (int i = 0; i < 500; ++i) {
      std::error_code error;
      auto exe = fs::read_symlink("/proc/" + std::to_string(child) + "/exe", error);
      if (!error && exe.filename() == "sleep")
        break;
      std::this_thread::sleep_for(milliseconds(2));
    }
    return child;
  }

  static bool IsAlive(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == 0;
  }

  test_support::ScopedTempDir temp_;
  fs::path folder_;
  std::vector<pid_t> children_;
};

TEST_F(InstanceTest, OnlyOneHolderAndItsPidIsReadable) {
  platform::InstanceLock first(folder_);
  platform::InstanceLock second(folder_);
  ASSERT_TRUE(first.TryAcquire());
  EXPECT_FALSE(second.TryAcquire());
  EXPECT_EQ(second.ReadHolderPid(), ::getpid());
  // A lock file whose folder is gone cannot be taken: handled as another instance.
  platform::InstanceLock broken(folder_ / "missing");
  EXPECT_FALSE(broken.TryAcquire());
  EXPECT_EQ(broken.ReadHolderPid(), 0);
}

TEST_F(InstanceTest, LockIsFreedWhenItsHolderEnds) {
  pid_t holder = StartLockHolder();
  platform::InstanceLock lock(folder_);
  EXPECT_FALSE(lock.TryAcquire());
  EXPECT_EQ(lock.ReadHolderPid(), holder);
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  children_.clear();
  EXPECT_TRUE(lock.TryAcquire());
}

TEST_F(InstanceTest, StuckInstanceRuleKillsOnlyASameNamedProcessOfThisUser) {
  pid_t holder = StartLockHolder();
  platform::InstanceLock lock(folder_);
  platform::ProcessId pid = lock.ReadHolderPid();
  ASSERT_EQ(pid, holder);
  // The holder is another program: it is left alone.
  EXPECT_FALSE(platform::TerminateStuckInstance(pid, "quillor", kGrace));
  EXPECT_TRUE(IsAlive(holder));
  // Never this process, never a made-up pid.
  EXPECT_FALSE(
      platform::TerminateStuckInstance(::getpid(), platform::CurrentExecutableName(), kGrace));
  EXPECT_FALSE(platform::TerminateStuckInstance(0, "sleep", kGrace));
  EXPECT_FALSE(platform::TerminateStuckInstance(1, "init", kGrace));
  // Same user and same executable name: ended.
  EXPECT_TRUE(platform::TerminateStuckInstance(pid, "sleep", kGrace));
  int status = 0;
  ASSERT_EQ(::waitpid(holder, &status, 0), holder);
  EXPECT_TRUE(WIFSIGNALED(status));
  children_.clear();
}

TEST_F(InstanceTest, StuckInstanceIsAskedToEndFirstAndKilledOnlyAfterTheGrace) {
  // The kill comes only after the grace has passed: long enough to tell apart from "at once" on
  // a loaded machine, short enough for the test.
  const milliseconds grace(300);
  for (bool ignores_sigterm : {false, true}) {
    SCOPED_TRACE(ignores_sigterm ? "ignores SIGTERM" : "ends when asked");
    children_.clear();
    pid_t holder = StartLockHolder(ignores_sigterm);
    std::vector<std::string> lines;
    logging::SetLogSinkForTesting(
        [&](logging::LogSeverity, const std::string& line) { lines.push_back(line); });
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(platform::TerminateStuckInstance(holder, "sleep", grace));
    auto took = std::chrono::steady_clock::now() - start;
    logging::SetLogSinkForTesting(nullptr);
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), ignores_sigterm ? SIGKILL : SIGTERM);
    if (ignores_sigterm) {
      EXPECT_GE(took, grace);
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("terminated a stuck instance (pid " + std::to_string(holder) + ")"),
              std::string::npos)
        << lines[0];
  }
  children_.clear();
}

TEST_F(InstanceTest, AnInstanceThatNeverAnswersIsGivenUpWithinTheWait) {
  // Listening but never accepting, as a stuck instance does; its queue (one connection) fills with
  // the first try, after which a connect would wait for room.
  fs::path socket = folder_ / platform::InstanceLock::kSocketFileName;
  int stuck = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(stuck, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket.c_str(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(::bind(stuck, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::listen(stuck, 0), 0);

  // Each call keeps trying for the whole wait and no longer: the bound is far below the time a
  // single blocked try would take, and far above the wait, so that load cannot fail it.
  const milliseconds wait(300);
  for (int attempt = 0; attempt < 3; ++attempt) {
    SCOPED_TRACE(attempt);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(
        platform::InstanceMessenger::SendWithin(socket, platform::kActivateInstanceMessage, wait));
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, wait);
    EXPECT_LT(took, std::chrono::seconds(3));
  }
  ::close(stuck);
  // Nobody listens at all: also false after the wait.
  EXPECT_FALSE(platform::InstanceMessenger::SendWithin(folder_ / "nobody.sock",
                                                       platform::kActivateInstanceMessage, wait));
}

TEST_F(InstanceTest, MessageReachesTheListenerOnTheMainLoop) {
  fs::path socket = folder_ / platform::InstanceLock::kSocketFileName;
  EXPECT_FALSE(platform::InstanceMessenger::Send(socket, platform::kActivateInstanceMessage,
                                                 milliseconds(200)));
  platform::InstanceMessenger messenger;
  std::vector<uint32_t> received;
  ASSERT_TRUE(messenger.Listen(socket, [&](uint32_t message) { received.push_back(message); }));
  bool delivered = false;
  std::thread second_instance([&] {
    delivered = platform::InstanceMessenger::Send(socket, platform::kActivateInstanceMessage,
                                                  milliseconds(5000));
  });
  // Serve the default context, as the running program's main loop does.
  while (received.empty())
    g_main_context_iteration(nullptr, TRUE);
  second_instance.join();
  EXPECT_TRUE(delivered);
  EXPECT_EQ(received, (std::vector<uint32_t>{0x0470}));
}

}  // namespace
