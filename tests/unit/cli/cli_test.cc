// quillor-cli run as a real program against the stand-in service in this process: every command,
// the exit statuses, --json answers read back, the restart guard between runs, the questions on
// a real terminal (a pseudo-terminal), and the token kept out of the argument list and the output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/fileutil.h"
#include "faultplan.h"
#include "sandboxserver.h"
#include "support/scopedenvironment.h"
#include "support/scopedtempdir.h"
#include "support/testutil.h"
#include "support/tinyproxyprocess.h"
#include "tool_edit_pal_server/worldsettingsstore.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test_support::ScopedEnvironmentVariable;

// The first bytes of a game save file: two lengths, the marker and a type byte.
constexpr char kSaveHeader[] = "\x10\x00\x00\x00\x08\x00\x00\x00PlZ\x31";

// status stays -1 when the program could not be started or did not exit normally.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Reads whatever `fd` has until it closes or `deadline` passes.
bool ReadSome(int fd, std::string* into, std::chrono::steady_clock::time_point deadline) {
  // The time left is worked out on every call, so repeated calls share one overall deadline.
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  pollfd p{fd, POLLIN, 0};
  // A timeout, a poll error, end of file and a read error all return false, and callers take false
  // to mean the stream is finished.
  if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
    return false;
  char chunk[4096];
  ssize_t n = ::read(fd, chunk, sizeof(chunk));
  if (n <= 0)
    return false;
  into->append(chunk, static_cast<size_t>(n));
  return true;
}

