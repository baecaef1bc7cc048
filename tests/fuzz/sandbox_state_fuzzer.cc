// The stand-in service's state files are outside input (a user may edit or damage them): whatever
// tokens.json, a server's state.json and the request record hold, opening them must not crash,
// and a state that opened must survive being written and read again, and going on from it
// (another server, another backup, another recorded request).
//
// The input is up to three files separated by NUL bytes: tokens.json, servers/s1/state.json,
// requests.jsonl.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/fileutil.h"
#include "fuzzcheck.h"
#include "requestrecord.h"
#include "sandboxstate.h"
#include "support/scopedtempdir.h"

namespace {

constexpr int64_t kNow = 1'700'000'000'000;

bool SameServer(const sandbox::ServerInfo& a, const sandbox::ServerInfo& b) {
  if (a.id != b.id || a.memory_percent != b.memory_percent ||
      a.restarting_until_ms != b.restarting_until_ms || a.next_backup != b.next_backup ||
      a.backups.size() != b.backups.size())
    return false;
  for (size_t i = 0; i < a.backups.size(); ++i) {
    const sandbox::BackupInfo& x = a.backups[i];
    const sandbox::BackupInfo& y = b.backups[i];
    if (x.name != y.name || x.pwd != y.pwd || x.file != y.file || x.created_ms != y.created_ms)
      return false;
  }
  return true;
}

// The data folder, made once. Clearing it for every input costs more than the rest of the input's
// work, and an input whose state does not open writes nothing but the three files (the request
// record appends to its own), so after such an input removing those files will do.
struct DataFolder {
  test_support::ScopedTempDir temp;
  const std::filesystem::path dir = temp.path() / "data";
  const std::filesystem::path files[3] = {dir / "tokens.json", dir / "servers/s1/state.json",
                                          dir / "requests.jsonl"};
  bool holds_only_inputs = false;

  void Clear() {
    if (holds_only_inputs) {
      for (const std::filesystem::path& file : files)
        Check(::unlink(file.c_str()) == 0 || errno == ENOENT);
      return;
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir / "servers" / "s1", ec);
    Check(!ec);
  }
};

// The harness's own files need no atomic replacement.
void WriteInputFile(const std::filesystem::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  Check(fd >= 0 && base::WriteAll(fd, bytes));
  ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static DataFolder folder;
  Check(folder.temp.IsValid());
  folder.Clear();
  folder.holds_only_inputs = false;
  const std::filesystem::path& dir = folder.dir;

  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> files;
  for (int i = 0; i < 3 && !input.empty(); ++i) {
    size_t nul = input.find('\0');
    files.push_back(input.substr(0, nul));
    input = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
  }
  for (size_t i = 0; i < files.size(); ++i)
    WriteInputFile(folder.files[i], files[i]);
  std::string error;

  // The request record goes on numbering after the last request of the file.
  sandbox::RequestRecord record(folder.files[2]);
  int64_t seq = record.Add(sandbox::RecordedRequest());
  Check(seq >= 1 && record.Add(sandbox::RecordedRequest()) > seq);

  sandbox::SandboxState state(dir);
  std::string demo_token;
  if (!state.Open(kNow, &demo_token, &error)) {
    // With a tokens.json, a state that does not open wrote nothing.
    folder.holds_only_inputs = !files.empty();
    return 0;
  }
  sandbox::ServerInfo* server = state.FindServer("s1");
  if (server) {
    Check(state.SaveServer(*server, &error));
    sandbox::SandboxState again(dir);
    Check(again.Open(kNow, &demo_token, &error));
    sandbox::ServerInfo* reread = again.FindServer("s1");
    Check(reread && SameServer(*server, *reread));
    Check(again.AddBackup(reread, "fuzz", "", "PK", kNow, nullptr, &error) || !error.empty());
  }
  std::string server_id;
  if (state.AddToken("fuzz-token", &server_id, &error))
    Check(state.ServerForToken("fuzz-token") == server_id && state.FindServer(server_id));
  return 0;
}
