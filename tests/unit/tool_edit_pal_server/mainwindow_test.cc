// The control panel window without a display: the real skin layout in an off-screen host, timers
// moved by hand, a clock set by the test, and the stand-in service in-process for every request.
#include "tool_edit_pal_server/mainwindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "base/messageloopforui.h"
#include "custom_control/customcontrols.h"
#include "easyhttprequest_testloop.h"
#include "faultplan.h"
#include "resourceloader.h"
#include "support/scopedtempdir.h"
#include "support/testutil.h"
#include "ui/label.h"
#include "ui/layouts.h"
#include "ui/offscreenhost.h"
#include "ui/resourcemanager.h"
#include "ui/richedit.h"
#include "ui/timerservice.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr int64_t kStartTime = 1700000000;

class MainWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test_support::ClearProxyEnvironment();
    test_support::IgnoreSigpipe();
    RegisterCustomControls();
  }

  void SetUp() override {
    ui::CResourceManager::GetInstance().Reset();
    LoadSkinPackage();
    ASSERT_TRUE(sandbox_.Start());
    OpenWindow();
  }

  void TearDown() override {
    CloseWindow();
    ui::CResourceManager::GetInstance().Reset();
  }

  void OpenWindow() {
    MainWindow::Environment environment;
    environment.service_base_address = sandbox_.base_address();
    environment.settings_copy = temp_.path() / "NorrPalServerConfig.ini";
    environment.clock = [this] { return now_; };
    environment.quit_main_loop = [this] { ++quit_count_; };
    window_ = std::make_unique<MainWindow>(environment);
    host_ = std::make_unique<ui::OffscreenHost>(&window_->GetPaintManager());
    std::string error;
    ASSERT_TRUE(window_->Create(host_.get(), &timers_, &error)) << error;
    host_->Render();
  }

  void CloseWindow() {
    window_.reset();
    host_.reset();
  }

  ui::CControlUI* Find(const char* name) {
    ui::CControlUI* control = window_->GetPaintManager().FindControl(name);
    EXPECT_TRUE(control) << name;
    return control;
  }
  int SelectedPage() { return static_cast<ui::CTabLayoutUI*>(Find("content_tab"))->GetCurSel(); }
  std::string Shown(const char* name) { return Find(name)->GetDisplayText(); }
  bool Visible(const char* name) { return Find(name)->IsVisible(); }

  void TypeToken(const std::string& text) {
    host_->Render();
    host_->ClickControl(Find("token_edit"));
    host_->TypeText(text);
  }

  // Runs the UI loop's due work until `done` holds, at most 20 seconds. (The loop is never Run:
  // a run closes it, and a test waits several times.)
  bool RunUntil(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      loop_.RunUntilIdle();
      std::this_thread::sleep_for(milliseconds(2));
    }
    return done();
  }
  // Runs the loop's due work for `duration`.
  void RunFor(milliseconds duration) {
    auto end = std::chrono::steady_clock::now() + duration;
    RunUntil([end] { return std::chrono::steady_clock::now() >= end; });
  }

  size_t RequestCount(const std::string& endpoint) {
    size_t count = 0;
    for (const auto& request : sandbox_.requests())
      count += request.endpoint == endpoint;
    return count;
  }

  void Fault(const std::string& endpoint, sandbox::Fault fault) {
    sandbox_.server().service().faults().Set(endpoint, fault);
  }

  base::MessageLoopForUI loop_;
  test_support::ScopedTempDir temp_;
  request_test::Sandbox sandbox_;
  ui::ManualTimerService timers_;
  int64_t now_ = kStartTime;
  int quit_count_ = 0;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<ui::OffscreenHost> host_;
};

TEST_F(MainWindowTest, StartsOnTheSignInPageWithEveryOverlayHidden) {
  EXPECT_EQ(SelectedPage(), 0);
  for (const char* overlay :
       {"loading_layout_v", "common_loading", "popwarning_layout", "save_setting_host",
        "choose_local_path_host", "save_empty_host", "rollback_host", "floating_text"})
    EXPECT_FALSE(Visible(overlay)) << overlay;
  EXPECT_FALSE(Find("confirm_button")->IsEnabled());
  EXPECT_EQ(Shown("warning_text"),
            ui::CResourceManager::GetInstance().GetText("res_save_config_tip"));
  EXPECT_FALSE(window_->schema_items().empty());
}

