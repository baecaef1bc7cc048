// The Windows folder picker (the common item dialog) with a real window under Wine: titled as
// asked, modal to the program's window, and giving the folder the user chose or nothing.
#include "ui/folderpicker.h"

// Before windows.h, whose macros carry some of the toolkit's names.
#include "ui/win32windowhost.h"

#include <objbase.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "support/scopedtempdir.h"
#include "support/windowsystem.h"
#include "ui/resourcemanager.h"
#include "ui/windowimplbase.h"

namespace ui {
namespace {

class OwnerWindow : public WindowImplBase {
 public:
  std::string GetWindowClassName() const override { return "PickerOwnerWindow"; }
  std::string GetSkinFile() override { return "layout_host.xml"; }
};

constexpr wchar_t kTitle[] = L"Select the world save folder";

// What the user does in the picker, from another thread while the picker's own loop runs on the
// test's: waits for the dialog, records whether it was modal to `owner`, then types `folder` into
// its name field and confirms, or (with an empty folder) cancels.
struct User {
  HWND owner = nullptr;
  std::wstring folder;
  std::atomic<bool> found{false};
  std::atomic<bool> owned{false};
  std::atomic<bool> owner_disabled{false};

  void Act() {
    HWND dialog = nullptr;
    for (int i = 0; i < 600 && !dialog; ++i) {
      dialog = ::FindWindowW(nullptr, kTitle);
      if (!dialog || !::IsWindowVisible(dialog)) {
        dialog = nullptr;
        ::Sleep(100);
      }
    }
    if (!dialog)
      return;
    found = true;
    owned = ::GetWindow(dialog, GW_OWNER) == owner;
    owner_disabled = !::IsWindowEnabled(owner);
    // Again until the picker is gone: one still setting itself up may not take the first try.
    for (int i = 0; i < 100 && ::IsWindow(dialog); ++i) {
      if (folder.empty()) {
        ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
      } else {
        if (HWND edit = NameField(dialog))
          ::SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(folder.c_str()));
        ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
      }
      ::Sleep(300);
    }
  }

  // The picker's visible name field.
  static HWND NameField(HWND dialog) {
    HWND edit = nullptr;
    ::EnumChildWindows(
        dialog,
        [](HWND child, LPARAM data) -> BOOL {
          wchar_t name[32] = {};
          ::GetClassNameW(child, name, 32);
          if (std::wstring(name) != L"Edit" || !::IsWindowVisible(child))
            return TRUE;
          *reinterpret_cast<HWND*>(data) = child;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&edit));
    return edit;
  }
};

class FolderPickerWinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::HasWindowSystem())
      GTEST_SKIP() << "no window system (Wine without a display)";
    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    CResourceManager::GetInstance().Reset();
    CResourceManager::GetInstance().SetResourcePath(QUILLOR_UI_FIXTURES);
    std::string error;
    ASSERT_TRUE(host_.Open(&window_, nullptr, "picker owner", &error)) << error;
    host_.Show();
  }
  void TearDown() override {
    CResourceManager::GetInstance().Reset();
    ::CoUninitialize();
  }

  std::filesystem::path Choose(User* user, const std::filesystem::path& start) {
    user->owner = host_.hwnd();
    std::thread acting([user] { user->Act(); });
    std::filesystem::path chosen = ChooseFolder(&host_, start, "Select the world save folder");
    acting.join();
    return chosen;
  }

  OwnerWindow window_;
  Win32WindowHost host_;
};

TEST_F(FolderPickerWinTest, TheChosenFolderComesBackFromAModalPicker) {
  test_support::ScopedTempDir temp;
  ASSERT_TRUE(temp.IsValid());
  const std::filesystem::path world = temp.path() / "World 1";
  std::filesystem::create_directories(world);

  User user;
  user.folder = world.native();
  const std::filesystem::path chosen = Choose(&user, temp.path());
  EXPECT_TRUE(user.found) << "no picker titled as asked";
  EXPECT_TRUE(user.owned) << "the picker does not belong to the window";
  EXPECT_TRUE(user.owner_disabled) << "the window took input while the picker was open";
  std::error_code error;
  EXPECT_TRUE(std::filesystem::equivalent(chosen, world, error)) << chosen.string();
  EXPECT_TRUE(::IsWindowEnabled(host_.hwnd()));
}

TEST_F(FolderPickerWinTest, CancellingGivesNothing) {
  User user;
  EXPECT_TRUE(Choose(&user, {}).empty());
  EXPECT_TRUE(user.found);
}

}  // namespace
}  // namespace ui
