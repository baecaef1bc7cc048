#include "ui/gtkaccessibilitybridge.h"

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <algorithm>

#include "ui/control.h"
#include "ui/paintmanager.h"
#include "ui/richedit.h"

// ---- GObject types: the canvas, its accessible object, and one per exposed control. The types
// hold a pointer back to their control; the bridge clears it when the control goes.

namespace {

constexpr char kBridgeKey[] = "quillor-accessibility-bridge";

ui::GtkAccessibilityBridge* BridgeOfCanvas(GtkWidget* canvas) {
  return canvas ? static_cast<ui::GtkAccessibilityBridge*>(
                      g_object_get_data(G_OBJECT(canvas), kBridgeKey))
                : nullptr;
}

AtkRole AtkRoleFor(ui::AccessibleRole role) {
  using R = ui::AccessibleRole;
  switch (role) {
    case R::kNone:
    case R::kPanel:
      return ATK_ROLE_PANEL;
    case R::kScrollPane:
      return ATK_ROLE_SCROLL_PANE;
    case R::kLabel:
      return ATK_ROLE_LABEL;
    case R::kPushButton:
      return ATK_ROLE_PUSH_BUTTON;
    case R::kToggleButton:
      return ATK_ROLE_TOGGLE_BUTTON;
    case R::kRadioButton:
      return ATK_ROLE_RADIO_BUTTON;
    case R::kCheckBox:
      return ATK_ROLE_CHECK_BOX;
    case R::kText:
      return ATK_ROLE_TEXT;
    case R::kPasswordText:
      return ATK_ROLE_PASSWORD_TEXT;
    case R::kComboBox:
      return ATK_ROLE_COMBO_BOX;
    case R::kList:
      return ATK_ROLE_LIST;
    case R::kListItem:
      return ATK_ROLE_LIST_ITEM;
    case R::kPageTabList:
      return ATK_ROLE_PAGE_TAB_LIST;
    case R::kPageTab:
      return ATK_ROLE_PAGE_TAB;
    case R::kDialog:
      return ATK_ROLE_DIALOG;
    case R::kAlert:
      return ATK_ROLE_ALERT;
    case R::kNotification:
      return ATK_ROLE_NOTIFICATION;
  }
  return ATK_ROLE_UNKNOWN;
}

// Our state flags and ATK's states, one to one; enabled also makes sensitive.
constexpr std::pair<uint32_t, AtkStateType> kStateMap[] = {
    {ui::kAccessibleEnabled, ATK_STATE_ENABLED},
    {ui::kAccessibleEnabled, ATK_STATE_SENSITIVE},
    {ui::kAccessibleVisible, ATK_STATE_VISIBLE},
    {ui::kAccessibleShowing, ATK_STATE_SHOWING},
    {ui::kAccessibleFocusable, ATK_STATE_FOCUSABLE},
    {ui::kAccessibleFocused, ATK_STATE_FOCUSED},
    {ui::kAccessibleCheckable, ATK_STATE_CHECKABLE},
    {ui::kAccessibleChecked, ATK_STATE_CHECKED},
    {ui::kAccessibleSelectable, ATK_STATE_SELECTABLE},
    {ui::kAccessibleSelected, ATK_STATE_SELECTED},
    {ui::kAccessibleEditable, ATK_STATE_EDITABLE},
    {ui::kAccessibleExpandable, ATK_STATE_EXPANDABLE},
    {ui::kAccessibleExpanded, ATK_STATE_EXPANDED},
    {ui::kAccessibleModal, ATK_STATE_MODAL},
    {ui::kAccessibleSingleLine, ATK_STATE_SINGLE_LINE},
};

// UTF-8 text between character offsets (`end` < 0: to the end).
gchar* CharSlice(const std::string& text, int start, int end) {
  glong count = g_utf8_strlen(text.c_str(), -1);
  start = std::clamp<int>(start, 0, static_cast<int>(count));
  end = end < 0 ? static_cast<int>(count) : std::clamp<int>(end, start, static_cast<int>(count));
  return g_utf8_substring(text.c_str(), start, end);
}

}  // namespace