// Each test gets its own temporary folder, its own sandbox server and an environment that points
// every home, config, data, cache and temporary folder into that temporary folder. TearDown then
// checks that the token never appeared in any argument or output.
class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.IsValid());
    for (const char* folder : {"home", "state", "config", "data", "cache", "tmp", "bin"})
      fs::create_directories(temp_.path() / folder);
    sandbox::SandboxServer::Options options;
    options.port = 0;
    options.data_dir = temp_.path() / "sandbox";
    // A fixed clock keeps the times the server reports the same on every run.
    options.restart_seconds = 0;
    options.now_ms = [] { return int64_t{1700000000000}; };
    options.log_requests = false;
    std::string error;
    server_ = sandbox::SandboxServer::Create(options, &error);
    ASSERT_TRUE(server_ && server_->Start(&error)) << error;
    // The token is kept for the snapshot helper and for TearDown's search of the arguments and
    // output.
    token_ = server_->info().demo_token;

    // The temporary bin folder comes first in PATH, so a program placed there, such as the
    // xdg-open written by the open-shop test, is found before the system one. The token goes in
    // the environment, not the arguments.
    environment_ = {
        {"PATH", (temp_.path() / "bin").string() + ":/usr/bin:/bin"},
        {"HOME", (temp_.path() / "home").string()},
        {"XDG_STATE_HOME", (temp_.path() / "state").string()},
        {"XDG_CONFIG_HOME", (temp_.path() / "config").string()},
        {"XDG_DATA_HOME", (temp_.path() / "data").string()},
        {"XDG_DATA_DIRS", (temp_.path() / "data").string()},
        {"XDG_CONFIG_DIRS", (temp_.path() / "data").string()},
        {"XDG_CACHE_HOME", (temp_.path() / "cache").string()},
        {"TMPDIR", (temp_.path() / "tmp").string()},
        {"QUILLOR_DATA_KEY_FILE", (temp_.path() / "config" / "key").string()},
        {"QUILLOR_TEST_HOST", server_->info().base_address},
        {"QUILLOR_EXTRA_CA", server_->info().ca_cert.string()},
        {"QUILLOR_TOKEN", token_},
    };
  }

  // The program's environment as "NAME=value" entries.
  std::vector<std::string> Environment() const {
    // Entries with an empty value are left out, so a test that sets QUILLOR_TOKEN to "" runs the
    // program with no token variable at all.
    std::vector<std::string> entries = test_support::SanitizerEnvironment();
    for (const auto& [name, value] : environment_) {
      if (!value.empty())
        entries.push_back(name + "=" + value);
    }
    return entries;
  }

  // The pointers point into `strings`, so they are valid only while that vector is alive and
  // unchanged; the final nullptr ends the list, as argv and envp need.
  static std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings)
      pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
  }

  // Runs quillor-cli in a session of its own (no terminal to ask on) with standard input empty.
  // `while_running` is called with its process id once it has started.
  Outcome Run(std::vector<std::string> args,
              const std::function<void(pid_t)>& while_running = nullptr) {
    Outcome outcome;
    int out[2], err[2];
    // With O_CLOEXEC the read ends do not leak into the child; the dup2 actions give the child
    // descriptors 1 and 2 without that flag.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
      return outcome;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input is /dev/null, so anything the program tries to read gets end of file at once.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A new session has no controlling terminal, so the program has nowhere to ask questions; that
    // is why a command needing confirmation without --yes ends with status 6.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    args.insert(args.begin(), QUILLOR_CLI_EXE);
    // Every argument of every run is kept for TearDown's token check.
    all_args_.insert(all_args_.end(), args.begin(), args.end());
    std::vector<std::string> environment = Environment();
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, QUILLOR_CLI_EXE, &actions, &attributes, Pointers(args).data(),
                              Pointers(environment).data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned == 0) {
      if (while_running)
        while_running(pid);
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      bool out_open = true, err_open = true;
      while (out_open || err_open) {
        // The one-second poll timeout lets the deadline be checked even while the program writes
        // nothing.
        pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
        if (::poll(fds, 2, 1000) < 0 || std::chrono::steady_clock::now() > deadline)
          break;
        // revents also reports a hang-up, so a closed stream reaches ReadSome, which returns false
        // and marks it done.
        if (out_open && fds[0].revents)
          out_open = ReadSome(out[0], &outcome.out, deadline);
        if (err_open && fds[1].revents)
          err_open = ReadSome(err[0], &outcome.err, deadline);
      }
      int wait_status = 0;
      ::waitpid(pid, &wait_status, 0);
      // A child killed by a signal gets status -1.
      outcome.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    }
    ::close(out[0]);
    ::close(err[0]);
    // Both streams are collected for TearDown's token check.
    all_output_ += outcome.out + outcome.err;
    return outcome;
  }

  // The one JSON object a --json run writes.
  static json Answer(const Outcome& outcome) {
    // Parsing with exceptions turned off gives a discarded value for bad JSON, so the is_object
    // check fails the test instead of throwing.
    json answer = json::parse(outcome.out, nullptr, false);
    EXPECT_TRUE(answer.is_object()) << outcome.out;
    return answer;
  }

  int RequestsTo(const std::string& endpoint) const {
    int count = 0;
    // Since(0) covers every request since the server started; each matching endpoint adds 1
    // through the bool.
    for (const auto& request : server_->record().Since(0))
      count += request.endpoint == endpoint;
    return count;
  }
  sandbox::ServerSnapshot Server() { return server_->service().Snapshot(token_).value(); }
  // Each guarded step of a test stands for a run minutes later.
  void ForgetTheLastOperation() { fs::remove_all(temp_.path() / "state" / "quillor"); }

  // A dedicated server's world save below the user's Steam root.
  fs::path MakeWorld(const std::string& name) {
    fs::path world = temp_.path() / "home/.local/share/Steam/steamapps/common/PalServer" /
                     "Pal/Saved/SaveGames/0" / name;
    fs::create_directories(world / "Players");
    // The minus one drops the literal's terminating NUL, and the length form keeps the zero bytes
    // inside the header, where a plain char* string would stop at the first one.
    std::string save(kSaveHeader, sizeof(kSaveHeader) - 1);
    // The level file's content includes the world's name, so two worlds give different saves.
    EXPECT_TRUE(test_support::WriteFile(world / "Level.sav", save + "level of " + name));
    EXPECT_TRUE(test_support::WriteFile(world / "Players" / "0001.sav", save + "player"));
    return world;
  }

  void TearDown() override {
    // Whatever ran, the token never reached an argument or the output.
    for (const std::string& arg : all_args_)
      EXPECT_EQ(arg.find(token_), std::string::npos) << arg;
    EXPECT_EQ(all_output_.find(token_), std::string::npos) << all_output_;
    // server_ can be null when SetUp failed before the server was created.
    if (server_)
      server_->Stop();
  }

  // Members are destroyed in reverse order, so server_ is destroyed before temp_, whose folder
  // holds the server's data.
  test_support::ScopedTempDir temp_;
  std::unique_ptr<sandbox::SandboxServer> server_;
  std::string token_;
  // Tests change entries here between runs; Environment() reads it again on every run.
  std::map<std::string, std::string> environment_;
  // Every argument of every run, searched for the token in TearDown.
  std::vector<std::string> all_args_;
  // stdout and stderr of every run, plus what the terminal test showed.
  std::string all_output_;
};

