/*
 * Base control that stores layout, colour, text and state values, repaints through its paint
 * manager and lays out or paints on request. Setters keep sizes in layout units, and the getters
 * scale them by the manager's DPI factor. Setters then either invalidate the control's own area or
 * ask the parent and the manager for a relayout. SetAttribute routes markup names to those setters
 * through one static table; a "style" is held back until SetManager attaches a manager.
 * Accessibility queries derive the role, name and states from the same fields, and painting clips
 * to the rounded border before running a fixed sequence of paint steps.
 */
#include "ui/control.h"

#include "ui/attributetable.h"
#include "ui/paintmanager.h"
#include "ui/render.h"
#include "ui/resourcemanager.h"
#include "ui/uiutil.h"

namespace ui {

CControlUI::CControlUI() = default;

// OnDestroy fires before the manager is told to reap the control, so handlers still see a live
// manager; the destroy_fired_ flag keeps it from firing twice when a derived destructor already
// called FireDestroy.
CControlUI::~CControlUI() {
  FireDestroy();
  if (manager_)
    manager_->ReapObjects(this);
}

void CControlUI::FireDestroy() {
  if (destroy_fired_)
    return;
  destroy_fired_ = true;
  OnDestroy(this);
}

// The old name is unregistered before name_ changes and re-registered after, so the manager's map
// never keeps an entry under a stale name; an unchanged name skips both calls.
void CControlUI::SetName(std::string_view name) {
  if (name_ == name)
    return;
  if (manager_)
    manager_->RemoveNameMap(this);
  name_ = std::string(name);
  if (manager_)
    manager_->AddNameMap(this);
}

void* CControlUI::GetInterface(std::string_view name) {
  if (name == "Control")
    return this;
  return nullptr;
}

bool CControlUI::Activate() { return IsVisible() && IsEnabled(); }

// A style deferred by SetAttribute is applied as soon as a manager exists. The explicit clear
// after the move empties pending_style_, so a later SetManager does not apply it again. OnInit
// fires only when `init` is set and there is a parent, so a root control gets no OnInit here.
void CControlUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
  manager_ = manager;
  parent_ = parent;
  if (manager_ && !pending_style_.empty()) {
    std::string style = std::move(pending_style_);
    pending_style_.clear();
    SetAttribute("style", style);
  }
  if (init && parent_)
    OnInit(this);
}

void CControlUI::SetText(std::string_view text) {
  if (text_ == text)
    return;
  text_ = std::string(text);
  Invalidate();
  NotifyAccessible(AccessibleEvent::kName);
}

// When resource_text_ is on, text_ is used as a key into the resource manager's text table rather
// than shown as it is.
std::string CControlUI::GetDisplayText() const {
  return resource_text_ ? CResourceManager::GetInstance().GetText(text_) : text_;
}

void CControlUI::SetResourceText(bool on) {
  resource_text_ = on;
  Invalidate();
}

void CControlUI::SetBkColor(gfx::Color c) {
  bk_color_ = c;
  Invalidate();
}
void CControlUI::SetBkColor2(gfx::Color c) {
  bk_color2_ = c;
  Invalidate();
}
void CControlUI::SetBkColor3(gfx::Color c) {
  bk_color3_ = c;
  Invalidate();
}
void CControlUI::SetGradient(std::string_view direction) {
  gradient_ = std::string(direction);
  Invalidate();
}
void CControlUI::SetForeColor(gfx::Color c) {
  fore_color_ = c;
  Invalidate();
}
void CControlUI::SetBorderColor(gfx::Color c) {
  border_color_ = c;
  Invalidate();
}
void CControlUI::SetFocusBorderColor(gfx::Color c) {
  focus_border_color_ = c;
  Invalidate();
}
void CControlUI::SetBkImage(std::string_view descriptor) {
  if (bk_image_ == descriptor)
    return;
  bk_image_ = std::string(descriptor);
  Invalidate();
}
void CControlUI::SetForeImage(std::string_view descriptor) {
  fore_image_ = std::string(descriptor);
  Invalidate();
}

