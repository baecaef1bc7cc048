// quillor-sandbox run as a real process on a free port.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>

#include "support/scopedtempdir.h"
#include "testclient.h"

// Used so posix_spawn gives the child the test's own environment.
extern char** environ;

namespace {

using sandbox_test::Call;
using sandbox_test::Perform;
using test_support::ScopedTempDir;

// A running quillor-sandbox whose standard output is read line by line.
class SandboxProcess {
 public:
  // Both pipes are close-on-exec. In the child, adddup2 copies the write ends onto descriptors 1
  // and 2, and dup2 clears close-on-exec on those copies, so they stay open across exec. When pipe
  // creation fails, the object keeps pid_, out_ and err_ at -1.
  explicit SandboxProcess(std::vector<std::string> args) {
    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
      return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // argv[0] is the executable path fixed when the tests are built.
    args.insert(args.begin(), QUILLOR_SANDBOX_EXE);
    std::vector<char*> argv;
    for (std::string& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    // On a failed spawn pid_ stays -1, so the destructor does not signal or wait.
    if (posix_spawn(&pid_, QUILLOR_SANDBOX_EXE, &actions, nullptr, argv.data(), environ) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }

  // Kills and reaps the child unless Finish has already reaped it and set pid_ to -1.
  ~SandboxProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(out_);
    ::close(err_);
  }

  // Reads standard output until a line starting with `prefix`; returns the rest of that line.
  std::optional<std::string> WaitForLine(const std::string& prefix) {
    // One 30-second deadline covers every read in this call, not each read separately.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      size_t nl;
      // Complete lines already buffered are examined before reading more. Every line passed over
      // is kept in lines_ for later scans. Text after the matching line stays in buffer_ for the
      // next call.
      while ((nl = buffer_.find('\n')) != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        lines_.push_back(line);
        if (line.rfind(prefix, 0) == 0)
          return line.substr(prefix.size());
      }
      // poll waits only for the time left. A timeout, a poll error, end of file or a read error
      // gives nullopt.
      int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      deadline - std::chrono::steady_clock::now())
                                      .count());
      pollfd p{out_, POLLIN, 0};
      if (left <= 0 || ::poll(&p, 1, left) <= 0)
        return std::nullopt;
      char chunk[4096];
      ssize_t n = ::read(out_, chunk, sizeof(chunk));
      if (n <= 0)
        return std::nullopt;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  // Sends `signal` and waits for the exit status; -1 when it did not end normally.
  int Finish(int signal) {
    if (signal)
      ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Reads standard error until end of file, which comes only once the child has closed it. Call it
  // after Finish, or it may block.
  std::string ReadErrors() {
    std::string text;
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(err_, chunk, sizeof(chunk))) > 0)
      text.append(chunk, static_cast<size_t>(n));
    return text;
  }

  const std::vector<std::string>& lines() const { return lines_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string buffer_;
  std::vector<std::string> lines_;
};

// The first run prints its address, the CA path and a 32-character demo token. A fault given on
// the command line turns reboot into a 502 HTML page. The second run on the same data folder must
// accept the same token, print no demo token and report the stored memory value. Both runs must
// exit with 0 on SIGTERM or SIGINT.
TEST(SandboxProcessTest, ServesRecordsAndKeepsItsStateAcrossRuns) {
  ScopedTempDir dir;
  std::string data = (dir.path() / "data").string();
  std::string token;
  std::string ca;
  {
    SandboxProcess process(
        {"--data-dir", data, "--port", "0", "--fault", "reboot:status=502,body=html"});
    auto address = process.WaitForLine("quillor-sandbox listening on ");
    ASSERT_TRUE(address);
    // value_or("") lets the ASSERT below report a mismatch instead of throwing on a missing line.
    ca = process.WaitForLine("CA certificate: ").value_or("");
    token = process.WaitForLine("Demo token (shown only now, keep it): ").value_or("");
    ASSERT_EQ(ca, data + "/ca.pem");
    ASSERT_EQ(token.size(), 32u);

    Call call;
    call.url = *address + "api/pw_supplier/v1/token/verify";
    call.ca_file = ca;
    call.headers = {"Token:" + token};
    EXPECT_EQ(Perform(call).status, 200);
    call.method = "POST";
    call.url = *address + "api/pw_supplier/v1/server/reboot";
    call.body = "";
    sandbox_test::Reply reboot = Perform(call);
    EXPECT_EQ(reboot.status, 502);
    EXPECT_EQ(reboot.body.rfind("<!DOCTYPE html>", 0), 0u);
    // The access log names the request, never the token.
    ASSERT_TRUE(process.WaitForLine("#2 POST /api/pw_supplier/v1/server/reboot -> 502"));
    // Only the line that announces the demo token may contain it.
    for (const std::string& line : process.lines()) {
      if (line.rfind("Demo token", 0) != 0) {
        EXPECT_EQ(line.find(token), std::string::npos) << line;
      }
    }
    EXPECT_EQ(process.Finish(SIGTERM), 0);
  }
  // Read only after the process has exited.
  std::ifstream record(dir.path() / "data" / "requests.jsonl");
  std::string first;
  ASSERT_TRUE(std::getline(record, first));
  EXPECT_NE(first.find("\"endpoint\":\"verify\""), std::string::npos) << first;

  SandboxProcess again({"--data-dir", data, "--port", "0"});
  auto address = again.WaitForLine("quillor-sandbox listening on ");
  ASSERT_TRUE(address);
  // Waiting for this later line ensures that every earlier start-up line is already in lines().
  ASSERT_TRUE(again.WaitForLine("Try the panel:"));
  for (const std::string& line : again.lines())
    EXPECT_EQ(line.find("Demo token"), std::string::npos);  // only on the first start
  Call call;
  call.url = *address + "api/pw_supplier/v1/server/memory";
  call.ca_file = ca;
  call.headers = {"Token:" + token};
  sandbox_test::Reply memory = Perform(call);
  EXPECT_EQ(memory.status, 200);
  EXPECT_EQ(memory.body, "{\"memory_percent\":42}");
  EXPECT_EQ(again.Finish(SIGINT), 0);
}

// Exit code 2 and a message naming the flag. The data folder must not be created, so the refusal
// comes before anything is written to disk.
TEST(SandboxProcessTest, RefusesANonLoopbackAddress) {
  ScopedTempDir dir;
  SandboxProcess process({"--data-dir", (dir.path() / "data").string(), "--host", "0.0.0.0"});
  EXPECT_EQ(process.Finish(0), 2);
  EXPECT_NE(process.ReadErrors().find("--allow-non-loopback"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "data"));
}

}  // namespace
