/*
 * Keeps a lazily built mirror of the exposed control tree for a platform accessibility delegate:
 * nodes_ holds, for each control a client has reached, its peer and the states, text, caret and
 * child list last told. Controls whose role is kNone are skipped, and their visible descendants
 * are lifted into the nearest exposed ancestor's list. Events from the paint manager are compared
 * with the stored node, and only the differences go to the delegate. Detach, also run by the
 * destructor, disconnects every peer and nulls manager_, after which PeerFor and OnAccessibleEvent
 * do nothing.
 */
#include "ui/accessibletree.h"

#include <algorithm>

#include "base/utfconvert.h"
#include "ui/control.h"
#include "ui/paintmanager.h"
#include "ui/richedit.h"

namespace ui {

namespace {

// Counts code points by stepping through the lengths DecodeUTF8CodePoint returns, turning a byte
// offset into a character index: "aé" is three bytes and counts 2.
int CharCount(std::string_view text) {
  int count = 0;
  for (size_t pos = 0; pos < text.size(); ++count) {
    char32_t ignored;
    pos += base::DecodeUTF8CodePoint(text, pos, &ignored);
  }
  return count;
}

// A byte of the form 10xxxxxx continues a multi-byte UTF-8 sequence; backing off such bytes keeps
// a cut on a code point's first byte.
bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

AccessibleTree::AccessibleTree(CPaintManagerUI* manager, Delegate* delegate)
    : manager_(manager), delegate_(delegate) {}

AccessibleTree::~AccessibleTree() { Detach(); }

void AccessibleTree::Detach() {
  manager_ = nullptr;
  focused_ = nullptr;
  auto nodes = std::move(nodes_);
  // A moved-from map is valid but unspecified, so it is cleared and stays empty while the peers
  // are disconnected.
  nodes_.clear();
  for (auto& [control, node] : nodes) {
    if (node.peer)
      node.peer->Disconnect();
  }
}

// Returns the control's peer, creating it when missing; the new node records the current states,
// text and caret as the baseline that later updates are compared with.
AccessiblePeer* AccessibleTree::PeerFor(CControlUI* control) {
  if (!control || !manager_)
    return nullptr;
  if (AccessiblePeer* peer = FindPeer(control))
    return peer;
  // Parents first: a platform object is made knowing its parent's.
  PeerFor(ExposedParent(control));
  std::unique_ptr<AccessiblePeer> peer = delegate_->CreatePeer(control);
  Node& node = nodes_[control];
  node.states = control->GetAccessibleStates();
  if (CRichEditUI* edit = EditOf(control)) {
    node.text = edit->GetAccessibleText();
    node.caret = edit->GetAccessibleCaret();
  }
  node.peer = std::move(peer);
  return node.peer.get();
}

AccessiblePeer* AccessibleTree::FindPeer(CControlUI* control) const {
  auto it = nodes_.find(control);
  return it == nodes_.end() ? nullptr : it->second.peer.get();
}

bool AccessibleTree::IsTracked(CControlUI* control) const { return control && FindPeer(control); }

// Computed once and cached; a null control stands for the top level, whose one child is the
// manager's root. Caching marks the list as seen by a client, which UpdateChildren checks.
const std::vector<CControlUI*>& AccessibleTree::ChildrenOf(CControlUI* control) {
  Node& node = nodes_[control];
  if (!node.children_known) {
    node.children = ExposedChildren(control);
    node.children_known = true;
  }
  return node.children;
}

bool AccessibleTree::IsExposed(CControlUI* control) {
  return control->GetAccessibleRole() != AccessibleRole::kNone;
}

// Hidden children are dropped with their whole subtrees; an unexposed visible child is replaced,
// in order, by its own exposed descendants.
std::vector<CControlUI*> AccessibleTree::ExposedChildren(CControlUI* control) const {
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

// Starts at the parent, so the control itself is never returned; null means the control sits at
// the top level.
CControlUI* AccessibleTree::ExposedParent(CControlUI* control) const {
  for (CControlUI* c = control ? control->GetParent() : nullptr; c; c = c->GetParent())
    if (IsExposed(c))
      return c;
  return nullptr;
}

CControlUI* AccessibleTree::ExposedControlAt(int x, int y) {
  if (!manager_)
    return nullptr;
  CControlUI* found = nullptr;
  // Descends level by level through the cached lists, keeping the deepest hit; null when nothing
  // at the top level holds the point.
  const std::vector<CControlUI*>* level = &ChildrenOf(nullptr);
  for (bool deeper = true; deeper;) {
    deeper = false;
    // Overlays come after what they cover, so the last child holding the point is on top.
    for (auto it = level->rbegin(); it != level->rend(); ++it) {
      if ((*it)->IsVisible() && (*it)->GetPos().Contains({x, y})) {
        found = *it;
        level = &ChildrenOf(found);
        deeper = true;
        break;
      }
    }
  }
  return found;
}

bool AccessibleTree::CanAct(CControlUI* control) {
  if (!control || !control->IsVisible() || !control->IsEnabled() || !control->GetManager())
    return false;
  // Only the front layer or controls inside it can be acted on, so nothing under an open overlay
  // responds.
  CControlUI* layer = control->GetManager()->GetFrontLayer();
  for (CControlUI* c = control; c; c = c->GetParent())
    if (c == layer)
      return true;
  return false;
}

CRichEditUI* AccessibleTree::EditOf(CControlUI* control) {
  return control ? static_cast<CRichEditUI*>(control->GetInterface("RichEdit")) : nullptr;
}

CRichEditUI* AccessibleTree::WritableEdit(CControlUI* control) {
  CRichEditUI* edit = EditOf(control);
  return edit && CanAct(edit) && !edit->IsReadOnly() ? edit : nullptr;
}

bool AccessibleTree::ReplaceEditText(CControlUI* control, std::string_view text) {
  CRichEditUI* edit = WritableEdit(control);
  if (!edit)
    return false;
  // The whole text is replaced by selecting all of it, then replacing the selection.
  edit->SetSelAll();
  edit->ReplaceSel(text);
  return true;
}

void AccessibleTree::OnAccessibleEvent(CControlUI* control, AccessibleEvent event) {
  if (!manager_)
    return;
  switch (event) {
    case AccessibleEvent::kFocus:
      // The previously focused control is re-read so that its focused flag is reported cleared.
      if (IsTracked(focused_))
        UpdateStates(focused_);
      focused_ = control;
      if (control) {
        // Once a client has looked, it follows the focus also to controls it has not seen.
        if (!nodes_.empty())
          PeerFor(control);
        UpdateStates(control);
      }
      return;
    case AccessibleEvent::kStates:
      UpdateStates(control);
      return;
    case AccessibleEvent::kName:
      if (IsTracked(control))
        delegate_->OnNameChanged(control);
      // An overlay is named by its message.
      for (CControlUI* c = control ? control->GetParent() : nullptr; c; c = c->GetParent()) {
        if (IsModalRole(c->GetAccessibleRole()) && IsTracked(c))
          delegate_->OnNameChanged(c);
      }
      return;
    case AccessibleEvent::kText:
    case AccessibleEvent::kCaret:
      UpdateText(control);
      return;
    case AccessibleEvent::kChildren:
      // An unexposed control's children live in its nearest exposed ancestor's list, so that list
      // is recomputed; null there means the top level.
      UpdateChildren(control && !IsExposed(control) ? ExposedParent(control) : control);
      return;
  }
}

void AccessibleTree::UpdateStates(CControlUI* control) {
  auto it = nodes_.find(control);
  if (!control || it == nodes_.end() || !it->second.peer)
    return;
  Node& node = it->second;
  uint32_t now = control->GetAccessibleStates();
  // XOR keeps the flipped bits: stored 0b0011 and now 0b0110 give changed 0b0101.
  uint32_t changed = now ^ node.states;
  node.states = now;
  if (changed)
    delegate_->OnStatesChanged(control, changed, now);
}

void AccessibleTree::UpdateText(CControlUI* control) {
  auto it = nodes_.find(control);
  CRichEditUI* edit = EditOf(control);
  if (!edit || it == nodes_.end() || !it->second.peer)
    return;
  Node& node = it->second;
  std::string text = edit->GetAccessibleText();
  if (text != node.text) {
    // Told as what was removed and what was inserted between the common start and end, cut at
    // character boundaries.
    size_t prefix = 0;
    while (prefix < text.size() && prefix < node.text.size() && text[prefix] == node.text[prefix])
      ++prefix;
    while (prefix > 0 && IsContinuationByte(text[prefix]))
      --prefix;
    size_t suffix = 0;
    // Bounded by what the prefix left, so the prefix and suffix never overlap: "aa" to "aaa" gives
    // prefix 2 and suffix 0, so "a" is inserted at 2. "abc" to "aXc" gives prefix 1 and suffix 1,
    // so "b" is removed and "X" inserted at 1.
    while (suffix < text.size() - prefix && suffix < node.text.size() - prefix &&
           text[text.size() - 1 - suffix] == node.text[node.text.size() - 1 - suffix])
      ++suffix;
    while (suffix > 0 && IsContinuationByte(text[text.size() - suffix]))
      --suffix;
    int at = CharCount(std::string_view(text).substr(0, prefix));
    std::string removed = node.text.substr(prefix, node.text.size() - prefix - suffix);
    std::string inserted = text.substr(prefix, text.size() - prefix - suffix);
    node.text = text;
    delegate_->OnTextChanged(control, at, removed, inserted);
  }
  // The caret is checked on text events too, and the text on caret events.
  int caret = edit->GetAccessibleCaret();
  if (caret != node.caret) {
    node.caret = caret;
    delegate_->OnCaretMoved(control, caret);
  }
}

void AccessibleTree::UpdateChildren(CControlUI* control) {
  auto it = nodes_.find(control);
  // Nothing is reported for a list no client has asked for.
  if (it == nodes_.end() || !it->second.children_known)
    return;  // no client has seen these children yet
  PeerFor(control);
  std::vector<CControlUI*> before = it->second.children;
  std::vector<CControlUI*> now = ExposedChildren(control);
  // Removals first, from the end, each at its index in the list as it then stands; the list
  // told is kept current before each event, since a client may ask while being told.
  std::vector<CControlUI*> current = before;
  // Going from the end, each removal's index in current equals its index in before, since only
  // later entries are gone yet.
  for (size_t i = before.size(); i-- > 0;) {
    if (std::find(now.begin(), now.end(), before[i]) != now.end())
      continue;
    current.erase(current.begin() + static_cast<std::ptrdiff_t>(i));
    nodes_[control].children = current;
    if (IsTracked(before[i])) {
      delegate_->OnChildRemoved(control, i, before[i]);
      // A child that has left the list keeps its node; its states are re-read so that a client
      // sees it hidden.
      UpdateStates(before[i]);
    }
  }
  for (size_t i = 0; i < now.size(); ++i) {
    if (std::find(before.begin(), before.end(), now[i]) != before.end())
      continue;
    // Insertions go in ascending order at their index in now, clamped to the list as it stands.
    current.insert(current.begin() + static_cast<std::ptrdiff_t>(std::min(i, current.size())),
                   now[i]);
    nodes_[control].children = current;
    bool is_new = !IsTracked(now[i]);
    PeerFor(now[i]);
    delegate_->OnChildAdded(control, i, now[i], is_new);
    // A known one tells what changed while it was away (an overlay showing again).
    if (!is_new)
      UpdateStates(now[i]);
  }
  // Kept children that only changed order are not reported; the cached list simply becomes now.
  nodes_[control].children = now;
}

void AccessibleTree::OnControlRemoved(CControlUI* control) {
  if (control == focused_)
    focused_ = nullptr;
  auto it = nodes_.find(control);
  if (!control || it == nodes_.end())
    return;
  bool has_peer = it->second.peer != nullptr;
  // Out of every list of children told to clients, with the event where it was one; the peer
  // is still there to be named in it.
  for (auto& [parent, parent_node] : nodes_) {
    auto child = std::find(parent_node.children.begin(), parent_node.children.end(), control);
    if (child == parent_node.children.end())
      continue;
    auto index = static_cast<size_t>(child - parent_node.children.begin());
    parent_node.children.erase(child);
    // A null parent is the top level, which is told without a peer of its own; other parents must
    // have a peer.
    if (has_peer && (!parent || parent_node.peer))
      delegate_->OnChildRemoved(parent, index, control);
  }
  // Found again because the delegate ran in between. The node is erased before its peer is
  // disconnected.
  it = nodes_.find(control);
  if (it == nodes_.end())
    return;
  std::unique_ptr<AccessiblePeer> peer = std::move(it->second.peer);
  nodes_.erase(it);
  if (peer)
    peer->Disconnect();
}

}  // namespace ui
