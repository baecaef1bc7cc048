#include "http/uploadpace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

namespace {

using Clock = UploadPace::Clock;

// The rule at its real times, driven twice a second as libcurl's progress hook is while a
// transfer waits.
struct Upload {
  int64_t body = 0;
  double taken_per_second = 0;  // by the peer; the whole body is handed over at once
  // After the peer took the last byte; negative: never.
  double answer_after_seconds = -1;
  // The counts start again at this second, as when a redirect sends the body anew; negative: never.
  double resent_at_seconds = -1;
};

constexpr double kAnswered = -1;

// The second at which the rule ended the upload, or kAnswered.
double StallSecond(const Upload& upload) {
  const Clock::time_point start{};
  UploadPace pace(std::chrono::seconds(60), std::chrono::minutes(5), start);
  double sending_since = 0;
  double all_taken_at = -1;
  for (double t = 0; t < 3600; t += 0.5) {
    if (upload.resent_at_seconds >= 0 && t >= upload.resent_at_seconds && sending_since == 0) {
      sending_since = t;
      // Handed over again from its start, one byte at first.
      if (!pace.Update(
              start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(t)),
              1, upload.body, 1, 0)) {
        return t;
      }
    }
    const double sending = t - sending_since;
    const int64_t taken =
        std::min<int64_t>(upload.body, static_cast<int64_t>(upload.taken_per_second * sending));
    if (taken == upload.body && all_taken_at < 0)
      all_taken_at = t;
    const bool answered = all_taken_at >= 0 && upload.answer_after_seconds >= 0 &&
                          t - all_taken_at >= upload.answer_after_seconds;
    if (answered)
      return kAnswered;
    const auto now =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(t));
    if (!pace.Update(now, upload.body, upload.body, upload.body - taken, 0))
      return t;
  }
  return kAnswered;
}

TEST(UploadPaceTest, CountsWhatThePeerTookAndWaitsLongerForTheAnswer) {
  constexpr int64_t kSave = 2621440;  // 2.5 MiB
  const struct {
    const char* what;
    Upload upload;
    double stall_second;  // kAnswered, or within a second after
  } cases[] = {
      {"a save taken at 32 KiB a second", {kSave, 32 * 1024, 0}, kAnswered},
      {"just above the least rate", {100 * 1024, 1.1 * 1024, 0}, kAnswered},
      {"just below it", {100 * 1024, 0.9 * 1024, 0}, 60},
      {"nothing taken", {kSave, 0, 0}, 60},
      {"taken, then the answer within the wait", {kSave, 1 << 20, 299}, kAnswered},
      {"taken, and no answer ever", {kSave, 1 << 20, -1}, 2.5 + 300},
      {"sent anew after 50 s of nothing", {kSave, 0, 0, 50}, 50 + 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const double second = StallSecond(c.upload);
    if (c.stall_second == kAnswered) {
      EXPECT_EQ(second, kAnswered);
    } else {
      EXPECT_GE(second, c.stall_second);
      EXPECT_LE(second, c.stall_second + 1);
    }
  }
}

}  // namespace