TEST_F(MainWindowTest, ConfirmButtonFollowsTheTokenText) {
  TypeToken("a");
  EXPECT_TRUE(Find("confirm_button")->IsEnabled());
  host_->Key(ui::VK_BACK);
  EXPECT_EQ(static_cast<ui::CRichEditUI*>(Find("token_edit"))->GetText(), "");
  EXPECT_FALSE(Find("confirm_button")->IsEnabled());
}

TEST_F(MainWindowTest, SignInShowsTheControlPageAndAsksForTheLoad) {
  TypeToken(sandbox_.token());
  host_->ClickControl(Find("confirm_button"));
  // Busy while the answer is out.
  EXPECT_TRUE(Visible("loading_layout_v"));
  EXPECT_FALSE(Find("token_edit")->IsEnabled());
  EXPECT_FALSE(Find("confirm_button")->IsEnabled());

  ASSERT_TRUE(RunUntil([&] { return SelectedPage() == 1; }));
  EXPECT_FALSE(Visible("loading_layout_v"));
  EXPECT_TRUE(Find("confirm_button")->IsEnabled());
  ASSERT_TRUE(RunUntil([&] { return !Shown("server_status_label").empty(); }));
  EXPECT_EQ(Shown("server_status_label"), "Server load low 42%");
  EXPECT_EQ(RequestCount("verify"), 1u);
  EXPECT_EQ(RequestCount("memory"), 1u);
  EXPECT_TRUE(Find("refresh_memory_button")->IsEnabled());
  EXPECT_EQ(Shown("refresh_memory_button"), "Refresh");
}

