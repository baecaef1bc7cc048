#include "cli/terminalprompt.h"

#include <windows.h>

#include <string_view>

#include "base/scopedfd.h"
#include "base/stringutil.h"
#include "base/utfconvert.h"

namespace {

// Longer lines are cut; a token is at most 200 characters.
constexpr size_t kMaxLine = 4096;

// The console's input or output ("CONIN$", "CONOUT$"), opened for one question and its answer.
base::ScopedFd OpenConsole(const wchar_t* name) {
  return base::ScopedFd(CreateFileW(name, GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                    nullptr));
}

// Written as UTF-16, so that any letter shows whatever the console's code page.
bool Write(HANDLE output, std::string_view text) {
  std::u16string wide = base::UTF8ToUTF16(text);
  DWORD written = 0;
  return WriteConsoleW(output, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) &&
         written == wide.size();
}

// Reads up to the end of a line (the console in line mode hands whole lines); false at once on
// end of input or an error.
bool ReadLine(HANDLE input, std::string* line) {
  std::u16string text;
  wchar_t chunk[256];
  for (;;) {
    DWORD read = 0;
    if (!ReadConsoleW(input, chunk, static_cast<DWORD>(std::size(chunk)), &read, nullptr) ||
        read == 0)
      break;
    text.append(reinterpret_cast<const char16_t*>(chunk), read);
    if (text.back() == u'\n' || text.size() > kMaxLine)
      break;
  }
  size_t end = text.find_first_of(u"\r\n");
  bool whole_line = end != std::u16string::npos;
  if (whole_line)
    text.resize(end);
  if (text.size() > kMaxLine)
    text.resize(kMaxLine);
  *line = base::UTF16ToUTF8(text);
  return whole_line || !line->empty();
}

// The console's input and its mode while the echo is off, for the Ctrl+C handler.
HANDLE g_secret_input = nullptr;
DWORD g_saved_mode = 0;

// Runs on a thread of its own at Ctrl+C or Ctrl+Break; the default handler then ends the process.
BOOL WINAPI RestoreEcho(DWORD) {
  if (g_secret_input)
    SetConsoleMode(g_secret_input, g_saved_mode);
  return FALSE;
}

}  // namespace

// static
bool TerminalPrompt::IsAvailable() {
  return OpenConsole(L"CONIN$").is_valid() && OpenConsole(L"CONOUT$").is_valid();
}

// static
bool TerminalPrompt::ReadSecret(const std::string& prompt, std::string* secret) {
  base::ScopedFd input = OpenConsole(L"CONIN$");
  base::ScopedFd output = OpenConsole(L"CONOUT$");
  DWORD mode = 0;
  if (!input.is_valid() || !output.is_valid() || !GetConsoleMode(input.get(), &mode))
    return false;
  g_saved_mode = mode;
  g_secret_input = input.get();
  SetConsoleCtrlHandler(&RestoreEcho, TRUE);
  // The echo goes off before the prompt shows: nothing typed after it is ever echoed.
  bool ok = SetConsoleMode(input.get(), mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) &&
            Write(output.get(), prompt) && ReadLine(input.get(), secret);
  SetConsoleMode(input.get(), mode);
  SetConsoleCtrlHandler(&RestoreEcho, FALSE);
  g_secret_input = nullptr;
  // The line feed the user typed was not echoed.
  Write(output.get(), "\r\n");
  return ok;
}

// static
bool TerminalPrompt::Confirm(const std::string& question) {
  base::ScopedFd input = OpenConsole(L"CONIN$");
  base::ScopedFd output = OpenConsole(L"CONOUT$");
  if (!input.is_valid() || !output.is_valid())
    return false;
  Write(output.get(), question + " [y/N] ");
  std::string answer;
  if (!ReadLine(input.get(), &answer))
    return false;
  answer = base::ToLowerASCII(answer);
  return answer == "y" || answer == "yes";
}