extern "C" {

// The drawing area the window paints into.
struct QuillorCanvas {
  GtkDrawingArea parent_instance;
};
struct QuillorCanvasClass {
  GtkDrawingAreaClass parent_class;
};

// The canvas's accessible object: its children are the root control's objects.
struct QuillorCanvasAccessible {
  GtkWidgetAccessible parent_instance;
};
struct QuillorCanvasAccessibleClass {
  GtkWidgetAccessibleClass parent_class;
};

// A control's object: role, name, states, children, extents.
struct QuillorControlAccessible {
  AtkObject parent_instance;
  ui::GtkAccessibilityBridge* bridge;
  ui::CControlUI* control;  // null once the control is gone
  gchar* name;              // the last name given out, kept for ATK's borrowed string
};
struct QuillorControlAccessibleClass {
  AtkObjectClass parent_class;
};
// ... with the control's action (buttons, options, drop-downs, list items).
struct QuillorActionAccessible {
  QuillorControlAccessible parent_instance;
};
struct QuillorActionAccessibleClass {
  QuillorControlAccessibleClass parent_class;
};
// ... with an edit's text.
struct QuillorEditAccessible {
  QuillorControlAccessible parent_instance;
};
struct QuillorEditAccessibleClass {
  QuillorControlAccessibleClass parent_class;
};

}  // extern "C"

namespace {

GType quillor_canvas_accessible_get_type();
GType quillor_control_accessible_get_type();

ui::CControlUI* ControlOf(gpointer object) {
  return reinterpret_cast<QuillorControlAccessible*>(object)->control;
}
ui::GtkAccessibilityBridge* BridgeOf(gpointer object) {
  return reinterpret_cast<QuillorControlAccessible*>(object)->bridge;
}
ui::CRichEditUI* EditOf(gpointer object) {
  ui::CControlUI* control = ControlOf(object);
  return control ? static_cast<ui::CRichEditUI*>(control->GetInterface("RichEdit")) : nullptr;
}
// True while a user could act on the control: there, enabled, and not under an open overlay.
bool CanAct(ui::CControlUI* control) {
  if (!control || !control->IsVisible() || !control->IsEnabled() || !control->GetManager())
    return false;
  ui::CControlUI* layer = control->GetManager()->GetFrontLayer();
  for (ui::CControlUI* c = control; c; c = c->GetParent())
    if (c == layer)
      return true;
  return false;
}

// ---- the canvas

G_DEFINE_TYPE(QuillorCanvas, quillor_canvas, GTK_TYPE_DRAWING_AREA)

void quillor_canvas_init(QuillorCanvas*) {}

void quillor_canvas_class_init(QuillorCanvasClass* klass) {
  gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass),
                                       quillor_canvas_accessible_get_type());
  gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(klass), ATK_ROLE_PANEL);
}

G_DEFINE_TYPE(QuillorCanvasAccessible, quillor_canvas_accessible, GTK_TYPE_WIDGET_ACCESSIBLE)

void quillor_canvas_accessible_init(QuillorCanvasAccessible*) {}

ui::GtkAccessibilityBridge* CanvasBridge(AtkObject* object) {
  return BridgeOfCanvas(gtk_accessible_get_widget(GTK_ACCESSIBLE(object)));
}

gint CanvasNChildren(AtkObject* object) {
  ui::GtkAccessibilityBridge* bridge = CanvasBridge(object);
  return bridge ? static_cast<gint>(bridge->ChildrenOf(nullptr).size()) : 0;
}

AtkObject* CanvasRefChild(AtkObject* object, gint index) {
  ui::GtkAccessibilityBridge* bridge = CanvasBridge(object);
  if (!bridge)
    return nullptr;
  const auto& children = bridge->ChildrenOf(nullptr);
  if (index < 0 || static_cast<size_t>(index) >= children.size())
    return nullptr;
  return ATK_OBJECT(g_object_ref(bridge->ObjectFor(children[static_cast<size_t>(index)])));
}

void quillor_canvas_accessible_class_init(QuillorCanvasAccessibleClass* klass) {
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->get_n_children = CanvasNChildren;
  atk->ref_child = CanvasRefChild;
}

// ---- a control

void ComponentInit(AtkComponentIface* iface);

G_DEFINE_TYPE_WITH_CODE(QuillorControlAccessible, quillor_control_accessible, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, ComponentInit))

void quillor_control_accessible_init(QuillorControlAccessible*) {}

void ControlFinalize(GObject* object) {
  g_free(reinterpret_cast<QuillorControlAccessible*>(object)->name);
  G_OBJECT_CLASS(quillor_control_accessible_parent_class)->finalize(object);
}

