// The rules every platform's accessibility bridge shares: which controls a client sees and how
// they nest, and which of the window's changes are told, as the calls a bridge receives.
#include "ui/accessibletree.h"

#include "ui/button.h"
#include "ui/richedit.h"

#include "uitestutil.h"

namespace ui {
namespace {

std::string NameOf(CControlUI* control) {
  if (!control)
    return "window";
  return control->GetName().empty() ? std::string(control->GetClass()) : control->GetName();
}

std::string Names(const std::vector<CControlUI*>& controls) {
  std::string names;
  for (CControlUI* c : controls)
    names += (names.empty() ? "" : " ") + NameOf(c);
  return names;
}

// A bridge that writes down what it is told, one line a call.
class RecordingDelegate : public AccessibleTree::Delegate {
 public:
  class Peer : public AccessiblePeer {
   public:
    Peer(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
    void Disconnect() override { log_->push_back("gone " + name_); }

   private:
    std::vector<std::string>* log_;
    std::string name_;
  };

  std::unique_ptr<AccessiblePeer> CreatePeer(CControlUI* control) override {
    log.push_back("peer " + NameOf(control));
    return std::make_unique<Peer>(&log, NameOf(control));
  }
  void OnStatesChanged(CControlUI* control, uint32_t changed, uint32_t now) override {
    std::string line = "states " + NameOf(control);
    const std::pair<uint32_t, const char*> flags[] = {{kAccessibleEnabled, "enabled"},
                                                      {kAccessibleShowing, "showing"},
                                                      {kAccessibleFocused, "focused"},
                                                      {kAccessibleChecked, "checked"}};
    for (auto [flag, name] : flags)
      if (changed & flag)
        line += std::string(now & flag ? " +" : " -") + name;
    log.push_back(line);
  }
  void OnNameChanged(CControlUI* control) override { log.push_back("name " + NameOf(control)); }
  void OnTextChanged(CControlUI* control, int at, const std::string& removed,
                     const std::string& inserted) override {
    log.push_back("text " + NameOf(control) + " @" + std::to_string(at) + " -'" + removed + "' +'" +
                  inserted + "'");
  }
  void OnCaretMoved(CControlUI* control, int caret) override {
    log.push_back("caret " + NameOf(control) + " " + std::to_string(caret));
  }
  void OnChildRemoved(CControlUI* parent, size_t index, CControlUI* child) override {
    log.push_back("remove " + NameOf(parent) + "[" + std::to_string(index) + "] " + NameOf(child));
  }
  void OnChildAdded(CControlUI* parent, size_t index, CControlUI* child, bool is_new) override {
    log.push_back("add " + NameOf(parent) + "[" + std::to_string(index) + "] " + NameOf(child) +
                  (is_new ? " new" : ""));
  }

  // What was told since the last call.
  std::vector<std::string> Take() { return std::exchange(log, {}); }

  std::vector<std::string> log;
};

// Passes the paint manager's changes to the tree as a window host does.
class TreeHost : public OffscreenHost {
 public:
  TreeHost(CPaintManagerUI* manager, AccessibleTree* tree) : OffscreenHost(manager), tree_(tree) {}
  void OnAccessibleEvent(CControlUI* control, AccessibleEvent event) override {
    tree_->OnAccessibleEvent(control, event);
  }
  void OnControlRemoved(CControlUI* control) override { tree_->OnControlRemoved(control); }

 private:
  AccessibleTree* tree_;
};

class AccessibleTreeTest : public UiWindowTest {
 protected:
  using Log = std::vector<std::string>;

  void SetUp() override {
    UiWindowTest::SetUp();
    Build("layout_keyboard.xml");
    tree_ = std::make_unique<AccessibleTree>(manager_.get(), &delegate_);
    tree_host_ = std::make_unique<TreeHost>(manager_.get(), tree_.get());
    manager_->Init(tree_host_.get(), &timers_);
  }
  void TearDown() override {
    tree_.reset();
    UiWindowTest::TearDown();
  }
  // A client reads the window's top level.
  void Look() {
    tree_->ChildrenOf(nullptr);
    tree_->PeerFor(Find("root"));
    tree_->ChildrenOf(Find("root"));
  }

