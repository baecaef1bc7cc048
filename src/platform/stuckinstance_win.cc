#include "platform/stuckinstance.h"

#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <memory>
#include <string>
#include <vector>

#include "base/logging.h"
#include "base/utfconvert.h"

namespace platform {
namespace {

struct HandleCloser {
  void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using ScopedHandle = std::unique_ptr<void, HandleCloser>;

// The user a process runs as, as a security identifier's bytes; empty when it cannot be read.
std::vector<unsigned char> ProcessUser(HANDLE process) {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(process, TOKEN_QUERY, &token))
    return {};
  ScopedHandle hold(token);
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  if (size == 0)
    return {};
  std::vector<unsigned char> buffer(size);
  if (!::GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
    return {};
  PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  if (!::IsValidSid(sid))
    return {};
  const auto* bytes = static_cast<const unsigned char*>(sid);
  return std::vector<unsigned char>(bytes, bytes + ::GetLengthSid(sid));
}

bool RunsAsThisUser(HANDLE process) {
  std::vector<unsigned char> user = ProcessUser(process);
  return !user.empty() && user == ProcessUser(::GetCurrentProcess());
}

// The file name of the executable a process runs, or empty.
std::wstring ProcessExecutableName(HANDLE process) {
  std::wstring path(32768, L'\0');
  DWORD size = static_cast<DWORD>(path.size());
  if (!::QueryFullProcessImageNameW(process, 0, path.data(), &size))
    return {};
  path.resize(size);
  return path.substr(path.find_last_of(L"\\/") + 1);
}

bool SameName(const std::wstring& a, const std::wstring& b) {
  return ::lstrcmpiW(a.c_str(), b.c_str()) == 0;
}

}  // namespace

std::string CurrentExecutableName() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD size = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (size == 0)
      return {};
    if (size < path.size()) {
      path.resize(size);
      break;
    }
    path.resize(path.size() * 2);
  }
  return base::PathToUTF8(path.substr(path.find_last_of(L'\\') + 1));
}

ProcessId FindStuckInstance(const InstanceLock&, const std::string& executable_name) {
  const std::wstring name = base::UTF8ToPath(executable_name).native();
  if (name.empty())
    return 0;
  ScopedHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (snapshot.get() == INVALID_HANDLE_VALUE) {
    snapshot.release();
    return 0;
  }
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  // The system's order: the first match is the one taken. This process is in the list too, and
  // so may be another user's instance in another session: both are passed over.
  for (bool more = ::Process32FirstW(snapshot.get(), &entry); more;
       more = ::Process32NextW(snapshot.get(), &entry)) {
    if (entry.th32ProcessID == ::GetCurrentProcessId() || !SameName(entry.szExeFile, name))
      continue;
    ScopedHandle process(
        ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
    if (process && RunsAsThisUser(process.get()))
      return entry.th32ProcessID;
  }
  return 0;
}

bool TerminateStuckInstance(ProcessId pid, const std::string& executable_name,
                            std::chrono::milliseconds grace) {
  if (pid <= 0 || pid > 0xffffffff || pid == ::GetCurrentProcessId() || executable_name.empty())
    return false;
  // From here on the handle names this one process, whatever happens to the id.
  ScopedHandle process(
      ::OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE,
                    static_cast<DWORD>(pid)));
  if (!process)
    return false;
  if (!RunsAsThisUser(process.get()))
    return false;
  if (!SameName(ProcessExecutableName(process.get()), base::UTF8ToPath(executable_name).native())) {
    LOG(WARNING) << "process " << pid << " runs another program; left alone";
    return false;
  }
  if (!::TerminateProcess(process.get(), 0))
    return false;
  // Termination completes on its own; waiting lets the mutex go before a new instance starts.
  ::WaitForSingleObject(process.get(), static_cast<DWORD>(grace.count()));
  LOG(WARNING) << "terminated a stuck instance (pid " << pid << ")";
  return true;
}

}  // namespace platform
