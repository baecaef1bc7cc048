#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/canvas.h"
#include "ui/accessibility.h"
#include "ui/delegate.h"
#include "ui/uidefs.h"

namespace ui {

class CPaintManagerUI;
class CControlUI;

using FindControlProc = CControlUI* (*)(CControlUI*, void*);

// One control: state set through typed setters or SetAttribute, plus a few virtual steps (size
// estimation, layout, painting, event handling). Setters invalidate; they never paint.
//
// Sizes are kept in layout units and scaled by the window's DPI scale when read through the
// getters (GetFixedWidth, GetPadding ...). UI thread only.
class CControlUI {
 public:
  CControlUI();
  virtual ~CControlUI();
  CControlUI(const CControlUI&) = delete;
  CControlUI& operator=(const CControlUI&) = delete;

  // ---- identity
  virtual std::string GetName() const { return name_; }
  virtual void SetName(std::string_view name);
  virtual std::string_view GetClass() const { return "ControlUI"; }
  // The control as the named interface ("Control", "Button" ...), or null.
  virtual void* GetInterface(std::string_view name);
  virtual uint32_t GetControlFlags() const { return 0; }
  // Does the control's action (a button's click). False when disabled or hidden.
  virtual bool Activate();

  virtual CPaintManagerUI* GetManager() const { return manager_; }
  virtual void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true);
  virtual CControlUI* GetParent() const { return parent_; }
  // Moves the control to another parent without a manager change (containers use it).
  void SetParent(CControlUI* parent) { parent_ = parent; }

  // ---- text
  virtual std::string GetText() const { return text_; }
  virtual void SetText(std::string_view text);
  // The text as shown: looked up in the language table when the control resolves texts.
  virtual std::string GetDisplayText() const;
  bool IsResourceText() const { return resource_text_; }
  void SetResourceText(bool on);

  // ---- colours and images
  gfx::Color GetBkColor() const { return bk_color_; }
  void SetBkColor(gfx::Color c);
  gfx::Color GetBkColor2() const { return bk_color2_; }
  void SetBkColor2(gfx::Color c);
  gfx::Color GetBkColor3() const { return bk_color3_; }
  void SetBkColor3(gfx::Color c);
  const std::string& GetGradient() const { return gradient_; }
  void SetGradient(std::string_view direction);
  gfx::Color GetForeColor() const { return fore_color_; }
  void SetForeColor(gfx::Color c);
  gfx::Color GetBorderColor() const { return border_color_; }
  void SetBorderColor(gfx::Color c);
  gfx::Color GetFocusBorderColor() const { return focus_border_color_; }
  void SetFocusBorderColor(gfx::Color c);
  const std::string& GetBkImage() const { return bk_image_; }
  virtual void SetBkImage(std::string_view descriptor);
  const std::string& GetForeImage() const { return fore_image_; }
  void SetForeImage(std::string_view descriptor);

  // ---- border
  int GetBorderSize() const;  // scaled
  void SetBorderSize(int size);
  Rect GetBorderRect() const;  // per side, scaled
  void SetBorderRect(const Rect& sides);
  Size GetBorderRound() const;  // scaled
  void SetBorderRound(Size round);
  int GetBorderStyle() const { return border_style_; }
  void SetBorderStyle(int style);

