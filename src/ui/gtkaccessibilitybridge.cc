/*
 * Exposes the paint manager's controls to assistive technology through GTK's ATK. A custom
 * drawing-area type gets an accessible object whose children are the tree's top-level exposed
 * controls; each exposed control gets an instance of one of three AtkObject subclasses (plain,
 * with an action, with editable text), made by CreatePeer when the AccessibleTree asks. The bridge
 * is stored on the canvas as object data so the canvas's accessible can find it, and the tree
 * decides which controls are exposed and in what order through ChildrenOf. Each object keeps a
 * pointer back to its control; once Disconnect clears it, every callback answers as for a gone
 * control.
 */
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

// Key under which the bridge pointer is stored on the canvas; Detach sets it to null so callbacks
// find no bridge.
constexpr char kBridgeKey[] = "quillor-accessibility-bridge";

// A null widget (an accessible whose canvas is gone) gives null, and the canvas callbacks then
// answer as empty.
ui::GtkAccessibilityBridge* BridgeOfCanvas(GtkWidget* canvas) {
  return canvas ? static_cast<ui::GtkAccessibilityBridge*>(
                      g_object_get_data(G_OBJECT(canvas), kBridgeKey))
                : nullptr;
}

// Every enumerator has a case; the last return is reached only for a value outside the
// enumeration. kNone is shown as a panel.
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
  // Offsets count characters, not bytes. For "héllo" (5 characters, 6 bytes), start -3 and end 2
  // clamp to 0 and 2 and give "hé"; an end before start is raised to start and gives an empty
  // string.
  glong count = g_utf8_strlen(text.c_str(), -1);
  start = std::clamp<int>(start, 0, static_cast<int>(count));
  end = end < 0 ? static_cast<int>(count) : std::clamp<int>(end, start, static_cast<int>(count));
  return g_utf8_substring(text.c_str(), start, end);
}

}  // namespace

