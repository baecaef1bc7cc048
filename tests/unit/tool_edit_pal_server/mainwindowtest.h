#pragma once

// The control panel window without a display: the real skin layout in an off-screen host, timers
// moved by hand, a clock set by the test, the stand-in service in-process for every request, an
// IO thread for the save upload, a home folder of the test's own (for the Steam search), and the
// folder picker and the browser replaced by the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/logging.h"
#include "base/messageloopforui.h"
#include "custom_control/customcontrols.h"
#include "easyhttprequest_testloop.h"
#include "faultplan.h"
#include "gfx/image.h"
#include "publicmodel/threads/vantorthreadimpl.h"
#include "resourceloader.h"
#include "serviceaddresses.h"
#include "support/scopedenvironment.h"
#include "support/scopedtempdir.h"
#include "support/testutil.h"
#include "tool_edit_pal_server/edititemui.h"
#include "tool_edit_pal_server/mainwindow.h"
#include "tool_edit_pal_server/worldsettingsstore.h"
#include "ui/button.h"
#include "ui/combo.h"
#include "ui/label.h"
#include "ui/layouts.h"
#include "ui/offscreenhost.h"
#include "ui/resourcemanager.h"
#include "ui/richedit.h"
#include "ui/timerservice.h"
#include "ui/uiutil.h"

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
    ASSERT_TRUE(io_thread_.Start());
    std::filesystem::create_directories(Home());
    OpenWindow();
  }

  void TearDown() override {
    CloseWindow();
    ui::CResourceManager::GetInstance().Reset();
  }

  void OpenWindow() {
    MainWindow::Environment environment;
    environment.service_base_addresses = {service_address_.empty() ? sandbox_.base_address()
                                                                   : service_address_};
    environment.purchase_page = PurchasePageUrl(kEdition);
    environment.settings_copy = settings_copy_;
    environment.clock = [this] { return now_; };
    environment.quit_main_loop = [this] { ++quit_count_; };
    environment.save_archive = save_archive_;
    environment.choose_folder = [this](const std::filesystem::path& start) {
      picker_starts_.push_back(start);
      return picker_answer_;
    };
    environment.open_url = [this](const std::string& url) { opened_urls_.push_back(url); };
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

  // ---- The settings form

  const std::filesystem::path& SettingsCopy() const { return settings_copy_; }
  // Opens the window again with `option_settings` as the local copy's value.
  void ReopenWithSettingsCopy(const std::string& option_settings) {
    CloseWindow();
    std::ofstream(SettingsCopy()) << "[" << WorldSettingsStore::kSection
                                  << "]\nOptionSettings=" << option_settings << "\n";
    OpenWindow();
  }
  // The control page after sign-in, without waiting for the service.
  void ShowControlPage() {
    TypeToken(sandbox_.token());
    static_cast<ui::CTabLayoutUI*>(Find("content_tab"))->SelectItem(1);
    host_->Render();
  }
  void ChooseMode(const char* option) {
    host_->Render();
    host_->ClickControl(Find(option));
    host_->Render();
  }
  int ConfigPage() { return static_cast<ui::CTabLayoutUI*>(Find("config_tab"))->GetCurSel(); }
  bool SaveEnabled() { return Find("save_button")->IsEnabled(); }
  // The first row of `key` (or the nth, counting from 0).
  EditItemUI* Row(const std::string& key, int nth = 0) {
    for (EditItemUI* row : window_->edit_items()) {
      if (row->item().key == key && nth-- == 0)
        return row;
    }
    ADD_FAILURE() << "no row " << key;
    return nullptr;
  }
  // Focuses the row (the form scrolls it into view) and types `text` over the entry's text.
  void Retype(EditItemUI* row, const std::string& text) {
    row->value_control()->SetFocus();
    host_->Render();
    row->value_edit()->SetSelAll();
    if (text.empty())
      host_->Key(ui::VK_BACK);
    else
      host_->TypeText(text);
  }
  void ClickRowControl(EditItemUI* row) {
    row->value_control()->SetFocus();
    host_->Render();
    host_->ClickControl(row->value_control());
  }
  // save_button, then OK on the pop-up; waits for the answer.
  void SaveThroughThePopup() {
    host_->Render();
    host_->ClickControl(Find("save_button"));
    ASSERT_TRUE(Visible("popwarning_layout"));
    EXPECT_EQ(Shown("ok_button"), "Configure now");
    host_->Render();
    host_->ClickControl(Find("ok_button"));
    EXPECT_TRUE(Visible("loading_layout_v"));
    EXPECT_FALSE(Find("content_tab")->IsEnabled());
    ASSERT_TRUE(RunUntil([&] { return !Visible("loading_layout_v"); }));
    EXPECT_TRUE(Find("content_tab")->IsEnabled());
  }
  std::optional<std::string> SettingsOnTheServer() {
    auto snapshot = sandbox_.server().service().Snapshot(sandbox_.token());
    return snapshot ? snapshot->settings : std::nullopt;
  }

  // Renders the window and keeps the picture beside the layout's previews, for people to look at.
  void WritePreview(const std::string& name) {
    gfx::Image* image = host_->Render();
    ASSERT_TRUE(image);
#ifdef QUILLOR_SKIN_PREVIEW_DIR
    std::filesystem::create_directories(QUILLOR_SKIN_PREVIEW_DIR);
    std::ofstream(std::filesystem::path(QUILLOR_SKIN_PREVIEW_DIR) / (name + ".png"),
                  std::ios::binary)
        << image->EncodePng();
#else
    (void)name;
#endif
  }

  // ---- Saves

  // The test's home folder, where the Steam search looks.
  std::filesystem::path Home() const { return temp_.path() / "home"; }

  base::MessageLoopForUI loop_;
  test_support::ScopedTempDir temp_;
  test_support::ScopedEnvironmentVariable home_{"HOME", (temp_.path() / "home").string()};
  request_test::Sandbox sandbox_;
  // Stopped before the service: an upload still out at the end of a test finishes against it.
  VantorThreadImpl io_thread_{VantorThread::IO};
  ui::ManualTimerService timers_;
  int64_t now_ = kStartTime;
  int quit_count_ = 0;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<ui::OffscreenHost> host_;
  // Where the window packs a save, and keeps its local copy of the settings.
  std::filesystem::path save_archive_ = temp_.path() / "PalSavedInfo.zip";
  std::filesystem::path settings_copy_ = temp_.path() / "NorrPalServerConfig.ini";
  // The service the window talks to; empty for the stand-in service.
  std::string service_address_;
  // What the folder picker answers, and where it was opened each time.
  std::filesystem::path picker_answer_;
  std::vector<std::filesystem::path> picker_starts_;
  std::vector<std::string> opened_urls_;
};
