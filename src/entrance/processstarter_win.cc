// ProcessStarter's Windows parts: the log's places, OLE for the run, and the dispatch of each
// message the main loop takes.
#include <windows.h>
// After windows.h, which they need.
#include <knownfolders.h>
#include <ole2.h>
#include <shlobj.h>

#include "entrance/processstarter.h"
#include "util.h"

namespace {

bool g_ole_initialized = false;

// The user's local application data folder (%LOCALAPPDATA%), or an empty path.
std::filesystem::path LocalAppDataFolder() {
  PWSTR path = nullptr;
  std::filesystem::path folder;
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DONT_VERIFY, nullptr, &path)))
    folder = path;
  ::CoTaskMemFree(path);
  return folder;
}

}  // namespace

// static
std::vector<std::filesystem::path> ProcessStarter::LogFileCandidates() {
  std::vector<std::filesystem::path> candidates;
  // Beside the executable only when the user may write there (a portable copy); an install under
  // Program Files is not the user's, and the program never asks for more rights than the user's.
  if (auto exe_folder = GetExeFolder(); !exe_folder.empty())
    candidates.push_back(exe_folder / L"uitool.log");
  if (auto local = LocalAppDataFolder(); !local.empty())
    candidates.push_back(local / L"quillor" / L"uitool.log");
  candidates.emplace_back(L"debug.log");
  return candidates;
}

void ProcessStarter::InitDesktopForRun() {
  // On top of the entry point's COM: the clipboard and the shell's dialogs want OLE.
  g_ole_initialized = SUCCEEDED(::OleInitialize(nullptr));
}

void ProcessStarter::ShutdownDesktopAfterRun() {
  if (g_ole_initialized)
    ::OleUninitialize();
  g_ole_initialized = false;
}

// The main loop hands Dispatch every message (VantorMainLoop::RunMainMessageLoop).
void ProcessStarter::InstallDispatcher() {}

void ProcessStarter::RemoveDispatcher() {}

bool ProcessStarter::Dispatch(void* native_event) {
  MSG* message = static_cast<MSG*>(native_event);
  // The toolkit has no message filters or accelerators of its own to apply first; the window
  // host handles keys and characters in its window procedure.
  ::TranslateMessage(message);
  ::DispatchMessageW(message);
  return true;
}