const gchar* ControlName(AtkObject* object) {
  auto* self = reinterpret_cast<QuillorControlAccessible*>(object);
  if (!self->control)
    return nullptr;
  g_free(self->name);
  self->name = g_strdup(self->control->GetAccessibleName().c_str());
  return self->name;
}

AtkRole ControlRole(AtkObject* object) {
  ui::CControlUI* control = ControlOf(object);
  return control ? AtkRoleFor(control->GetAccessibleRole()) : ATK_ROLE_UNKNOWN;
}

gint ControlNChildren(AtkObject* object) {
  ui::CControlUI* control = ControlOf(object);
  return control ? static_cast<gint>(BridgeOf(object)->ChildrenOf(control).size()) : 0;
}

AtkObject* ControlRefChild(AtkObject* object, gint index) {
  ui::CControlUI* control = ControlOf(object);
  if (!control)
    return nullptr;
  const auto& children = BridgeOf(object)->ChildrenOf(control);
  if (index < 0 || static_cast<size_t>(index) >= children.size())
    return nullptr;
  return ATK_OBJECT(
      g_object_ref(BridgeOf(object)->ObjectFor(children[static_cast<size_t>(index)])));
}

gint ControlIndexInParent(AtkObject* object) {
  ui::CControlUI* control = ControlOf(object);
  AtkObject* parent = atk_object_get_parent(object);
  if (!control || !parent)
    return -1;
  ui::CControlUI* parent_control =
      G_TYPE_CHECK_INSTANCE_TYPE(parent, quillor_control_accessible_get_type()) ? ControlOf(parent)
                                                                                : nullptr;
  const auto& siblings = BridgeOf(object)->ChildrenOf(parent_control);
  auto it = std::find(siblings.begin(), siblings.end(), control);
  return it == siblings.end() ? -1 : static_cast<gint>(it - siblings.begin());
}

AtkStateSet* ControlStates(AtkObject* object) {
  AtkStateSet* set = atk_state_set_new();
  ui::CControlUI* control = ControlOf(object);
  if (!control) {
    atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
    return set;
  }
  uint32_t states = control->GetAccessibleStates();
  for (const auto& [flag, state] : kStateMap)
    if (states & flag)
      atk_state_set_add_state(set, state);
  return set;
}

void quillor_control_accessible_class_init(QuillorControlAccessibleClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = ControlFinalize;
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->get_name = ControlName;
  atk->get_role = ControlRole;
  atk->get_n_children = ControlNChildren;
  atk->ref_child = ControlRefChild;
  atk->get_index_in_parent = ControlIndexInParent;
  atk->ref_state_set = ControlStates;
}

void ComponentExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
                      AtkCoordType coords) {
  *x = *y = *width = *height = 0;
  ui::CControlUI* control = ControlOf(component);
  if (!control)
    return;
  ui::Rect rc = BridgeOf(component)->ScreenRect(control, coords == ATK_XY_SCREEN);
  *x = rc.left;
  *y = rc.top;
  *width = rc.width();
  *height = rc.height();
}

gboolean ComponentGrabFocus(AtkComponent* component) {
  ui::CControlUI* control = ControlOf(component);
  if (!CanAct(control) || !(control->GetAccessibleStates() & ui::kAccessibleFocusable))
    return FALSE;
  control->GetManager()->FocusByKeyboard(control);
  return control->IsFocused();
}

void ComponentInit(AtkComponentIface* iface) {
  iface->get_extents = ComponentExtents;
  iface->grab_focus = ComponentGrabFocus;
}

// ---- a control with an action

void ActionInit(AtkActionIface* iface);

G_DEFINE_TYPE_WITH_CODE(QuillorActionAccessible, quillor_action_accessible,
                        quillor_control_accessible_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, ActionInit))

void quillor_action_accessible_init(QuillorActionAccessible*) {}
void quillor_action_accessible_class_init(QuillorActionAccessibleClass*) {}

gint ActionCount(AtkAction* action) {
  ui::CControlUI* control = ControlOf(action);
  return control && !control->GetAccessibleAction().empty() ? 1 : 0;
}

const gchar* ActionName(AtkAction* action, gint index) {
  ui::CControlUI* control = ControlOf(action);
  if (!control || index != 0)
    return nullptr;
  std::string_view name = control->GetAccessibleAction();
  // The names are string literals of the controls.
  return name.empty() ? nullptr : name.data();
}