int CControlUI::GetBorderSize() const { return Scale(border_size_); }
void CControlUI::SetBorderSize(int size) {
  // Negative sizes are clamped to 0, which PaintBorder treats as "use the per-side widths".
  border_size_ = std::max(0, size);
  Invalidate();
}
Rect CControlUI::GetBorderRect() const {
  return {Scale(border_rect_.left), Scale(border_rect_.top), Scale(border_rect_.right),
          Scale(border_rect_.bottom)};
}
void CControlUI::SetBorderRect(const Rect& sides) {
  border_rect_ = sides;
  Invalidate();
}
Size CControlUI::GetBorderRound() const {
  return {Scale(border_round_.cx), Scale(border_round_.cy)};
}
void CControlUI::SetBorderRound(Size round) {
  border_round_ = round;
  Invalidate();
}
void CControlUI::SetBorderStyle(int style) {
  border_style_ = style;
  Invalidate();
}

// Without a manager, values pass through unscaled, so getters return raw layout units before the
// control joins a window.
int CControlUI::Scale(int value) const { return manager_ ? manager_->Scale(value) : value; }

// An inverted rectangle is collapsed to zero width or height, e.g. {10,0,5,20} becomes
// {10,0,10,20}. The old paint bounds are read before rc_item_ changes so that both the vacated and
// the new area are repainted. update_needed_ is cleared even when the position is unchanged, while
// OnSize fires only on a real change.
void CControlUI::SetPos(const Rect& rc_in, bool need_invalidate) {
  Rect rc = rc_in;
  if (rc.right < rc.left)
    rc.right = rc.left;
  if (rc.bottom < rc.top)
    rc.bottom = rc.top;
  Rect old = GetPaintBounds();
  bool moved = !(rc == rc_item_);
  rc_item_ = rc;
  update_needed_ = false;
  if (need_invalidate && moved && manager_ && IsVisible()) {
    manager_->Invalidate(old);
    Invalidate();
  }
  if (moved)
    OnSize(this);
}

void CControlUI::Move(Size offset, bool need_invalidate) {
  SetPos(rc_item_.Offset(offset.cx, offset.cy), need_invalidate);
}

Rect CControlUI::GetPadding() const {
  return {Scale(padding_.left), Scale(padding_.top), Scale(padding_.right), Scale(padding_.bottom)};
}
void CControlUI::SetPadding(const Rect& padding) {
  padding_ = padding;
  NeedParentUpdate();
}
Size CControlUI::GetFixedXY() const { return {Scale(xy_.cx), Scale(xy_.cy)}; }
void CControlUI::SetFixedXY(Size xy) {
  xy_ = xy;
  // The floating rectangle is rebuilt from the new origin and the fixed size, e.g. xy (10,20) with
  // fixed (100,30) gives {10,20,110,50}.
  float_pos_ = {xy.cx, xy.cy, xy.cx + fixed_.cx, xy.cy + fixed_.cy};
  NeedParentUpdate();
}
int CControlUI::GetFixedWidth() const { return Scale(fixed_.cx); }
void CControlUI::SetFixedWidth(int cx) {
  // Negative or unchanged widths are ignored; otherwise the floating rectangle keeps its left edge
  // and takes the new width.
  if (cx < 0 || fixed_.cx == cx)
    return;
  fixed_.cx = cx;
  float_pos_.right = float_pos_.left + cx;
  NeedParentUpdate();
}
int CControlUI::GetFixedHeight() const { return Scale(fixed_.cy); }
void CControlUI::SetFixedHeight(int cy) {
  if (cy < 0 || fixed_.cy == cy)
    return;
  fixed_.cy = cy;
  float_pos_.bottom = float_pos_.top + cy;
  NeedParentUpdate();
}
int CControlUI::GetMinWidth() const { return Scale(min_.cx); }
// Unlike the fixed-size setters, the min/max setters do not skip equal values and always request a
// parent relayout.
void CControlUI::SetMinWidth(int cx) {
  if (cx < 0)
    return;
  min_.cx = cx;
  NeedParentUpdate();
}
int CControlUI::GetMaxWidth() const { return Scale(max_.cx); }
void CControlUI::SetMaxWidth(int cx) {
  if (cx < 0)
    return;
  max_.cx = cx;
  NeedParentUpdate();
}
int CControlUI::GetMinHeight() const { return Scale(min_.cy); }
void CControlUI::SetMinHeight(int cy) {
  if (cy < 0)
    return;
  min_.cy = cy;
  NeedParentUpdate();
}
int CControlUI::GetMaxHeight() const { return Scale(max_.cy); }
void CControlUI::SetMaxHeight(int cy) {
  if (cy < 0)
    return;
  max_.cy = cy;
  NeedParentUpdate();
}