TEST_F(CliTest, TheReadingCommandsAnswerInTextAndInJson) {
  Outcome verify = Run({"--test-environment", "verify"});
  EXPECT_EQ(verify.status, 0) << verify.err;
  EXPECT_EQ(verify.out, "The service accepts the token.\n");

  std::string error;
  ASSERT_TRUE(server_->service().SetMemoryPercent(token_, 87, &error)) << error;
  Outcome status = Run({"--test-environment", "status"});
  EXPECT_EQ(status.status, 0) << status.err;
  // 87% is shown as the error level.
  EXPECT_EQ(status.out, "Server load: 87% (error)\n");
  struct Level {
    int percent;
    const char* name;
  };
  // These are the boundaries: 60 is still normal, 61 is already a warning, and 85 is already an
  // error.
  for (Level level : {Level{60, "normal"}, Level{61, "warning"}, Level{85, "error"}}) {
    ASSERT_TRUE(server_->service().SetMemoryPercent(token_, level.percent, &error)) << error;
    json answer = Answer(Run({"--test-environment", "--json", "status"}));
    EXPECT_EQ(answer, json({{"ok", true},
                            {"command", "status"},
                            {"memory_percent", level.percent},
                            {"level", level.name}}));
  }

  Outcome backups = Run({"--test-environment", "backups"});
  EXPECT_EQ(backups.status, 0) << backups.err;
  // --json is accepted before --test-environment as well as after it.
  json listed = Answer(Run({"--json", "--test-environment", "backups"}))["backups"];
  const auto stored = Server().backups;
  ASSERT_EQ(listed.size(), stored.size());
  ASSERT_FALSE(stored.empty());
  std::string text;
  for (size_t i = 0; i < stored.size(); ++i) {
    // Each backup is listed in the server's order, as its pwd as "id" plus its name in JSON, and
    // as "pwd<TAB>name" in text.
    EXPECT_EQ(listed[i], json({{"id", stored[i].pwd}, {"name", stored[i].name}}));
    text += stored[i].pwd + "\t" + stored[i].name + "\n";
  }
  EXPECT_EQ(backups.out, text);
}

TEST_F(CliTest, AWorldWithoutASoundSaveIsNotSent) {
  fs::path world = MakeWorld("0123ABCD");
  // Overwriting Level.sav removes the save header, so the check fails before anything is sent.
  ASSERT_TRUE(test_support::WriteFile(world / "Level.sav", "not a save"));
  Outcome upload = Run({"--test-environment", "upload", world.string(), "--yes"});
  EXPECT_EQ(upload.status, 1);
  EXPECT_NE(upload.err.find("Level.sav"), std::string::npos) << upload.err;
  EXPECT_EQ(RequestsTo("upload"), 0);
}

TEST_F(CliTest, TheChangingCommandsReachTheServer) {
  Outcome restart = Run({"--test-environment", "restart", "--yes"});
  EXPECT_EQ(restart.status, 0) << restart.err;
  EXPECT_EQ(RequestsTo("reboot"), 1);

  // Without this the restart guard would hold back the next server-changing command with status 5.
  ForgetTheLastOperation();
  std::string casual;
  ASSERT_TRUE(
      base::ReadFileToString(fs::path(QUILLOR_SKIN_DIR) / "PalWorldSettings2.ini", &casual));
  json pushed =
      Answer(Run({"--test-environment", "--json", "--yes", "settings", "push", "--preset=Casual"}));
  EXPECT_EQ(pushed,
            json({{"ok", true}, {"command", "settings push"}, {"source", "preset casual"}}));
  EXPECT_EQ(Server().settings.value_or(""), casual);

  ForgetTheLastOperation();
  // A folder named as it is, though it starts with a slash.
  fs::path world = MakeWorld("0123ABCD");
  Outcome upload = Run({"--test-environment", "upload", world.string(), "--yes"});
  EXPECT_EQ(upload.status, 0) << upload.err;
  // Progress goes to stderr, so stdout stays free for the answer.
  EXPECT_NE(upload.err.find("packing the save 100%"), std::string::npos) << upload.err;
  EXPECT_NE(upload.err.find("uploading the save 100%"), std::string::npos) << upload.err;
  const auto after_upload = Server();
  EXPECT_TRUE(after_upload.save_sha256.has_value());

  ForgetTheLastOperation();
  // Without a folder: the one world of the Steam library.
  EXPECT_EQ(Run({"--test-environment", "--yes", "upload"}).status, 0);
  // One upload from the named folder and one from the found world.
  EXPECT_EQ(RequestsTo("upload"), 2);

  ForgetTheLastOperation();
  const std::string first_backup = Server().backups.front().pwd;
  json rolled = Answer(Run({"--test-environment", "--json", "--yes", "rollback", first_backup}));
  EXPECT_EQ(rolled, json({{"ok", true}, {"command", "rollback"}, {"id", first_backup}}));
  // Rolling back to the first backup replaces the save that was just uploaded.
  EXPECT_NE(Server().save_sha256, after_upload.save_sha256);

  ForgetTheLastOperation();
  Outcome deleted = Run({"--test-environment", "delete-saves", "--yes"});
  EXPECT_EQ(deleted.status, 0) << deleted.err;
  // delete-saves removes the backups as well as the current save.
  EXPECT_TRUE(Server().backups.empty());
  EXPECT_FALSE(Server().save_sha256.has_value());
}