TEST_F(MainWindowTest, FailedSignInShowsWhyAndKeepsTheToken) {
  struct Case {
    const char* name;
    sandbox::Fault fault;
    const char* message;
  };
  sandbox::Fault refused;
  refused.status = 401;
  refused.error_msg = "Token unknown <b>here</b>";
  sandbox::Fault html;
  html.status = 502;
  html.body = sandbox::Fault::Body::kHtml;
  const Case cases[] = {
      {"service message, as plain text", refused, "Token unknown <b>here</b>"},
      {"HTML page", html, "Failed to connect to server. Please try again later."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fault("verify", c.fault);
    static_cast<ui::CRichEditUI*>(Find("token_edit"))->SetText("");
    TypeToken(sandbox_.token());
    host_->ClickControl(Find("confirm_button"));
    ASSERT_TRUE(RunUntil([&] { return Visible("floating_text"); }));
    EXPECT_EQ(Shown("floating_text"), c.message);
    EXPECT_EQ(SelectedPage(), 0);
    EXPECT_EQ(static_cast<ui::CRichEditUI*>(Find("token_edit"))->GetText(), sandbox_.token());
    EXPECT_TRUE(Find("token_edit")->IsEnabled());
    EXPECT_FALSE(Visible("loading_layout_v"));
    timers_.AdvanceBy(seconds(5));
  }
}

// Blanks are a token like any other: the window neither trims nor refuses them, the request goes
// out and the service decides. (HTTP drops blanks around a header value, so the service sees none.)
TEST_F(MainWindowTest, ATokenOfBlanksIsSentToTheService) {
  TypeToken("   ");
  EXPECT_EQ(static_cast<ui::CRichEditUI*>(Find("token_edit"))->GetText(), "   ");
  ASSERT_TRUE(Find("confirm_button")->IsEnabled());
  host_->ClickControl(Find("confirm_button"));
  ASSERT_TRUE(RunUntil([&] { return Visible("floating_text"); }));
  EXPECT_EQ(RequestCount("verify"), 1u);
  EXPECT_EQ(SelectedPage(), 0);
  EXPECT_EQ(static_cast<ui::CRichEditUI*>(Find("token_edit"))->GetText(), "   ");
}

TEST_F(MainWindowTest, CountDownPopupCountsToZeroThenEnablesOk) {
  bool finished_ok = false;
  window_->ShowCountDownPopup("res_upload_confirm_text", "res_confirm", 3,
                              [&] { finished_ok = true; });
  EXPECT_TRUE(Visible("popwarning_layout"));
  EXPECT_FALSE(Find("ok_button")->IsEnabled());
  const char* expected[] = {"confirm(3)", "confirm(2)", "confirm(1)", "confirm(0)"};
  for (const char* text : expected) {
    EXPECT_EQ(Shown("ok_button"), text);
    EXPECT_FALSE(Find("ok_button")->IsEnabled());
    timers_.AdvanceBy(seconds(1));
  }
  // Four seconds after the start: the plain text on an enabled button.
  EXPECT_EQ(Shown("ok_button"), "confirm");
  EXPECT_TRUE(Find("ok_button")->IsEnabled());
  EXPECT_EQ(timers_.active_count(), 0u);

  host_->Render();
  host_->ClickControl(Find("ok_button"));
  EXPECT_TRUE(finished_ok);
  EXPECT_FALSE(Visible("popwarning_layout"));
}

TEST_F(MainWindowTest, CancellingACountDownStopsItAndTheNextStartsAfresh) {
  for (const char* closer : {"cancel_button", "close_warning"}) {
    SCOPED_TRACE(closer);
    window_->ShowCountDownPopup("res_rollback_warning", "res_confirm", 3, [] {});
    timers_.AdvanceBy(seconds(2));
    EXPECT_EQ(Shown("ok_button"), "confirm(1)");
    host_->Render();
    host_->ClickControl(Find(closer));
    EXPECT_FALSE(Visible("popwarning_layout"));
    EXPECT_TRUE(Find("ok_button")->IsEnabled());
    EXPECT_EQ(timers_.active_count(), 0u);

    // A pop-up without count-down shows its own text on the enabled button.
    window_->ShowPopup("res_server_restart_tip", "res_restart", [] {});
    EXPECT_EQ(Shown("ok_button"), "Restart");
    EXPECT_TRUE(Find("ok_button")->IsEnabled());
    timers_.AdvanceBy(seconds(5));
    EXPECT_EQ(Shown("ok_button"), "Restart");

    // Another flow's count-down starts from 3, disabled.
    window_->ShowCountDownPopup("res_delete_save_warning_text", "res_clean_now", 3, [] {});
    EXPECT_EQ(Shown("ok_button"), "Clean up now(3)");
    EXPECT_FALSE(Find("ok_button")->IsEnabled());
    host_->Render();
    host_->ClickControl(Find("cancel_button"));
  }
}

TEST_F(MainWindowTest, FloatingMessageWidthFollowsItsText) {
  auto* label = Find("floating_text");
  window_->ShowFloatingText("ok");
  host_->Render();
  EXPECT_EQ(label->GetWidth(), 294);
  EXPECT_EQ(label->GetX(), 151);
  EXPECT_EQ(label->GetY(), 223);

  std::string long_text(300, 'w');
  window_->ShowFloatingText(long_text);
  host_->Render();
  EXPECT_EQ(label->GetWidth(), 596);
  EXPECT_EQ(label->GetX(), 0);
  EXPECT_EQ(label->GetToolTip(), long_text);
}

TEST_F(MainWindowTest, EachFloatingMessageHidesFiveSecondsAfterItsOwnCall) {
  window_->ShowFloatingText("first");
  timers_.AdvanceBy(seconds(3));
  window_->ShowFloatingText("second");
  timers_.AdvanceBy(seconds(2) - milliseconds(1));
  EXPECT_TRUE(Visible("floating_text"));
  // The first call's hide takes the second message with it.
  timers_.AdvanceBy(milliseconds(1));
  EXPECT_FALSE(Visible("floating_text"));
}

TEST_F(MainWindowTest, RestartGuardRefusesFor180SecondsAndWhenTheClockGoesBack) {
  EXPECT_TRUE(window_->CheckRestartGuard());
  window_->RecordServerOperation();
  struct Case {
    int64_t offset;
    bool allowed;
  };
  for (Case c : {Case{180, false}, Case{181, true}, Case{-10, false}, Case{0, false}}) {
    SCOPED_TRACE(c.offset);
    now_ = kStartTime + c.offset;
    timers_.AdvanceBy(seconds(5));
    EXPECT_EQ(window_->CheckRestartGuard(), c.allowed);
    EXPECT_EQ(Visible("floating_text"), !c.allowed);
    if (!c.allowed)
      EXPECT_EQ(Shown("floating_text"),
                "The server is currently restarting. Please try again in 5-10 minutes.");
  }
}

TEST_F(MainWindowTest, RestartThroughThePopupStartsTheGuard) {
  TypeToken(sandbox_.token());
  static_cast<ui::CTabLayoutUI*>(Find("content_tab"))->SelectItem(1);
  window_->ConfirmRestart();
  ASSERT_TRUE(Visible("popwarning_layout"));
  EXPECT_EQ(Shown("ok_button"), "Restart");
  host_->Render();
  host_->ClickControl(Find("ok_button"));
  EXPECT_TRUE(Visible("loading_layout_v"));
  EXPECT_FALSE(Find("content_tab")->IsEnabled());
  // Nothing on the busy page takes a click.
  host_->Render();
  host_->ClickControl(Find("save_setting_button"));
  EXPECT_FALSE(Visible("save_setting_host"));
  ASSERT_TRUE(RunUntil([&] { return !Visible("loading_layout_v"); }));
  host_->Render();
  host_->ClickControl(Find("save_setting_button"));
  EXPECT_TRUE(Visible("save_setting_host"));
  host_->ClickControl(Find("close_save_setting_host_button"));
  EXPECT_TRUE(Find("content_tab")->IsEnabled());
  EXPECT_EQ(Shown("floating_text"),
            "Server restart successful. Please try to reconnect in 5-10 minutes.");
  EXPECT_EQ(window_->restart_guard().last_operation_time(), kStartTime);
  EXPECT_EQ(RequestCount("reboot"), 1u);

  // A second restart within the guard shows only the message.
  timers_.AdvanceBy(seconds(5));
  window_->ConfirmRestart();
  EXPECT_FALSE(Visible("popwarning_layout"));
  EXPECT_TRUE(Visible("floating_text"));
}

TEST_F(MainWindowTest, AnAnswerAfterTheWindowClosedIsDropped) {
  sandbox::Fault slow;
  slow.delay_ms = 300;
  Fault("verify", slow);
  TypeToken(sandbox_.token());
  host_->ClickControl(Find("confirm_button"));
  host_->ClickControl(Find("closebtn"));
  EXPECT_TRUE(host_->closed_);
  EXPECT_EQ(quit_count_, 1);
  CloseWindow();
  // The answer comes back to a window that is gone; nothing runs for it.
  EXPECT_TRUE(RunUntil([&] { return RequestCount("verify") == 1; }));
  RunFor(milliseconds(600));
}

TEST(ServerLoadTest, LevelsAndTexts) {
  ui::CResourceManager::GetInstance().Reset();
  LoadSkinPackage();
  ASSERT_TRUE(ui::CResourceManager::GetInstance().LoadLanguage("language/en.xml"));
  struct Case {
    int percent;
    const char* image;
    uint32_t color;
    const char* text;
  };
  const Case cases[] = {
      {-3, "state_normal.svg", 0x4A34D178, "Server load low -3%"},
      {60, "state_normal.svg", 0x4A34D178, "Server load low 60%"},
      {61, "state_warning.svg", 0x47ED9027, "Server load is good 61%"},
      {84, "state_warning.svg", 0x47ED9027, "Server load is good 84%"},
      {85, "state_error.svg", 0x52FF5B5B,
       "The server is overloaded,  'Restart the server immediately' 85%"},
      {100, "state_error.svg", 0x52FF5B5B,
       "The server is overloaded,  'Restart the server immediately' 100%"},
      {101, "state_error.svg", 0x52FF5B5B, "Failed to obtain server information"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percent);
    ServerLoadLevel level = ServerLoadLevelFor(c.percent);
    EXPECT_STREQ(level.image, c.image);
    EXPECT_EQ(level.color, c.color);
    EXPECT_EQ(ServerLoadText(c.percent), c.text);
  }
  ui::CResourceManager::GetInstance().Reset();
}

TEST(ScaledShadowImageTest, PercentGoesInPlaceOfTheFirstDot) {
  EXPECT_EQ(VtWindowBase::ScaledShadowImage("bgshadw.png", 100), "bgshadw.png");
  EXPECT_EQ(VtWindowBase::ScaledShadowImage("bgshadw.png", 150), "bgshadw@150.png");
  EXPECT_EQ(VtWindowBase::ScaledShadowImage("a.b.png", 125), "a@125.b.png");
  EXPECT_EQ(VtWindowBase::ScaledShadowImage("noext", 200), "noext");
}

}  // namespace