// The base control ignores the available space and wants only its scaled fixed size; a 0 in either
// direction lets the container stretch it.
Size CControlUI::EstimateSize(Size) { return {GetFixedWidth(), GetFixedHeight()}; }

void CControlUI::SetFloat(bool on) {
  if (float_ == on)
    return;
  float_ = on;
  NeedParentUpdate();
}

// Uses scaled values, and a zero fixed width or height stretches to the parent's right or bottom
// edge. For example, parent {0,0,200,100}, xy (10,10), width 50 and height 0 give {10,10,60,100}.
void CControlUI::SetFloatPosIn(const Rect& parent_rect) {
  Size xy = GetFixedXY();
  int w = GetFixedWidth(), h = GetFixedHeight();
  Rect rc{parent_rect.left + xy.cx, parent_rect.top + xy.cy, 0, 0};
  rc.right = w > 0 ? rc.left + w : parent_rect.right;
  rc.bottom = h > 0 ? rc.top + h : parent_rect.bottom;
  SetPos(rc, true);
}

namespace {

// The text of the first visible label with one, depth first below `control`.
std::string FirstLabelText(const CControlUI* control) {
  // Hidden children and their subtrees are skipped. A label with empty text does not end the
  // search, so the walk moves on to later siblings.
  for (CControlUI* c : control->GetAccessibleChildren()) {
    if (!c->IsVisible())
      continue;
    std::string text =
        c->GetAccessibleRole() == AccessibleRole::kLabel ? c->GetDisplayText() : FirstLabelText(c);
    if (!text.empty())
      return text;
  }
  return {};
}

}  // namespace

AccessibleRole CControlUI::GetAccessibleRole() const {
  if (accessible_role_ != AccessibleRole::kNone)
    return accessible_role_;
  // A role set explicitly wins over this check, so a tab page can still declare its own role.
  if (parent_ && parent_->GetInterface("TabLayout"))
    return AccessibleRole::kPageTab;
  return DefaultAccessibleRole();
}

void CControlUI::SetAccessibleRole(AccessibleRole role) { accessible_role_ = role; }

void CControlUI::SetAccessibleName(std::string_view text) {
  accessible_name_ = std::string(text);
  NotifyAccessible(AccessibleEvent::kName);
}

// An explicit accessible name is always looked up in the resource table, whatever resource_text_
// says.
std::string CControlUI::GetAccessibleName() const {
  if (!accessible_name_.empty())
    return CResourceManager::GetInstance().GetText(accessible_name_);
  std::string name = GetDisplayText();
  if (name.empty())
    name = GetToolTip();
  if (!name.empty())
    return name;
  AccessibleRole role = GetAccessibleRole();
  if (IsModalRole(role))
    return FirstLabelText(this);  // an overlay is named by its message
  // Only these three toggle-like roles borrow a neighbouring label; other unnamed controls report
  // an empty name.
  if (role == AccessibleRole::kToggleButton || role == AccessibleRole::kCheckBox ||
      role == AccessibleRole::kRadioButton)
    return LabelBeside();
  return {};
}

std::string CControlUI::LabelBeside() const {
  // The label may sit before the control itself or, when the control opens a group of its own
  // (an entry with its range after it), before that group.
  const CControlUI* control = this;
  // At each level only the nearest visible sibling before the control counts. If it is not a label
  // the search ends empty; the walk climbs to the parent only when the control has no visible
  // sibling before it. For example, a check box that opens its group uses the label before that
  // group.
  for (int level = 0; level < 2 && control->parent_; ++level) {
    std::vector<CControlUI*> siblings = control->parent_->GetAccessibleChildren();
    const CControlUI* before = nullptr;
    for (CControlUI* sibling : siblings) {
      if (sibling == control)
        break;
      if (sibling->IsVisible())
        before = sibling;
    }
    if (before) {
      if (before->GetAccessibleRole() == AccessibleRole::kLabel)
        return before->GetDisplayText();
      return {};
    }
    control = control->parent_;
  }
  return {};
}

