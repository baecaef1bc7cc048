#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/threadchecker.h"
#include "gfx/image.h"
#include "gfx/text.h"
#include "ui/control.h"
#include "ui/imagedescriptor.h"
#include "ui/timerservice.h"
#include "ui/uidefs.h"
#include "ui/windowhost.h"

namespace ui {

// One per window. Owns the root control and the off-screen image; knows the controls by name,
// the option groups, focus, hot and pushed controls, timers, fonts, styles, images and the DPI
// scale. Routes the host's input to controls, delivers notifications, and paints the invalid
// area. UI thread only.
class CPaintManagerUI {
 public:
  CPaintManagerUI();
  ~CPaintManagerUI();
  CPaintManagerUI(const CPaintManagerUI&) = delete;
  CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

  // Neither is owned; both must outlive the manager's use of them. Without a timer service
  // timers are refused.
  void Init(WindowHost* host, TimerService* timers);
  WindowHost* GetHost() const { return host_; }
  TimerService* GetTimerService() const { return timers_; }

  // ---- controls
  // Takes ownership of `root` and makes it the window's content.
  bool AttachDialog(CControlUI* root);
  CControlUI* GetRoot() const { return root_.get(); }
  // Gives `control` and its children this manager (names, groups); called by containers.
  bool InitControls(CControlUI* control, CControlUI* parent = nullptr);
  // Forgets everything the manager knows of a control that is going away.
  void ReapObjects(CControlUI* control);
  // Deletes the control once the event being handled is finished.
  void AddDelayedCleanup(CControlUI* control);
  void FlushDelayedCleanup();

  CControlUI* FindControl(std::string_view name) const;
  // The visible, hit-testable control at the point (the drop-down layer first).
  CControlUI* FindControl(Point pt) const;
  CControlUI* FindSubControlByName(CControlUI* parent, std::string_view name) const;
  void AddNameMap(CControlUI* control);
  void RemoveNameMap(CControlUI* control);

  bool AddOptionGroup(std::string_view group, CControlUI* control);
  // The group's options in the order they joined, or null.
  const std::vector<CControlUI*>* GetOptionGroup(std::string_view group) const;
  void RemoveOptionGroup(std::string_view group, CControlUI* control);

  // ---- notifications
  void AddNotifier(INotifyUI* notifier);
  void RemoveNotifier(INotifyUI* notifier);
  // Synchronous: the sender's OnNotify delegates, then every notifier.
  void SendNotify(CControlUI* control, std::string_view type, uintptr_t wparam = 0,
                  intptr_t lparam = 0);
  void SendNotify(TNotifyUI& msg);

  // ---- focus and tracking
  CControlUI* GetFocus() const { return focus_; }
  // Gives `control` the focus and scrolls every scrolling container around it so that the
  // container's item holding it is in view (Tab through a long form follows the focus).
  void SetFocus(CControlUI* control);
  void ScrollIntoView(CControlUI* control);
  // Moves the focus to the next (or previous) control that takes it: visible, enabled, a tab stop
  // that takes the keyboard, in tree order, wrapping around, inside the front layer only. Of an
  // option group only one option is a stop: the focused one, else the selected one, else the
  // first. Tab and Shift+Tab do this. False when no control takes the focus.
  bool SetNextTabControl(bool forward = true);
  // The front layer: the last visible overlay (a control with a dialog or alert role) in tree
  // order, which is painted above the rest, or the root when none is shown. Keys act only inside
  // it: Tab cycles through its stops, Escape clicks its "cancelbutton", and other keys reach the
  // focused control only when the focus is inside it.
  CControlUI* GetFrontLayer() const;
  // Gives `control` the focus with the focus ring shown, as keyboard moves do.
  void FocusByKeyboard(CControlUI* control);
  // Called by a focused control that was hidden: the focus goes back to where it was before Tab
  // took it into the overlay being closed, else nowhere.
  void OnFocusedControlHidden(CControlUI* control);
  // The focus ring shows around the focused control after the keyboard moved the focus, until
  // the next mouse press.
  bool IsFocusRingVisible() const { return focus_ring_visible_ && focus_; }
  // Where the ring is drawn (the focus ring control's rectangle grown by the ring's gap and
  // width), or an empty rectangle.
  Rect GetFocusRingRect() const;
  // What the ring goes around: the focused control, or the bordered box it is the only stop of
  // (an entry's frame, a row of a form), as that is what the user sees as the field.
  CControlUI* GetFocusRingControl(CControlUI* focused) const;
  CControlUI* GetHover() const { return hover_; }
  CControlUI* GetPushed() const { return click_; }

