// What only Windows has: the arguments come from the process's UTF-16 command line.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/commandline.h"
#include "base/fileutil.h"
#include "base/utfconvert.h"
#include "support/scopedtempdir.h"

namespace {

// The child finds the report path in this variable. CreateProcessW below passes a null
// environment, so the child inherits the parent's environment, including what _wputenv_s set.
constexpr char kReportVariable[] = "QUILLOR_TEST_ARGUMENTS_REPORT";

// Copies the UTF-16 code units one by one into wchar_t. On Windows wchar_t is 16 bits, so the copy
// is exact.
std::wstring Wide(std::string_view utf8) {
  std::u16string utf16 = base::UTF8ToUTF16(utf8);
  return std::wstring(utf16.begin(), utf16.end());
}

// Run by the test below in a child process: writes the arguments it got, one a line.
TEST(CommandLineWinTest, ChildReportsItsArguments) {
  const char* report = std::getenv(kReportVariable);
  // Without the variable, gtest is running this test as part of the ordinary suite rather than as
  // the spawned child.
  if (!report)
    GTEST_SKIP() << "only run as the child of ProcessArgumentsAreTheWideCommandLineInUTF8";
  std::string lines;
  // No argc or argv is passed, so every argument reported here must come from the process's own
  // wide command line.
  for (const std::string& argument : base::ProcessArguments(0, nullptr))
    lines += argument + "\n";
  // Binary mode keeps the C runtime from turning each "\n" into CRLF, so the parent can split on
  // '\n' alone.
  FILE* out = ::_wfopen(Wide(report).c_str(), L"wb");
  ASSERT_NE(out, nullptr);
  std::fwrite(lines.data(), 1, lines.size(), out);
  std::fclose(out);
}

TEST(CommandLineWinTest, ProcessArgumentsAreTheWideCommandLineInUTF8) {
  test_support::ScopedTempDir temp;
  ASSERT_TRUE(temp.IsValid());
  const std::filesystem::path report = temp.path() / "arguments.txt";
  wchar_t program[MAX_PATH];
  ASSERT_GT(::GetModuleFileNameW(nullptr, program, MAX_PATH), 0u);

  // The Windows rules: quotes group, 2n backslashes before a quote give n and the quote groups,
  // 2n+1 give n and a literal quote; backslashes elsewhere are literal.
  const std::string unicode =
      "\xC3\x9Cn\xC3\xAF"
      "c\xC3\xB8"
      "d\xC3\xA9";
  const std::string world = "\xE4\xB8\x96\xE7\x95\x8C";
  std::wstring command_line = L"\"" + std::wstring(program) +
                              L"\" --gtest_filter=CommandLineWinTest.ChildReportsItsArguments " +
                              Wide(unicode) + L" \"" + Wide(world) + L" x\" a\\\\\\\"b \"c\\\\\" " +
                              L"--enable-http-proxy=" + Wide(world) + L" d\\e";
  std::wstring variable = Wide(kReportVariable);
  ASSERT_EQ(_wputenv_s(variable.c_str(), report.c_str()), 0);

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(::CreateProcessW(program, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process));
  ::WaitForSingleObject(process.hProcess, INFINITE);
  // Starts non-zero so that, should GetExitCodeProcess fail, the assertion below still fails.
  DWORD exit_code = 1;
  ::GetExitCodeProcess(process.hProcess, &exit_code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  // An empty value removes the variable, so ChildReportsItsArguments skips again if it runs later
  // in this process.
  _wputenv_s(variable.c_str(), L"");
  ASSERT_EQ(exit_code, 0u);

  std::string lines;
  ASSERT_TRUE(base::ReadFileToString(report, &lines));
  std::vector<std::string> arguments;
  // The child ends every argument with '\n', so every piece ends at a newline and none is dropped.
  for (size_t start = 0, end; (end = lines.find('\n', start)) != std::string::npos;
       start = end + 1) {
    arguments.push_back(lines.substr(start, end - start));
  }
  // The first argument is the program path as it appears in quotes on the command line, converted
  // to UTF-8.
  EXPECT_EQ(arguments, (std::vector<std::string>{
                           base::PathToUTF8(std::filesystem::path(program)),
                           "--gtest_filter=CommandLineWinTest.ChildReportsItsArguments", unicode,
                           world + " x", "a\\\"b", "c\\", "--enable-http-proxy=" + world, "d\\e"}));
  base::CommandLine parsed(arguments);
  EXPECT_EQ(parsed.GetSwitchValue("enable-http-proxy"), world);
  // For a value outside ASCII the ASCII accessor gives an empty string, while GetSwitchValue above
  // gives the full UTF-8 value.
  EXPECT_EQ(parsed.GetSwitchValueASCII("enable-http-proxy"), "");
  // args() keeps only the arguments that are not switches, in their order. The program path and
  // both --switches are left out.
  EXPECT_EQ(parsed.args(),
            (std::vector<std::string>{unicode, world + " x", "a\\\"b", "c\\", "d\\e"}));
}

}  // namespace