extern "C" {

// The drawing area the window paints into.
struct QuillorCanvas {
  // Each parent struct must stay the first member so GObject can treat the instance as its parent
  // type.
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
  // Owned by the object and freed in ControlFinalize; each get_name replaces it, so a string given
  // out earlier stays valid only until the next call.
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

// The cast holds for the action and edit types too, since each begins with
// QuillorControlAccessible.
ui::CControlUI* ControlOf(gpointer object) {
  return reinterpret_cast<QuillorControlAccessible*>(object)->control;
}
ui::GtkAccessibilityBridge* BridgeOf(gpointer object) {
  return reinterpret_cast<QuillorControlAccessible*>(object)->bridge;
}
// Null unless the control is an edit the tree exposes as text.
ui::CRichEditUI* EditOf(gpointer object) { return ui::AccessibleTree::EditOf(ControlOf(object)); }
bool CanAct(ui::CControlUI* control) { return ui::AccessibleTree::CanAct(control); }

// ---- the canvas

G_DEFINE_TYPE(QuillorCanvas, quillor_canvas, GTK_TYPE_DRAWING_AREA)

void quillor_canvas_init(QuillorCanvas*) {}

void quillor_canvas_class_init(QuillorCanvasClass* klass) {
  // Makes GTK create a QuillorCanvasAccessible for each canvas, which is how the controls' objects
  // reach ATK at all.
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
  // ChildrenOf(nullptr) lists the tree's top-level exposed controls.
  return bridge ? static_cast<gint>(bridge->ChildrenOf(nullptr).size()) : 0;
}

AtkObject* CanvasRefChild(AtkObject* object, gint index) {
  ui::GtkAccessibilityBridge* bridge = CanvasBridge(object);
  if (!bridge)
    return nullptr;
  const auto& children = bridge->ChildrenOf(nullptr);
  if (index < 0 || static_cast<size_t>(index) >= children.size())
    return nullptr;
  AtkObject* child = bridge->ObjectFor(children[static_cast<size_t>(index)]);
  // ref_child must hand back a new reference; the peer keeps its own.
  return child ? ATK_OBJECT(g_object_ref(child)) : nullptr;
}

void quillor_canvas_accessible_class_init(QuillorCanvasAccessibleClass* klass) {
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->get_n_children = CanvasNChildren;
  atk->ref_child = CanvasRefChild;
}

// ---- a control

void ComponentInit(AtkComponentIface* iface);

// Every control object implements AtkComponent for extents and focus; the action and edit types
// derive from this one and inherit it.
G_DEFINE_TYPE_WITH_CODE(QuillorControlAccessible, quillor_control_accessible, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, ComponentInit))

void quillor_control_accessible_init(QuillorControlAccessible*) {}

void ControlFinalize(GObject* object) {
  g_free(reinterpret_cast<QuillorControlAccessible*>(object)->name);
  // Chains to the parent class after freeing the cached name.
  G_OBJECT_CLASS(quillor_control_accessible_parent_class)->finalize(object);
}

const gchar* ControlName(AtkObject* object) {
  auto* self = reinterpret_cast<QuillorControlAccessible*>(object);
  if (!self->control)
    return nullptr;
  // The previous string is freed only when a new one replaces it, because ATK callers borrow the
  // pointer without freeing it.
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
  AtkObject* child = BridgeOf(object)->ObjectFor(children[static_cast<size_t>(index)]);
  return child ? ATK_OBJECT(g_object_ref(child)) : nullptr;
}

gint ControlIndexInParent(AtkObject* object) {
  ui::CControlUI* control = ControlOf(object);
  AtkObject* parent = atk_object_get_parent(object);
  if (!control || !parent)
    return -1;
  // The parent is another control object or the canvas's accessible; the latter maps to null, the
  // top level in ChildrenOf.
  ui::CControlUI* parent_control =
      G_TYPE_CHECK_INSTANCE_TYPE(parent, quillor_control_accessible_get_type()) ? ControlOf(parent)
                                                                                : nullptr;
  const auto& siblings = BridgeOf(object)->ChildrenOf(parent_control);
  auto it = std::find(siblings.begin(), siblings.end(), control);
  // -1 when the tree no longer lists the control under that parent.
  return it == siblings.end() ? -1 : static_cast<gint>(it - siblings.begin());
}

AtkStateSet* ControlStates(AtkObject* object) {
  AtkStateSet* set = atk_state_set_new();
  ui::CControlUI* control = ControlOf(object);
  if (!control) {
    // A gone control reports only DEFUNCT.
    atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
    return set;
  }
  uint32_t states = control->GetAccessibleStates();
  // One flag may set several states: enabled gives both ENABLED and SENSITIVE.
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
  // ATK_XY_SCREEN asks for screen coordinates, any other type for window ones; without a
  // conversion function the control's own position is returned as is.
  ui::Rect rc = BridgeOf(component)->ScreenRect(control, coords == ATK_XY_SCREEN);
  *x = rc.left;
  *y = rc.top;
  *width = rc.width();
  *height = rc.height();
}

gboolean ComponentGrabFocus(AtkComponent* component) {
  ui::CControlUI* control = ControlOf(component);
  // Only controls the tree lets act on and that report themselves focusable are focused; the
  // result tells whether focus actually landed.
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
  // At most one action; a control with an empty action name has none.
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
        // The object is referenced until the idle source ends, but its control may be gone by
        // then, so a disconnected object does nothing.
        if (ui::CControlUI* control = ControlOf(object))
          control->GetManager()->DoAccessibleAction(control);
        return G_SOURCE_REMOVE;
      },
      g_object_ref(action), g_object_unref);
  // TRUE means the action was scheduled, not that it has run.
  return TRUE;
}

void ActionInit(AtkActionIface* iface) {
  iface->get_n_actions = ActionCount;
  iface->get_name = ActionName;
  // The localized name is the same string as the plain one.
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
  // Counts UTF-8 characters, matching the offsets CharSlice takes.
  return edit ? static_cast<gint>(g_utf8_strlen(edit->GetAccessibleText().c_str(), -1)) : 0;
}

gunichar TextCharacterAt(AtkText* text, gint offset) {
  gchar* one = TextGet(text, offset, offset + 1);
  // Past the end the slice is empty and 0 is returned.
  gunichar c = one && *one ? g_utf8_get_char(one) : 0;
  g_free(one);
  return c;
}

// A character at the offset, or else the whole line (an edit has one).
gchar* TextStringAt(AtkText* text, gint offset, AtkTextGranularity granularity, gint* start,
                    gint* end) {
  // With 5 characters, CHAR at offset 7 gives start 5, end 5 and an empty string; any other
  // granularity gives 0..5.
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
  // The caret is set as an empty selection at the offset.
  edit->SetAccessibleSelection(offset, offset);
  return TRUE;
}

