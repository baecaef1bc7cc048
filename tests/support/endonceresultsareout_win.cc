// Linked into every GoogleTest program of the Windows build. Under Wine 8 a test program now and
// then hangs in its process's exit after every test has run and the results are printed (threads
// of Wine's own, such as UI Automation's or the display driver's, are still about): the program
// ends at that point, with the results' status, without waiting for them.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

class EndOnceTheResultsAreOut : public testing::EmptyTestEventListener {
  void OnTestProgramEnd(const testing::UnitTest& unit_test) override {
    std::fflush(stdout);
    std::fflush(stderr);
    ::TerminateProcess(::GetCurrentProcess(), unit_test.Passed() ? 0 : 1);
  }
};

const bool g_ends_once_the_results_are_out = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new EndOnceTheResultsAreOut);
  return true;
}();

}  // namespace