  // ---- accessibility
  // Passes a change to the host, which tells assistive technology.
  void NotifyAccessible(CControlUI* control, AccessibleEvent event);
  // Does the control's accessible action (Activate), as a user would: false when it has none,
  // cannot act, or lies under the front layer.
  bool DoAccessibleAction(CControlUI* control);

  // ---- timers (per control and id)
  bool SetTimer(CControlUI* control, unsigned id, unsigned elapse_ms);
  bool KillTimer(CControlUI* control, unsigned id);
  void KillTimer(CControlUI* control);
  void RemoveAllTimers();
  bool HasTimer(CControlUI* control, unsigned id) const;

  // ---- window properties (from the layout's Window element), in layout units
  Size GetInitSize() const { return init_size_; }
  void SetInitSize(Size size) { init_size_ = size; }
  Size GetMinInfo() const { return min_info_; }
  void SetMinInfo(Size size) { min_info_ = size; }
  Size GetMaxInfo() const { return max_info_; }
  void SetMaxInfo(Size size) { max_info_ = size; }
  Rect GetCaptionRect() const { return caption_; }
  void SetCaptionRect(const Rect& rc) { caption_ = rc; }
  Size GetRoundCorner() const { return round_corner_; }
  void SetRoundCorner(Size size) { round_corner_ = size; }
  struct ShadowInfo {
    std::string image;
    int size = 0;
    Rect corner;
  };
  const ShadowInfo& GetShadow() const { return shadow_; }
  void SetShadow(const ShadowInfo& shadow) { shadow_ = shadow; }
  // The window's own attributes: size, mininfo, maxinfo, caption, roundcorner, shadow*, and the
  // default text colours.
  void SetWindowAttribute(std::string_view name, std::string_view value);

  gfx::Color GetDefaultFontColor() const { return default_font_color_; }
  gfx::Color GetDefaultDisabledColor() const { return default_disabled_color_; }

  // ---- size and painting
  // The client size in pixels (the init size scaled, unless the host set another).
  Size GetClientSize() const { return client_size_; }
  void SetClientSize(Size size);
  void Invalidate(const Rect& rc);
  void Invalidate();
  const Rect& GetInvalidRect() const { return invalid_; }
  // Lays out what needs it and paints the invalid area into the off-screen image. Every control
  // paints on the canvas its paint steps are handed: the window's one canvas over that image,
  // clipped to the invalid area, kept until the image is replaced.
  gfx::Image* Render();
  // Lays out what needs it, as Render does first, without painting: for tools that only read
  // where the controls sit.
  void Layout();
  gfx::Image* GetOffscreenImage() const { return offscreen_.get(); }
  // Changes whenever the off-screen image is replaced (a new size).
  uint64_t GetOffscreenImageId() const { return offscreen_id_; }
  void NeedUpdate() { update_needed_ = true; }

  // ---- input from the host (window pixels)
  void OnMouseMove(Point pt, uint16_t keys = 0);
  void OnMouseLeave();
  void OnButtonDown(Point pt, uint16_t keys = 0);
  void OnButtonUp(Point pt, uint16_t keys = 0);
  void OnDoubleClick(Point pt, uint16_t keys = 0);
  void OnRightButtonDown(Point pt, uint16_t keys = 0);
  // delta > 0 scrolls up.
  void OnMouseWheel(Point pt, int delta, uint16_t keys = 0);
  void OnMouseHover(Point pt);
  void OnKeyDown(uint32_t key, uint16_t keys = 0);
  void OnKeyUp(uint32_t key, uint16_t keys = 0);
  // Text typed or committed by the input method (UTF-8).
  void OnChar(std::string_view text);
  void OnImePreedit(std::string_view text);
  void OnFocusOut();
  Cursor GetCursorAt(Point pt) const;
  std::string GetToolTipAt(Point pt) const;
  // True when the point is in the caption area and on no control that takes the mouse.
  bool IsCaptionAt(Point pt) const;

  // ---- fonts
  void AddFont(int id, std::string_view face, int size, bool bold, bool underline, bool italic,
               bool is_default = false);
  bool HasFont(int id) const { return fonts_.count(id) > 0; }
  // The font at the window's scale; unknown ids give the default font.
  gfx::Font GetFont(int id) const;
  gfx::Font GetDefaultFont() const;
  // The font in layout units (no scaling).
  gfx::Font GetFontUnscaled(int id) const;