gint TextSelections(AtkText* text) {
  ui::CRichEditUI* edit = EditOf(text);
  // A selection exists only when anchor and caret differ.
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
  // Only one selection exists; adding one replaces it.
  return TextSetSelection(text, 0, start, end);
}

gboolean TextRemoveSelection(AtkText* text, gint index) {
  ui::CRichEditUI* edit = EditOf(text);
  if (!edit || index != 0)
    return FALSE;
  // Collapses the selection at the caret, keeping the caret where it was.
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
  return ui::AccessibleTree::WritableEdit(ControlOf(object));
}

void EditSetContents(AtkEditableText* text, const gchar* contents) {
  // Null contents empty the edit.
  ui::AccessibleTree::ReplaceEditText(ControlOf(text), contents ? contents : "");
}

void EditInsert(AtkEditableText* text, const gchar* string, gint length, gint* position) {
  ui::CRichEditUI* edit = WritableEdit(text);
  if (!edit || !string)
    return;
  // A negative length means the string ends at its terminator; otherwise that many bytes are
  // taken.
  std::string inserted = length < 0 ? std::string(string) : std::string(string, length);
  // An empty selection at the position makes ReplaceSel insert rather than replace.
  edit->SetAccessibleSelection(*position, *position);
  // The position advances by the characters the text actually grew by, which can be fewer than
  // given when the edit's limit or clean-up cuts the text: 4 characters inserted at 2 with room
  // for only 2 more move the position from 2 to 4.
  int before = TextCount(ATK_TEXT(text));
  edit->ReplaceSel(inserted);
  *position += TextCount(ATK_TEXT(text)) - before;
}

void EditDelete(AtkEditableText* text, gint start, gint end) {
  if (ui::CRichEditUI* edit = WritableEdit(text)) {
    // An end below 0 means up to the end of the text.
    edit->SetAccessibleSelection(start, end < 0 ? TextCount(ATK_TEXT(text)) : end);
    edit->ReplaceSel("");
  }
}

void EditableTextInit(AtkEditableTextIface* iface) {
  iface->set_text_contents = EditSetContents;
  iface->insert_text = EditInsert;
  iface->delete_text = EditDelete;
}

// What the tree keeps for a control: its ATK object, one reference held.
class AtkPeer : public ui::AccessiblePeer {
 public:
  explicit AtkPeer(AtkObject* object) : object_(object) {}
  // Drops the reference held since g_object_new; the object lives on while a client still holds
  // one.
  ~AtkPeer() override { g_object_unref(object_); }
  AtkPeer(const AtkPeer&) = delete;
  AtkPeer& operator=(const AtkPeer&) = delete;

  AtkObject* object() const { return object_; }
  // Clearing the back pointer first makes every later callback answer as gone before clients hear
  // that the object is defunct.
  void Disconnect() override {
    reinterpret_cast<QuillorControlAccessible*>(object_)->control = nullptr;
    atk_object_notify_state_change(object_, ATK_STATE_DEFUNCT, TRUE);
  }

 private:
  AtkObject* object_;
};

}  // namespace