TEST_F(CliTest, AnUploadNamesTheFilesLeftOutOfTheArchive) {
  fs::path world = MakeWorld("0123ABCD");
  // These bytes do not form valid UTF-8, so the file name cannot be reported as it stands.
  ASSERT_TRUE(test_support::WriteFile(world / "Players" / "\xFF\xFE.sav", "not UTF-8"));
  ASSERT_EQ(::mkfifo((world / "pipe.sav").c_str(), 0600), 0);
  // The link points at a path that does not exist.
  fs::create_symlink(temp_.path() / "gone", world / "gone.sav");

  Outcome upload = Run({"--test-environment", "upload", world.string(), "--yes"});
  EXPECT_EQ(upload.status, 0) << upload.err;
  for (const char* line :
       {"left out of the archive: Players/\\xff\\xfe.sav (its name is not UTF-8",
        "left out of the archive: gone.sav (it is a link", "left out of the archive: pipe.sav"}) {
    EXPECT_NE(upload.err.find(line), std::string::npos) << upload.err;
  }
  // The raw 0xFF byte must not reach stderr at all.
  EXPECT_EQ(upload.err.find('\xFF'), std::string::npos) << "the name reaches the terminal raw";

  ForgetTheLastOperation();
  json answer = Answer(Run({"--test-environment", "--json", "upload", world.string(), "--yes"}));
  // In JSON the link and the pipe both have the reason special_file, and the non-UTF-8 name has
  // the reason name; the list must match in this exact order.
  EXPECT_EQ(answer["left_out"], json::parse(R"([{"path":"gone.sav","reason":"special_file"},
                                                {"path":"pipe.sav","reason":"special_file"},
                                                {"path":"Players/\\xff\\xfe.sav","reason":"name"}])"))
      << answer;
  // Both runs uploaded the world although some files were left out.
  EXPECT_EQ(RequestsTo("upload"), 2);
}

TEST_F(CliTest, TheGuardRefusesASecondRestartFromASecondRun) {
  EXPECT_EQ(Run({"--test-environment", "restart", "--yes"}).status, 0);
  // The second run still has the first run's state, so the guard refuses; with --json the message
  // still goes to stderr.
  Outcome second = Run({"--test-environment", "--json", "restart", "--yes"});
  EXPECT_EQ(second.status, 5);
  EXPECT_NE(second.err.find("may still be restarting"), std::string::npos) << second.err;
  json answer = Answer(second);
  EXPECT_EQ(answer["ok"], false);
  EXPECT_EQ(answer["exit_status"], 5);
  // Every server-changing command is held back, and nothing more reached the server.
  fs::path world = MakeWorld("0123ABCD");
  for (std::vector<std::string> command : {std::vector<std::string>{"delete-saves"},
                                           {"rollback", "x"},
                                           {"upload", world.string()},
                                           {"settings", "push", "--preset", "hard"}}) {
    // The two flags go in front, so command[2] is always the command's name, for example
    // "delete-saves" from {"--test-environment", "--yes", "delete-saves"}.
    command.insert(command.begin(), {"--test-environment", "--yes"});
    EXPECT_EQ(Run(command).status, 5) << command[2];
  }
  // Only the first run's restart reached the server.
  EXPECT_EQ(RequestsTo("reboot"), 1);
  EXPECT_EQ(RequestsTo("delete") + RequestsTo("rollback") + RequestsTo("upload") +
                RequestsTo("config_update"),
            0);

  // Another server is not held back by this one.
  std::string server_id, error;
  // A second token belongs to a different server id on the same sandbox.
  ASSERT_TRUE(server_->service().AddToken("another-servers-token", &server_id, &error)) << error;
  environment_["QUILLOR_TOKEN"] = "another-servers-token";
  // The state folder was not cleared, so this run passing shows the guard's record covers only the
  // first token's server.
  EXPECT_EQ(Run({"--test-environment", "restart", "--yes"}).status, 0);
  EXPECT_EQ(RequestsTo("reboot"), 2);
}

TEST_F(CliTest, TheProxyOptionSendsThroughTheProxy) {
  test_support::ScopedTempDir proxy_folder;
  std::string error;
  auto proxy = test_support::TinyProxyProcess::Start(proxy_folder.path(), &error);
  ASSERT_TRUE(proxy) << error;
  Outcome verify = Run({"--test-environment", "--proxy", proxy->Address(), "verify"});
  EXPECT_EQ(verify.status, 0) << verify.err;
  // A CONNECT line in the proxy's log for the sandbox's port shows the connection was tunnelled
  // through the proxy instead of made directly.
  EXPECT_NE(proxy->ReadLog().find("CONNECT localhost:" + std::to_string(server_->port())),
            std::string::npos)
      << proxy->ReadLog();
}

