#pragma once

#include <chrono>
#include <cstdint>

// The stall rule of an upload, measured on what the peer has taken rather than on what was handed
// to the operating system: a send queue can hold minutes of a slow line.
//
// While the body goes out, the upload stalls when, since it last kept pace, fewer than
// kStallBytesPerSecond a second have moved for `stall_time`. Once the peer has taken the whole
// body, the server may take up to `answer_wait` to answer (it may first have to store the file),
// and the answer's bytes then count as moving. Any rate at or above the limit goes on however long
// the upload takes.
class UploadPace {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr int64_t kStallBytesPerSecond = 1024;

  UploadPace(Clock::duration stall_time, Clock::duration answer_wait, Clock::time_point start);

  // Takes libcurl's counts at `now`: `sent` bytes of a body of `total` (0 while unknown) handed to
  // the sockets, `unacknowledged` of what was written not yet taken by the peer (-1 when that
  // cannot be told: `sent` then counts as taken), and `received` bytes of the answer. The counts
  // starting again (a redirect sends the body anew) start the rule again. False once the upload
  // has stalled.
  bool Update(Clock::time_point now, int64_t sent, int64_t total, int64_t unacknowledged,
              int64_t received);

  // The bytes of the body the peer has taken.
  int64_t taken() const { return taken_; }
  // True once the whole body was taken and the answer is awaited.
  bool awaiting_answer() const { return awaiting_answer_; }

 private:
  void Restart(Clock::time_point now);

  const Clock::duration stall_time_;
  const Clock::duration answer_wait_;
  int64_t sent_ = 0;
  int64_t received_ = 0;
  int64_t taken_ = 0;
  bool awaiting_answer_ = false;
  // When the upload last kept pace, and how much had moved by then.
  Clock::time_point mark_time_;
  int64_t mark_moved_ = 0;
};
