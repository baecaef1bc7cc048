// The control panel's layout from the linked skin package, built as start-up builds it (custom
// control classes registered), without a display. Besides the checks, the tests write what the
// window looks like, page by page and overlay by overlay, to QUILLOR_SKIN_PREVIEW_DIR.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "custom_control/customcontrols.h"
#include "gfx/canvas.h"
#include "gfx/image.h"
#include "resourceloader.h"
#include "ui/button.h"
#include "ui/combo.h"
#include "ui/container.h"
#include "ui/dialogbuilder.h"
#include "ui/label.h"
#include "ui/layouts.h"
#include "ui/offscreenhost.h"
#include "ui/paintmanager.h"
#include "ui/resourcemanager.h"
#include "ui/timerservice.h"
#include "ui/uiutil.h"

namespace {

// The layout is read from the linked package both when the window is built and when its attribute
// values are scanned for picture names and text ids.
constexpr char kLayout[] = "MainWindow_en.xml";

// The overlays the window shows over its pages, bottom to top.
const char* const kOverlays[] = {"loading_layout_v",  "common_loading",         "popwarning_layout",
                                 "save_setting_host", "choose_local_path_host", "save_empty_host",
                                 "rollback_host",     "floating_text"};

// SetUp registers the custom control classes and loads the package and the English table into the
// shared resource manager before any test builds the window. TearDown releases manager_ before
// host_, the reverse of what member destruction order would do, because the manager was
// initialised with that host. It then empties the shared resource manager so the next test starts
// clean.
class MainWindowLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterCustomControls();
    auto& resources = ui::CResourceManager::GetInstance();
    resources.Reset();
    LoadSkinPackage();
    ASSERT_TRUE(resources.HasPackage());
    // A test stops here if the English text table fails to load from the package.
    ASSERT_TRUE(resources.LoadLanguage("language\\en.xml"));
  }
  void TearDown() override {
    manager_.reset();
    host_.reset();
    ui::CResourceManager::GetInstance().Reset();
  }

  // Each call makes a new manager and host. Assigning manager_ first destroys the old manager
  // while the old host still exists, so a second Build at another DPI cleanly replaces the window.
  // The DPI is set before the layout is created, and one render lays the window out so positions
  // can be read at once; at 144 DPI the 256-wide sign-in button comes out 384 wide.
  void Build(int dpi = 96) {
    manager_ = std::make_unique<ui::CPaintManagerUI>();
    host_ = std::make_unique<ui::OffscreenHost>(manager_.get());
    manager_->Init(host_.get(), &timers_);
    manager_->SetDPI(dpi);
    ui::CDialogBuilder builder;
    std::string error;
    ui::CControlUI* root = builder.Create(kLayout, manager_.get(), &error);
    ASSERT_TRUE(root) << error;
    // The builder may return a root and still report a problem, so an empty message is demanded
    // separately.
    EXPECT_EQ(error, "");
    manager_->AttachDialog(root);
    manager_->Render();
  }

  // A missing name records a failure that carries the name, and the null pointer is still returned
  // to the caller.
  ui::CControlUI* Find(const std::string& name) {
    ui::CControlUI* c = manager_->FindControl(name);
    EXPECT_TRUE(c) << name;
    return c;
  }
  ui::CTabLayoutUI* Tab(const std::string& name) {
    return ui::ControlCast<ui::CTabLayoutUI>(Find(name), "TabLayout");
  }
  // Shows exactly one overlay (or none) and lays the window out again.
  void ShowOverlay(const std::string& shown) {
    // Comparing with a std::string compares the text, so passing "" hides every overlay, since
    // none is named that way.
    for (const char* name : kOverlays)
      Find(name)->SetVisible(name == shown);
    // Rendering after the visibility change recomputes positions before any GetPos is read.
    manager_->Render();
  }
  // The current state is rendered and written as name.png, and the folder is created if needed.
  // The temporary stream is flushed and closed at the end of the statement.
  void WritePreview(const std::string& name) {
    gfx::Image* image = manager_->Render();
    ASSERT_TRUE(image);
    std::filesystem::create_directories(QUILLOR_SKIN_PREVIEW_DIR);
    std::ofstream(std::filesystem::path(QUILLOR_SKIN_PREVIEW_DIR) / (name + ".png"),
                  std::ios::binary)
        << image->EncodePng();
  }
  // Adds controls written in the layout language (with the window's styles) to a container,
  // the way the window's code fills its lists.
  void AddFromMarkup(const std::string& container, const std::string& xml) {
    ui::CDialogBuilder builder;
    std::string error;
    // Built with the window's manager, the markup can use the window's named styles such as
    // switch_option or dropdown_style.
    ui::CControlUI* c = builder.CreateFromString(xml, "sample.xml", manager_.get(), &error);
    ASSERT_TRUE(c) << error;
    ui::ControlCast<ui::CContainerUI>(Find(container), "Container")->Add(c);
  }
  // Every call renders again, so a pixel read reflects any change made since the last render.
  gfx::Color Pixel(int x, int y) { return manager_->Render()->PixelAt(x, y); }

  // Timers are driven by hand, so nothing fires between the test's steps.
  ui::ManualTimerService timers_;
  std::unique_ptr<ui::CPaintManagerUI> manager_;
  std::unique_ptr<ui::OffscreenHost> host_;
};