TEST_F(CliTest, TheTokenIsNeverInTheArgumentListOrTheOutput) {
  // The load's answer is held back, so the running program can be looked at.
  sandbox::Fault slow;
  // The 1.5 s delay on the memory answer keeps the program running while its command line is read
  // after 0.5 s.
  slow.delay_ms = 1500;
  server_->service().faults().Set("memory", slow);
  std::string arguments;
  Outcome status = Run({"--test-environment", "status"}, [&](pid_t pid) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // /proc/<pid>/cmdline holds the arguments of the running process, separated by NUL bytes.
    base::ReadFileToString("/proc/" + std::to_string(pid) + "/cmdline", &arguments);
  });
  EXPECT_EQ(status.status, 0) << status.err;
  // Finding "status" proves the file was read while the program was still running, so the missing
  // token means something.
  EXPECT_NE(arguments.find("status"), std::string::npos) << "the program was not seen running";
  EXPECT_EQ(arguments.find(token_), std::string::npos);

  // A token on the command line is refused, and its value is not repeated.
  Outcome refused = Run({"--test-environment", "--token=not-the-real-one", "status"});
  // A token given as an option is a usage error, status 2; the message points to the environment
  // variable.
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("QUILLOR_TOKEN"), std::string::npos) << refused.err;
  EXPECT_EQ(refused.err.find("not-the-real-one"), std::string::npos) << refused.err;
}

// Exit statuses as these cases use them: 1 for no token and no terminal, 2 for bad usage, 3 only
// for a refused token, 4 for an unreachable service or an unusable answer, and 6 for an
// unconfirmed change. Each case must also give a JSON answer with ok false and the same
// exit_status.
TEST_F(CliTest, EachKindOfFailureHasItsOwnExitStatus) {
  struct Case {
    const char* name;
    std::string token;
    std::vector<std::string> args;
    const char* fault_endpoint;
    sandbox::Fault fault;
    int status;
    const char* message;
  };
  sandbox::Fault none;
  sandbox::Fault html;
  html.status = 502;
  html.body = sandbox::Fault::Body::kHtml;
  sandbox::Fault error_answer;
  error_answer.body = sandbox::Fault::Body::kError;
  error_answer.error_msg = "the server is busy";
  // Only a refusal of the token is exit status 3: a server error at the sign-in is not.
  sandbox::Fault maintenance;
  maintenance.status = 503;
  maintenance.body = sandbox::Fault::Body::kError;
  maintenance.error_msg = "maintenance, try later";
  // The copies keep maintenance's error body and change only the status and the message.
  sandbox::Fault server_error = maintenance;
  server_error.status = 500;
  sandbox::Fault refused_with_success = maintenance;
  // A refusal inside a 200 answer still counts as a refused token, status 3.
  refused_with_success.status = 200;
  refused_with_success.error_msg = "the token has expired";
  sandbox::Fault forbidden = maintenance;
  forbidden.status = 403;
  forbidden.error_msg = "the token is locked";
  // A success answer that does not hold what the command reports is no success.
  auto answer = [](std::string text) {
    sandbox::Fault fault;
    fault.body = sandbox::Fault::Body::kText;
    fault.text = std::move(text);
    return fault;
  };
  sandbox::Fault plain_text;
  plain_text.body = sandbox::Fault::Body::kNotJson;
  // Made once, before the loop, for the upload case.
  const std::string world = MakeWorld("0123ABCD").string();
  const Case cases[] = {
      {"wrong token", "not-a-token", {"status"}, nullptr, none, 3, "refused the token"},
      {"refused in a success answer",
       token_,
       {"verify"},
       "verify",
       refused_with_success,
       3,
       "refused the token: the token has expired"},
      {"forbidden", token_, {"backups"}, "verify", forbidden, 3, "the token is locked"},
      {"maintenance at the sign-in",
       token_,
       {"verify"},
       "verify",
       maintenance,
       4,
       "maintenance, try later"},
      {"server error at the sign-in",
       token_,
       {"status"},
       "verify",
       server_error,
       4,
       "maintenance, try later"},
      {"proxy error page", token_, {"verify"}, "verify", html, 4, "cannot reach the service"},
      {"failed request", token_, {"backups"}, "saved_game", error_answer, 4, "the server is busy"},
      {"unknown backup",
       token_,
       {"--yes", "rollback", "no-such"},
       nullptr,
       none,
       4,
       "the service answered"},
      {"load as a string",
       token_,
       {"status"},
       "memory",
       answer(R"({"memory_percent":"87"})"),
       4,
       "memory_percent is not an integer"},
      {"no load", token_, {"status"}, "memory", answer("{}"), 4, "memory_percent is missing"},
      {"list as an object",
       token_,
       {"backups"},
       "saved_game",
       answer(R"({"saved_game_list":{}})"),
       4,
       "saved_game_list is not a list"},
      {"list of numbers",
       token_,
       {"backups"},
       "saved_game",
       answer(R"({"saved_game_list":[1,2,3]})"),
       4,
       "saved_game_list[0] is not an object"},
      {"list as a word",
       token_,
       {"backups"},
       "saved_game",
       answer(R"({"saved_game_list":"none"})"),
       4,
       "saved_game_list is not a list"},
      {"no list", token_, {"backups"}, "saved_game", answer("{}"), 4, "saved_game_list is missing"},
      {"a save without its identifier",
       token_,
       {"backups"},
       "saved_game",
       answer(R"({"saved_game_list":[{"saved_game_name":"a","saved_game_pwd":"b"},)"
              R"({"saved_game_name":"c"}]})"),
       4,
       "saved_game_list[1].saved_game_pwd is missing"},
      {"verification answered with a list",
       token_,
       {"verify"},
       "verify",
       answer("[]"),
       4,
       "not a JSON object"},
      {"verification answered with plain text",
       token_,
       {"status"},
       "verify",
       plain_text,
       4,
       "not JSON"},
      {"upload answered with true",
       token_,
       {"--yes", "upload", world},
       "upload",
       answer(R"({"success":true})"),
       4,
       "success is not an integer"},
      {"no token, no terminal", "", {"verify"}, nullptr, none, 1, "QUILLOR_TOKEN"},
      {"unknown command", token_, {"reboot"}, nullptr, none, 2, "unknown command"},
      {"missing operand", token_, {"rollback"}, nullptr, none, 2, "usage: quillor-cli rollback"},
      {"two sources",
       token_,
       {"settings", "push", "--local", "--preset=hard"},
       nullptr,
       none,
       2,
       "exactly one"},
      {"no terminal to ask on", token_, {"delete-saves"}, nullptr, none, 6, "--yes"},
  };
  for (const Case& c : cases) {
    // The case name appears in any failure message inside the loop.
    SCOPED_TRACE(c.name);
    // Clears the restart guard so that no case is held back by an earlier case.
    ForgetTheLastOperation();
    // Faults from the previous case are removed before this case's fault is set.
    server_->service().faults().ClearAll();
    if (c.fault_endpoint)
      server_->service().faults().Set(c.fault_endpoint, c.fault);
    // An empty token removes the variable entirely through Environment().
    environment_["QUILLOR_TOKEN"] = c.token;
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), {"--test-environment", "--json"});
    Outcome outcome = Run(args);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    // Even with --json the message goes to stderr.
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
    json answer = Answer(outcome);
    EXPECT_EQ(answer["ok"], false);
    EXPECT_EQ(answer["exit_status"], c.status);
  }
  // delete-saves without --yes and without a terminal never reached the server.
  EXPECT_EQ(RequestsTo("delete"), 0);
}

