// The command line's restart guard kept in its state file: one line per server, the 180-second
// rule of the window, and the lock that keeps two runs from both going ahead.
#include "cli/restartguardfile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <thread>

#include "base/fileutil.h"
#include "support/scopedtempdir.h"
#include "support/testutil.h"

namespace {

class RestartGuardFileTest : public ::testing::Test {
 protected:
  std::filesystem::path File() const { return temp_.path() / "state" / "cli-restart-guard"; }
  RestartGuardFile Guard(const std::string& key) {
    return RestartGuardFile(File(), key, [this] { return now_; });
  }
  // An operation recorded as a run records it: under the lock.
  bool Record(const std::string& key) {
    RestartGuardFile guard = Guard(key);
    std::string error;
    bool recorded = guard.Lock(&error) && guard.RecordOperation(&error);
    EXPECT_TRUE(recorded) << error;
    return recorded;
  }

  test_support::ScopedTempDir temp_;
  int64_t now_ = 1'700'000'000;
};

TEST_F(RestartGuardFileTest, HoldsTheServerBackFor180SecondsAfterAnOperation) {
  std::string error;
  {
    RestartGuardFile guard = Guard("aaaa");
    ASSERT_TRUE(guard.Lock(&error)) << error;
    EXPECT_TRUE(guard.IsOperationAllowed());
    ASSERT_TRUE(guard.RecordOperation(&error)) << error;
  }
#ifndef _WIN32
  // The state is private to the user (on Windows through the access list of the user's folder).
  EXPECT_EQ(std::filesystem::status(File()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(
      std::filesystem::status(File().parent_path()).permissions() & std::filesystem::perms::all,
      std::filesystem::perms::owner_all);
#endif

  struct Case {
    int64_t after;
    bool allowed;
    int64_t wait;
  };
  // Refused up to and including 180 seconds, as the window's guard; a clock that went back
  // refuses too, unless the record lies so far ahead that it can only be damaged.
  for (Case c : {Case{0, false, 181}, Case{180, false, 1}, Case{181, true, 0},
                 Case{-100, false, 281}, Case{-181, true, 0}}) {
    SCOPED_TRACE(c.after);
    now_ = 1'700'000'000 + c.after;
    RestartGuardFile guard = Guard("aaaa");
    EXPECT_EQ(guard.IsOperationAllowed(), c.allowed);
    EXPECT_EQ(guard.SecondsToWait(), c.wait);
  }
  // Another server is not held back.
  now_ = 1'700'000'000;
  EXPECT_TRUE(Guard("bbbb").IsOperationAllowed());
}

TEST_F(RestartGuardFileTest, KeepsTheLinesOfOtherServersWhileTheyStillCount) {
  ASSERT_TRUE(Record("old"));
  now_ += 100;
  ASSERT_TRUE(Record("recent"));
  now_ += 100;
  ASSERT_TRUE(Record("mine"));
  std::string text;
  ASSERT_TRUE(base::ReadFileToString(File(), &text));
  // "old" is 200 seconds past and holds nothing any more.
  EXPECT_EQ(text, "mine=1700000200\nrecent=1700000100\n");
  EXPECT_FALSE(Guard("recent").IsOperationAllowed());
}

TEST_F(RestartGuardFileTest, ADamagedFileHoldsNothingBack) {
  std::filesystem::create_directories(File().parent_path());
  ASSERT_TRUE(test_support::WriteFile(File(), "aaaa=12x\n=5\ngarbage\naaaa\n"));
  EXPECT_TRUE(Guard("aaaa").IsOperationAllowed());
}

TEST_F(RestartGuardFileTest, ASecondRunWaitsForTheLockAndThenSeesTheRecord) {
  std::string error;
  std::optional<RestartGuardFile> first;
  first.emplace(File(), "aaaa", [this] { return now_; });
  ASSERT_TRUE(first->Lock(&error)) << error;
  bool second_allowed = true;
  std::thread second_run([&] {
    RestartGuardFile second = Guard("aaaa");
    std::string second_error;
    if (second.Lock(&second_error))
      second_allowed = second.IsOperationAllowed();
  });
  // The second run cannot look before the first has recorded its operation and let go.
  ASSERT_TRUE(first->RecordOperation(&error)) << error;
  first.reset();
  second_run.join();
  EXPECT_FALSE(second_allowed);
}

TEST(ServerKeyTest, NamesTheServerWithoutHoldingTheToken) {
  std::string key = ServerKey("https://localhost:47443/", "5f1c0123456789abcdef");
  EXPECT_EQ(key.size(), 16u);
  EXPECT_EQ(key.find("5f1c"), std::string::npos);
  EXPECT_NE(key, ServerKey("https://localhost:47443/", "other"));
  EXPECT_NE(key, ServerKey("https://other.example/", "5f1c0123456789abcdef"));
}

}  // namespace
