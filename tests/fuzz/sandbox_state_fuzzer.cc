// The stand-in service's state files are outside input (a user may edit or damage them): whatever
// tokens.json, a server's state.json and the request record hold, opening them must not crash,
// and a state that opened must survive being written and read again, and going on from it
// (another server, another backup, another recorded request).
//
// The input is up to three files separated by NUL bytes: tokens.json, servers/s1/state.json,
// requests.jsonl.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "atomicfile.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static test_support::ScopedTempDir temp;
  Check(temp.IsValid());
  const std::filesystem::path dir = temp.path() / "data";
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir / "servers" / "s1", ec);

  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> files;
  for (int i = 0; i < 3 && !input.empty(); ++i) {
    size_t nul = input.find('\0');
    files.push_back(input.substr(0, nul));
    input = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
  }
  const std::filesystem::path names[] = {dir / "tokens.json", dir / "servers/s1/state.json",
                                         dir / "requests.jsonl"};
  std::string error;
  for (size_t i = 0; i < files.size(); ++i)
    Check(sandbox::WriteFileAtomically(names[i], files[i], 0600, &error));

  // The request record goes on numbering after the last request of the file.
  sandbox::RequestRecord record(dir / "requests.jsonl");
  int64_t seq = record.Add(sandbox::RecordedRequest());
  Check(seq >= 1 && record.Add(sandbox::RecordedRequest()) > seq);

  sandbox::SandboxState state(dir);
  std::string demo_token;
  if (!state.Open(kNow, &demo_token, &error))
    return 0;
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