// This test checks that each named control exists with the interface it is used through, and also
// checks the mode group, the starting pages and the window's own size, caption and shadow
// settings.
TEST_F(MainWindowLayoutTest, BuildsWithEveryControlTheWindowUses) {
  ASSERT_NO_FATAL_FAILURE(Build());
  struct Named {
    const char* name;
    const char* kind;  // an interface the control must have
  };
  const Named controls[] = {
      {"content_tab", "TabLayout"},
      {"token_edit", "RichEdit"},
      {"confirm_button", "Button"},
      {"charge_button", "Button"},
      {"closebtn", "Button"},
      {"server_status_label", "Label"},
      {"refresh_memory_button", "Button"},
      {"reboot_btn", "Button"},
      {"save_setting_button", "Button"},
      {"config_tab", "TabLayout"},
      {"edit_item_host", "VerticalLayout"},
      {"save_button", "Button"},
      {"loading_layout_v", "Container"},
      {"loading_text", "Label"},
      {"common_loading", "Container"},
      {"floating_text", "Label"},
      {"popwarning_layout", "Container"},
      {"warning_text", "Label"},
      {"ok_button", "Button"},
      {"cancel_button", "Button"},
      {"close_warning", "Button"},
      {"save_setting_host", "Container"},
      {"upload_save_btn", "Button"},
      {"clear_remote_btn", "Button"},
      {"restore_remote_btn", "Button"},
      {"close_save_setting_host_button", "Button"},
      {"choose_local_path_host", "Container"},
      {"auto_detect_button", "Button"},
      {"manual_choose_button", "Button"},
      {"cancel_choose_local_path_button", "Button"},
      {"save_empty_host", "Container"},
      {"save_empty_title_label", "Label"},
      {"cancel_save_empty_button", "Button"},
      {"cancel_save_empty_button2", "Button"},
      {"choose_file_button", "Button"},
      {"rollback_host", "Container"},
      {"rollback_item_host", "VerticalLayout"},
      {"cancel_rollback_button", "Button"},
      {"cancel_rollback_button2", "Button"},
      {"choose_roolback_button", "Button"},
  };
  for (const Named& c : controls) {
    ui::CControlUI* control = manager_->FindControl(c.name);
    ASSERT_TRUE(control) << c.name;
    // GetInterface is asked by interface name, so a control of a derived class passes as long as
    // it exposes the named interface.
    EXPECT_TRUE(control->GetInterface(c.kind)) << c.name << " is no " << c.kind;
  }

  // server_group: four options with user data 0 to 3, the first selected.
  const auto* group = manager_->GetOptionGroup("server_group");
  ASSERT_TRUE(group);
  // The group has four options whose user data runs "0" to "3", so index i must carry
  // std::to_string(i), and only index 0 may be selected.
  ASSERT_EQ(group->size(), 4u);
  for (size_t i = 0; i < group->size(); ++i) {
    auto* option = ui::ControlCast<ui::COptionUI>((*group)[i], "Option");
    ASSERT_TRUE(option);
    EXPECT_EQ(option->GetUserData(), std::to_string(i));
    EXPECT_EQ(option->IsSelected(), i == 0);
  }

  // The window starts on the sign-in page and Normal's picture, with every overlay hidden.
  EXPECT_EQ(Tab("content_tab")->GetCurSel(), 0);
  EXPECT_EQ(Tab("config_tab")->GetCurSel(), 0);
  for (const char* name : kOverlays)
    EXPECT_FALSE(Find(name)->IsVisible()) << name;

  // The window's own settings.
  EXPECT_EQ(manager_->GetInitSize().cx, 596);
  EXPECT_EQ(manager_->GetInitSize().cy, 700);
  EXPECT_EQ(manager_->GetMinInfo().cx, 596);
  EXPECT_EQ(manager_->GetMaxInfo().cy, 700);
  EXPECT_EQ(manager_->GetCaptionRect().bottom, 68);
  EXPECT_EQ(manager_->GetShadow().image, "bgshadw.png");
  EXPECT_EQ(manager_->GetShadow().size, 9);
  EXPECT_EQ(manager_->GetShadow().corner.left, 25);
}