TEST_F(CliTest, WithoutYesItAsksOnTheTerminalAndReadsTheTokenWithoutEcho) {
  // With no token in the environment the program has to ask for it on the terminal.
  environment_.erase("QUILLOR_TOKEN");
  // Runs `restart` on a pseudo-terminal, typing the token and then `answer`; returns what the
  // terminal showed and the exit status.
  auto run_on_terminal = [&](const std::string& answer, int* status) {
    std::string shown;
    std::vector<std::string> environment = Environment();
    std::vector<std::string> args = {QUILLOR_CLI_EXE, "--test-environment", "restart"};
    int master = -1;
    // forkpty makes the pseudo-terminal the child's controlling terminal, so the program can
    // prompt and read answers there.
    pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
      ::execve(QUILLOR_CLI_EXE, Pointers(args).data(), Pointers(environment).data());
      ::_exit(127);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto wait_for = [&](const std::string& text) {
      // Reads until the text has appeared, or until end of file or the deadline.
      while (shown.find(text) == std::string::npos && ReadSome(master, &shown, deadline)) {
      }
      return shown.find(text) != std::string::npos;
    };
    EXPECT_TRUE(wait_for("Server token: ")) << shown;
    // The typed token only ever appears in `shown` if the terminal echoed it, and TearDown
    // searches `shown` through all_output_.
    base::WriteAll(master, token_ + "\n");
    EXPECT_TRUE(wait_for("[y/N] ")) << shown;
    base::WriteAll(master, answer + "\n");
    // Drains the terminal until the program exits, so its last output is kept before waiting for
    // it.
    while (ReadSome(master, &shown, deadline)) {
    }
    int wait_status = 0;
    ::waitpid(pid, &wait_status, 0);
    ::close(master);
    *status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    all_output_ += shown;
    return shown;
  };

  int status = -1;
  std::string declined = run_on_terminal("n", &status);
  // Answering "n" ends with status 6, the same as having no terminal to ask on.
  EXPECT_EQ(status, 6) << declined;
  EXPECT_EQ(RequestsTo("reboot"), 0);
  // The program signed in with the typed token before asking, so one verify request arrives even
  // though the restart was declined.
  EXPECT_EQ(RequestsTo("verify"), 1) << "the typed token was not used";
  // The declined run left no restart behind, so the guard does not hold back this run.
  std::string accepted = run_on_terminal("y", &status);
  EXPECT_EQ(status, 0) << accepted;
  EXPECT_EQ(RequestsTo("reboot"), 1);
}

