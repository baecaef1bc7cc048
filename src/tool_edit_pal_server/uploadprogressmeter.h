#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

// How far a save upload has come, for a person to watch: first the archive is packed, then sent,
// each stage counted from 0 to 100 percent.
//
// Feed it the byte counts of the packing (ZipSaveFolder's progress) and of the request
// (ServiceEndpoints::UploadSave's progress). It passes an update on to its sink only when the
// stage or the percent changed, and at most one every kMinInterval, so that a window or a
// terminal is never flooded; a stage's 100 percent is always passed on, so a finished stage never
// stays shown short of it. Percentages never go back within a stage.
//
// Usage, on the uploading thread:
//   UploadProgressMeter meter([](UploadProgressMeter::Stage stage, int percent) { ... });
//   ZipSaveFolder(folder, archive, {.progress = meter.PackingCallback()});
//   endpoints.UploadSave(token, archive, &body, meter.SendingCallback());
//
// One thread at a time; the sink runs on the thread that feeds the meter. The callbacks refer to
// the meter, which must outlive them.
class UploadProgressMeter {
 public:
  enum class Stage { kPacking, kSending };
  using Sink = std::function<void(Stage stage, int percent)>;
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  static constexpr std::chrono::milliseconds kMinInterval{100};

  explicit UploadProgressMeter(Sink sink, Clock clock = &std::chrono::steady_clock::now);

  // Bytes of the save's files read so far, of `total`. A save of no bytes is packed at once.
  void OnPacked(uint64_t done, uint64_t total);
  // Bytes of the request's body sent so far, of `total`; nothing is passed on while the total is
  // not known (0).
  void OnSent(int64_t done, int64_t total);

  std::function<void(uint64_t, uint64_t)> PackingCallback();
  std::function<void(int64_t, int64_t)> SendingCallback();

 private:
  void Update(Stage stage, int percent);

  Sink sink_;
  Clock clock_;
  bool has_passed_ = false;
  Stage last_stage_ = Stage::kPacking;
  int last_percent_ = -1;
  std::chrono::steady_clock::time_point last_time_;
};