gboolean ActionDo(AtkAction* action, gint index) {
  if (index != 0 || !CanAct(ControlOf(action)))
    return FALSE;
  // After the caller's request has been answered: the action may open a modal dialog of its own
  // (the folder chooser), which must not hold the client's call.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer object) -> gboolean {
        if (ui::CControlUI* control = ControlOf(object))
          control->GetManager()->DoAccessibleAction(control);
        return G_SOURCE_REMOVE;
      },
      g_object_ref(action), g_object_unref);
  return TRUE;
}

void ActionInit(AtkActionIface* iface) {
  iface->get_n_actions = ActionCount;
  iface->get_name = ActionName;
  iface->get_localized_name = ActionName;
  iface->do_action = ActionDo;
}

// ---- an edit

void TextInit(AtkTextIface* iface);
void EditableTextInit(AtkEditableTextIface* iface);

G_DEFINE_TYPE_WITH_CODE(QuillorEditAccessible, quillor_edit_accessible,
                        quillor_control_accessible_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_TEXT, TextInit)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_EDITABLE_TEXT, EditableTextInit))

void quillor_edit_accessible_init(QuillorEditAccessible*) {}
void quillor_edit_accessible_class_init(QuillorEditAccessibleClass*) {}

gchar* TextGet(AtkText* text, gint start, gint end) {
  ui::CRichEditUI* edit = EditOf(text);
  return edit ? CharSlice(edit->GetAccessibleText(), start, end) : nullptr;
}

gint TextCount(AtkText* text) {
  ui::CRichEditUI* edit = EditOf(text);
  return edit ? static_cast<gint>(g_utf8_strlen(edit->GetAccessibleText().c_str(), -1)) : 0;
}

gunichar TextCharacterAt(AtkText* text, gint offset) {
  gchar* one = TextGet(text, offset, offset + 1);
  gunichar c = one && *one ? g_utf8_get_char(one) : 0;
  g_free(one);
  return c;
}

// A character at the offset, or else the whole line (an edit has one).
gchar* TextStringAt(AtkText* text, gint offset, AtkTextGranularity granularity, gint* start,
                    gint* end) {
  gint count = TextCount(text);
  if (granularity == ATK_TEXT_GRANULARITY_CHAR) {
    *start = std::clamp(offset, 0, count);
    *end = std::min(*start + 1, count);
  } else {
    *start = 0;
    *end = count;
  }
  return TextGet(text, *start, *end);
}

gint TextCaret(AtkText* text) {
  ui::CRichEditUI* edit = EditOf(text);
  return edit ? edit->GetAccessibleCaret() : -1;
}

gboolean TextSetCaret(AtkText* text, gint offset) {
  ui::CRichEditUI* edit = EditOf(text);
  if (!edit)
    return FALSE;
  edit->SetAccessibleSelection(offset, offset);
  return TRUE;
}

gint TextSelections(AtkText* text) {
  ui::CRichEditUI* edit = EditOf(text);
  return edit && edit->GetAccessibleAnchor() != edit->GetAccessibleCaret() ? 1 : 0;
}

gchar* TextSelection(AtkText* text, gint index, gint* start, gint* end) {
  ui::CRichEditUI* edit = EditOf(text);
  *start = *end = 0;
  if (!edit || index != 0 || TextSelections(text) == 0)
    return nullptr;
  *start = std::min(edit->GetAccessibleAnchor(), edit->GetAccessibleCaret());
  *end = std::max(edit->GetAccessibleAnchor(), edit->GetAccessibleCaret());
  return TextGet(text, *start, *end);
}

gboolean TextSetSelection(AtkText* text, gint index, gint start, gint end) {
  ui::CRichEditUI* edit = EditOf(text);
  if (!edit || index != 0)
    return FALSE;
  edit->SetAccessibleSelection(start, end);
  return TRUE;
}

gboolean TextAddSelection(AtkText* text, gint start, gint end) {
  return TextSetSelection(text, 0, start, end);
}

gboolean TextRemoveSelection(AtkText* text, gint index) {
  ui::CRichEditUI* edit = EditOf(text);
  if (!edit || index != 0)
    return FALSE;
  edit->SetAccessibleSelection(edit->GetAccessibleCaret(), edit->GetAccessibleCaret());
  return TRUE;
}