TEST_F(CliTest, TheLocalSettingsAreShownMaskedAndSent) {
  // The window's local copy, written as the window writes it, for the program's environment.
  std::vector<std::unique_ptr<ScopedEnvironmentVariable>> same_environment;
  // The test sets these four variables to the values the program gets, so the store below writes
  // where, and with the key that, the program later reads.
  for (const char* name : {"TMPDIR", "QUILLOR_DATA_KEY_FILE", "HOME", "XDG_CONFIG_HOME"})
    same_environment.push_back(
        std::make_unique<ScopedEnvironmentVariable>(name, environment_[name]));
  // The local copy lives in a per-user folder under TMPDIR that includes the numeric user id.
  fs::path local_copy =
      temp_.path() / "tmp" / ("quillor-" + std::to_string(::getuid())) / LocalSettingsFileName();
  fs::create_directories(local_copy.parent_path());
  // The folder is set to owner-only access, 0700.
  fs::permissions(local_copy.parent_path(), fs::perms::owner_all);
  {
    // The store is scoped so that it is gone before the program runs.
    WorldSettingsStore store;
    ASSERT_TRUE(store.Set("Difficulty", "None"));
    ASSERT_TRUE(store.Set("AdminPassword", "\"s3cret-admin\""));
    ASSERT_TRUE(store.Set("ServerName", "\"My Server\""));
    ASSERT_TRUE(store.WriteToProfile(local_copy));
  }
  // Without --test-environment, settings show reads only the local file.
  Outcome shown = Run({"settings", "show"});
  EXPECT_EQ(shown.status, 0) << shown.err;
  // AdminPassword is masked, while other quoted values are shown as written.
  EXPECT_EQ(shown.out, "Difficulty=None\nAdminPassword=********\nServerName=\"My Server\"\n");
  json answer = Answer(Run({"--json", "settings", "show"}));
  // Index 1 is AdminPassword because entries keep the order in which they were set.
  EXPECT_EQ(answer["settings"][1], json({{"key", "AdminPassword"}, {"value", "********"}}));
  EXPECT_EQ(answer["file"], local_copy.string());

  // The push sends the real password, which is never printed.
  Outcome pushed = Run({"--test-environment", "--yes", "settings", "push", "--local"});
  EXPECT_EQ(pushed.status, 0) << pushed.err;
  // The server gets the section header and one OptionSettings line joined by CRLF, with the values
  // separated by commas.
  EXPECT_EQ(Server().settings.value_or(""),
            "[/Script/Pal.PalGameWorldSettings]\r\nOptionSettings=(Difficulty=None,"
            "AdminPassword=\"s3cret-admin\",ServerName=\"My Server\")");
  EXPECT_EQ(all_output_.find("s3cret-admin"), std::string::npos);
}

TEST_F(CliTest, ASettingsFileIsSentOnlyWhenItsValuesArriveWhole) {
  fs::path good = temp_.path() / "good.ini";
  // A comment line, a space after a comma and a trailing CRLF, none of which appear in what is
  // sent.
  ASSERT_TRUE(test_support::WriteFile(
      good,
      "; my server\r\n[/Script/Pal.PalGameWorldSettings]\r\nOptionSettings=(Difficulty=None, "
      "ExpRate=2.000000,ServerName=\"Mine\")\r\n"));
  fs::path torn = temp_.path() / "torn.ini";
  // A nested parenthesised list and a quoted comma, both of which a plain split on commas would
  // tear apart.
  ASSERT_TRUE(test_support::WriteFile(
      torn,
      "[/Script/Pal.PalGameWorldSettings]\nOptionSettings=(Difficulty=None,"
      "CrossplayPlatforms=(Steam,Xbox,PS5,Mac),ServerName=\"My, Server\")\n"));
  fs::path empty = temp_.path() / "empty.ini";
  // Only the section header, with no OptionSettings line.
  ASSERT_TRUE(test_support::WriteFile(empty, "[/Script/Pal.PalGameWorldSettings]\n"));

  Outcome refused =
      Run({"--test-environment", "--yes", "settings", "push", "--file", torn.string()});
  EXPECT_EQ(refused.status, 1);
  // The refusal quotes the value it could not take whole.
  EXPECT_NE(refused.err.find("CrossplayPlatforms=(Steam"), std::string::npos) << refused.err;
  EXPECT_EQ(
      Run({"--test-environment", "--yes", "settings", "push", "--file", empty.string()}).status, 1);
  // A missing file is also status 1.
  EXPECT_EQ(Run({"--test-environment", "--yes", "settings", "push", "--file=/no/such.ini"}).status,
            1);
  // None of the three refused files was sent.
  EXPECT_EQ(RequestsTo("config_update"), 0);

  Outcome sent = Run({"--test-environment", "--yes", "settings", "push", "--file", good.string()});
  EXPECT_EQ(sent.status, 0) << sent.err;
  // The comment and the space are gone, and the text ends without a line break.
  EXPECT_EQ(Server().settings.value_or(""),
            "[/Script/Pal.PalGameWorldSettings]\r\nOptionSettings=(Difficulty=None,"
            "ExpRate=2.000000,ServerName=\"Mine\")");
}