// Rectangles are left, top, right and bottom at 96 DPI. Centred items follow from the 596-pixel
// width: the 320-wide title starts at (596 - 320) / 2 = 138, and the 118-wide icon at (596 - 118)
// / 2 = 239, ending at 357.
TEST_F(MainWindowLayoutTest, ControlsSitWhereTheLayoutTablePutsThem) {
  ASSERT_NO_FATAL_FAILURE(Build());
  struct Placed {
    const char* overlay;  // shown first, or "" for the page
    const char* name;
    ui::Rect rect;
  };
  const Placed placed[] = {
      {"", "title_label", {138, 40, 458, 70}},
      {"", "closebtn", {560, 16, 580, 36}},
      {"", "content_tab", {0, 0, 596, 700}},
      // sign-in page, each element centred, the paddings above it
      {"", "login_icon", {239, 160, 357, 266}},
      {"", "token_box", {128, 286, 468, 330}},
      {"", "token_edit", {128, 293, 468, 323}},
      {"", "forgotten_serial_label", {33, 344, 563, 362}},
      {"", "charge_button", {208, 382, 388, 420}},
      {"", "confirm_button", {170, 500, 426, 544}},
      // overlays
      {"loading_layout_v", "loading_layout_v", {0, 650, 596, 670}},
      {"common_loading", "common_loading", {0, 0, 596, 700}},
      {"common_loading", "common_loading_box", {177, 315, 419, 385}},
      {"popwarning_layout", "popwarning_box", {100, 210, 500, 460}},
      {"popwarning_layout", "popwarning_icon", {281, 242, 319, 280}},
      {"popwarning_layout", "warning_text", {130, 294, 470, 374}},
      {"popwarning_layout", "cancel_button", {186, 392, 290, 424}},
      {"popwarning_layout", "ok_button", {310, 392, 414, 424}},
      {"popwarning_layout", "close_warning", {466, 224, 486, 244}},
      {"save_setting_host", "save_setting_box", {15, 167, 581, 533}},
      {"save_setting_host", "save_setting_icon", {268, 223, 328, 283}},
      {"save_setting_host", "save_setting_title", {33, 295, 563, 345}},
      {"save_setting_host", "upload_save_btn", {194, 356, 402, 396}},
      {"save_setting_host", "clear_remote_btn", {194, 410, 402, 450}},
      {"save_setting_host", "restore_remote_btn", {194, 464, 402, 504}},
      {"save_setting_host", "close_save_setting_host_button", {548, 186, 568, 206}},
      {"choose_local_path_host", "choose_local_path_box", {127, 235, 469, 465}},
      {"choose_local_path_host", "auto_detect_button", {233, 334, 363, 366}},
      {"choose_local_path_host", "manual_choose_button", {233, 384, 363, 416}},
      {"choose_local_path_host", "cancel_choose_local_path_button", {435, 249, 455, 269}},
      {"save_empty_host", "save_empty_box", {127, 198, 469, 518}},
      {"save_empty_host", "save_empty_title_label", {148, 292, 448, 352}},
      {"save_empty_host", "save_empty_hint_box", {157, 366, 439, 442}},
      {"save_empty_host", "cancel_save_empty_button", {184, 466, 288, 498}},
      {"save_empty_host", "choose_file_button", {308, 466, 412, 498}},
      {"save_empty_host", "cancel_save_empty_button2", {435, 212, 455, 232}},
      {"rollback_host", "rollback_box", {127, 198, 469, 498}},
      {"rollback_host", "rollback_item_host", {157, 264, 439, 428}},
      {"rollback_host", "cancel_rollback_button", {184, 446, 288, 478}},
      {"rollback_host", "choose_roolback_button", {308, 446, 412, 478}},
      {"rollback_host", "cancel_rollback_button2", {435, 212, 455, 232}},
      {"floating_text", "floating_text", {250, 223, 544, 293}},
  };
  // The four edges are compared one by one, so a failure shows which edge moved and names the
  // control.
  auto check = [&](const Placed& p) {
    const ui::Rect& r = Find(p.name)->GetPos();
    EXPECT_EQ(r.left, p.rect.left) << p.name;
    EXPECT_EQ(r.top, p.rect.top) << p.name;
    EXPECT_EQ(r.right, p.rect.right) << p.name;
    EXPECT_EQ(r.bottom, p.rect.bottom) << p.name;
  };
  for (const Placed& p : placed) {
    // The entry's overlay is shown, or none for page entries, and the window is laid out again
    // before its rectangle is read.
    ShowOverlay(p.overlay);
    check(p);
  }

  // The control page: status in the top bar, the title in the gap below it, then the buttons,
  // the modes, the preset pictures or the form, and the save button above the busy strip.
  ShowOverlay("");
  // Content tab index 1 is the control page, and it must be rendered before its positions are
  // valid.
  Tab("content_tab")->SelectItem(1);
  manager_->Render();
  const Placed control_page[] = {
      {"", "server_status_host", {52, 0, 544, 44}},
      {"", "reboot_btn", {166, 86, 288, 120}},
      {"", "save_setting_button", {308, 86, 430, 120}},
      {"", "mode_normal_option", {52, 142, 169, 182}},
      {"", "mode_casual_option", {177, 142, 294, 182}},
      {"", "mode_hard_option", {302, 142, 419, 182}},
      {"", "mode_custom_option", {427, 142, 544, 182}},
      {"", "config_tab", {40, 209, 556, 575}},
      {"", "mode1_picture", {177, 234, 419, 550}},
      {"", "save_button", {52, 593, 544, 637}},
  };
  for (const Placed& p : control_page)
    check(p);
  // The 16-high refresh link is centred in the 44-high status bar: (44 - 16) / 2 = 14 gives a top
  // of 14 and a bottom of 30.
  const ui::Rect& refresh = Find("refresh_memory_button")->GetPos();
  EXPECT_EQ(refresh.width(), 60);
  EXPECT_EQ(refresh.top, 14);
  EXPECT_EQ(refresh.bottom, 30);
  EXPECT_EQ(Find("server_status_label")->GetPos().height(), 16);
  // The status label's width follows its text; the refresh link follows it 10 apart.
  Find("server_status_label")->SetText("Server load is good 61%");
  manager_->Render();
  const ui::Rect& label = Find("server_status_label")->GetPos();
  EXPECT_GT(label.width(), 22 + 100);
  EXPECT_EQ(Find("refresh_memory_button")->GetPos().left, label.right + 10);

  // The form's rows (492 wide) fill the column; its scroll bar sits in the margin to their right.
  Tab("config_tab")->SelectItem(3);
  manager_->Render();
  ui::CControlUI* form = Find("edit_item_host");
  EXPECT_EQ(form->GetPos().left, 40);
  auto* container = ui::ControlCast<ui::CContainerUI>(form, "Container");
  EXPECT_EQ(container->GetInset().left, 12);
  EXPECT_GE(form->GetPos().right - 52 - 6, 492);
}

