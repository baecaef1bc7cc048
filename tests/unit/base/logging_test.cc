#include "base/logging.h"

#include <gtest/gtest.h>

TEST(LoggingTest, FormatsLine) {
  std::tm t{};
  t.tm_mon = 0;
  t.tm_mday = 5;
  t.tm_hour = 7;
  t.tm_min = 8;
  t.tm_sec = 9;
  EXPECT_EQ(logging::FormatLogLine(logging::LOG_WARNING, "/a/b/util.cc", 42, "hello", t),
            "[0105/070809:WARNING:util.cc(42)] hello");
}