void TextInit(AtkTextIface* iface) {
  iface->get_text = TextGet;
  iface->get_character_count = TextCount;
  iface->get_character_at_offset = TextCharacterAt;
  iface->get_string_at_offset = TextStringAt;
  iface->get_caret_offset = TextCaret;
  iface->set_caret_offset = TextSetCaret;
  iface->get_n_selections = TextSelections;
  iface->get_selection = TextSelection;
  iface->set_selection = TextSetSelection;
  iface->add_selection = TextAddSelection;
  iface->remove_selection = TextRemoveSelection;
}

// Typing through assistive technology goes the way typed keys go: the limit, the clean-up and
// the change notification apply, and only where a user could type.
ui::CRichEditUI* WritableEdit(gpointer object) {
  ui::CRichEditUI* edit = EditOf(object);
  return edit && CanAct(edit) && !edit->IsReadOnly() ? edit : nullptr;
}

void EditSetContents(AtkEditableText* text, const gchar* contents) {
  if (ui::CRichEditUI* edit = WritableEdit(text)) {
    edit->SetSelAll();
    edit->ReplaceSel(contents ? contents : "");
  }
}

void EditInsert(AtkEditableText* text, const gchar* string, gint length, gint* position) {
  ui::CRichEditUI* edit = WritableEdit(text);
  if (!edit || !string)
    return;
  std::string inserted = length < 0 ? std::string(string) : std::string(string, length);
  edit->SetAccessibleSelection(*position, *position);
  int before = TextCount(ATK_TEXT(text));
  edit->ReplaceSel(inserted);
  *position += TextCount(ATK_TEXT(text)) - before;
}

void EditDelete(AtkEditableText* text, gint start, gint end) {
  if (ui::CRichEditUI* edit = WritableEdit(text)) {
    edit->SetAccessibleSelection(start, end < 0 ? TextCount(ATK_TEXT(text)) : end);
    edit->ReplaceSel("");
  }
}

void EditableTextInit(AtkEditableTextIface* iface) {
  iface->set_text_contents = EditSetContents;
  iface->insert_text = EditInsert;
  iface->delete_text = EditDelete;
}

}  // namespace

