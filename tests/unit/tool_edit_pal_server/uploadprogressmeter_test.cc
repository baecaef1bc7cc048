#include "tool_edit_pal_server/uploadprogressmeter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using std::chrono::milliseconds;
using Stage = UploadProgressMeter::Stage;

struct Update {
  Stage stage;
  int percent;
  milliseconds at;
  bool operator==(const Update&) const = default;
};

class UploadProgressMeterTest : public ::testing::Test {
 protected:
  UploadProgressMeter meter_{[this](Stage stage, int percent) {
                               updates_.push_back({stage, percent, now_});
                             },
                             [this] { return std::chrono::steady_clock::time_point(now_); }};
  milliseconds now_{1000};
  std::vector<Update> updates_;
};

// A save packed and sent in many small steps, 10 ms apart: what passes is at most one update per
// 100 ms, never going back, and each stage ends on 100.
TEST_F(UploadProgressMeterTest, PassesAtMostTenASecondAndEndsEachStageOnHundred) {
  const uint64_t packed_total = 10'000'000;
  for (uint64_t done = 0; done <= packed_total; done += 50'000, now_ += milliseconds(10))
    meter_.OnPacked(done, packed_total);
  meter_.OnSent(0, 0);  // libcurl before it knows the size
  const int64_t sent_total = 10'000'300;
  for (int64_t done = 0; done < sent_total; done += 30'000, now_ += milliseconds(10))
    meter_.OnSent(done, sent_total);
  meter_.OnSent(sent_total, sent_total);

  ASSERT_GE(updates_.size(), 4u);
  EXPECT_EQ(updates_.front(), (Update{Stage::kPacking, 0, milliseconds(1000)}));
  EXPECT_EQ(updates_.back().stage, Stage::kSending);
  EXPECT_EQ(updates_.back().percent, 100);
  bool packing_reached_100 = false;
  for (size_t i = 1; i < updates_.size(); ++i) {
    const Update& before = updates_[i - 1];
    const Update& update = updates_[i];
    packing_reached_100 |= update.stage == Stage::kPacking && update.percent == 100;
    if (update.percent != 100) {
      EXPECT_GE(update.at - before.at, UploadProgressMeter::kMinInterval) << i;
    }
    if (update.stage == before.stage) {
      EXPECT_GT(update.percent, before.percent) << i;
    } else {
      EXPECT_EQ(before.percent, 100) << "sending began before packing showed 100";
    }
  }
  EXPECT_TRUE(packing_reached_100);
  // About 2 s of packing and 3.3 s of sending at ten a second, plus the two completions.
  EXPECT_LE(updates_.size(), 20u + 34u + 2u);
  EXPECT_GE(updates_.size(), 40u);
}

TEST_F(UploadProgressMeterTest, AnEmptySaveIsPackedAtOnceAndARedirectDoesNotGoBack) {
  meter_.OnPacked(0, 0);
  now_ += milliseconds(500);
  meter_.OnSent(600, 1000);
  now_ += milliseconds(500);
  meter_.OnSent(100, 1000);  // the body sent again after a redirect
  now_ += milliseconds(500);
  meter_.OnSent(1000, 1000);
  EXPECT_EQ(updates_, (std::vector<Update>{{Stage::kPacking, 100, milliseconds(1000)},
                                           {Stage::kSending, 60, milliseconds(1500)},
                                           {Stage::kSending, 100, milliseconds(2500)}}));
}

TEST(UploadProgressMeterPercentTest, HugeSizesDoNotOverflow) {
  std::vector<int> seen;
  UploadProgressMeter meter([&](Stage, int percent) { seen.push_back(percent); });
  meter.OnPacked(UINT64_MAX / 2, UINT64_MAX);
  EXPECT_EQ(seen, std::vector<int>{50});
}

}  // namespace
