/*
 * Manages one window's control tree: it owns the root control, indexes controls by name, option
 * group and timer, and turns mouse, keyboard, timer and accessibility input into events and
 * notifications for controls. Render lays the tree out into an offscreen image the size of the
 * client area and repaints only the accumulated dirty rectangle, then draws the drop-down popup,
 * the focus ring and the rounded window corners on top. hover_, click_, focus_, return_focus_ and
 * the popup fields are plain pointers into the tree, so ReapObjects must clear them before any
 * control is deleted. Input handlers run inside an EventScope, and controls removed during one
 * wait in delayed_cleanup_ until the outermost scope ends.
 */
#include "ui/paintmanager.h"

#include <algorithm>
#include <cmath>

#include "base/check.h"
#include "base/logging.h"
#include "gfx/picturecache.h"
#include "ui/attributetable.h"
#include "ui/button.h"
#include "ui/container.h"
#include "ui/resourcemanager.h"
#include "ui/uiutil.h"

namespace ui {

namespace {

// Appends every control it is called with, whatever its name, to the vector passed as data, and
// returns null.
CControlUI* CollectNamed(CControlUI* control, void* data) {
  static_cast<std::vector<CControlUI*>*>(data)->push_back(control);
  return nullptr;
}

// Returns each control it is offered; the hit-test and visibility flags passed with it decide
// which control is found.
CControlUI* FromPoint(CControlUI* control, void*) { return control; }

// Gathers the control and everything below it, so callers can walk a subtree as a flat list.
std::vector<CControlUI*> Subtree(CControlUI* control) {
  std::vector<CControlUI*> all;
  control->FindControl(CollectNamed, &all, UIFIND_ALL);
  return all;
}

// True when ancestor is the control itself or any control on its parent chain; a null control
// gives false.
bool IsInside(const CControlUI* control, const CControlUI* ancestor) {
  for (const CControlUI* c = control; c; c = c->GetParent())
    if (c == ancestor)
      return true;
  return false;
}

// The focus ring: a line of this width, this far outside the control (layout units).
constexpr int kFocusRingGap = 2;
constexpr int kFocusRingWidth = 2;
constexpr gfx::Color kFocusRingColor = 0xFF8CBBFF;

// Counts event nesting so that controls removed meanwhile are deleted afterwards.
class EventScope {
 public:
  // Only the scope that brings the depth back to zero flushes, so nested handlers all finish
  // before a removed control is deleted.
  EventScope(int* depth, CPaintManagerUI* manager) : depth_(depth), manager_(manager) { ++*depth_; }
  ~EventScope() {
    if (--*depth_ == 0)
      manager_->FlushDelayedCleanup();
  }