namespace ui {

GtkWidget* GtkAccessibilityBridge::CreateCanvas() {
  return GTK_WIDGET(g_object_new(quillor_canvas_get_type(), nullptr));
}

GtkAccessibilityBridge::GtkAccessibilityBridge(CPaintManagerUI* manager, GtkWidget* canvas,
                                               ToScreen to_screen)
    : canvas_(canvas), to_screen_(std::move(to_screen)), tree_(manager, this) {
  // Lets the canvas's accessible find this bridge through BridgeOfCanvas.
  g_object_set_data(G_OBJECT(canvas_), kBridgeKey, this);
}

GtkAccessibilityBridge::~GtkAccessibilityBridge() { Detach(); }

void GtkAccessibilityBridge::Detach() {
  // Canvas callbacks stop seeing the bridge before the tree drops its peers.
  if (canvas_)
    g_object_set_data(G_OBJECT(canvas_), kBridgeKey, nullptr);
  canvas_ = nullptr;
  tree_.Detach();
}

void GtkAccessibilityBridge::OnAccessibleEvent(CControlUI* control, AccessibleEvent event) {
  tree_.OnAccessibleEvent(control, event);
}

void GtkAccessibilityBridge::OnControlRemoved(CControlUI* control) {
  tree_.OnControlRemoved(control);
}

AtkObject* GtkAccessibilityBridge::ObjectFor(CControlUI* control) {
  // A null control means the top level, whose object is the canvas's accessible; null once
  // detached.
  if (!control)
    return canvas_ ? gtk_widget_get_accessible(canvas_) : nullptr;
  auto* peer = static_cast<AtkPeer*>(tree_.PeerFor(control));
  return peer ? peer->object() : nullptr;
}

Rect GtkAccessibilityBridge::ScreenRect(CControlUI* control, bool on_screen) const {
  return to_screen_ ? to_screen_(control->GetPos(), on_screen) : control->GetPos();
}

std::unique_ptr<AccessiblePeer> GtkAccessibilityBridge::CreatePeer(CControlUI* control) {
  GType type = quillor_control_accessible_get_type();
  // The type is fixed at creation: edits get the text interfaces, other controls with an action
  // name the action interface, the rest neither; an edit with an action gets only the edit type.
  if (AccessibleTree::EditOf(control))
    type = quillor_edit_accessible_get_type();
  else if (!control->GetAccessibleAction().empty())
    type = quillor_action_accessible_get_type();
  auto* self = static_cast<QuillorControlAccessible*>(g_object_new(type, nullptr));
  self->bridge = this;
  self->control = control;
  // The parent is the nearest exposed ancestor's object, or the canvas's accessible when the tree
  // gives null.
  if (AtkObject* parent = ObjectFor(tree_.ExposedParent(control)))
    atk_object_set_parent(ATK_OBJECT(self), parent);
  return std::make_unique<AtkPeer>(ATK_OBJECT(self));
}

void GtkAccessibilityBridge::OnStatesChanged(CControlUI* control, uint32_t changed, uint32_t now) {
  AtkObject* object = ObjectFor(control);
  // Only flags set in changed are reported, each with its new value taken from now.
  for (const auto& [flag, state] : kStateMap)
    if (changed & flag)
      atk_object_notify_state_change(object, state, (now & flag) != 0);
}

void GtkAccessibilityBridge::OnNameChanged(CControlUI* control) {
  g_object_notify(G_OBJECT(ObjectFor(control)), "accessible-name");
}

void GtkAccessibilityBridge::OnTextChanged(CControlUI* control, int at, const std::string& removed,
                                           const std::string& inserted) {
  AtkObject* object = ObjectFor(control);
  // ATK's text signals count characters; this counts UTF-8 characters over the string's byte
  // length.
  auto chars = [](const std::string& s) {
    return static_cast<gint>(g_utf8_strlen(s.data(), static_cast<gssize>(s.size())));
  };
  // A replacement is told as removal then insertion at the same offset.
  if (!removed.empty())
    g_signal_emit_by_name(object, "text-remove", at, chars(removed), removed.c_str());
  if (!inserted.empty())
    g_signal_emit_by_name(object, "text-insert", at, chars(inserted), inserted.c_str());
}

void GtkAccessibilityBridge::OnCaretMoved(CControlUI* control, int caret) {
  g_signal_emit_by_name(ObjectFor(control), "text-caret-moved", caret);
}

void GtkAccessibilityBridge::OnChildRemoved(CControlUI* parent, size_t index, CControlUI* child) {
  AtkObject* parent_object = ObjectFor(parent);
  // No signal when the parent has no object (detached or not exposed).
  if (parent_object)
    g_signal_emit_by_name(parent_object, "children-changed::remove", static_cast<guint>(index),
                          ObjectFor(child));
}

void GtkAccessibilityBridge::OnChildAdded(CControlUI* parent, size_t index, CControlUI* child,
                                          bool is_new) {
  AtkObject* parent_object = ObjectFor(parent);
  AtkObject* child_object = ObjectFor(child);
  if (parent_object)
    g_signal_emit_by_name(parent_object, "children-changed::add", static_cast<guint>(index),
                          child_object);
  // An alert or a notification is read out as it shows: a new object says so itself, a known
  // one through its changed states (which the tree tells next).
  if (is_new)
    atk_object_notify_state_change(child_object, ATK_STATE_SHOWING, TRUE);
}

}  // namespace ui