TEST_F(CliTest, AnUploadNeedsExactlyOneWorldOrANamedFolder) {
  // With no world under HOME and no folder named, the upload stops with status 1.
  Outcome none = Run({"--test-environment", "--yes", "upload"});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("no world save"), std::string::npos) << none.err;
  MakeWorld("AAAA");
  MakeWorld("BBBB");
  // With two worlds the program will not choose, and it names them, here BBBB.
  Outcome several = Run({"--test-environment", "--yes", "upload"});
  EXPECT_EQ(several.status, 1);
  EXPECT_NE(several.err.find("BBBB"), std::string::npos) << several.err;
  // The temporary root has no Players folder, so it is not taken as a world.
  Outcome not_a_world = Run({"--test-environment", "--yes", "upload", temp_.path().string()});
  EXPECT_EQ(not_a_world.status, 1);
  EXPECT_NE(not_a_world.err.find("Players"), std::string::npos) << not_a_world.err;
  EXPECT_EQ(RequestsTo("upload"), 0);
}

TEST_F(CliTest, OpenShopOpensTheInstallsPurchasePage) {
  // A fake browser opener records the address it was given.
  fs::path record = temp_.path() / "opened";
  fs::path opener = temp_.path() / "bin" / "xdg-open";
  // The script writes to a .partial file and renames it, so the wait below never reads a
  // half-written record.
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" << record.string()
                        << ".partial'\nmv '" << record.string() << ".partial' '" << record.string()
                        << "'\n";
  // owner_all includes the execute bit that the script needs.
  fs::permissions(opener, fs::perms::owner_all);
  fs::create_directories(temp_.path() / "config" / "quillor");
  // The purchase page comes from service.conf under XDG_CONFIG_HOME.
  ASSERT_TRUE(test_support::WriteFile(temp_.path() / "config" / "quillor" / "service.conf",
                                      "[service]\npurchase_page = https://shop.example.net/buy\n"));

  // open-shop needs no service, so --test-environment is not passed.
  Outcome opened = Run({"open-shop"});
  EXPECT_EQ(opened.status, 0) << opened.err;
  EXPECT_EQ(opened.out, "https://shop.example.net/buy\n");
  // The opener may finish after the program exits, so this waits up to 1000 × 10 ms, which is 10
  // s.
  for (int i = 0; i < 1000 && !fs::exists(record); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::string recorded;
  EXPECT_TRUE(base::ReadFileToString(record, &recorded));
  EXPECT_EQ(recorded, "https://shop.example.net/buy\n");

  Outcome version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  // --version names the purchase page and the file it was read from.
  EXPECT_NE(version.out.find("purchase page: https://shop.example.net/buy (" +
                             (temp_.path() / "config/quillor/service.conf").string() + ")"),
            std::string::npos)
      << version.out;
}

TEST_F(CliTest, EveryCommandHasItsHelp) {
  for (const char* command : {"verify", "status", "restart", "settings push", "settings show",
                              "backups", "rollback", "delete-saves", "upload", "open-shop"}) {
    SCOPED_TRACE(command);
    std::vector<std::string> args = {"help"};
    std::string words = command;
    // Splits the command at its spaces, so "settings push" becomes the arguments help, settings,
    // push.
    for (size_t space; (space = words.find(' ')) != std::string::npos; words.erase(0, space + 1))
      args.push_back(words.substr(0, space));
    args.push_back(words);
    Outcome help = Run(args);
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 checks that the help text starts with this usage line.
    EXPECT_EQ(help.out.rfind(std::string("Usage: quillor-cli [OPTION...] ") + command, 0), 0u)
        << help.out;
    // With "help" removed and --help added, for example settings push --help, the output must be
    // the same.
    args.erase(args.begin());
    args.push_back("--help");
    EXPECT_EQ(Run(args).out, help.out);
  }
  // No help run signed in to the service.
  EXPECT_EQ(RequestsTo("verify"), 0);
}

}  // namespace
