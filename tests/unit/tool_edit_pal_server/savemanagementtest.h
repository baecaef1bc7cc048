#pragma once

// The save management flows' fixture: the control panel window with a home folder that can hold
// Steam libraries and dedicated-server worlds, and the steps through save management's overlays.
#include <filesystem>
#include <string>
#include <vector>

#include "base/fileutil.h"
#include "mainwindowtest.h"

// The first bytes of a game save file: two lengths, the marker and a type byte.
constexpr char kSaveHeader[] = "\x10\x00\x00\x00\x08\x00\x00\x00PlZ\x31";

class SaveManagementTest : public MainWindowTest {
 protected:
  std::filesystem::path SteamRoot() const { return Home() / ".local" / "share" / "Steam"; }

  // A dedicated server's world save folder in `library` (made a Steam library by being the root
  // or being listed in the root's libraryfolders.vdf).
  std::filesystem::path MakeWorld(const std::filesystem::path& library, const std::string& name,
                                  bool with_players = true) {
    std::filesystem::path world =
        library / "steamapps/common/PalServer/Pal/Saved/SaveGames/0" / name;
    std::filesystem::create_directories(world);
    std::string save(kSaveHeader, sizeof(kSaveHeader) - 1);
    EXPECT_TRUE(test_support::WriteFile(world / "Level.sav", save + "level of " + name));
    EXPECT_TRUE(test_support::WriteFile(world / "LevelMeta.sav", save + "meta"));
    if (with_players) {
      std::filesystem::create_directories(world / "Players");
      EXPECT_TRUE(test_support::WriteFile(world / "Players" / "0001.sav", save + "player"));
    }
    return world;
  }
  // Makes the Steam root and lists `others` as further libraries.
  void MakeSteam(const std::vector<std::filesystem::path>& others = {}) {
    std::filesystem::create_directories(SteamRoot() / "steamapps");
    std::string vdf = "\"libraryfolders\"\n{\n";
    int number = 0;
    for (const auto& library : others) {
      std::filesystem::create_directories(library);
      vdf += "\t\"" + std::to_string(number++) + "\"\n\t{\n\t\t\"path\"\t\t\"" + library.string() +
             "\"\n\t}\n";
    }
    vdf += "}\n";
    EXPECT_TRUE(test_support::WriteFile(SteamRoot() / "steamapps" / "libraryfolders.vdf", vdf));
  }

  void Click(const char* name) {
    host_->Render();
    host_->ClickControl(Find(name));
    host_->Render();
  }
  // Lets the pop-up's count-down run out.
  void WaitOutCountDown() {
    EXPECT_FALSE(Find("ok_button")->IsEnabled());
    timers_.AdvanceBy(seconds(4));
    EXPECT_TRUE(Find("ok_button")->IsEnabled());
  }

  // From the control page, save management's upload through both pop-ups, up to the choice
  // between automatic detection and the picker.
  void OpenUploadSourceChoice() {
    Click("save_setting_button");
    Click("upload_save_btn");
    EXPECT_FALSE(Visible("save_setting_host"));
    ASSERT_TRUE(Visible("popwarning_layout"));
    EXPECT_EQ(Shown("warning_text"), Text("res_no_avatar_warning"));
    EXPECT_EQ(Shown("ok_button"), Text("res_next_step"));
    EXPECT_TRUE(Find("ok_button")->IsEnabled());
    Click("ok_button");
    ASSERT_TRUE(Visible("popwarning_layout"));
    EXPECT_EQ(Shown("warning_text"), Text("res_upload_confirm_text"));
    EXPECT_EQ(Shown("ok_button"), Text("res_confirm") + "(3)");
    WaitOutCountDown();
    Click("ok_button");
    EXPECT_FALSE(Visible("popwarning_layout"));
    ASSERT_TRUE(Visible("choose_local_path_host"));
  }
  // Waits for the busy overlay of an upload or a list to go, and returns the message shown.
  std::string WaitForMessage() {
    EXPECT_TRUE(RunUntil([&] { return !Visible("common_loading") && Visible("floating_text"); }));
    std::string shown = Shown("floating_text");
    timers_.AdvanceBy(seconds(5));
    return shown;
  }
  static std::string Text(const char* id) {
    return ui::CResourceManager::GetInstance().GetText(id);
  }

  std::filesystem::path SaveOnTheServer() {
    auto snapshot = sandbox_.server().service().Snapshot(sandbox_.token());
    return sandbox_.data_dir() / "servers" / (snapshot ? snapshot->id : "?") / "save.zip";
  }
  // The entry names of an archive, read by Python's zipfile, one per line.
  static std::string EntryNames(const std::filesystem::path& archive) {
    return test_support::RunCommand(
        "python3 -c 'import sys, zipfile; print(*zipfile.ZipFile(sys.argv[1]).namelist(), "
        "sep=\"\\n\")' '" +
        archive.string() + "' 2>&1");
  }
  static std::string ReadBytes(const std::filesystem::path& path) {
    std::string bytes;
    base::ReadFileToString(path, &bytes);
    return bytes;
  }

  // The rollback list: common_loading while it is fetched, then rollback_host.
  void OpenRollbackList() {
    Click("save_setting_button");
    Click("restore_remote_btn");
    EXPECT_FALSE(Visible("save_setting_host"));
    EXPECT_TRUE(Visible("common_loading"));
    ASSERT_TRUE(RunUntil([&] { return !Visible("common_loading"); }));
    ASSERT_TRUE(Visible("rollback_host"));
  }
  std::vector<ui::COptionUI*> ListedSaves() {
    host_->Render();
    std::vector<ui::COptionUI*> options;
    auto* list = static_cast<ui::CContainerUI*>(Find("rollback_item_host"));
    for (int i = 0; i < list->GetCount(); ++i) {
      if (auto* option = dynamic_cast<ui::COptionUI*>(list->GetItemAt(i)))
        options.push_back(option);
    }
    return options;
  }
};