 private:
  int* depth_;
  CPaintManagerUI* manager_;
};

}  // namespace

CPaintManagerUI::CPaintManagerUI() = default;

// Runs with host_ cleared so the reaping that follows makes no calls into a host that may already
// be destroyed.
CPaintManagerUI::~CPaintManagerUI() {
  host_ = nullptr;  // the host may already be gone; nothing is shown any more
  RemoveAllTimers();
  ClosePopup();
  // While the depth is raised, controls handed to AddDelayedCleanup during the tree's destruction
  // are queued rather than deleted at once, and are freed just below, after the tree.
  ++event_depth_;  // keep deletions ordered: the tree first, then the pending ones
  root_.reset();
  --event_depth_;
  auto pending = std::move(delayed_cleanup_);
  for (auto* c : pending)
    delete c;
}

void CPaintManagerUI::Init(WindowHost* host, TimerService* timers) {
  host_ = host;
  timers_ = timers;
}

// Takes ownership of root. A previous root is reaped first, so no focus, hover, name, group or
// timer entry still points into it when it is deleted.
bool CPaintManagerUI::AttachDialog(CControlUI* root) {
  DCHECK(ui_thread_.CalledOnValidThread()) << "UI thread only";
  if (!root)
    return false;
  if (root_) {
    ReapObjects(root_.get());
    root_.reset();
  }
  root_.reset(root);
  InitControls(root, nullptr);
  NeedUpdate();
  Invalidate();
  return true;
}

// Binds the control to this manager under the given parent, or under its current parent when none
// is given, and registers the name of every control in its subtree.
bool CPaintManagerUI::InitControls(CControlUI* control, CControlUI* parent) {
  if (!control)
    return false;
  control->SetManager(this, parent ? parent : control->GetParent(), true);
  for (CControlUI* c : Subtree(control))
    AddNameMap(c);
  return true;
}

// Erases every reference the manager holds to each control in the subtree: hover, press, focus
// (turning the IME off), return focus, name map, option groups and timers. An open popup is closed
// when the control owns it or is its content.
void CPaintManagerUI::ReapObjects(CControlUI* control) {
  if (!control)
    return;
  for (CControlUI* c : Subtree(control)) {
    if (hover_ == c)
      hover_ = nullptr;
    if (click_ == c)
      click_ = nullptr;
    if (focus_ == c) {
      focus_ = nullptr;
      if (host_)
        host_->EnableIme(false);
    }
    if (return_focus_ == c)
      return_focus_ = nullptr;
    if (host_)
      host_->OnControlRemoved(c);
    RemoveNameMap(c);
    for (auto& [name, members] : option_groups_)
      members.erase(std::remove(members.begin(), members.end(), c), members.end());
    KillTimer(c);
    if (popup_owner_ == c || popup_ == c)
      ClosePopup();
  }
}

// Removes the control from the tree. Outside any event it is deleted at once; during one it is
// queued, because a handler further up the stack may still be using it.
void CPaintManagerUI::AddDelayedCleanup(CControlUI* control) {
  if (!control)
    return;
  ReapObjects(control);
  control->SetParent(nullptr);
  if (event_depth_ == 0) {
    delete control;
    return;
  }
  delayed_cleanup_.push_back(control);
}

void CPaintManagerUI::FlushDelayedCleanup() {
  // Repeats until the queue stays empty, so controls queued while others are being deleted are
  // freed in the same flush.
  while (!delayed_cleanup_.empty()) {
    auto pending = std::move(delayed_cleanup_);
    delayed_cleanup_.clear();
    for (auto* c : pending)
      delete c;
  }
}

// Several controls may share a name; this returns one of those registered under it, or null.
CControlUI* CPaintManagerUI::FindControl(std::string_view name) const {
  auto it = names_.find(name);
  return it == names_.end() ? nullptr : it->second;
}

// A visible popup takes every point inside its rectangle. When no child is hit there, the popup
// itself is returned, so a click on its blank area never reaches controls painted beneath it.
CControlUI* CPaintManagerUI::FindControl(Point pt) const {
  Point p = pt;
  if (popup_ && popup_->IsVisible() && popup_rect_.Contains(pt)) {
    if (CControlUI* c =
            popup_->FindControl(FromPoint, &p, UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST))
      return c;
    return popup_;
  }
  if (!root_)
    return nullptr;
  return root_->FindControl(FromPoint, &p, UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

// Searches by the name the control has now, not the name map, so it also finds controls never
// registered or renamed since.
CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* parent, std::string_view name) const {
  if (!parent)
    return nullptr;
  for (CControlUI* c : Subtree(parent))
    if (c->GetName() == name)
      return c;
  return nullptr;
}

// Skips unnamed controls and a second registration of the same control, while letting different
// controls share a name.
void CPaintManagerUI::AddNameMap(CControlUI* control) {
  std::string name = control->GetName();
  if (name.empty())
    return;
  auto range = names_.equal_range(name);
  for (auto it = range.first; it != range.second; ++it)
    if (it->second == control)
      return;
  names_.emplace(std::move(name), control);
}

// Matches by pointer across the whole map, so the entry goes even if the control's name changed
// after it was registered.
void CPaintManagerUI::RemoveNameMap(CControlUI* control) {
  for (auto it = names_.begin(); it != names_.end();) {
    if (it->second == control)
      it = names_.erase(it);
    else
      ++it;
  }
}

// Returns false when the control is already in the group; a missing group is created empty first.
bool CPaintManagerUI::AddOptionGroup(std::string_view group, CControlUI* control) {
  auto& members = option_groups_[std::string(group)];
  if (std::find(members.begin(), members.end(), control) != members.end())
    return false;
  members.push_back(control);
  return true;
}

// Groups emptied by reaping stay in the map, so an empty group is reported as null just like a
// missing one.
const std::vector<CControlUI*>* CPaintManagerUI::GetOptionGroup(std::string_view group) const {
  auto it = option_groups_.find(group);
  if (it == option_groups_.end() || it->second.empty())
    return nullptr;
  return &it->second;
}

void CPaintManagerUI::RemoveOptionGroup(std::string_view group, CControlUI* control) {
  auto it = option_groups_.find(group);
  if (it == option_groups_.end())
    return;
  auto& m = it->second;
  m.erase(std::remove(m.begin(), m.end(), control), m.end());
}

void CPaintManagerUI::AddNotifier(INotifyUI* notifier) {
  if (std::find(notifiers_.begin(), notifiers_.end(), notifier) == notifiers_.end())
    notifiers_.push_back(notifier);
}

void CPaintManagerUI::RemoveNotifier(INotifyUI* notifier) {
  notifiers_.erase(std::remove(notifiers_.begin(), notifiers_.end(), notifier), notifiers_.end());
}

// Fills the message with the last known pointer position.
void CPaintManagerUI::SendNotify(CControlUI* control, std::string_view type, uintptr_t wparam,
                                 intptr_t lparam) {
  TNotifyUI msg;
  msg.sType = std::string(type);
  msg.pSender = control;
  msg.ptMouse = last_mouse_;
  msg.wParam = wparam;
  msg.lParam = lparam;
  SendNotify(msg);
}

// The sender sees the message first. The notifier list is copied so a notifier may add or remove
// notifiers while handling it; each copied one is checked again, so a notifier removed during
// delivery is not called.
void CPaintManagerUI::SendNotify(TNotifyUI& msg) {
  DCHECK(ui_thread_.CalledOnValidThread()) << "UI thread only";
  ++event_depth_;  // the sender stays alive until the notification is delivered
  if (msg.pSender)
    msg.pSender->OnNotify(&msg);
  auto notifiers = notifiers_;
  for (INotifyUI* n : notifiers)
    if (std::find(notifiers_.begin(), notifiers_.end(), n) != notifiers_.end())
      n->Notify(msg);
  --event_depth_;
}

// Does nothing for a null control; otherwise the event goes straight to the control's Event
// handler.
void CPaintManagerUI::DispatchEvent(CControlUI* control, int type, Point pt, uintptr_t wparam,
                                    uint16_t keys, uint32_t key, std::string text) {
  if (!control)
    return;
  TEventUI event;
  event.Type = type;
  event.pSender = control;
  event.ptMouse = pt;
  event.wParam = wparam;
  event.wKeyState = keys;
  event.chKey = key;
  event.text = std::move(text);
  control->Event(event);
}

// focus_ is cleared before the kill-focus event, so its handlers see no focused control. The new
// control must belong to this manager and be visible and enabled, or focus ends empty. After the
// set-focus event the focus is checked again, because a handler may have moved it elsewhere;
// scrolling, the ring and notifications follow only if it stayed.
void CPaintManagerUI::SetFocus(CControlUI* control) {
  if (control == focus_)
    return;
  EventScope scope(&event_depth_, this);
  if (focus_ring_visible_)
    InvalidateFocusRing(focus_);
  if (focus_) {
    CControlUI* old = focus_;
    focus_ = nullptr;
    DispatchEvent(old, UIEVENT_KILLFOCUS, last_mouse_);
    if (host_)
      host_->EnableIme(false);
    SendNotify(old, DUI_MSGTYPE_KILLFOCUS);
  }
  if (control && control->GetManager() == this && control->IsVisible() && control->IsEnabled()) {
    focus_ = control;
    DispatchEvent(control, UIEVENT_SETFOCUS, last_mouse_);
    if (focus_ == control) {
      ScrollIntoView(control);
      if (focus_ring_visible_)
        InvalidateFocusRing(control);
      NotifyAccessible(control, AccessibleEvent::kFocus);
      SendNotify(control, DUI_MSGTYPE_SETFOCUS);
    }
  }
  // Tells the host when nothing ends up focused.
  if (!focus_)
    NotifyAccessible(nullptr, AccessibleEvent::kFocus);
}

void CPaintManagerUI::FocusByKeyboard(CControlUI* control) {
  SetFocus(control);
  SetFocusRingVisible(true);
}

// Hands focus back to the control that had it before Tab entered an overlay, if that control is
// still visible, enabled, different and inside the front layer; otherwise focus is cleared.
void CPaintManagerUI::OnFocusedControlHidden(CControlUI* control) {
  if (focus_ != control)
    return;
  CControlUI* back = return_focus_;
  return_focus_ = nullptr;
  if (back && back != control && back->IsVisible() && back->IsEnabled() &&
      IsInside(back, GetFrontLayer()))
    SetFocus(back);
  else
    SetFocus(nullptr);
}

// Collects the visible controls parents first and scans them backwards for a control whose
// accessible role is modal, other than the root. With no such overlay the root is the front layer,
// and null is returned only without a root.
CControlUI* CPaintManagerUI::GetFrontLayer() const {
  if (!root_)
    return nullptr;
  std::vector<CControlUI*> shown;
  root_->FindControl(CollectNamed, &shown, UIFIND_VISIBLE | UIFIND_ME_FIRST);
  for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
    // The last one in tree order is painted last, above the others.
    if (*it != root_.get() && IsModalRole((*it)->GetAccessibleRole()))
      return *it;
  }
  return root_.get();
}

// The ring's area is invalidated whether it appears or goes, so the next frame draws or erases it.
void CPaintManagerUI::SetFocusRingVisible(bool visible) {
  if (focus_ring_visible_ == visible)
    return;
  focus_ring_visible_ = visible;
  // The ring reaches past the control: a list scrolls a little further to show it whole.
  if (visible && focus_)
    ScrollIntoView(focus_);
  InvalidateFocusRing(focus_);
}

Rect CPaintManagerUI::GetFocusRingRect() const {
  // A focus left under an open overlay shows no ring over it.
  if (!IsFocusRingVisible() || !focus_->IsVisible() || !IsInside(focus_, GetFrontLayer()))
    return {};
  // The outset covers the gap and the line: at scale 150 it is Scale(4) = 6 pixels on each side.
  CControlUI* target = GetFocusRingControl(focus_);
  int outset = Scale(kFocusRingGap + kFocusRingWidth);
  const Rect& rc = target->GetPos();
  Rect ring{rc.left - outset, rc.top - outset, rc.right + outset, rc.bottom + outset};
  // Inside a scrolled list the ring is cut where the list cuts the control.
  for (CControlUI* c = target->GetParent(); c; c = c->GetParent()) {
    // Every ancestor with a visible vertical scroll bar clips the ring to its own rectangle, not
    // only the nearest one.
    auto* container = static_cast<CContainerUI*>(c->GetInterface("Container"));
    if (container && container->GetVerticalScrollBar() &&
        container->GetVerticalScrollBar()->IsVisible())
      ring = ring.Intersect(container->GetPos());
  }
  return ring;
}

// Climbs from the focused control while each ancestor below the root holds exactly one tab stop,
// and picks the outermost of those that draws a border. A bordered box wrapping a single edit thus
// gets the ring around the box; the climb stops at the first ancestor holding two or more stops.
CControlUI* CPaintManagerUI::GetFocusRingControl(CControlUI* focused) const {
  auto stops_in = [](CControlUI* container) {
    std::vector<CControlUI*> all;
    container->FindControl(CollectNamed, &all, UIFIND_VISIBLE | UIFIND_ENABLED | UIFIND_ME_FIRST);
    return std::count_if(all.begin(), all.end(), [](CControlUI* c) {
      return (c->GetControlFlags() & UIFLAG_TABSTOP) && c->IsKeyboardEnabled();
    });
  };
  CControlUI* target = focused;
  for (CControlUI* c = focused->GetParent(); c && c != root_.get(); c = c->GetParent()) {
    if (stops_in(c) != 1)
      break;
    if (c->GetBorderSize() > 0 && c->GetBorderColor())
      target = c;
  }
  return target;
}

// Uses the same target and outset as GetFocusRingRect, so the area invalidated covers the ring
// wherever it was drawn.
void CPaintManagerUI::InvalidateFocusRing(CControlUI* control) {
  if (!control)
    return;
  int outset = Scale(kFocusRingGap + kFocusRingWidth);
  const Rect& rc = GetFocusRingControl(control)->GetPos();
  Invalidate(Rect{rc.left - outset, rc.top - outset, rc.right + outset, rc.bottom + outset});
}

void CPaintManagerUI::PaintFocusRing(gfx::Canvas& canvas) {
  Rect clip = GetFocusRingRect();
  if (clip.IsEmpty())
    return;
  // At scale 100 the line is 2 wide and its middle sits 2 + 1 = 3 pixels out, so it covers 2 to 4
  // pixels outside the control, inside the 4-pixel outset used for clipping and invalidation.
  float width = static_cast<float>(Scale(kFocusRingWidth));
  // The line's middle runs this far outside the control.
  float offset = Scale(kFocusRingGap) + width / 2;
  CControlUI* target = GetFocusRingControl(focus_);
  const Rect& rc = target->GetPos();
  gfx::RectF line(rc.left - offset, rc.top - offset, rc.right + offset, rc.bottom + offset);
  // Round as the control is (a pill stays a pill), the ring's corners concentric with its.
  float radius = std::min(target->GetCornerRadius(), std::min(rc.width(), rc.height()) / 2);
  gfx::Paint paint;
  paint.color = kFocusRingColor;
  paint.style = gfx::Paint::Style::kStroke;
  paint.stroke_width = width;
  int saved = canvas.Save();
  canvas.ClipRect(gfx::RectF(clip));
  canvas.DrawRoundRect(line, radius + offset, paint);
  canvas.RestoreToCount(saved);
}

void CPaintManagerUI::NotifyAccessible(CControlUI* control, AccessibleEvent event) {
  if (host_)
    host_->OnAccessibleEvent(control, event);
}

// Refuses a null control, one of another manager, one without an accessible action, or one under
// an overlay. The scope defers deletions the activation causes.
bool CPaintManagerUI::DoAccessibleAction(CControlUI* control) {
  EventScope scope(&event_depth_, this);
  if (!control || control->GetManager() != this || control->GetAccessibleAction().empty() ||
      !IsInside(control, GetFrontLayer()))
    return false;
  return control->Activate();
}

// Walks up from the control; at each ancestor that scrolls vertically it scrolls just enough to
// bring the ancestor's child on this path fully into view. Example: view top 100, item top 80,
// ring showing at scale 100 gives place top 76, so the scroll position drops by 24. Only the
// vertical position changes.
void CPaintManagerUI::ScrollIntoView(CControlUI* control) {
  for (CControlUI* item = control; CControlUI* parent = item->GetParent(); item = parent) {
    auto* container = static_cast<CContainerUI*>(parent->GetInterface("Container"));
    if (!container || container->GetScrollRange().cy <= 0)
      continue;
    // The container's own item is brought in whole (a form's row, not just its entry), with the
    // focus ring around it when that shows.
    Rect view = container->GetPos();
    int ring = focus_ring_visible_ ? Scale(kFocusRingGap + kFocusRingWidth) : 0;
    Rect place = item->GetPos();
    place = {place.left, place.top - ring, place.right, place.bottom + ring};
    Size scroll = container->GetScrollPos();
    if (place.top < view.top)
      scroll.cy -= view.top - place.top;
    else if (place.bottom > view.bottom)
      scroll.cy += place.bottom - view.bottom;
    else
      continue;
    container->SetScrollPos(scroll);
  }
}

bool CPaintManagerUI::SetNextTabControl(bool forward) {
  CControlUI* layer = GetFrontLayer();
  if (!layer)
    return false;
  // Hidden or disabled containers are skipped with everything inside them.
  std::vector<CControlUI*> all;
  // Candidates are tab stops in the front layer, in tree order, that take the keyboard and belong
  // to this manager.
  layer->FindControl(CollectNamed, &all, UIFIND_VISIBLE | UIFIND_ENABLED | UIFIND_ME_FIRST);
  std::vector<CControlUI*> candidates;
  for (CControlUI* c : all)
    if ((c->GetControlFlags() & UIFLAG_TABSTOP) && c->IsKeyboardEnabled() &&
        c->GetManager() == this)
      candidates.push_back(c);
  // One stop per option group: the arrow keys move inside it.
  auto group_of = [](CControlUI* c) -> const std::string* {
    auto* option = static_cast<COptionUI*>(c->GetInterface("Option"));
    return option && !option->GetGroup().empty() ? &option->GetGroup() : nullptr;
  };
  // A group's single stop is its focused member if any, else its first selected member, else its
  // first member.
  auto group_stop = [&](const std::string& group) {
    CControlUI* first = nullptr;
    CControlUI* selected = nullptr;
    for (CControlUI* c : candidates) {
      const std::string* g = group_of(c);
      if (!g || *g != group)
        continue;
      if (c == focus_)
        return c;
      if (!first)
        first = c;
      if (!selected && static_cast<COptionUI*>(c->GetInterface("Option"))->IsSelected())
        selected = c;
    }
    return selected ? selected : first;
  };
  std::vector<CControlUI*> stops;
  for (CControlUI* c : candidates) {
    const std::string* group = group_of(c);
    // Options without a group are stops of their own; a group member becomes a stop only when it
    // is its group's chosen one.
    if (!group || group_stop(*group) == c)
      stops.push_back(c);
  }
  if (stops.empty())
    return false;
  auto it = std::find(stops.begin(), stops.end(), focus_);
  size_t n = stops.size();
  size_t next;
  // Moves cyclically: with 3 stops, forward from the last gives (2 + 1) % 3 = 0 and backward from
  // the first gives (0 + 2) % 3 = 2. A focus outside the stops goes to the first stop forward and
  // the last backward.
  if (it == stops.end())
    next = forward ? 0 : n - 1;
  else
    next = (static_cast<size_t>(it - stops.begin()) + (forward ? 1 : n - 1)) % n;
  if (layer != root_.get() && !IsInside(focus_, layer))
    return_focus_ = focus_;  // Tab takes the focus into the overlay from here
  SetFocus(stops[next]);
  // False when a focus handler moved the focus elsewhere.
  return focus_ == stops[next];
}

// Like SetFocus, hover_ is cleared before the leave event and set before the enter event, so
// handlers see the new state.
void CPaintManagerUI::SetHover(CControlUI* control, Point pt) {
  if (control == hover_)
    return;
  if (hover_) {
    CControlUI* old = hover_;
    hover_ = nullptr;
    DispatchEvent(old, UIEVENT_MOUSELEAVE, pt);
  }
  if (control) {
    hover_ = control;
    DispatchEvent(control, UIEVENT_MOUSEENTER, pt);
  }
}

// ---- timers

bool CPaintManagerUI::SetTimer(CControlUI* control, unsigned id, unsigned elapse_ms) {
  // An existing timer with the same control and id is replaced. The callback checks that the timer
  // is still registered, so one killed after the service queued it never reaches a control that
  // may be deleted; the scope defers deletions its handler causes.
  DCHECK(ui_thread_.CalledOnValidThread()) << "UI thread only";
  if (!timers_ || !control)
    return false;
  KillTimer(control, id);
  TimerService::TimerId service_id =
      timers_->Start(TimerService::Milliseconds(elapse_ms), [this, control, id] {
        if (!HasTimer(control, id))
          return;
        EventScope scope(&event_depth_, this);
        DispatchEvent(control, UIEVENT_TIMER, last_mouse_, id);
      });
  timer_entries_.push_back({control, id, service_id});
  return true;
}

bool CPaintManagerUI::HasTimer(CControlUI* control, unsigned id) const {
  return std::any_of(timer_entries_.begin(), timer_entries_.end(),
                     [&](const TimerEntry& e) { return e.control == control && e.id == id; });
}

// Stops only the timer matching both control and id; returns false when there is none.
bool CPaintManagerUI::KillTimer(CControlUI* control, unsigned id) {
  for (auto it = timer_entries_.begin(); it != timer_entries_.end(); ++it) {
    if (it->control == control && it->id == id) {
      if (timers_)
        timers_->Stop(it->service_id);
      timer_entries_.erase(it);
      return true;
    }
  }
  return false;
}

// Stops every timer of the control; ReapObjects uses it so no timer outlives its control.
void CPaintManagerUI::KillTimer(CControlUI* control) {
  for (auto it = timer_entries_.begin(); it != timer_entries_.end();) {
    if (it->control == control) {
      if (timers_)
        timers_->Stop(it->service_id);
      it = timer_entries_.erase(it);
    } else {
      ++it;
    }
  }
}

// The destructor calls this first, so no pending callback can reach the destroyed manager.
void CPaintManagerUI::RemoveAllTimers() {
  if (timers_)
    for (auto& e : timer_entries_)
      timers_->Stop(e.service_id);
  timer_entries_.clear();
}

// ---- window properties

void CPaintManagerUI::SetWindowAttribute(std::string_view name, std::string_view value) {
  using M = CPaintManagerUI;
  // Built once; each name maps to a value parser and a setter on the manager.
  static const AttributeTable<M> kAttributes{
      {"size", ParseSize, &M::SetInitSize},
      {"mininfo", ParseSize, &M::SetMinInfo},
      {"maxinfo", ParseSize, &M::SetMaxInfo},
      {"caption", ParseRect, &M::SetCaptionRect},
      {"roundcorner", ParseSize, &M::SetRoundCorner},
      {"shadowimage", [](M& m, std::string_view v) { m.shadow_.image = std::string(v); }},
      {"shadowsize", ParseInt, [](M& m, int v) { m.shadow_.size = v; }},
      {"shadowcorner", ParseRect, [](M& m, const Rect& v) { m.shadow_.corner = v; }},
      {"defaultfontcolor", ParseColor, [](M& m, gfx::Color v) { m.default_font_color_ = v; }},
      {"disabledfontcolor", ParseColor, [](M& m, gfx::Color v) { m.default_disabled_color_ = v; }},
  };
  kAttributes.Apply(*this, name, value);  // unknown names are ignored
}

// ---- size and painting

void CPaintManagerUI::SetClientSize(Size size) {
  // Once set, the client size replaces the scaled initial size as the window area.
  client_size_ = size;
  client_size_set_ = true;
  NeedUpdate();
  Invalidate();
}

// The rectangle is clipped to the client area, the scaled initial size standing in before a client
// size is set, and merged into one bounding box: dirtying {0,0,10,10} then {90,90,100,100}
// repaints {0,0,100,100}. The host is not asked for a frame while Render is running, since that
// frame paints invalid_ anyway.
void CPaintManagerUI::Invalidate(const Rect& rc) {
  Rect client{0, 0, GetClientSize().cx, GetClientSize().cy};
  if (!client_size_set_)
    client = {0, 0, Scale(init_size_.cx), Scale(init_size_.cy)};
  Rect r = rc.Intersect(client);
  if (r.IsEmpty())
    return;
  invalid_ = invalid_.Union(r);
  if (host_ && !painting_soon_)
    host_->Invalidate(r);
}

void CPaintManagerUI::Invalidate() {
  Size s = client_size_set_ ? client_size_ : Scale(init_size_);
  Invalidate(Rect{0, 0, s.cx, s.cy});
}

// A zero or negative size returns early, leaving the layout pending. A size change rebuilds the
// offscreen image and canvas, bumps offscreen_id_ and marks everything dirty; a pending layout
// positions the root over the whole area and also marks everything dirty.
void CPaintManagerUI::EnsureLayout() {
  if (!client_size_set_)
    client_size_ = Scale(init_size_);
  Size s = client_size_;
  if (s.cx <= 0 || s.cy <= 0)
    return;
  if (!offscreen_ || offscreen_->width() != s.cx || offscreen_->height() != s.cy) {
    canvas_.reset();
    offscreen_ = gfx::Image::Create(s.cx, s.cy);
    if (offscreen_)
      canvas_ = std::make_unique<gfx::Canvas>(offscreen_.get());
    ++offscreen_id_;
    invalid_ = {0, 0, s.cx, s.cy};
  }
  if (update_needed_ && root_) {
    update_needed_ = false;
    EventScope scope(&event_depth_, this);
    root_->SetPos({0, 0, s.cx, s.cy}, false);
    invalid_ = {0, 0, s.cx, s.cy};
  }
}

void CPaintManagerUI::Layout() {
  DCHECK(ui_thread_.CalledOnValidThread()) << "UI thread only";
  // Deletions left over from earlier events happen before layout, so it never reaches a removed
  // control.
  FlushDelayedCleanup();
  // What the layout invalidates waits for the host's next frame.
  EnsureLayout();
}

gfx::Image* CPaintManagerUI::Render() {
  DCHECK(ui_thread_.CalledOnValidThread()) << "UI thread only";
  // painting_soon_ is raised only while layout runs and the ring's movement is dirtied, because
  // this frame paints those areas itself.
  FlushDelayedCleanup();
  painting_soon_ = true;
  EnsureLayout();
  Rect ring = GetFocusRingRect();
  if (!(ring == painted_focus_ring_)) {
    // The focused control moved (a list scrolled): the ring follows it.
    Invalidate(painted_focus_ring_);
    Invalidate(ring);
    painted_focus_ring_ = ring;
  }
  painting_soon_ = false;
  // Null when no offscreen image could be made, for example before any nonzero size.
  if (!offscreen_ || !canvas_)
    return nullptr;
  if (invalid_.IsEmpty())
    return offscreen_.get();
  Rect dirty = invalid_;
  invalid_ = {};
  gfx::Canvas& canvas = *canvas_;
  int saved = canvas.Save();
  canvas.ClipRect(gfx::RectF(dirty));
  // The dirty area is cleared to transparent, then the root, the popup, and the ring are painted
  // in that order, each over the previous.
  canvas.Clear(0);
  if (root_)
    root_->Paint(canvas, dirty, nullptr);
  if (popup_ && popup_->IsVisible() && popup_rect_.Intersects(dirty)) {
    popup_->SetPos(popup_rect_, false);
    popup_->Paint(canvas, dirty, nullptr);
  }
  if (ring.Intersects(dirty))
    PaintFocusRing(canvas);
  // The window is rounded with the larger of the two scaled corner sizes.
  if (round_corner_.cx > 0 || round_corner_.cy > 0) {
    // Outside the rounded window shape stays transparent.
    Size r = Scale(round_corner_);
    gfx::Path shape;
    shape.AddRoundRect(gfx::RectF(0, 0, client_size_.cx, client_size_.cy),
                       std::max(r.cx, r.cy) / 1.f);
    canvas.ClipPath(shape, gfx::ClipOp::kDifference, true);
    canvas.Clear(0);
  }
  canvas.RestoreToCount(saved);
  // Returns the same image even when nothing was dirty.
  return offscreen_.get();
}

// ---- input

void CPaintManagerUI::OnMouseMove(Point pt, uint16_t keys) {
  // Controls of another manager are never hovered. While a button is held, moves go to the pressed
  // control, wherever the pointer is.
  EventScope scope(&event_depth_, this);
  last_mouse_ = pt;
  CControlUI* c = FindControl(pt);
  if (c && c->GetManager() != this)
    c = nullptr;
  SetHover(c, pt);
  if (click_)
    DispatchEvent(click_, UIEVENT_MOUSEMOVE, pt, 0, keys);
  else if (hover_)
    DispatchEvent(hover_, UIEVENT_MOUSEMOVE, pt, 0, keys);
  if (host_)
    host_->SetCursor(GetCursorAt(pt));
}

// During a press the hover stays until the button is released.
void CPaintManagerUI::OnMouseLeave() {
  EventScope scope(&event_depth_, this);
  if (!click_)
    SetHover(nullptr, last_mouse_);
}

// A press outside the popup closes it, except a press on its owner, which is left to handle the
// popup itself. Mouse use hides the focus ring. The press is delivered only if no focus handler
// cleared or replaced click_.
void CPaintManagerUI::OnButtonDown(Point pt, uint16_t keys) {
  EventScope scope(&event_depth_, this);
  last_mouse_ = pt;
  CControlUI* c = FindControl(pt);
  if (popup_ && !popup_rect_.Contains(pt) && c != popup_owner_)
    ClosePopup();
  if (!c || c->GetManager() != this)
    return;
  SetFocusRingVisible(false);
  click_ = c;
  SetFocus(c);
  if (click_ == c)
    DispatchEvent(c, UIEVENT_BUTTONDOWN, pt, 0, keys);
}

// Records the press but leaves the focus unchanged.
void CPaintManagerUI::OnDoubleClick(Point pt, uint16_t keys) {
  EventScope scope(&event_depth_, this);
  last_mouse_ = pt;
  CControlUI* c = FindControl(pt);
  if (!c || c->GetManager() != this)
    return;
  click_ = c;
  DispatchEvent(c, UIEVENT_DBLCLICK, pt, 0, keys);
}

// The release goes to the control that was pressed, even if the pointer left it.
void CPaintManagerUI::OnButtonUp(Point pt, uint16_t keys) {
  EventScope scope(&event_depth_, this);
  last_mouse_ = pt;
  CControlUI* c = click_;
  click_ = nullptr;
  if (c)
    DispatchEvent(c, UIEVENT_BUTTONUP, pt, 0, keys);
  // The hot control may have changed while the button was held.
  CControlUI* now = FindControl(pt);
  SetHover(now && now->GetManager() == this ? now : nullptr, pt);
}

void CPaintManagerUI::OnRightButtonDown(Point pt, uint16_t keys) {
  EventScope scope(&event_depth_, this);
  last_mouse_ = pt;
  if (CControlUI* c = FindControl(pt))
    DispatchEvent(c, UIEVENT_RBUTTONDOWN, pt, 0, keys);
}

void CPaintManagerUI::OnMouseWheel(Point pt, int delta, uint16_t keys) {
  EventScope scope(&event_depth_, this);
  last_mouse_ = pt;
  CControlUI* c = FindControl(pt);
  if (!c || delta == 0)
    return;
  // A positive delta scrolls up, a negative one down; zero is ignored.
  DispatchEvent(c, UIEVENT_SCROLLWHEEL, pt, delta > 0 ? SB_LINEUP : SB_LINEDOWN, keys);
  // Scrolling moves controls under a resting pointer.
  CControlUI* now = FindControl(pt);
  SetHover(now && now->GetManager() == this ? now : nullptr, pt);
}

void CPaintManagerUI::OnMouseHover(Point pt) {
  EventScope scope(&event_depth_, this);
  if (hover_)
    DispatchEvent(hover_, UIEVENT_MOUSEHOVER, pt);
}

// Tab without Ctrl or Alt moves the focus, Shift reversing it, and shows the ring only if a stop
// took the focus. Escape first closes an open popup, then cancels an overlay, and only on the root
// layer reaches the focused control.
void CPaintManagerUI::OnKeyDown(uint32_t key, uint16_t keys) {
  EventScope scope(&event_depth_, this);
  if (key == VK_TAB && !(keys & (MK_CONTROL | MK_ALT))) {
    if (SetNextTabControl(!(keys & MK_SHIFT)))
      SetFocusRingVisible(true);
    return;
  }
  if (key == VK_ESCAPE && popup_) {
    ClosePopup();
    return;
  }
  CControlUI* layer = GetFrontLayer();
  if (key == VK_ESCAPE && layer && layer != root_.get()) {
    // As the overlay's cancel button does; an overlay without one stays.
    const std::string& name = layer->GetCancelButtonName();
    if (CControlUI* cancel = name.empty() ? nullptr : FindSubControlByName(layer, name))
      cancel->Activate();
    return;
  }
  // The front layer holds the keyboard: a focus left under it gets no keys.
  if (!focus_ || !IsInside(focus_, layer))
    return;
  // A focus change made by the key handler counts as keyboard use.
  CControlUI* before = focus_;
  DispatchEvent(focus_, UIEVENT_KEYDOWN, last_mouse_, 0, keys, key);
  if (focus_ && focus_ != before)
    SetFocusRingVisible(true);  // moved by the keys (arrows in a group or a list)
}

// Like key presses, releases never reach a focus left under an overlay.
void CPaintManagerUI::OnKeyUp(uint32_t key, uint16_t keys) {
  EventScope scope(&event_depth_, this);
  if (focus_ && IsInside(focus_, GetFrontLayer()))
    DispatchEvent(focus_, UIEVENT_KEYUP, last_mouse_, 0, keys, key);
}

// Empty text is dropped.
void CPaintManagerUI::OnChar(std::string_view text) {
  EventScope scope(&event_depth_, this);
  if (focus_ && !text.empty() && IsInside(focus_, GetFrontLayer()))
    DispatchEvent(focus_, UIEVENT_CHAR, last_mouse_, 0, 0, 0, std::string(text));
}

void CPaintManagerUI::OnImePreedit(std::string_view text) {
  EventScope scope(&event_depth_, this);
  if (focus_)
    DispatchEvent(focus_, UIEVENT_IME_PREEDIT, last_mouse_, 0, 0, 0, std::string(text));
}

// Losing window focus closes the popup and ends any press, so no control stays captured.
void CPaintManagerUI::OnFocusOut() {
  EventScope scope(&event_depth_, this);
  ClosePopup();
  if (click_) {
    CControlUI* c = click_;
    click_ = nullptr;
    // A release outside the window: the press ends without a click.
    DispatchEvent(c, UIEVENT_BUTTONUP, {-1, -1});
  }
}

// Disabled controls and empty space show the arrow cursor.
Cursor CPaintManagerUI::GetCursorAt(Point pt) const {
  CControlUI* c = FindControl(pt);
  if (!c || !c->IsEnabled())
    return Cursor::kArrow;
  return c->GetCursor();
}

std::string CPaintManagerUI::GetToolTipAt(Point pt) const {
  CControlUI* c = FindControl(pt);
  return c ? c->GetToolTip() : std::string();
}

// The caption band's right value is a margin from the client's right edge: caption {0,0,0,30} in a
// 400-wide window at scale 100 gives the area {0,0,400,30}. Within it, points over buttons, edits,
// combos, scroll bars and lists stay interactive; everything else drags the window.
bool CPaintManagerUI::IsCaptionAt(Point pt) const {
  Rect cap = Scale(caption_);
  Size client = client_size_set_ ? client_size_ : Scale(init_size_);
  Rect area{cap.left, cap.top, client.cx - cap.right, cap.bottom};
  if (!area.Contains(pt))
    return false;
  CControlUI* c = FindControl(pt);
  if (!c)
    return true;
  for (const char* kind : {"Button", "RichEdit", "Edit", "Combo", "ScrollBar", "List"})
    if (c->GetInterface(kind))
      return false;
  return true;
}

// ---- fonts

void CPaintManagerUI::AddFont(int id, std::string_view face, int size, bool bold, bool underline,
                              bool italic, bool is_default) {
  // Sizes are stored in layout units and scaled on lookup by GetFont.
  gfx::Font f;
  f.family = std::string(face);
  f.size = size;
  f.bold = bold;
  f.underline = underline;
  f.italic = italic;
  fonts_[id] = {f};
  // The first font added becomes the default until one is flagged: adding 1 plain, 2 flagged, 3
  // plain leaves 2 as default.
  if (is_default || default_font_id_ < 0)
    default_font_id_ = is_default ? id : (default_font_id_ < 0 ? id : default_font_id_);
  Invalidate();
}

// An unknown id falls back to the default font, and with no default to a fixed family and size.
gfx::Font CPaintManagerUI::GetFontUnscaled(int id) const {
  auto it = fonts_.find(id);
  if (it == fonts_.end())
    it = fonts_.find(default_font_id_);
  if (it == fonts_.end())
    return gfx::Font{"Arial", 12};
  return it->second.font;
}

gfx::Font CPaintManagerUI::GetFont(int id) const {
  gfx::Font f = GetFontUnscaled(id);
  f.size = Scale(f.size);
  return f;
}

gfx::Font CPaintManagerUI::GetDefaultFont() const { return GetFont(default_font_id_); }

// ---- defaults and styles

void CPaintManagerUI::AddDefaultAttributeList(std::string_view control_name,
                                              std::string_view list) {
  // Control names are lowercased, so lookups ignore case; a second list for the same control
  // replaces the first.
  default_attributes_[ToLower(control_name)] = std::string(list);
}

std::string CPaintManagerUI::GetDefaultAttributeList(std::string_view control_name) const {
  auto it = default_attributes_.find(ToLower(control_name));
  return it == default_attributes_.end() ? std::string() : it->second;
}

// Style names, unlike control names, are case-sensitive; a missing style yields an empty string.
void CPaintManagerUI::AddStyle(std::string_view name, std::string_view list) {
  styles_[std::string(name)] = std::string(list);
}

std::string CPaintManagerUI::GetStyle(std::string_view name) const {
  auto it = styles_.find(name);
  return it == styles_.end() ? std::string() : it->second;
}

// ---- images

gfx::ImagePtr CPaintManagerUI::GetImage(std::string_view name, int svg_width, int svg_height) {
  // The key holds the lowercased name, the requested size and the current scale, so one SVG asked
  // for at two sizes or after a DPI change gets separate entries.
  std::string key = ToLower(name) + "|" + std::to_string(svg_width) + "x" +
                    std::to_string(svg_height) + "@" + std::to_string(scale_);
  auto it = images_.find(key);
  if (it != images_.end())
    return it->second;
  std::string bytes;
  gfx::ImagePtr image;
  if (CResourceManager::GetInstance().ReadFile(name, &bytes)) {
    size_t dot = name.rfind('.');
    // Only a .svg suffix, in any case, selects vector decoding.
    bool svg = dot != std::string_view::npos && EqualsNoCase(name.substr(dot), ".svg");
    // A bitmap decodes to the same pixels at every size and scale.
    image = gfx::PictureCache::GetOrDecode(bytes, svg ? std::string_view(key) : "bitmap", [&] {
      if (!svg)
        return gfx::Image::Decode(bytes);
      int w = svg_width, h = svg_height;
      // With no size requested the SVG's own size is scaled: 16 by 16 at scale 150 becomes 24 by
      // 24. If only one side is given, both are passed as they are.
      if (w <= 0 && h <= 0 && gfx::Image::SvgSize(bytes, &w, &h)) {
        w = Scale(w);
        h = Scale(h);
      }
      return gfx::Image::DecodeSvg(bytes, w, h);
    });
  }
  if (!image)
    LOG(WARNING) << "image not loaded: " << name;
  // Failures are cached too, so a missing file is not read again until the cache is cleared.
  images_[key] = image;
  return image;
}

bool CPaintManagerUI::HasImageFile(std::string_view name) const {
  return CResourceManager::GetInstance().HasFile(name);
}

// Each descriptor is parsed once; entries live on the heap, so the returned reference stays valid
// while its entry stays in the map, even as the map grows.
const TDrawInfo& CPaintManagerUI::GetDrawInfo(std::string_view descriptor) {
  auto it = draw_infos_.find(descriptor);
  if (it != draw_infos_.end())
    return *it->second;
  auto info = std::make_unique<TDrawInfo>(TDrawInfo::Parse(descriptor));
  const TDrawInfo& ref = *info;
  draw_infos_.emplace(std::string(descriptor), std::move(info));
  return ref;
}

void CPaintManagerUI::ClearImageCache() { images_.clear(); }

// ---- DPI

void CPaintManagerUI::SetDPI(int dpi) {
  // DPI is held between 96 and 192 and turned into a whole percentage: 120 gives 125, 144 gives
  // 150, 100 gives 104.
  dpi = std::clamp(dpi, 96, 192);
  int scale = dpi * 100 / 96;
  dpi_ = dpi;
  if (scale == scale_)
    return;
  scale_ = scale;
  // Cached images were rendered for the old scale, so they are dropped and the window is laid out
  // and repainted.
  ClearImageCache();
  if (!client_size_set_)
    client_size_ = Scale(init_size_);
  NeedUpdate();
  Invalidate();
}

int CPaintManagerUI::Scale(int value) const { return ScaleAt(value, scale_); }

// static
int CPaintManagerUI::ScaleAt(int value, int scale) {
  if (scale == 100)
    return value;
  // Rounds half away from zero: 3 at scale 125 gives 3.75, so 4, and -3 gives -4.
  return static_cast<int>(std::lround(value * scale / 100.0));
}

// Edges are scaled separately, so a scaled rectangle's width can differ by one from its width
// scaled alone.
Rect CPaintManagerUI::Scale(const Rect& rc) const {
  return {Scale(rc.left), Scale(rc.top), Scale(rc.right), Scale(rc.bottom)};
}

Size CPaintManagerUI::Scale(Size size) const { return {Scale(size.cx), Scale(size.cy)}; }

// ---- drop-down layer

void CPaintManagerUI::ShowPopup(CControlUI* content, const Rect& rc, CControlUI* owner,
                                std::function<void()> on_closed) {
  // A popup already open is closed first, running its callback. The content is only pointed to,
  // not deleted on close; it is hit-tested first and painted above the tree.
  ClosePopup();
  popup_closed_ = std::move(on_closed);
  popup_ = content;
  popup_rect_ = rc;
  popup_owner_ = owner;
  if (popup_) {
    popup_->SetPos(rc, false);
    Invalidate(rc);
  }
}

// Every popup field is cleared before the callback runs, so the callback may open a new popup. A
// hover inside the closing content is dropped, since the content no longer receives input.
void CPaintManagerUI::ClosePopup() {
  if (!popup_)
    return;
  CControlUI* owner = popup_owner_;
  Rect rc = popup_rect_;
  CControlUI* content = popup_;
  popup_ = nullptr;
  popup_owner_ = nullptr;
  if (hover_ && content) {
    for (CControlUI* c : Subtree(content))
      if (c == hover_)
        hover_ = nullptr;
  }
  Invalidate(rc);
  (void)owner;
  auto closed = std::move(popup_closed_);
  popup_closed_ = nullptr;
  if (closed)
    closed();
}

}  // namespace ui
