#pragma once

#include <memory>

#include "gfx/image.h"
#include "ui/label.h"

// The busy indicator: its background picture turns about the control's centre while the
// control is shown. The picture is made on the first paint, which also starts the window timer
// (id 101); hiding the control stops the timer and keeps the angle.
class CMYRingUI : public ui::CLabelUI {
 public:
  static constexpr unsigned kTimerId = 101;

  CMYRingUI() = default;
  ~CMYRingUI() override;

  std::string_view GetClass() const override { return "MYRing"; }
  void* GetInterface(std::string_view name) override;
  void SetBkImage(std::string_view descriptor) override;
  void SetAttribute(std::string_view name, std::string_view value) override;
  void DoEvent(ui::TEventUI& event) override;
  void PaintBkImage(gfx::Canvas& canvas) override;
  void SetInternVisible(bool visible = true) override;

  float current_angle() const { return current_angle_; }
  int step() const { return step_; }
  int interval() const { return interval_; }
  bool has_picture() const { return picture_ != nullptr; }

  // The point the picture turns about: the integer middle, moved up and left by half a pixel
  // when the width is even.
  static gfx::PointF RotationCentre(const gfx::Rect& rc);

 private:
  void StartTimer();
  void StopTimer();
  bool MakePicture();

  float current_angle_ = 0;
  int step_ = 18;
  int interval_ = 50;
  std::shared_ptr<gfx::Image> picture_;
};
