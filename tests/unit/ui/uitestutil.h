/*
 * Shared test helpers. One is a notifier that records each notification's type and sender. The
 * other is a fixture that builds a window from a fixture layout file or an XML string, using the
 * off-screen host and a manual timer service. SetUp points the resource singleton at the fixtures
 * folder and TearDown resets it. BuildWith creates a new paint manager and host, sets the DPI
 * before the builder runs, attaches the root, adds the notifier and renders once, so controls have
 * positions before a test reads them.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ui/dialogbuilder.h"
#include "ui/offscreenhost.h"
#include "ui/paintmanager.h"
#include "ui/resourcemanager.h"
#include "ui/timerservice.h"

namespace ui {

// Records every notification the window receives.
struct RecordingNotifier : INotifyUI {
  void Notify(TNotifyUI& msg) override { seen.push_back({msg.sType, msg.pSender}); }
  int Count(std::string_view type) const {
    int n = 0;
    for (auto& s : seen)
      n += s.first == type;
    return n;
  }
  std::vector<std::pair<std::string, CControlUI*>> seen;
};

// A window built from a fixture layout, without a display.
class UiWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CResourceManager::GetInstance().Reset();
    CResourceManager::GetInstance().SetResourcePath(QUILLOR_UI_FIXTURES);
  }
  void TearDown() override { CResourceManager::GetInstance().Reset(); }

  // Builds the layout at the DPI; fails the test when it cannot.
  void Build(const std::string& file, int dpi = 96) { BuildWith(file, {}, dpi); }
  // The same from a layout written in the test.
  void BuildFromString(const std::string& xml, int dpi = 96) { BuildWith({}, xml, dpi); }

  void BuildWith(const std::string& file, const std::string& xml, int dpi) {
    manager_ = std::make_unique<CPaintManagerUI>();
    host_ = std::make_unique<OffscreenHost>(manager_.get());
    manager_->Init(host_.get(), &timers_);
    manager_->SetDPI(dpi);
    CDialogBuilder builder;
    std::string error;
    CControlUI* root = file.empty()
                           ? builder.CreateFromString(xml, "test.xml", manager_.get(), &error)
                           : builder.Create(file, manager_.get(), &error);
    ASSERT_TRUE(root) << error;
    manager_->AttachDialog(root);
    manager_->AddNotifier(&notifier_);
    manager_->Render();
  }

  template <typename T = CControlUI>
  T* Find(const std::string& name) {
    CControlUI* c = manager_->FindControl(name);
    // A missing name is reported but null is returned, and static_cast does no type check, so T
    // must match the control's real type.
    EXPECT_TRUE(c) << name;
    return static_cast<T*>(c);
  }

  // Declared first so it is destroyed last, outliving the manager that was given its address.
  ManualTimerService timers_;
  RecordingNotifier notifier_;
  std::unique_ptr<CPaintManagerUI> manager_;
  std::unique_ptr<OffscreenHost> host_;
};

}  // namespace ui
