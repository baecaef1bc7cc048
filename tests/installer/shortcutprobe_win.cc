// Prints what a shell link (.lnk) holds, as the Start menu reads it through IShellLinkW, one
// "name=value" line each: target, arguments, working folder, description, icon.
//   shortcutprobe FILE.lnk
#include <windows.h>
// After windows.h, which they need.
#include <objidl.h>
#include <shlobj.h>

#include <cstdio>
#include <string>

#include "base/utfconvert.h"

namespace {

// Converts the wide value to UTF-8 with base::PathToUTF8 so that every field prints as one
// "name=value" line.
void Print(const char* name, const wchar_t* value) {
  std::printf("%s=%s\n", name, base::PathToUTF8(value).c_str());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // A wrong argument count ends with 2, kept apart from 1, which means COM or the shortcut itself
  // could not be used.
  if (argc != 2) {
    std::fprintf(stderr, "usage: shortcutprobe FILE.lnk\n");
    return 2;
  }
  // COM has to be set up on this thread before CoCreateInstance can make the shell link object.
  if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
    return 1;
  IShellLinkW* link = nullptr;
  IPersistFile* file = nullptr;
  int status = 1;
  // The && chain stops at the first failure. The link is read from disk through its IPersistFile
  // interface, and only after Load do the IShellLinkW getters return the file's fields.
  if (SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link))) &&
      SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
      SUCCEEDED(file->Load(argv[1], STGM_READ))) {
    wchar_t text[MAX_PATH * 2] = {};
    int icon = 0;
    // SLGP_RAWPATH asks for the target as stored in the link, without expanding environment
    // variables.
    if (SUCCEEDED(link->GetPath(text, MAX_PATH * 2, nullptr, SLGP_RAWPATH)))
      Print("target", text);
    // The buffer is shared by all getters, so it is emptied before each one; a getter that writes
    // nothing then cannot print the previous field's text.
    text[0] = 0;
    if (SUCCEEDED(link->GetArguments(text, MAX_PATH * 2)))
      Print("arguments", text);
    text[0] = 0;
    if (SUCCEEDED(link->GetWorkingDirectory(text, MAX_PATH * 2)))
      Print("working_folder", text);
    text[0] = 0;
    if (SUCCEEDED(link->GetDescription(text, MAX_PATH * 2)))
      Print("description", text);
    text[0] = 0;
    if (SUCCEEDED(link->GetIconLocation(text, MAX_PATH * 2, &icon)))
      std::printf("icon=%s,%d\n", base::PathToUTF8(text).c_str(), icon);
    // The status is 0 once the file loaded, even when some getters failed; their lines are simply
    // left out.
    status = 0;
  } else {
    std::fprintf(stderr, "shortcutprobe: cannot read the shortcut\n");
  }
  // Either pointer stays null when an earlier step failed, so only the interfaces actually
  // obtained are released.
  if (file)
    file->Release();
  if (link)
    link->Release();
  ::CoUninitialize();
  return status;
}