// A page tab is always selectable and counts as selected exactly while it is visible.
uint32_t CControlUI::GetAccessibleStates() const {
  uint32_t states = 0;
  if (IsEnabled())
    states |= kAccessibleEnabled;
  if (IsVisible())
    states |= kAccessibleVisible | kAccessibleShowing;
  if ((GetControlFlags() & UIFLAG_TABSTOP) && IsKeyboardEnabled())
    states |= kAccessibleFocusable;
  if (IsFocused())
    states |= kAccessibleFocused;
  AccessibleRole role = GetAccessibleRole();
  if (IsModalRole(role))
    states |= kAccessibleModal;
  if (role == AccessibleRole::kPageTab)
    states |= kAccessibleSelectable | (IsVisible() ? kAccessibleSelected : 0);
  return states;
}

// Half the smaller scaled rounding, matching the clip in DoPaint; a round of (8,12) gives 4.
int CControlUI::GetCornerRadius() const {
  Size round = GetBorderRound();
  return std::min(round.cx, round.cy) / 2;
}

void CControlUI::NotifyAccessible(AccessibleEvent event) {
  if (manager_)
    manager_->NotifyAccessible(this, event);
}

std::string CControlUI::GetToolTip() const {
  return resource_text_ ? CResourceManager::GetInstance().GetText(tooltip_) : tooltip_;
}
void CControlUI::SetToolTip(std::string_view text) { tooltip_ = std::string(text); }

// `was` is the effective visibility, including intern_visible_, so toggling visible_ inside a
// hidden container changes no layout and sends no notification. Focus is handed off before
// anything else. When hiding, the old bounds are invalidated explicitly because Invalidate()
// returns early for invisible controls.
void CControlUI::SetVisible(bool visible) {
  if (visible_ == visible)
    return;
  bool was = IsVisible();
  visible_ = visible;
  if (focused_ && !visible && manager_)
    manager_->OnFocusedControlHidden(this);
  if (IsVisible() != was) {
    if (!IsVisible() && manager_)
      manager_->Invalidate(GetPaintBounds());
    NeedParentUpdate();
    // Shown or hidden, the control comes to or leaves its parent's visible children.
    if (manager_)
      manager_->NotifyAccessible(parent_ ? parent_ : this, AccessibleEvent::kChildren);
    NotifyAccessible(AccessibleEvent::kStates);
  }
}

// Only records the flag and releases focus; it neither invalidates nor notifies, so the container
// doing the hiding must handle repaint and layout.
void CControlUI::SetInternVisible(bool visible) {
  intern_visible_ = visible;
  if (!visible && focused_ && manager_)
    manager_->OnFocusedControlHidden(this);
}

// Walks up the whole parent chain, so the cost grows with the nesting depth.
bool CControlUI::IsEnabled() const { return enabled_ && (!parent_ || parent_->IsEnabled()); }

void CControlUI::SetEnabled(bool enabled) {
  if (enabled_ == enabled)
    return;
  enabled_ = enabled;
  Invalidate();
  NotifyAccessible(AccessibleEvent::kStates);
}

void CControlUI::SetFocus() {
  if (manager_)
    manager_->SetFocus(this);
}

// With UIFIND_HITTEST, `data` must point to a Point; controls with mouse input disabled never
// match a hit test.
CControlUI* CControlUI::FindControl(FindControlProc proc, void* data, uint32_t flags) {
  if ((flags & UIFIND_VISIBLE) && !IsVisible())
    return nullptr;
  if ((flags & UIFIND_ENABLED) && !IsEnabled())
    return nullptr;
  if ((flags & UIFIND_HITTEST) &&
      (!mouse_enabled_ || !rc_item_.Contains(*static_cast<Point*>(data))))
    return nullptr;
  return proc(this, data);
}