// This test works without building the window. It parses the layout's raw XML and gathers every
// attribute value through the XPath //@*, including values that hold whole style or descriptor
// strings.
TEST_F(MainWindowLayoutTest, EveryPictureAndTextIdTheLayoutNamesExists) {
  std::string xml;
  ASSERT_TRUE(ui::CResourceManager::GetInstance().ReadFile(kLayout, &xml));
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_buffer(xml.data(), xml.size()));
  // Attribute values of the layout and of its styles' attribute lists.
  std::vector<std::string> values;
  for (pugi::xpath_node n : doc.select_nodes("//@*"))
    values.push_back(n.attribute().value());
  int pictures = 0, ids = 0;
  for (const std::string& value : values) {
    // Picture names end in .png or .svg; they may sit inside descriptors and style lists.
    for (size_t end = value.find(".svg"); end != std::string::npos;
         end = value.find(".svg", end + 1)) {
      // The search walks back from ".svg" to the nearest quote, space or equals sign, and the name
      // runs from just after it through the extension. In "file='drop_normal.svg' dest='...'" this
      // gives drop_normal.svg. With no delimiter, npos + 1 wraps to 0, so the name starts at the
      // value's beginning.
      size_t begin = value.find_last_of("'\" =", end);
      std::string name = value.substr(begin + 1, end + 4 - begin - 1);
      EXPECT_TRUE(ui::CResourceManager::GetInstance().HasFile(name)) << name;
      ++pictures;
    }
    for (size_t end = value.find(".png"); end != std::string::npos;
         end = value.find(".png", end + 1)) {
      size_t begin = value.find_last_of("'\" =", end);
      std::string name = value.substr(begin + 1, end + 4 - begin - 1);
      EXPECT_TRUE(ui::CResourceManager::GetInstance().HasFile(name)) << name;
      ++pictures;
    }
    // A value starting with res_ is taken as a text id. An id missing from the table comes back
    // unchanged from GetText, so getting the id itself back counts as unknown.
    if (value.rfind("res_", 0) == 0) {
      EXPECT_NE(ui::CResourceManager::GetInstance().GetText(value), value)
          << "unknown id " << value;
      ++ids;
    }
  }
  // The lower bounds of 20 make sure the scan actually found pictures and ids, so the checks above
  // did not pass on nothing.
  EXPECT_GT(pictures, 20);
  EXPECT_GT(ids, 20);
}

