/*
 * Turns the byte counts of packing and sending into per-stage percentages and forwards them to the
 * sink. Both callbacks feed the On methods, and those feed Update, which alone holds the state:
 * whether anything has passed yet, and the last stage, percent and time. Update filters by stage,
 * by last percent and by the time since the last forwarded update.
 */
#include "tool_edit_pal_server/uploadprogressmeter.h"

#include <algorithm>
#include <utility>

namespace {

int Percent(uint64_t done, uint64_t total) {
  if (done >= total)
    return 100;
  // Without overflow for any size: done < total here.
  return static_cast<int>(total > UINT64_MAX / 100 ? done / (total / 100) : done * 100 / total);
}

}  // namespace

UploadProgressMeter::UploadProgressMeter(Sink sink, Clock clock)
    : sink_(std::move(sink)), clock_(std::move(clock)) {}

void UploadProgressMeter::OnPacked(uint64_t done, uint64_t total) {
  Update(Stage::kPacking, Percent(done, total));
}

void UploadProgressMeter::OnSent(int64_t done, int64_t total) {
  if (total <= 0)
    return;
  // A negative count reads as 0 bytes sent.
  Update(Stage::kSending,
         Percent(static_cast<uint64_t>(std::max<int64_t>(done, 0)), static_cast<uint64_t>(total)));
}

std::function<void(uint64_t, uint64_t)> UploadProgressMeter::PackingCallback() {
  return [this](uint64_t done, uint64_t total) { OnPacked(done, total); };
}

std::function<void(int64_t, int64_t)> UploadProgressMeter::SendingCallback() {
  return [this](int64_t done, int64_t total) { OnSent(done, total); };
}

void UploadProgressMeter::Update(Stage stage, int percent) {
  // The first update always passes. A change of stage passes even at a lower percent.
  if (has_passed_ && stage == last_stage_) {
    // A redirect sends the body again from its start; what was shown stays.
    if (percent <= last_percent_)
      return;
  }
  const auto now = clock_();
  if (has_passed_ && percent < 100 && now - last_time_ < kMinInterval)
    return;
  has_passed_ = true;
  last_stage_ = stage;
  last_percent_ = percent;
  last_time_ = now;
  if (sink_)
    sink_(stage, percent);
}