  // ---- position and size
  virtual const Rect& GetPos() const { return rc_item_; }
  // Lays the control out at `rc` (window coordinates, pixels).
  virtual void SetPos(const Rect& rc, bool need_invalidate = true);
  // The area the control paints (its rectangle; larger for shadows).
  virtual Rect GetPaintBounds() const { return rc_item_; }
  virtual void Move(Size offset, bool need_invalidate = true);
  int GetWidth() const { return rc_item_.width(); }
  int GetHeight() const { return rc_item_.height(); }
  int GetX() const { return rc_item_.left; }
  int GetY() const { return rc_item_.top; }
  virtual Rect GetPadding() const;  // scaled
  virtual void SetPadding(const Rect& padding);
  virtual Size GetFixedXY() const;  // scaled
  virtual void SetFixedXY(Size xy);
  virtual int GetFixedWidth() const;
  virtual void SetFixedWidth(int cx);
  virtual int GetFixedHeight() const;
  virtual void SetFixedHeight(int cy);
  virtual int GetMinWidth() const;
  virtual void SetMinWidth(int cx);
  virtual int GetMaxWidth() const;
  virtual void SetMaxWidth(int cx);
  virtual int GetMinHeight() const;
  virtual void SetMinHeight(int cy);
  virtual int GetMaxHeight() const;
  virtual void SetMaxHeight(int cy);
  // The size the control wants in `available` space; 0 in a direction means "stretch".
  virtual Size EstimateSize(Size available);
  virtual bool IsFloat() const { return float_; }
  virtual void SetFloat(bool on);
  // The floating position relative to the parent's top-left corner, in layout units.
  const Rect& GetFloatPos() const { return float_pos_; }
  // Lays a floating control out inside its parent's rectangle.
  void SetFloatPosIn(const Rect& parent_rect);

  // ---- tooltip, cursor, user data
  virtual std::string GetToolTip() const;  // resolved like the text
  virtual void SetToolTip(std::string_view text);
  Cursor GetCursor() const { return cursor_; }
  void SetCursor(Cursor c) { cursor_ = c; }
  const std::string& GetUserData() const { return user_data_; }
  void SetUserData(std::string_view data) { user_data_ = std::string(data); }
  uintptr_t GetTag() const { return tag_; }
  void SetTag(uintptr_t tag) { tag_ = tag; }

  // ---- state
  virtual bool IsVisible() const { return visible_ && intern_visible_; }
  virtual void SetVisible(bool visible = true);
  // Called by containers on their children when the container is shown or hidden.
  virtual void SetInternVisible(bool visible = true);
  // False while the control or any container around it is disabled: a disabled container takes
  // no input for anything inside it, and what is inside paints as disabled.
  virtual bool IsEnabled() const;
  // The control's own flag, kept as set whatever its containers are.
  bool IsOwnEnabled() const { return enabled_; }
  virtual void SetEnabled(bool enabled = true);
  virtual bool IsMouseEnabled() const { return mouse_enabled_; }
  virtual void SetMouseEnabled(bool enabled = true) { mouse_enabled_ = enabled; }
  virtual bool IsKeyboardEnabled() const { return keyboard_enabled_; }
  virtual void SetKeyboardEnabled(bool enabled = true) { keyboard_enabled_ = enabled; }
  virtual bool IsFocused() const { return focused_; }
  virtual void SetFocus();

  // ---- accessibility: what a screen reader is told of the control
  // "accessiblerole" when set, else a page of a tab layout is a page tab, else the kind's own.
  AccessibleRole GetAccessibleRole() const;
  void SetAccessibleRole(AccessibleRole role);
  // "accessiblename" (resolved like the text) when set, else the shown text, else the tooltip;
  // an overlay without either takes its first label's text, and an option without either the
  // label just before it.
  virtual std::string GetAccessibleName() const;
  void SetAccessibleName(std::string_view text);
  // AccessibleState flags.
  virtual uint32_t GetAccessibleStates() const;
  // The name of what Activate does for a user ("click", "open"), or "" when nothing.
  virtual std::string_view GetAccessibleAction() const { return {}; }
  // The children as assistive technology sees them, hidden ones included.
  virtual std::vector<CControlUI*> GetAccessibleChildren() const { return {}; }
  // Of an overlay: the name of the control whose click the Escape key does ("cancelbutton").
  const std::string& GetCancelButtonName() const { return cancel_button_; }
  // The radius of the control's rounded corners in pixels, 0 when square; the focus ring follows
  // it.
  virtual int GetCornerRadius() const;

  // ---- search
  // Visits this control (and a container's children) with the flags' filter; the first control
  // for which `proc` returns non-null ends the search.
  virtual CControlUI* FindControl(FindControlProc proc, void* data, uint32_t flags);

  // ---- invalidation and layout
  void Invalidate();
  bool IsUpdateNeeded() const { return update_needed_; }
  void NeedUpdate();
  void NeedParentUpdate();