  RecordingDelegate delegate_;
  std::unique_ptr<AccessibleTree> tree_;
  std::unique_ptr<TreeHost> tree_host_;
};

// A container that is only drawn: no role of its own.
class Decoration : public CContainerUI {
 protected:
  AccessibleRole DefaultAccessibleRole() const override { return AccessibleRole::kNone; }
};

TEST_F(AccessibleTreeTest, VisibleControlsWithARoleAreExposedAndDecorationsGiveWayToTheirChildren) {
  auto* decoration = new Decoration;
  auto* inner_a = new CButtonUI;
  inner_a->SetName("inner_a");
  auto* inner_b = new CButtonUI;
  inner_b->SetName("inner_b");
  decoration->Add(inner_a);
  decoration->Add(inner_b);
  Find<CContainerUI>("modes")->Add(decoration);
  manager_->Render();

  EXPECT_EQ(Names(tree_->ChildrenOf(nullptr)), "root");
  // The hidden overlays are left out.
  EXPECT_EQ(Names(tree_->ChildrenOf(Find("root"))),
            "modes row secret_row HorizontalLayoutUI HorizontalLayoutUI save pages");
  // The decoration's children take its place; a role-less control without children is left out.
  EXPECT_EQ(Names(tree_->ChildrenOf(Find("modes"))),
            "mode_a mode_b mode_off mode_c inner_a inner_b");
  EXPECT_EQ(tree_->ExposedParent(inner_a), Find("modes"));
  EXPECT_EQ(Names(tree_->ChildrenOf(Find("secret_row"))), "secret_edit");
  EXPECT_EQ(tree_->ExposedParent(Find("root")), nullptr);
  EXPECT_EQ(tree_->ChildrenOf(Find("pages")).size(), 1u);  // the page shown

  // Hit-testing finds the deepest exposed control; a decoration belongs to what holds it.
  Rect edit = Find("name_edit")->GetPos();
  EXPECT_EQ(tree_->ExposedControlAt(edit.left + 1, edit.top + 1), Find("name_edit"));
  Rect icon = Find("icon")->GetPos();
  EXPECT_EQ(tree_->ExposedControlAt(icon.left + 1, icon.top + 1), Find("secret_row"));
  EXPECT_EQ(tree_->ExposedControlAt(-5, -5), nullptr);
  // An open overlay is on top of what it covers.
  Find("dialog")->SetVisible(true);
  manager_->Render();
  Rect ok = Find("dialog_ok")->GetPos();
  EXPECT_EQ(tree_->ExposedControlAt(ok.left + 1, ok.top + 1), Find("dialog_ok"));
}

TEST_F(AccessibleTreeTest, NothingIsToldBeforeAClientLooksAndThenOnlyWhatChanged) {
  Find("mode_b")->SetFocus();
  EXPECT_EQ(delegate_.Take(), Log{});

  // Peers are made parents first, with the states of the moment.
  tree_->PeerFor(Find("mode_b"));
  EXPECT_EQ(delegate_.Take(), (Log{"peer root", "peer modes", "peer mode_b"}));
  Find<COptionUI>("mode_b")->Activate();
  Find("save")->SetFocus();
  // mode_a is not told: no client has seen it. The focus follows to a control not seen yet.
  EXPECT_EQ(delegate_.Take(),
            (Log{"states mode_b +checked", "states mode_b -focused", "peer save"}));
  Find("save")->SetEnabled(false);
  EXPECT_EQ(delegate_.Take(), (Log{"states save -enabled"}));
  EXPECT_EQ(tree_->FindPeer(Find("mode_a")), nullptr);
}

TEST_F(AccessibleTreeTest, AnEditsChangesAreToldAsWhatWentOutAndWhatCameIn) {
  auto* edit = Find<CRichEditUI>("name_edit");
  edit->SetText("Pal wörld");
  tree_->PeerFor(edit);
  delegate_.Take();
  edit->SetText("Pal world");
  edit->SetText("Pal worlds");
  EXPECT_EQ(delegate_.Take(), (Log{"text name_edit @5 -'ö' +'o'", "text name_edit @9 -'' +'s'",
                                   "caret name_edit 10"}));
  // Through the way typed text goes: only where a user could type.
  EXPECT_TRUE(AccessibleTree::ReplaceEditText(edit, "new\nname"));
  EXPECT_EQ(edit->GetText(), "newname");
  EXPECT_EQ(notifier_.Count("textchanged"), 4);
  edit->SetReadOnly(true);
  EXPECT_FALSE(AccessibleTree::ReplaceEditText(edit, "x"));
  EXPECT_FALSE(AccessibleTree::ReplaceEditText(Find("save"), "x"));

  // A masked edit tells only how many characters it holds.
  auto* secret = Find<CRichEditUI>("secret_edit");
  tree_->PeerFor(secret);
  delegate_.Take();
  EXPECT_TRUE(AccessibleTree::ReplaceEditText(secret, "hunter2"));
  EXPECT_EQ(delegate_.Take(), (Log{"text secret_edit @0 -'' +'*******'", "caret secret_edit 7"}));
}

TEST_F(AccessibleTreeTest, OverlaysComingAndGoingAreToldToTheParentSeen) {
  Look();
  delegate_.Take();
  Find("dialog")->SetVisible(true);
  EXPECT_EQ(delegate_.Take(), (Log{"peer dialog", "add root[7] dialog new"}));
  // The user acts in the overlay: not under it. An overlay is named by its message.
  EXPECT_TRUE(AccessibleTree::CanAct(Find("dialog_ok")));
  EXPECT_FALSE(AccessibleTree::CanAct(Find("save")));
  Find("dialog_text")->SetText("Sure?");
  EXPECT_EQ(delegate_.Take(), (Log{"name dialog"}));

  Find("dialog")->SetVisible(false);
  EXPECT_EQ(delegate_.Take(), (Log{"remove root[7] dialog", "states dialog -showing"}));
  Find("dialog")->SetVisible(true);
  EXPECT_EQ(delegate_.Take(), (Log{"add root[7] dialog", "states dialog +showing"}));
}

TEST_F(AccessibleTreeTest, ControlsThatGoAreTakenOutAndTheirPeersDisconnected) {
  Look();
  tree_->PeerFor(Find("name_edit"));
  tree_->PeerFor(Find("save"));
  delegate_.Take();
  CControlUI* row = Find("row");
  static_cast<CContainerUI*>(row->GetParent())->Remove(row);
  // Each control seen goes; only a list of children told to a client is told of it, and it then
  // matches what is there.
  EXPECT_EQ(delegate_.Take(),
            (Log{"gone name_edit", "gone entry_box", "remove root[1] row", "gone row"}));
  EXPECT_EQ(Names(tree_->ChildrenOf(Find("root"))),
            "modes secret_row HorizontalLayoutUI HorizontalLayoutUI save pages");

  // The window goes: every peer is disconnected and nothing more is told or made.
  tree_->Detach();
  Log gone = delegate_.Take();
  std::sort(gone.begin(), gone.end());
  EXPECT_EQ(gone, (Log{"gone root", "gone save"}));
  Find("save")->SetEnabled(false);
  EXPECT_EQ(tree_->PeerFor(Find("save")), nullptr);
  EXPECT_EQ(delegate_.Take(), Log{});
}

}  // namespace
}  // namespace ui
