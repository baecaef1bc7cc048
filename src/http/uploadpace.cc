/*
 * Judges each progress report: body bytes taken plus answer bytes count as moved, and a report
 * that keeps pace resets the mark from which stall time or answer wait runs.
 */
#include "http/uploadpace.h"

#include <algorithm>

UploadPace::UploadPace(Clock::duration stall_time, Clock::duration answer_wait,
                       Clock::time_point start)
    : stall_time_(stall_time), answer_wait_(answer_wait), mark_time_(start) {}

void UploadPace::Restart(Clock::time_point now) {
  sent_ = 0;
  received_ = 0;
  taken_ = 0;
  awaiting_answer_ = false;
  mark_time_ = now;
  mark_moved_ = 0;
}

bool UploadPace::Update(Clock::time_point now, int64_t sent, int64_t total, int64_t unacknowledged,
                        int64_t received) {
  if (sent < sent_ || received < received_)
    Restart(now);
  sent_ = sent;
  received_ = received;
  // The queue also holds the request's head and the encryption's framing, so this may fall short
  // for a moment; what was taken once stays taken.
  taken_ = std::max(taken_, unacknowledged < 0 ? sent : sent - unacknowledged);
  const int64_t moved = taken_ + received;

  // With -1 unacknowledged, the body counts as taken once sent.
  if (!awaiting_answer_ && total > 0 && sent >= total && unacknowledged <= 0) {
    awaiting_answer_ = true;
    mark_time_ = now;
    mark_moved_ = moved;
    return true;
  }
  const double seconds = std::chrono::duration<double>(now - mark_time_).count();
  // Example: 4 s after a mark at 10 000 moved, 14 500 gives 4 500 >= 4 096 and moves the mark; 14
  // 000 falls short and the window runs on.
  if (moved > mark_moved_ &&
      static_cast<double>(moved - mark_moved_) >= kStallBytesPerSecond * seconds) {
    mark_time_ = now;
    mark_moved_ = moved;
    return true;
  }
  return now - mark_time_ < (awaiting_answer_ ? answer_wait_ : stall_time_);
}