  // ---- defaults and styles
  void AddDefaultAttributeList(std::string_view control_name, std::string_view list);
  std::string GetDefaultAttributeList(std::string_view control_name) const;
  void AddStyle(std::string_view name, std::string_view list);
  std::string GetStyle(std::string_view name) const;

  // ---- images
  // Loads (once) an image of the resources; an SVG is rasterised at width x height (0 = its own
  // size times the DPI scale).
  gfx::ImagePtr GetImage(std::string_view name, int svg_width = 0, int svg_height = 0);
  bool HasImageFile(std::string_view name) const;
  const TDrawInfo& GetDrawInfo(std::string_view descriptor);
  void ClearImageCache();

  // ---- DPI
  // 96 = 100 percent; capped to 100 ... 200 percent.
  void SetDPI(int dpi);
  int GetDPI() const { return dpi_; }
  int GetScale() const { return scale_; }
  int Scale(int value) const;
  // `value` in layout units at `scale` percent, rounded as Scale rounds it.
  static int ScaleAt(int value, int scale);
  Rect Scale(const Rect& rc) const;
  Size Scale(Size size) const;

  // ---- the drop-down layer (combo boxes): `content` is painted above everything at `rc` and
  // gets the mouse first; a press outside closes it and runs `on_closed`. Not owned.
  void ShowPopup(CControlUI* content, const Rect& rc, CControlUI* owner,
                 std::function<void()> on_closed = {});
  void ClosePopup();
  CControlUI* GetPopup() const { return popup_; }
  CControlUI* GetPopupOwner() const { return popup_owner_; }

 private:
  void DispatchEvent(CControlUI* control, int type, Point pt, uintptr_t wparam = 0,
                     uint16_t keys = 0, uint32_t key = 0, std::string text = {});
  void SetHover(CControlUI* control, Point pt);
  void EnsureLayout();
  void SetFocusRingVisible(bool visible);
  // Repaints where the ring of `control` is (or would be) drawn.
  void InvalidateFocusRing(CControlUI* control);
  void PaintFocusRing(gfx::Canvas& canvas);

  struct TimerEntry {
    CControlUI* control;
    unsigned id;
    TimerService::TimerId service_id;
  };

  WindowHost* host_ = nullptr;
  TimerService* timers_ = nullptr;
  std::unique_ptr<CControlUI> root_;
  std::multimap<std::string, CControlUI*, std::less<>> names_;
  std::map<std::string, std::vector<CControlUI*>, std::less<>> option_groups_;
  std::vector<INotifyUI*> notifiers_;
  std::vector<TimerEntry> timer_entries_;
  std::vector<CControlUI*> delayed_cleanup_;
  int event_depth_ = 0;

  CControlUI* focus_ = nullptr;
  // Where the focus was before Tab took it into the open overlay; it goes back there on close.
  CControlUI* return_focus_ = nullptr;
  bool focus_ring_visible_ = false;
  Rect painted_focus_ring_;
  CControlUI* hover_ = nullptr;
  CControlUI* click_ = nullptr;
  Point last_mouse_;

  Size init_size_;
  Size min_info_;
  Size max_info_;
  Rect caption_;
  Size round_corner_;
  ShadowInfo shadow_;
  gfx::Color default_font_color_ = 0xff000000;
  gfx::Color default_disabled_color_ = 0xffa7a6aa;
  Size client_size_;
  bool client_size_set_ = false;
  bool update_needed_ = true;
  Rect invalid_;
  // Set while Render lays out: what is invalidated then is painted by that same call, so the
  // host is not asked for another frame.
  bool painting_soon_ = false;
  std::shared_ptr<gfx::Image> offscreen_;
  std::unique_ptr<gfx::Canvas> canvas_;  // over offscreen_
  uint64_t offscreen_id_ = 0;

  struct FontEntry {
    gfx::Font font;
  };
  std::map<int, FontEntry> fonts_;
  int default_font_id_ = -1;
  std::map<std::string, std::string, std::less<>> default_attributes_;
  std::map<std::string, std::string, std::less<>> styles_;
  std::map<std::string, gfx::ImagePtr, std::less<>> images_;
  std::map<std::string, std::unique_ptr<TDrawInfo>, std::less<>> draw_infos_;

  int dpi_ = 96;
  int scale_ = 100;

  CControlUI* popup_ = nullptr;
  Rect popup_rect_;
  CControlUI* popup_owner_ = nullptr;
  std::function<void()> popup_closed_;
  base::ThreadChecker ui_thread_;  // bound by the first entry point called
};

}  // namespace ui