  // ---- events
  // Runs the OnEvent delegates, then DoEvent unless one returned false.
  virtual void Event(TEventUI& event);
  virtual void DoEvent(TEventUI& event);

  // ---- attributes
  virtual void SetAttribute(std::string_view name, std::string_view value);
  // Applies name="value" pairs (the value of a style).
  void ApplyAttributeList(std::string_view list);

  // ---- painting
  // False stops the paint pass (the stop control was reached).
  virtual bool Paint(gfx::Canvas& canvas, const Rect& dirty, CControlUI* stop);
  virtual bool DoPaint(gfx::Canvas& canvas, const Rect& paint, CControlUI* stop);
  virtual void PaintBkColor(gfx::Canvas& canvas);
  virtual void PaintBkImage(gfx::Canvas& canvas);
  virtual void PaintStatusImage(gfx::Canvas& canvas);
  virtual void PaintForeColor(gfx::Canvas& canvas);
  virtual void PaintForeImage(gfx::Canvas& canvas);
  virtual void PaintText(gfx::Canvas& canvas);
  virtual void PaintBorder(gfx::Canvas& canvas);
  // Draws an image descriptor into the control's rectangle (or `dest`). False when the image
  // could not be loaded.
  bool DrawImage(gfx::Canvas& canvas, std::string_view descriptor, const Rect* dest = nullptr);
  // The area being painted by the current pass (dirty rectangle ∩ paint bounds).
  const Rect& GetPaintRect() const { return rc_paint_; }

  // Scales layout units by the window's DPI scale.
  int Scale(int value) const;

  CEventSource OnInit;
  CEventSource OnDestroy;  // fired at the start of the control's destruction, with the control
  CEventSource OnSize;
  CEventSource OnEvent;   // TEventUI*
  CEventSource OnNotify;  // TNotifyUI*

 protected:
  // Fires OnDestroy once; derived destructors that tear down children call it first.
  void FireDestroy();
  // The role of the control's kind, when no attribute or tab layout decides it.
  virtual AccessibleRole DefaultAccessibleRole() const { return AccessibleRole::kNone; }
  // The text of the visible label just before the control (or before the container it opens),
  // or "".
  std::string LabelBeside() const;
  // Tells the window's host (and through it assistive technology) of a change.
  void NotifyAccessible(AccessibleEvent event);

  CPaintManagerUI* manager_ = nullptr;
  CControlUI* parent_ = nullptr;
  std::string name_;
  std::string text_;
  std::string tooltip_;
  std::string user_data_;
  uintptr_t tag_ = 0;
  bool resource_text_ = true;
  bool update_needed_ = true;
  bool visible_ = true;
  bool intern_visible_ = true;
  bool enabled_ = true;
  bool mouse_enabled_ = true;
  bool keyboard_enabled_ = true;
  bool focused_ = false;
  bool float_ = false;
  bool destroy_fired_ = false;
  std::string pending_style_;  // a style named before the control had a window
  std::string accessible_name_;
  std::string cancel_button_;
  AccessibleRole accessible_role_ = AccessibleRole::kNone;  // kNone: the kind decides
  Cursor cursor_ = Cursor::kArrow;

  Rect rc_item_;
  Rect rc_paint_;
  Rect padding_;
  Size xy_;
  Size fixed_;
  Size min_{0, 0};
  Size max_{9999, 9999};
  Rect float_pos_;

  gfx::Color bk_color_ = 0;
  gfx::Color bk_color2_ = 0;
  gfx::Color bk_color3_ = 0;
  std::string gradient_;
  gfx::Color fore_color_ = 0;
  gfx::Color border_color_ = 0;
  gfx::Color focus_border_color_ = 0;
  std::string bk_image_;
  std::string fore_image_;
  int border_size_ = 0;
  Rect border_rect_;
  Size border_round_;
  int border_style_ = 0;
};

// Casts through GetInterface; null when the control is not of that kind.
template <typename T>
T* ControlCast(CControlUI* control, std::string_view interface_name) {
  return control ? static_cast<T*>(control->GetInterface(interface_name)) : nullptr;
}

}  // namespace ui