// Does nothing while hidden or detached, so callers that hide a control invalidate its old area
// themselves.
void CControlUI::Invalidate() {
  if (!IsVisible() || !manager_)
    return;
  manager_->Invalidate(GetPaintBounds());
}

// A hidden control is not marked for update, so a layout change made while hidden is picked up
// only through the parent's relayout.
void CControlUI::NeedUpdate() {
  if (!IsVisible())
    return;
  update_needed_ = true;
  Invalidate();
  if (manager_)
    manager_->NeedUpdate();
}

// A root control marks itself instead. The manager is always told, even if NeedUpdate above
// already told it.
void CControlUI::NeedParentUpdate() {
  if (parent_) {
    parent_->NeedUpdate();
    parent_->Invalidate();
  } else {
    NeedUpdate();
  }
  if (manager_)
    manager_->NeedUpdate();
}

void CControlUI::Event(TEventUI& event) {
  if (OnEvent(&event))
    DoEvent(event);
}

// Focus changes repaint so that the focus border colour shows. Timers become a DUI_MSGTYPE_TIMER
// notification, and cursor requests stop here. Any other event bubbles to the parent's DoEvent
// directly, skipping the parent's OnEvent delegates.
void CControlUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_SETFOCUS:
      focused_ = true;
      Invalidate();
      return;
    case UIEVENT_KILLFOCUS:
      focused_ = false;
      Invalidate();
      return;
    case UIEVENT_TIMER:
      if (manager_)
        manager_->SendNotify(this, DUI_MSGTYPE_TIMER, event.wParam, event.lParam);
      return;
    case UIEVENT_SETCURSOR:
      return;
    default:
      break;
  }
  if (parent_)
    parent_->DoEvent(event);
}

namespace {
// Case-insensitive; any unknown name yields the arrow cursor.
Cursor ParseCursor(std::string_view v) {
  if (EqualsNoCase(v, "hand"))
    return Cursor::kHand;
  if (EqualsNoCase(v, "ibeam"))
    return Cursor::kIBeam;
  if (EqualsNoCase(v, "sizeall"))
    return Cursor::kSizeAll;
  return Cursor::kArrow;
}
}  // namespace