namespace ui {

GtkWidget* GtkAccessibilityBridge::CreateCanvas() {
  return GTK_WIDGET(g_object_new(quillor_canvas_get_type(), nullptr));
}

GtkAccessibilityBridge::GtkAccessibilityBridge(CPaintManagerUI* manager, GtkWidget* canvas,
                                               ToScreen to_screen)
    : manager_(manager), canvas_(canvas), to_screen_(std::move(to_screen)) {
  g_object_set_data(G_OBJECT(canvas_), kBridgeKey, this);
}

GtkAccessibilityBridge::~GtkAccessibilityBridge() { Detach(); }

void GtkAccessibilityBridge::Detach() {
  if (canvas_)
    g_object_set_data(G_OBJECT(canvas_), kBridgeKey, nullptr);
  canvas_ = nullptr;
  manager_ = nullptr;
  auto nodes = std::move(nodes_);
  nodes_.clear();
  for (auto& [control, node] : nodes) {
    if (!control || !node.object)
      continue;
    reinterpret_cast<QuillorControlAccessible*>(node.object)->control = nullptr;
    atk_object_notify_state_change(node.object, ATK_STATE_DEFUNCT, TRUE);
    g_object_unref(node.object);
  }
}

AtkObject* GtkAccessibilityBridge::ObjectFor(CControlUI* control) {
  if (!control)
    return canvas_ ? gtk_widget_get_accessible(canvas_) : nullptr;
  Node& node = nodes_[control];
  if (node.object)
    return node.object;
  GType type = quillor_control_accessible_get_type();
  if (control->GetInterface("RichEdit"))
    type = quillor_edit_accessible_get_type();
  else if (!control->GetAccessibleAction().empty())
    type = quillor_action_accessible_get_type();
  auto* self = static_cast<QuillorControlAccessible*>(g_object_new(type, nullptr));
  self->bridge = this;
  self->control = control;
  node.object = ATK_OBJECT(self);
  node.states = control->GetAccessibleStates();
  if (auto* edit = static_cast<CRichEditUI*>(control->GetInterface("RichEdit"))) {
    node.text = edit->GetAccessibleText();
    node.caret = edit->GetAccessibleCaret();
  }
  AtkObject* object = node.object;  // `node` may move while the parent is made
  if (AtkObject* parent = ObjectFor(ExposedParent(control)))
    atk_object_set_parent(object, parent);
  return object;
}

const std::vector<CControlUI*>& GtkAccessibilityBridge::ChildrenOf(CControlUI* control) {
  Node& node = nodes_[control];
  if (!node.children_known) {
    node.children = ExposedChildren(control);
    node.children_known = true;
  }
  return node.children;
}

Rect GtkAccessibilityBridge::ScreenRect(CControlUI* control, bool on_screen) const {
  return to_screen_ ? to_screen_(control->GetPos(), on_screen) : control->GetPos();
}

bool GtkAccessibilityBridge::IsExposed(CControlUI* control) const {
  return control->GetAccessibleRole() != AccessibleRole::kNone;
}

std::vector<CControlUI*> GtkAccessibilityBridge::ExposedChildren(CControlUI* control) const {
  std::vector<CControlUI*> exposed;
  std::vector<CControlUI*> children;
  if (control)
    children = control->GetAccessibleChildren();
  else if (manager_ && manager_->GetRoot())
    children = {manager_->GetRoot()};
  for (CControlUI* child : children) {
    if (!child->IsVisible())
      continue;
    if (IsExposed(child)) {
      exposed.push_back(child);
    } else {
      std::vector<CControlUI*> inner = ExposedChildren(child);
      exposed.insert(exposed.end(), inner.begin(), inner.end());
    }
  }
  return exposed;
}

CControlUI* GtkAccessibilityBridge::ExposedParent(CControlUI* control) const {
  for (CControlUI* c = control->GetParent(); c; c = c->GetParent())
    if (IsExposed(c))
      return c;
  return nullptr;
}

void GtkAccessibilityBridge::OnAccessibleEvent(CControlUI* control, AccessibleEvent event) {
  if (!manager_)
    return;
  switch (event) {
    case AccessibleEvent::kFocus:
      if (focused_ && nodes_.count(focused_))
        UpdateStates(focused_);
      focused_ = control;
      if (control) {
        // Once a client has looked, it follows the focus also to objects it has not seen.
        if (!nodes_.empty())
          ObjectFor(control);
        UpdateStates(control);
      }
      return;
    case AccessibleEvent::kStates:
      UpdateStates(control);
      return;
    case AccessibleEvent::kName: {
      auto it = nodes_.find(control);
      if (it != nodes_.end() && it->second.object)
        g_object_notify(G_OBJECT(it->second.object), "accessible-name");
      // An overlay is named by its message.
      for (CControlUI* c = control ? control->GetParent() : nullptr; c; c = c->GetParent()) {
        auto overlay = nodes_.find(c);
        if (IsModalRole(c->GetAccessibleRole()) && overlay != nodes_.end() &&
            overlay->second.object)
          g_object_notify(G_OBJECT(overlay->second.object), "accessible-name");
      }
      return;
    }
    case AccessibleEvent::kText:
    case AccessibleEvent::kCaret:
      UpdateText(control);
      return;
    case AccessibleEvent::kChildren:
      UpdateChildren(control && !IsExposed(control) ? ExposedParent(control) : control);
      return;
  }
}

void GtkAccessibilityBridge::UpdateStates(CControlUI* control) {
  auto it = nodes_.find(control);
  if (!control || it == nodes_.end() || !it->second.object)
    return;
  Node& node = it->second;
  uint32_t now = control->GetAccessibleStates();
  uint32_t changed = now ^ node.states;
  node.states = now;
  for (const auto& [flag, state] : kStateMap)
    if (changed & flag)
      atk_object_notify_state_change(node.object, state, (now & flag) != 0);
}

void GtkAccessibilityBridge::UpdateText(CControlUI* control) {
  auto it = nodes_.find(control);
  auto* edit = control ? static_cast<CRichEditUI*>(control->GetInterface("RichEdit")) : nullptr;
  if (!edit || it == nodes_.end() || !it->second.object)
    return;
  Node& node = it->second;
  std::string text = edit->GetAccessibleText();
  if (text != node.text) {
    // Told as what was removed and what was inserted between the common start and end.
    size_t prefix = 0;
    while (prefix < text.size() && prefix < node.text.size() && text[prefix] == node.text[prefix])
      ++prefix;
    while (prefix > 0 && (static_cast<unsigned char>(text[prefix]) & 0xC0) == 0x80)
      --prefix;
    size_t suffix = 0;
    while (suffix < text.size() - prefix && suffix < node.text.size() - prefix &&
           text[text.size() - 1 - suffix] == node.text[node.text.size() - 1 - suffix])
      ++suffix;
    while (suffix > 0 && (static_cast<unsigned char>(text[text.size() - suffix]) & 0xC0) == 0x80)
      --suffix;
    auto chars = [](std::string_view s) {
      return static_cast<gint>(g_utf8_strlen(s.data(), static_cast<gssize>(s.size())));
    };
    gint at = chars(std::string_view(text).substr(0, prefix));
    std::string removed = node.text.substr(prefix, node.text.size() - prefix - suffix);
    std::string inserted = text.substr(prefix, text.size() - prefix - suffix);
    node.text = text;
    if (!removed.empty())
      g_signal_emit_by_name(node.object, "text-remove", at, chars(removed), removed.c_str());
    if (!inserted.empty())
      g_signal_emit_by_name(node.object, "text-insert", at, chars(inserted), inserted.c_str());
  }
  int caret = edit->GetAccessibleCaret();
  if (caret != node.caret) {
    node.caret = caret;
    g_signal_emit_by_name(node.object, "text-caret-moved", caret);
  }
}

void GtkAccessibilityBridge::UpdateChildren(CControlUI* control) {
  auto it = nodes_.find(control);
  if (it == nodes_.end() || !it->second.children_known)
    return;  // no client has seen these children yet
  AtkObject* object = ObjectFor(control);
  std::vector<CControlUI*> before = it->second.children;
  std::vector<CControlUI*> now = ExposedChildren(control);
  // Removals first, from the end, each at its index in the list as it then stands.
  std::vector<CControlUI*> current = before;
  for (size_t i = before.size(); i-- > 0;) {
    if (std::find(now.begin(), now.end(), before[i]) != now.end())
      continue;
    current.erase(current.begin() + static_cast<std::ptrdiff_t>(i));
    nodes_[control].children = current;
    auto child = nodes_.find(before[i]);
    AtkObject* child_object = child != nodes_.end() ? child->second.object : nullptr;
    if (child_object) {
      g_signal_emit_by_name(object, "children-changed::remove", static_cast<guint>(i),
                            child_object);
      UpdateStates(before[i]);
    }
  }
  for (size_t i = 0; i < now.size(); ++i) {
    if (std::find(before.begin(), before.end(), now[i]) != before.end())
      continue;
    current.insert(current.begin() + static_cast<std::ptrdiff_t>(std::min(i, current.size())),
                   now[i]);
    nodes_[control].children = current;
    auto known = nodes_.find(now[i]);
    bool is_new = known == nodes_.end() || !known->second.object;
    AtkObject* child_object = ObjectFor(now[i]);
    g_signal_emit_by_name(object, "children-changed::add", static_cast<guint>(i), child_object);
    // An alert or a notification is read out as it shows: a new object says so itself, a known
    // one through its changed states.
    if (is_new)
      atk_object_notify_state_change(child_object, ATK_STATE_SHOWING, TRUE);
    else
      UpdateStates(now[i]);
  }
  nodes_[control].children = now;
}

void GtkAccessibilityBridge::OnControlRemoved(CControlUI* control) {
  if (control == focused_)
    focused_ = nullptr;
  auto it = nodes_.find(control);
  if (it == nodes_.end())
    return;
  Node node = std::move(it->second);
  nodes_.erase(it);
  // Out of every list of children told to clients, with the event where it was one.
  for (auto& [parent, parent_node] : nodes_) {
    auto child = std::find(parent_node.children.begin(), parent_node.children.end(), control);
    if (child == parent_node.children.end())
      continue;
    auto index = static_cast<guint>(child - parent_node.children.begin());
    parent_node.children.erase(child);
    AtkObject* parent_object = parent ? parent_node.object : ObjectFor(nullptr);
    if (parent_object && node.object)
      g_signal_emit_by_name(parent_object, "children-changed::remove", index, node.object);
  }
  if (node.object) {
    reinterpret_cast<QuillorControlAccessible*>(node.object)->control = nullptr;
    atk_object_notify_state_change(node.object, ATK_STATE_DEFUNCT, TRUE);
    g_object_unref(node.object);
  }
}

}  // namespace ui