// This test renders the sign-in page, the control page in each mode, the form with sample rows,
// each overlay, and the sign-in and control pages at larger scales. It writes a preview for each
// and spot-checks pixels.
TEST_F(MainWindowLayoutTest, RendersEveryPageAndOverlay) {
  ASSERT_NO_FATAL_FAILURE(Build());
  // Sign-in page: the window's background, the sign-in button's blue, transparent corners.
  WritePreview("page0_sign_in");
  // (30, 600) lies in plain background, and each channel is allowed a distance of 6. (298, 530)
  // lies inside the sign-in button's rectangle, 170..426 by 500..544, and (0, 0) is a transparent
  // window corner.
  gfx::Color background = Pixel(30, 600);
  EXPECT_NEAR(gfx::ColorR(background), 0x20, 6);
  EXPECT_NEAR(gfx::ColorG(background), 0x22, 6);
  EXPECT_NEAR(gfx::ColorB(background), 0x26, 6);
  gfx::Color login = Pixel(298, 530);
  EXPECT_GT(gfx::ColorB(login), 0xE0);
  EXPECT_LT(gfx::ColorR(login), 0x60);
  EXPECT_EQ(gfx::ColorA(Pixel(0, 0)), 0);
  Find("token_edit")->SetText("demo-token-0001");
  WritePreview("page0_sign_in_typed");
  // Moving the pointer over the sign-in button and then to (298, 400), inside the purchase button
  // at 382..420, makes each one hot for its preview. The pointer is parked at (5, 690), away from
  // both, before the disabled, empty state is captured.
  host_->MoveTo(298, 522);
  WritePreview("page0_sign_in_login_hot");
  host_->MoveTo(298, 400);
  WritePreview("page0_sign_in_purchase_hot");
  host_->MoveTo(5, 690);
  Find("confirm_button")->SetEnabled(false);
  Find("token_edit")->SetText("");
  WritePreview("page0_sign_in_empty");

  // Control page with each preset picture, and the status of a loaded server.
  Tab("content_tab")->SelectItem(1);
  // The status row is given an icon, text and colours directly, so the preview shows a loaded
  // server without any server being involved.
  Find("server_status_label")->SetBkImage("file='state_normal.svg' dest='0,0,17,16'");
  Find("server_status_label")->SetText("Server load low 42%");
  ui::CControlUI* status_row = Find("server_status_host");
  status_row->SetBkColor(0x4A34D178);
  status_row->SetBkColor2(ui::ParseColor("#1B1A18 4%"));
  static_cast<ui::CLabelUI*>(Find("server_status_label"))->SetTextColor(0x4A34D178);
  const char* modes[] = {"page1_normal", "page1_casual", "page1_hard"};
  // For each of the first three modes, option i and config tab i are selected together, and the
  // point (298, 300) lies inside the preset picture's rectangle 177..419 by 234..550.
  for (int i = 0; i < 3; ++i) {
    ui::ControlCast<ui::COptionUI>((*manager_->GetOptionGroup("server_group"))[i], "Option")
        ->Selected(true);
    Tab("config_tab")->SelectItem(i);
    WritePreview(modes[i]);
    // The preset picture shows over its panel.
    EXPECT_NE(Pixel(298, 300), 0xFF242731u) << modes[i];
  }

  // The form of the custom mode with sample rows of its three kinds, made like the form's rows
  // (names and values spanning the row's height) to show the switch and drop-down styles.
  ui::ControlCast<ui::COptionUI>((*manager_->GetOptionGroup("server_group"))[3], "Option")
      ->Selected(true);
  Tab("config_tab")->SelectItem(3);
  // All sample rows share these attributes, and the width of 492 matches the width the form's rows
  // are expected to have.
  const std::string row_attributes =
      "width='492' height='44' bordersize='1' bordercolor='#FFFFFF 14%' childpadding='4' "
      "inset='14,0,14,0' bkcolor='#FFFFFF 6%'";
  // Each of the three rounds adds a number row, a switch row that alternates off and on, and a
  // drop-down row named sample_combo_i, giving nine rows in all.
  for (int i = 0; i < 3; ++i) {
    AddFromMarkup(
        "edit_item_host",
        "<HorizontalLayout " + row_attributes +
            ">"
            "<Label text='Exp Rate' height='44' textcolor='#FFFFFFFF'/>"
            "<HorizontalLayout width='240' height='44' childpadding='4'>"
            "<RichEditEx text='1.000000' height='16' padding='0,14,0,0' textcolor='#FFFFFFFF'/>"
            "<Label width='130' height='44' font='100' textcolor='#FF8A8A8A' endellipsis='true' "
            "text='Range: 0.100000-20.000000'/></HorizontalLayout></HorizontalLayout>");
    AddFromMarkup("edit_item_host", "<HorizontalLayout " + row_attributes +
                                        ">"
                                        "<Label text='Is PvP' height='44' textcolor='#FFFFFFFF'/>"
                                        "<OptionEx style='switch_option' selected='" +
                                        std::string(i % 2 ? "true" : "false") +
                                        "'/></HorizontalLayout>");
    AddFromMarkup("edit_item_host",
                  "<HorizontalLayout " + row_attributes +
                      ">"
                      "<Label text='Death Penalty' height='44' textcolor='#FFFFFFFF'/>"
                      "<ComboEx name='sample_combo_" +
                      std::to_string(i) +
                      "' style='dropdown_style' "
                      "dropbox=\"bkcolor='#FF292E36' bordersize='0'\" "
                      "normalimage=\"file='drop_normal.svg' dest='216,15,230,29'\" "
                      "pushedimage=\"file='drop_select.svg' dest='216,15,230,29'\">"
                      "<ListLabelElement text='None' height='40' width='247'/>"
                      "<ListLabelElement text='Item' height='40' width='247'/>"
                      "<ListLabelElement text='ItemAndEquipment' height='40' width='247'/>"
                      "<ListLabelElement text='All' height='40' width='247'/>"
                      "</ComboEx></HorizontalLayout>");
  }
  // The first drop-down is set to its fourth entry, All, and is then opened for a second preview.
  // It is closed afterwards so the overlay previews that follow are taken with it shut.
  auto* combo = ui::ControlCast<ui::CComboUI>(Find("sample_combo_0"), "Combo");
  combo->SelectItem(3);
  WritePreview("page1_custom_form");
  combo->Activate();
  WritePreview("page1_custom_form_dropped");
  combo->CloseDropBox();

  // The overlays in turn.
  for (const char* name : kOverlays) {
    ShowOverlay(name);
    if (std::string(name) == "floating_text")
      static_cast<ui::CLabelUI*>(Find(name))->SetText("res_update_config_ok");
    if (std::string(name) == "popwarning_layout") {
      static_cast<ui::CLabelUI*>(Find("warning_text"))->SetText("res_save_config_tip");
      Find("ok_button")->SetText("confirm(3)");
      Find("ok_button")->SetEnabled(false);
    }
    if (std::string(name) == "rollback_host") {
      // Seven sample saves fill the rollback list. The second one is selected and the choose
      // button is enabled, so the preview shows a chosen entry.
      for (const char* save : {"2026-12-14 21:05:11", "2026-12-14 09:30:42", "2026-12-13 22:17:05",
                               "2026-12-13 10:00:00", "2026-12-12 18:45:30", "2026-12-12 08:12:19",
                               "2026-12-11 20:01:55"})
        AddFromMarkup("rollback_item_host",
                      std::string("<OptionEx style='check_option' text='") + save + "'/>");
      ui::ControlCast<ui::COptionUI>(
          ui::ControlCast<ui::CContainerUI>(Find("rollback_item_host"), "Container")->GetItemAt(1),
          "Option")
          ->Selected(true);
      Find("choose_roolback_button")->SetEnabled(true);
    }
    WritePreview(std::string("overlay_") + name);
  }
  // The dimmed overlays darken the page under them.
  ShowOverlay("popwarning_layout");
  // The plain background's red is about 0x20, so a value below that at (30, 100) shows the dimming
  // layer lying over the page.
  EXPECT_LT(gfx::ColorR(Pixel(30, 100)), 0x20);

  // The same window at 150 and 200 percent.
  ASSERT_NO_FATAL_FAILURE(Build(144));
  WritePreview("page0_sign_in_150");
  EXPECT_EQ(Find("confirm_button")->GetPos().width(), 384);
  ASSERT_NO_FATAL_FAILURE(Build(192));
  Tab("content_tab")->SelectItem(1);
  WritePreview("page1_normal_200");
  EXPECT_EQ(Find("save_button")->GetPos().top, 2 * 593);
}

