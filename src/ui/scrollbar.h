#pragma once

#include "ui/control.h"

namespace ui {

class CContainerUI;

// A vertical (or horizontal) scroll bar owned by a container: a rail with a thumb that is dragged,
// a click on the rail pages.
class CScrollBarUI : public CControlUI {
 public:
  CScrollBarUI();
  std::string_view GetClass() const override { return "ScrollBarUI"; }
  void* GetInterface(std::string_view name) override;

  void SetOwner(CContainerUI* owner) { owner_ = owner; }
  CContainerUI* GetOwner() const { return owner_; }
  bool IsHorizontal() const { return horizontal_; }
  void SetHorizontal(bool on);
  int GetScrollRange() const { return range_; }
  void SetScrollRange(int range);
  int GetScrollPos() const { return pos_; }
  void SetScrollPos(int pos);
  int GetLineSize() const { return Scale(line_size_); }
  void SetLineSize(int size) { line_size_ = size; }
  // The thumb's rectangle in window pixels.
  Rect GetThumbRect() const;

  void SetPos(const Rect& rc, bool need_invalidate = true) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(std::string_view name, std::string_view value) override;
  bool DoPaint(gfx::Canvas& canvas, const Rect& paint, CControlUI* stop) override;

 private:
  CContainerUI* owner_ = nullptr;
  bool horizontal_ = false;
  int range_ = 100;
  int pos_ = 0;
  int line_size_ = 8;
  uint32_t thumb_state_ = 0;
  Point drag_start_;
  int drag_start_pos_ = 0;
  gfx::Color thumb_color_ = 0x80808080;
  gfx::Color thumb_hot_color_ = 0xa0808080;
  std::string thumb_normal_image_, thumb_hot_image_, thumb_pushed_image_;
  std::string rail_normal_image_, rail_hot_image_;
  std::string bk_normal_image_, bk_hot_image_;
};

}  // namespace ui
