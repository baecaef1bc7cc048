// The save management flows of the window: upload (automatic detection and the folder picker),
// rollback to a stored backup, deleting every save, and the purchase page.
#include <sys/stat.h>

#include "programidentity.h"
#include "savemanagementtest.h"
#include "serviceaddresses.h"
#include "tool_edit_pal_server/savedgameresponse.h"

namespace {

TEST_F(SaveManagementTest, AutomaticDetectionUploadsTheOnlyWorldFound) {
  MakeSteam();
  std::filesystem::path world = MakeWorld(SteamRoot(), "0A1B2C3D");
  ShowControlPage();
  OpenUploadSourceChoice();
  Click("auto_detect_button");
  EXPECT_FALSE(Visible("choose_local_path_host"));
  EXPECT_TRUE(Visible("common_loading"));

  EXPECT_EQ(WaitForMessage(), Text("res_op_server_success_text"));
  EXPECT_EQ(RequestCount("upload"), 1u);
  EXPECT_TRUE(picker_starts_.empty());
  // The service holds exactly the archive packed here, with the world's files.
  EXPECT_EQ(ReadBytes(SaveOnTheServer()), ReadBytes(save_archive_));
  EXPECT_EQ(EntryNames(SaveOnTheServer()), "Level.sav\nLevelMeta.sav\nPlayers/0001.sav\n");
  // The world itself is left as it was.
  EXPECT_TRUE(std::filesystem::exists(world / "Players" / "0001.sav"));
  // The server restarts with its new save: no server operation for 180 seconds.
  EXPECT_FALSE(window_->restart_guard().IsOperationAllowed());
}

TEST_F(SaveManagementTest, NoneOrSeveralWorldsFoundOpenTheEmptyOverlay) {
  struct Case {
    const char* name;
    int worlds;  // in the Steam root and in a second library, one each
    const char* title_id;
  };
  ShowControlPage();
  const Case cases[] = {
      {"no Steam at all", -1, "res_no_save_title"},
      {"Steam without a server", 0, "res_no_save_title"},
      {"two libraries with one world each", 2, "res_multi_save_title"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(Home());
    std::filesystem::create_directories(Home());
    std::filesystem::path second = temp_.path() / "library2";
    if (c.worlds >= 0)
      MakeSteam({second});
    if (c.worlds == 2) {
      MakeWorld(SteamRoot(), "AAAA");
      MakeWorld(second, "BBBB");
    }
    picker_starts_.clear();
    OpenUploadSourceChoice();
    Click("auto_detect_button");
    ASSERT_TRUE(Visible("save_empty_host"));
    EXPECT_EQ(Shown("save_empty_title_label"), Text(c.title_id));
    if (c.worlds == 2)
      WritePreview("save_empty_several");
    EXPECT_FALSE(Visible("common_loading"));

    // Choosing a folder opens the picker where the saves would be; cancelling it shows nothing.
    Click("choose_file_button");
    EXPECT_FALSE(Visible("save_empty_host"));
    ASSERT_EQ(picker_starts_.size(), 1u);
    std::filesystem::path expected_start =
        c.worlds == 2   ? SteamRoot() / "steamapps/common/PalServer/Pal/Saved/SaveGames/0"
        : c.worlds == 0 ? SteamRoot()
                        : std::filesystem::path();
    EXPECT_EQ(picker_starts_[0], expected_start);
    EXPECT_FALSE(Visible("floating_text"));
    EXPECT_FALSE(Visible("common_loading"));
  }
  // The empty overlay's two close buttons.
  for (const char* cancel : {"cancel_save_empty_button", "cancel_save_empty_button2"}) {
    window_->ShowSaveEmpty(false);
    Click(cancel);
    EXPECT_FALSE(Visible("save_empty_host")) << cancel;
  }
  EXPECT_EQ(RequestCount("upload"), 0u);
}

TEST_F(SaveManagementTest, ThePickersFolderIsUploaded) {
  picker_answer_ = MakeWorld(temp_.path() / "elsewhere", "World 1");
  ShowControlPage();
  OpenUploadSourceChoice();
  Click("manual_choose_button");
  EXPECT_FALSE(Visible("choose_local_path_host"));
  ASSERT_EQ(picker_starts_.size(), 1u);
  EXPECT_EQ(picker_starts_[0], std::filesystem::path());  // no Steam: the picker's own place
  EXPECT_EQ(WaitForMessage(), Text("res_op_server_success_text"));
  EXPECT_EQ(EntryNames(SaveOnTheServer()), "Level.sav\nLevelMeta.sav\nPlayers/0001.sav\n");
}

TEST_F(SaveManagementTest, FoldersThatCannotBeSentAreRefusedBeforeAnyRequest) {
  struct Case {
    const char* name;
    std::filesystem::path folder;
    std::filesystem::path archive;  // where the window is told to pack
    std::string message;
  };
  std::filesystem::path good = MakeWorld(temp_.path() / "good", "W");
  std::filesystem::path no_players = MakeWorld(temp_.path() / "no_players", "W", false);
  std::filesystem::create_directories(temp_.path() / "empty");
  std::filesystem::path no_level = MakeWorld(temp_.path() / "no_level", "W");
  std::filesystem::remove(no_level / "Level.sav");
  std::filesystem::path damaged_level = MakeWorld(temp_.path() / "damaged_level", "W");
  test_support::WriteFile(damaged_level / "Level.sav", "GVAS, not packed by the game");
  std::filesystem::path no_player_save = MakeWorld(temp_.path() / "no_player_save", "W");
  std::filesystem::remove(no_player_save / "Players" / "0001.sav");
  // Player saves are named after the player's 32-digit id.
  const std::string player_save = "Players/0123456789ABCDEF0123456789ABCDEF.sav";
  std::filesystem::path damaged_player = MakeWorld(temp_.path() / "damaged_player", "W");
  std::filesystem::remove(damaged_player / "Players" / "0001.sav");
  test_support::WriteFile(damaged_player / player_save, "");
  const Case cases[] = {
      {"no Players", no_players, save_archive_, Text("res_add_save_failed_text")},
      {"empty folder", temp_.path() / "empty", save_archive_, Text("res_add_save_failed_text")},
      {"no Level.sav", no_level, save_archive_, Text("res_save_no_level")},
      {"damaged Level.sav", damaged_level, save_archive_,
       FormatNameText(Text("res_save_damaged"), "Level.sav")},
      {"no player save", no_player_save, save_archive_, Text("res_save_no_player")},
      {"damaged player save", damaged_player, save_archive_,
       FormatNameText(Text("res_save_player_damaged"), player_save)},
      {"archive folder missing", good, temp_.path() / "missing" / "PalSavedInfo.zip",
       Text("res_zip_file_failed")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CloseWindow();
    save_archive_ = c.archive;
    std::filesystem::remove(save_archive_);
    OpenWindow();
    ShowControlPage();
    picker_answer_ = c.folder;
    OpenUploadSourceChoice();
    Click("manual_choose_button");
    if (c.folder == damaged_player)
      WritePreview("upload_damaged_player_save");
    EXPECT_EQ(WaitForMessage(), c.message);
    EXPECT_FALSE(std::filesystem::exists(c.archive));
    EXPECT_EQ(RequestCount("upload"), 0u);
    EXPECT_TRUE(window_->restart_guard().IsOperationAllowed());
  }
}

TEST_F(SaveManagementTest, AnUploadTheServiceDidNotAcceptFailsWithoutAGuard) {
  struct Case {
    const char* name;
    sandbox::Fault fault;
  };
  sandbox::Fault refused;
  refused.body = sandbox::Fault::Body::kText;
  refused.text = R"({"success":0})";
  sandbox::Fault server_error;
  server_error.status = 500;
  sandbox::Fault not_json;
  not_json.body = sandbox::Fault::Body::kNotJson;
  sandbox::Fault success_as_text;
  success_as_text.body = sandbox::Fault::Body::kText;
  success_as_text.text = R"({"success":"1"})";
  const Case cases[] = {
      {"success 0", refused},
      {"status 500", server_error},
      {"body not JSON", not_json},
      {"success not a number", success_as_text},
  };
  ShowControlPage();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fault("upload", c.fault);
    picker_answer_ = MakeWorld(temp_.path() / c.name, "World");
    OpenUploadSourceChoice();
    Click("manual_choose_button");
    EXPECT_EQ(WaitForMessage(), Text("res_op_server_failed_text"));
    EXPECT_TRUE(window_->restart_guard().IsOperationAllowed());
  }
  EXPECT_EQ(RequestCount("upload"), std::size(cases));
}

// A world with WorldOption.sav replaces the server's world settings: the user confirms it first,
// and cancelling sends nothing.
TEST_F(SaveManagementTest, AWorldOptionFileIsConfirmedBeforeTheUpload) {
  picker_answer_ = MakeWorld(temp_.path() / "w", "World");
  test_support::WriteFile(picker_answer_ / "WorldOption.sav", std::string(kSaveHeader, 12));
  ShowControlPage();
  for (const char* answer : {"cancel_button", "ok_button"}) {
    SCOPED_TRACE(answer);
    OpenUploadSourceChoice();
    Click("manual_choose_button");
    ASSERT_TRUE(Visible("popwarning_layout"));
    EXPECT_EQ(Shown("warning_text"), Text("res_world_option_warning"));
    EXPECT_EQ(Shown("ok_button"), Text("res_confirm"));
    WritePreview("upload_world_option");
    Click(answer);
    EXPECT_FALSE(Visible("popwarning_layout"));
  }
  EXPECT_EQ(WaitForMessage(), Text("res_op_server_success_text"));
  EXPECT_EQ(RequestCount("upload"), 1u);
  EXPECT_EQ(EntryNames(SaveOnTheServer()),
            "Level.sav\nLevelMeta.sav\nWorldOption.sav\nPlayers/0001.sav\n");
}

// Files the packing could not take (a name that is not UTF-8, a pipe) are not silently dropped:
// the success message counts them, and it still fits the floating message.
TEST_F(SaveManagementTest, TheMessageCountsTheFilesLeftOutOfTheUpload) {
  picker_answer_ = MakeWorld(temp_.path() / "w", "World");
  ASSERT_TRUE(test_support::WriteFile(picker_answer_ / "Players" / "\xFF.sav", "not UTF-8"));
  ASSERT_EQ(::mkfifo((picker_answer_ / "pipe.sav").c_str(), 0600), 0);
  ShowControlPage();
  OpenUploadSourceChoice();
  Click("manual_choose_button");
  ASSERT_TRUE(RunUntil([&] { return !Visible("common_loading") && Visible("floating_text"); }));
  EXPECT_EQ(Shown("floating_text"), FormatPercentText(Text("res_upload_left_out"), 2));
  // Narrower than the window, so not cut short.
  EXPECT_LT(Find("floating_text")->GetFixedWidth(), 596);
  WritePreview("upload_left_out");
  EXPECT_EQ(EntryNames(SaveOnTheServer()), "Level.sav\nLevelMeta.sav\nPlayers/0001.sav\n");
  EXPECT_FALSE(window_->restart_guard().IsOperationAllowed());
}

// The busy overlay follows the upload in percent, on the UI thread, up to the whole archive sent;
// once the answer is in, the overlay is back to its plain text for the next wait.
TEST_F(SaveManagementTest, TheOverlayShowsTheUploadsProgress) {
  sandbox::Fault slow;  // the answer waits after the whole archive came in
  slow.delay_ms = 400;
  Fault("upload", slow);
  picker_answer_ = MakeWorld(temp_.path() / "w", "World");
  ShowControlPage();
  OpenUploadSourceChoice();
  Click("manual_choose_button");
  ASSERT_TRUE(Visible("common_loading"));
  const std::string sent = FormatPercentText(Text("res_upload_sending"), 100);
  EXPECT_TRUE(RunUntil([&] { return Shown("common_loading_text") == sent; }));
  EXPECT_TRUE(Visible("common_loading"));
  WritePreview("upload_progress");
  EXPECT_EQ(WaitForMessage(), Text("res_op_server_success_text"));
  EXPECT_EQ(Shown("common_loading_text"), Text("res_dealing"));
}

// Closing the window while the save is packed and sent: the upload still ends (nothing is left
// half-done on the server), its answer is dropped, and the user's world is untouched.
TEST_F(SaveManagementTest, ClosingDuringAnUploadLetsItFinishAndDropsTheAnswer) {
  sandbox::Fault slow;
  slow.delay_ms = 300;
  Fault("upload", slow);
  picker_answer_ = MakeWorld(temp_.path() / "w", "World");
  ShowControlPage();
  OpenUploadSourceChoice();
  Click("manual_choose_button");
  EXPECT_TRUE(Visible("common_loading"));
  Click("closebtn");
  CloseWindow();
  EXPECT_TRUE(RunUntil([&] { return RequestCount("upload") == 1; }));
  RunFor(milliseconds(600));
  EXPECT_EQ(EntryNames(SaveOnTheServer()), "Level.sav\nLevelMeta.sav\nPlayers/0001.sav\n");
  EXPECT_TRUE(std::filesystem::exists(picker_answer_ / "Players" / "0001.sav"));
}

// Closing with everything out at once: a request, an upload and a count-down, and a floating
// message about to hide. The pop-up covers the close button, so the desktop closes the window (its
// host then ends the main loop). Afterwards the answers come back, the upload ends on the server
// and every timer fires, and none of them touches the destroyed window (which AddressSanitizer
// would report) or asks for anything more.
TEST_F(SaveManagementTest, ClosingDuringARequestAnUploadAndACountDownTouchesNothing) {
  sandbox::Fault slow;
  slow.delay_ms = 300;
  Fault("upload", slow);
  Fault("memory", slow);
  picker_answer_ = MakeWorld(temp_.path() / "w", "World");
  ShowControlPage();
  OpenUploadSourceChoice();
  Click("manual_choose_button");
  ASSERT_TRUE(Visible("common_loading"));
  window_->RequestServerLoad();
  window_->ConfirmDeleteSaves();
  ASSERT_EQ(Shown("ok_button"), Text("res_clean_now") + "(3)");
  window_->ShowFloatingText("about to hide");
  ASSERT_GE(timers_.active_count(), 2u);

  window_->Close();
  EXPECT_TRUE(host_->closed_);
  CloseWindow();
  timers_.AdvanceBy(seconds(10));
  EXPECT_EQ(timers_.active_count(), 0u);
  EXPECT_TRUE(RunUntil([&] { return RequestCount("upload") == 1 && RequestCount("memory") == 1; }));
  RunFor(milliseconds(600));
  EXPECT_EQ(quit_count_, 0);
  EXPECT_EQ(RequestCount("delete"), 0u);
  EXPECT_EQ(EntryNames(SaveOnTheServer()), "Level.sav\nLevelMeta.sav\nPlayers/0001.sav\n");
}

TEST_F(SaveManagementTest, RollbackSendsTheChosenBackupEscaped) {
  std::string error;
  ASSERT_TRUE(sandbox_.server().service().AddBackup(sandbox_.token(), "<b>Before the raid</b>",
                                                    "my save/1", &error))
      << error;
  ShowControlPage();
  OpenRollbackList();
  std::vector<ui::COptionUI*> saves = ListedSaves();
  ASSERT_EQ(saves.size(), 3u);  // the demo server's two backups, then ours
  // Names as plain text, never markup or text ids.
  EXPECT_EQ(saves[2]->GetDisplayText(), "<b>Before the raid</b>");
  EXPECT_EQ(saves[2]->GetUserData(), "my save/1");
  EXPECT_EQ(saves[2]->GetFixedHeight(), 20);
  EXPECT_FALSE(Find("choose_roolback_button")->IsEnabled());

  host_->ClickControl(saves[2]);
  EXPECT_TRUE(saves[2]->IsSelected());
  EXPECT_TRUE(Find("choose_roolback_button")->IsEnabled());
  Click("choose_roolback_button");
  EXPECT_FALSE(Visible("rollback_host"));
  ASSERT_TRUE(Visible("popwarning_layout"));
  EXPECT_EQ(Shown("warning_text"), Text("res_rollback_warning"));
  WaitOutCountDown();
  Click("ok_button");
  EXPECT_FALSE(Visible("popwarning_layout"));
  EXPECT_TRUE(Visible("common_loading"));

  EXPECT_EQ(WaitForMessage(), Text("res_op_server_success_text"));
  EXPECT_EQ(sandbox_.Only("rollback").body, "saved_game_pwd=my%20save%2F1");
  EXPECT_FALSE(window_->restart_guard().IsOperationAllowed());
}

TEST_F(SaveManagementTest, AFailedRollbackStillStartsTheGuardAndAFailedDeleteDoesNot) {
  sandbox::Fault failure;
  failure.status = 500;
  failure.error_msg = "Storage is full";
  Fault("rollback", failure);
  Fault("delete", failure);
  ShowControlPage();

  OpenRollbackList();
  host_->ClickControl(ListedSaves().at(0));
  Click("choose_roolback_button");
  WaitOutCountDown();
  Click("ok_button");
  EXPECT_EQ(WaitForMessage(), Text("res_op_server_failed_text"));
  EXPECT_FALSE(window_->restart_guard().IsOperationAllowed());

  now_ += 181;
  Click("save_setting_button");
  Click("clear_remote_btn");
  EXPECT_EQ(Shown("warning_text"), Text("res_delete_save_warning_text"));
  EXPECT_EQ(Shown("ok_button"), Text("res_clean_now") + "(3)");
  WaitOutCountDown();
  Click("ok_button");
  EXPECT_TRUE(Visible("loading_layout_v"));
  EXPECT_FALSE(Find("content_tab")->IsEnabled());
  ASSERT_TRUE(RunUntil([&] { return !Visible("loading_layout_v"); }));
  EXPECT_TRUE(Find("content_tab")->IsEnabled());
  EXPECT_EQ(Shown("floating_text"), "Storage is full");
  EXPECT_TRUE(window_->restart_guard().IsOperationAllowed());
}

TEST_F(SaveManagementTest, DeleteEmptiesTheServerAndTheListSaysSo) {
  ShowControlPage();
  Click("save_setting_button");
  Click("clear_remote_btn");
  WaitOutCountDown();
  Click("ok_button");
  ASSERT_TRUE(RunUntil([&] { return !Visible("loading_layout_v"); }));
  EXPECT_EQ(Shown("floating_text"), Text("res_delete_save_success"));
  auto snapshot = sandbox_.server().service().Snapshot(sandbox_.token());
  ASSERT_TRUE(snapshot);
  EXPECT_TRUE(snapshot->backups.empty());
  EXPECT_FALSE(snapshot->save_sha256);

  // Both guarded flows refuse while the server restarts, after closing save management.
  for (const char* button : {"restore_remote_btn", "clear_remote_btn", "upload_save_btn"}) {
    timers_.AdvanceBy(seconds(5));
    Click("save_setting_button");
    Click(button);
    EXPECT_FALSE(Visible("save_setting_host"));
    EXPECT_FALSE(Visible("popwarning_layout"));
    EXPECT_FALSE(Visible("common_loading"));
    EXPECT_EQ(Shown("floating_text"), Text("res_err_server_starting")) << button;
  }

  timers_.AdvanceBy(seconds(5));
  now_ += 181;
  OpenRollbackList();
  EXPECT_TRUE(ListedSaves().empty());
  auto* list = static_cast<ui::CContainerUI*>(Find("rollback_item_host"));
  ASSERT_EQ(list->GetCount(), 1);
  auto* label = dynamic_cast<ui::CLabelUI*>(list->GetItemAt(0));
  ASSERT_TRUE(label);
  EXPECT_EQ(label->GetDisplayText(), Text("res_no_save_to_select"));
  EXPECT_EQ(label->GetTextColor(), 0xFFA0A0A0u);
  EXPECT_EQ(label->GetFixedHeight(), 140);
  EXPECT_FALSE(Find("choose_roolback_button")->IsEnabled());
  WritePreview("rollback_empty");
  for (const char* cancel : {"cancel_rollback_button", "cancel_rollback_button2"}) {
    window_->ShowRollbackList({});
    Click(cancel);
    EXPECT_FALSE(Visible("rollback_host")) << cancel;
  }
}

TEST_F(SaveManagementTest, TheListOpenedTwiceShowsTheSecondAnswerWithNothingChosen) {
  ShowControlPage();
  OpenRollbackList();
  ASSERT_EQ(ListedSaves().size(), 2u);
  host_->ClickControl(ListedSaves().at(1));
  EXPECT_TRUE(Find("choose_roolback_button")->IsEnabled());
  Click("cancel_rollback_button");

  std::string error;
  ASSERT_TRUE(sandbox_.server().service().AddBackup(sandbox_.token(), "third", "3", &error));
  OpenRollbackList();
  std::vector<ui::COptionUI*> saves = ListedSaves();
  ASSERT_EQ(saves.size(), 3u);
  EXPECT_EQ(saves[2]->GetDisplayText(), "third");
  for (ui::COptionUI* save : saves)
    EXPECT_FALSE(save->IsSelected());
  EXPECT_FALSE(Find("choose_roolback_button")->IsEnabled());
  // The option group holds the new options only.
  EXPECT_EQ(window_->GetPaintManager().GetOptionGroup("check_option")->size(), 3u);
}

TEST_F(SaveManagementTest, AFailedListShowsItsMessage) {
  sandbox::Fault failure;
  failure.status = 502;
  failure.body = sandbox::Fault::Body::kHtml;
  Fault("saved_game", failure);
  ShowControlPage();
  Click("save_setting_button");
  Click("restore_remote_btn");
  EXPECT_EQ(WaitForMessage(), Text("res_get_server_saves_failed"));
  EXPECT_FALSE(Visible("rollback_host"));
}

TEST_F(SaveManagementTest, CancellingACountDownLeavesOkEnabledForTheNextPopup) {
  ShowControlPage();
  Click("save_setting_button");
  Click("clear_remote_btn");
  EXPECT_FALSE(Find("ok_button")->IsEnabled());
  timers_.AdvanceBy(seconds(1));
  Click("cancel_button");
  EXPECT_FALSE(Visible("popwarning_layout"));
  Click("reboot_btn");
  ASSERT_TRUE(Visible("popwarning_layout"));
  EXPECT_TRUE(Find("ok_button")->IsEnabled());
  EXPECT_EQ(Shown("ok_button"), Text("res_restart"));
  timers_.AdvanceBy(seconds(5));
  EXPECT_EQ(Shown("ok_button"), Text("res_restart"));
  EXPECT_EQ(RequestCount("delete"), 0u);
}

TEST_F(SaveManagementTest, ThePurchaseButtonOpensTheEditionsShop) {
  Click("charge_button");
  ASSERT_EQ(opened_urls_.size(), 1u);
  EXPECT_EQ(opened_urls_[0], PurchasePageUrl(kEdition));
  EXPECT_FALSE(opened_urls_[0].empty());
}

}  // namespace