// At each scale the window is rendered and its scale's shadow picture is drawn as a nine-part
// frame over a light desktop. The window is then placed inside that frame, one band in from each
// side.
TEST_F(MainWindowLayoutTest, ShadowFramesTheWindowAtEachScale) {
  // The window over its shadow on a light desktop, the shadow drawn as the window host draws it:
  // the scale's picture in nine parts with the layout's corners, the band scaled.
  struct Scale {
    int dpi;
    const char* picture;
  };
  for (const Scale& s :
       {Scale{96, "bgshadw.png"}, Scale{120, "bgshadw@125.png"}, Scale{144, "bgshadw@150.png"},
        Scale{168, "bgshadw@175.png"}, Scale{192, "bgshadw@200.png"}}) {
    ASSERT_NO_FATAL_FAILURE(Build(s.dpi));
    gfx::Image* window = manager_->Render();
    ASSERT_TRUE(window);
    gfx::ImagePtr shadow = manager_->GetImage(s.picture);
    ASSERT_TRUE(shadow) << s.picture;
    // The band is the layout's shadow size of 9 scaled for the DPI. The desktop is one band larger
    // on every side than the window.
    int band = manager_->Scale(manager_->GetShadow().size);
    auto desktop = gfx::Image::Create(window->width() + 2 * band, window->height() + 2 * band);
    desktop->Clear(0xFFD8DCE4);
    {
      gfx::Canvas canvas(desktop.get());
      const ui::Rect& corner = manager_->GetShadow().corner;
      // The source rectangle marks the part of the picture that is stretched. With corners of 25
      // on a 64-pixel picture, that part is 25..39 in each direction, and the corners are kept
      // unscaled.
      canvas.DrawImageNine(*shadow,
                           {corner.left, corner.top, shadow->width() - corner.right,
                            shadow->height() - corner.bottom},
                           gfx::RectF(0, 0, desktop->width(), desktop->height()));
      canvas.DrawImageRect(*window, gfx::RectF(0, 0, window->width(), window->height()),
                           gfx::RectF(band, band, band + window->width(), band + window->height()));
    }
    // Just outside the window's edge the desktop is darkened; at the picture's border it is not.
    int middle = desktop->height() / 2;
    // The desktop's red is 0xD8. One pixel outside the window's edge it must be more than 0x20
    // darker, while the desktop's outermost column may differ by at most 2.
    EXPECT_LT(gfx::ColorR(desktop->PixelAt(band - 1, middle)), 0xD8 - 0x20) << s.picture;
    EXPECT_GE(gfx::ColorR(desktop->PixelAt(0, middle)), 0xD8 - 2) << s.picture;
    std::filesystem::create_directories(QUILLOR_SKIN_PREVIEW_DIR);
    // The file name gives the scale in percent, dpi * 100 / 96: 120 gives 125, 144 gives 150, 168
    // gives 175 and 192 gives 200.
    std::ofstream(std::filesystem::path(QUILLOR_SKIN_PREVIEW_DIR) /
                      ("shadow_" + std::to_string(s.dpi * 100 / 96) + ".png"),
                  std::ios::binary)
        << desktop->EncodePng();
  }
}

}  // namespace
