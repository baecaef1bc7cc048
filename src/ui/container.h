#pragma once

#include <vector>

#include "ui/control.h"
#include "ui/scrollbar.h"

namespace ui {

// A control that owns children. The base container places every child over its whole content
// area (the rectangle less the inset); the layouts arrange them. Floating children sit at their
// "pos" relative to the container's top-left corner.
class CContainerUI : public CControlUI {
 public:
  CContainerUI();
  ~CContainerUI() override;

  std::string_view GetClass() const override { return "ContainerUI"; }
  void* GetInterface(std::string_view name) override;

  CControlUI* GetItemAt(int index) const;
  int GetItemIndex(CControlUI* control) const;
  bool SetItemIndex(CControlUI* control, int index);
  int GetCount() const { return static_cast<int>(items_.size()); }
  // Takes ownership. Null is ignored (false).
  virtual bool Add(CControlUI* control);
  virtual bool AddAt(CControlUI* control, int index);
  // Deletes the child (after the current event when it is part of a window) unless
  // `do_not_destroy`, which hands it back to the caller.
  virtual bool Remove(CControlUI* control, bool do_not_destroy = false);
  virtual bool RemoveAt(int index, bool do_not_destroy = false);
  virtual void RemoveAll();

  Rect GetInset() const;  // scaled
  void SetInset(const Rect& inset);
  int GetChildPadding() const;  // scaled
  void SetChildPadding(int padding);
  unsigned GetChildAlign() const { return child_align_; }
  unsigned GetChildVAlign() const { return child_valign_; }
  bool IsMouseChildEnabled() const { return mouse_child_; }
  void SetMouseChildEnabled(bool on) { mouse_child_ = on; }

  // ---- scrolling
  // Creates or drops each scroll bar; a created bar shows only while the content overflows.
  void EnableScrollBar(bool vertical = true, bool horizontal = false);
  CScrollBarUI* GetVerticalScrollBar() const { return vscroll_.get(); }
  CScrollBarUI* GetHorizontalScrollBar() const { return hscroll_.get(); }
  // How far the content is scrolled (cx across, cy down), and how far it can be.
  Size GetScrollPos() const;
  Size GetScrollRange() const;
  virtual void SetScrollPos(Size pos);
  void LineUp();
  void LineDown();
  void PageUp();
  void PageDown();
  void HomeUp();
  void EndDown();
  void LineLeft();
  void LineRight();
  void PageLeft();
  void PageRight();
  void HomeLeft();
  void EndRight();

  std::vector<CControlUI*> GetAccessibleChildren() const override { return items_; }
  void SetVisible(bool visible = true) override;
  void SetInternVisible(bool visible = true) override;
  void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
  void SetPos(const Rect& rc, bool need_invalidate = true) override;
  void Move(Size offset, bool need_invalidate = true) override;
  CControlUI* FindControl(FindControlProc proc, void* data, uint32_t flags) override;
  bool DoPaint(gfx::Canvas& canvas, const Rect& paint, CControlUI* stop) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(std::string_view name, std::string_view value) override;

 protected:
  AccessibleRole DefaultAccessibleRole() const override {
    return vscroll_ || hscroll_ ? AccessibleRole::kScrollPane : AccessibleRole::kPanel;
  }
  // The content area: the rectangle less the inset and the visible scroll bars.
  Rect ContentRect() const;
  // Shows, hides and places the scroll bars for content `cx_required` wide and `cy_required` high
  // in `rc` (the rectangle less the inset); the bars take their room inside `rc`.
  void ProcessScrollBar(const Rect& rc, int cx_required, int cy_required);
  // True when a layout pass must run again: a bar came or went, or a position was clamped.
  bool ScrollBarsChanged(bool had_v, bool had_h, Size old_pos) const;
  int LineStep() const;
  void DestroyChild(CControlUI* control);
  // Lays the children out one after another, top to bottom when `vertical`, else left to right:
  // fixed sizes first, the rest shared among the children without one, with the child
  // alignment, padding, floating children and scroll bars. The vertical and horizontal layouts
  // are this rule along their axis.
  void SetPosStacked(const Rect& rc, bool need_invalidate, bool vertical);

  std::vector<CControlUI*> items_;
  Rect inset_;
  int child_padding_ = 0;
  unsigned child_align_ = 0;   // gfx::text_format kLeft / kCenter / kRight
  unsigned child_valign_ = 0;  // kTop / kVCenter / kBottom
  bool mouse_child_ = true;
  int scroll_step_ = 0;
  std::unique_ptr<CScrollBarUI> vscroll_;
  std::unique_ptr<CScrollBarUI> hscroll_;
  int relayout_depth_ = 0;  // bounds the passes a layout runs when its bars change
};

}  // namespace ui