void CControlUI::SetAttribute(std::string_view name, std::string_view value) {
  using C = CControlUI;
  // The table is built once and shared by every control; entries without a parser pass the raw
  // string through.
  static const AttributeTable<C> kAttributes{
      {"pos", ParseRect,
       [](C& c, const Rect& rc) {
         // Written straight into the fields, bypassing the setters' negative checks. A reversed
         // rectangle gives a zero size, e.g. "10,10,5,30" sets fixed (0,20), while float_pos_
         // keeps the rectangle as given.
         c.xy_ = {rc.left, rc.top};
         c.fixed_ = {std::max(0, rc.right - rc.left), std::max(0, rc.bottom - rc.top)};
         c.float_pos_ = rc;
         c.NeedParentUpdate();
       }},
      {"float", ParseBool, &C::SetFloat},
      {"padding", ParseRect, &C::SetPadding},
      {"bkcolor", ParseColor, &C::SetBkColor},
      {"bkcolor1", ParseColor, &C::SetBkColor},
      {"bkcolor2", ParseColor, &C::SetBkColor2},
      {"bkcolor3", ParseColor, &C::SetBkColor3},
      {"gradient", &C::SetGradient},
      {"forecolor", ParseColor, &C::SetForeColor},
      {"bordercolor", ParseColor, &C::SetBorderColor},
      {"focusbordercolor", ParseColor, &C::SetFocusBorderColor},
      // One number for all sides, or four ("l,t,r,b") for one line per side.
      {"bordersize",
       [](C& c, std::string_view v) {
         // The per-side form zeroes the uniform size, because PaintBorder prefers a uniform size
         // over per-side widths.
         if (v.find(',') != std::string_view::npos) {
           c.SetBorderRect(ParseRect(v));
           c.SetBorderSize(0);
         } else {
           c.SetBorderSize(ParseInt(v));
         }
       }},
      {"leftbordersize", ParseInt, [](C& c, int v) { c.border_rect_.left = v; }},
      {"topbordersize", ParseInt, [](C& c, int v) { c.border_rect_.top = v; }},
      {"rightbordersize", ParseInt, [](C& c, int v) { c.border_rect_.right = v; }},
      {"bottombordersize", ParseInt, [](C& c, int v) { c.border_rect_.bottom = v; }},
      {"borderstyle", ParseInt, &C::SetBorderStyle},
      {"borderround", ParseSize, &C::SetBorderRound},
      {"bkimage", &C::SetBkImage},
      {"foreimage", &C::SetForeImage},
      {"width", ParseInt, &C::SetFixedWidth},
      {"height", ParseInt, &C::SetFixedHeight},
      {"minwidth", ParseInt, &C::SetMinWidth},
      {"minheight", ParseInt, &C::SetMinHeight},
      {"maxwidth", ParseInt, &C::SetMaxWidth},
      {"maxheight", ParseInt, &C::SetMaxHeight},
      {"name", &C::SetName},
      {"text", &C::SetText},
      {"tooltip", &C::SetToolTip},
      {"userdata", &C::SetUserData},
      {"tag", ParseInt, [](C& c, int v) { c.SetTag(static_cast<uintptr_t>(v)); }},
      {"enabled", ParseBool, &C::SetEnabled},
      {"mouse", ParseBool, &C::SetMouseEnabled},
      {"keyboard", ParseBool, &C::SetKeyboardEnabled},
      {"visible", ParseBool, &C::SetVisible},
      {"cursor", ParseCursor, &C::SetCursor},
      {"resourcetext", ParseBool, &C::SetResourceText},
      {"accessiblename", &C::SetAccessibleName},
      {"accessiblerole", ParseAccessibleRole, &C::SetAccessibleRole},
      {"cancelbutton", SetMember(&C::cancel_button_)},
      {"style",
       [](C& c, std::string_view v) {
         if (!c.manager_) {
           c.pending_style_ = std::string(v);  // styles belong to a window: applied on joining one
           return;
         }
         // The style's value is itself an attribute list, applied through SetAttribute; an unknown
         // or empty style changes nothing.
         std::string list = c.manager_->GetStyle(v);
         if (!list.empty())
           c.ApplyAttributeList(list);
       }},
  };
  kAttributes.Apply(*this, name, value);  // unknown names are ignored
}

// Parses name="value" or name='value' pairs in order, e.g. `width="20" text='a b'` calls
// SetAttribute("width","20") and then ("text","a b"). Parsing stops at the first malformed pair,
// and pairs applied before it stay applied. A value cannot contain its own quote character.
void CControlUI::ApplyAttributeList(std::string_view list) {
  size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() &&
           (list[i] == ' ' || list[i] == '\t' || list[i] == '\r' || list[i] == '\n'))
      ++i;
    size_t name_start = i;
    while (i < list.size() && list[i] != '=')
      ++i;
    // A trailing name without '=' ends the list silently.
    if (i >= list.size())
      return;
    std::string_view name = list.substr(name_start, i - name_start);
    // Only spaces are trimmed before '=', so a tab there stays part of the name and will not match
    // a table entry.
    while (!name.empty() && name.back() == ' ')
      name.remove_suffix(1);
    ++i;
    while (i < list.size() && list[i] == ' ')
      ++i;
    if (i >= list.size() || (list[i] != '"' && list[i] != '\''))
      return;
    char quote = list[i++];
    size_t value_start = i;
    while (i < list.size() && list[i] != quote)
      ++i;
    if (i >= list.size())
      return;
    std::string_view value = list.substr(value_start, i - value_start);
    ++i;
    SetAttribute(name, value);
  }
}

// Reaching `stop` returns false so that containers end the pass. rc_paint_ is stored for
// DrawImage, and a control outside the dirty area reports success without painting.
bool CControlUI::Paint(gfx::Canvas& canvas, const Rect& dirty, CControlUI* stop) {
  if (stop == this)
    return false;
  rc_paint_ = dirty.Intersect(GetPaintBounds());
  if (rc_paint_.IsEmpty())
    return true;
  return DoPaint(canvas, rc_paint_, stop);
}

// Steps run back to front: background colour, background image, status image, fore colour, fore
// image, text and then border. With rounding, everything is clipped to the same radius
// GetCornerRadius reports, and the canvas is restored afterwards.
bool CControlUI::DoPaint(gfx::Canvas& canvas, const Rect&, CControlUI*) {
  Size round = GetBorderRound();
  int saved = 0;
  if (round.cx > 0 || round.cy > 0) {
    saved = canvas.Save();
    gfx::Path clip;
    clip.AddRoundRect(gfx::RectF(rc_item_), std::min(round.cx, round.cy) / 2.f);
    canvas.ClipPath(clip, gfx::ClipOp::kIntersect, true);
  }
  PaintBkColor(canvas);
  PaintBkImage(canvas);
  PaintStatusImage(canvas);
  PaintForeColor(canvas);
  PaintForeImage(canvas);
  PaintText(canvas);
  PaintBorder(canvas);
  if (saved)
    canvas.RestoreToCount(saved);
  return true;
}

// A zero colour means "none". A second colour switches to a gradient in the gradient_ direction,
// and a third colour is added only alongside a second.
void CControlUI::PaintBkColor(gfx::Canvas& canvas) {
  if (!bk_color_)
    return;
  if (bk_color2_) {
    std::vector<gfx::Color> colors{bk_color_, bk_color2_};
    if (bk_color3_)
      colors.push_back(bk_color3_);
    render::FillGradient(canvas, rc_item_, colors, gradient_, GetBorderRound());
  } else {
    render::FillColor(canvas, rc_item_, bk_color_, GetBorderRound());
  }
}

void CControlUI::PaintBkImage(gfx::Canvas& canvas) {
  if (!bk_image_.empty())
    DrawImage(canvas, bk_image_);
}

void CControlUI::PaintStatusImage(gfx::Canvas&) {}

void CControlUI::PaintForeColor(gfx::Canvas& canvas) {
  if (fore_color_)
    render::FillColor(canvas, rc_item_, fore_color_, GetBorderRound());
}

void CControlUI::PaintForeImage(gfx::Canvas& canvas) {
  if (!fore_image_.empty())
    DrawImage(canvas, fore_image_);
}

void CControlUI::PaintText(gfx::Canvas&) {}

void CControlUI::PaintBorder(gfx::Canvas& canvas) {
  // The focus colour is used only while focused and only when set; otherwise the plain border
  // colour is used, and zero draws nothing.
  gfx::Color color = focused_ && focus_border_color_ ? focus_border_color_ : border_color_;
  if (!color)
    return;
  int size = GetBorderSize();
  Rect sides = GetBorderRect();
  // A uniform size wins over per-side widths. Each side is then filled inside rc_item_'s edge
  // without rounding, e.g. a left width of 2 on {0,0,100,50} fills {0,0,2,50}.
  if (size > 0) {
    render::DrawBorder(canvas, rc_item_, size, color, GetBorderRound(), border_style_);
  } else if (sides.left || sides.top || sides.right || sides.bottom) {
    const Rect& r = rc_item_;
    if (sides.left)
      render::FillColor(canvas, {r.left, r.top, r.left + sides.left, r.bottom}, color);
    if (sides.top)
      render::FillColor(canvas, {r.left, r.top, r.right, r.top + sides.top}, color);
    if (sides.right)
      render::FillColor(canvas, {r.right - sides.right, r.top, r.right, r.bottom}, color);
    if (sides.bottom)
      render::FillColor(canvas, {r.left, r.bottom - sides.bottom, r.right, r.bottom}, color);
  }
}

// The image is clipped to rc_paint_ from the current paint pass, so this is meaningful only while
// Paint is running.
bool CControlUI::DrawImage(gfx::Canvas& canvas, std::string_view descriptor, const Rect* dest) {
  if (!manager_ || descriptor.empty())
    return false;
  const TDrawInfo& info = manager_->GetDrawInfo(descriptor);
  return render::DrawImage(canvas, manager_, dest ? *dest : rc_item_, rc_paint_, info);
}

}  // namespace ui
