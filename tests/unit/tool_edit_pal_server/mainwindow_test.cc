// The control panel window: sign-in, the pieces every flow shares, server load and restart, and
// the world settings.
#include "mainwindowtest.h"

namespace {

// The window opens on page 0 of content_tab with every overlay hidden, and the schema's items are
// already loaded even though the form's rows are not yet built.
TEST_F(MainWindowTest, StartsOnTheSignInPageWithEveryOverlayHidden) {
  EXPECT_EQ(SelectedPage(), 0);
  // Streaming the overlay's name into each expectation makes a failure say which overlay was
  // showing.
  for (const char* overlay :
       {"loading_layout_v", "common_loading", "popwarning_layout", "save_setting_host",
        "choose_local_path_host", "save_empty_host", "rollback_host", "floating_text"})
    EXPECT_FALSE(Visible(overlay)) << overlay;
  // While the token entry is still empty, sign-in cannot be requested.
  EXPECT_FALSE(Find("confirm_button")->IsEnabled());
  EXPECT_EQ(Shown("warning_text"),
            ui::CResourceManager::GetInstance().GetText("res_save_config_tip"));
  EXPECT_FALSE(window_->schema_items().empty());
}

// The button's state follows each change to the entry's text: one character enables it, and a
// backspace over that character leaves the text empty and disables it again.
TEST_F(MainWindowTest, ConfirmButtonFollowsTheTokenText) {
  TypeToken("a");
  EXPECT_TRUE(Find("confirm_button")->IsEnabled());
  host_->Key(ui::VK_BACK);
  EXPECT_EQ(static_cast<ui::CRichEditUI*>(Find("token_edit"))->GetText(), "");
  EXPECT_FALSE(Find("confirm_button")->IsEnabled());
}

TEST_F(MainWindowTest, SignInShowsTheControlPageAndAsksForTheLoad) {
  // The UI loop only moves inside RunUntil, so the checks made right after the click see the busy
  // state before any answer has been handled.
  TypeToken(sandbox_.token());
  host_->ClickControl(Find("confirm_button"));
  // Busy while the answer is out.
  EXPECT_TRUE(Visible("loading_layout_v"));
  EXPECT_FALSE(Find("token_edit")->IsEnabled());
  EXPECT_FALSE(Find("confirm_button")->IsEnabled());

  // Page 1 is the control page; the switch comes with the verify answer, and the busy overlay and
  // the disabled entry go away with it.
  ASSERT_TRUE(RunUntil([&] { return SelectedPage() == 1; }));
  EXPECT_FALSE(Visible("loading_layout_v"));
  EXPECT_TRUE(Find("confirm_button")->IsEnabled());
  // The load comes from a second request, made after sign-in succeeds, so the label fills in later
  // than the page switch.
  ASSERT_TRUE(RunUntil([&] { return !Shown("server_status_label").empty(); }));
  EXPECT_EQ(Shown("server_status_label"), "Server load low 42%");
  EXPECT_EQ(RequestCount("verify"), 1u);
  EXPECT_EQ(RequestCount("memory"), 1u);
  EXPECT_TRUE(Find("refresh_memory_button")->IsEnabled());
  EXPECT_EQ(Shown("refresh_memory_button"), "Refresh");
}

// Two failures: a 401 whose error_msg is shown as it stands, tags included, and a 502 with an HTML
// body, for which the window shows its own message instead.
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
    // The token is kept after a failure, so it is cleared first; otherwise the second case would
    // type the token behind the one left from the first.
    static_cast<ui::CRichEditUI*>(Find("token_edit"))->SetText("");
    TypeToken(sandbox_.token());
    host_->ClickControl(Find("confirm_button"));
    // The floating text appears only once the verify answer has been handled, so this wait covers
    // the request.
    ASSERT_TRUE(RunUntil([&] { return Visible("floating_text"); }));
    EXPECT_EQ(Shown("floating_text"), c.message);
    EXPECT_EQ(SelectedPage(), 0);
    EXPECT_EQ(static_cast<ui::CRichEditUI*>(Find("token_edit"))->GetText(), sandbox_.token());
    EXPECT_TRUE(Find("token_edit")->IsEnabled());
    EXPECT_FALSE(Visible("loading_layout_v"));
    // A floating message hides five seconds after it is shown; advancing the timers hides this
    // case's message, so the next case's wait sees only its own.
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
  // Exactly one verify request went out for the blank token; page 0 and the untouched blanks show
  // that the refusal came from the service's answer.
  EXPECT_EQ(RequestCount("verify"), 1u);
  EXPECT_EQ(SelectedPage(), 0);
  EXPECT_EQ(static_cast<ui::CRichEditUI*>(Find("token_edit"))->GetText(), "   ");
}

// With a count of 3 the button shows 3, 2, 1 and 0 in brackets, one per second, and stays disabled
// throughout; only the tick after 0 restores the plain text and enables the button.
TEST_F(MainWindowTest, CountDownPopupCountsToZeroThenEnablesOk) {
  bool finished_ok = false;
  window_->ShowCountDownPopup("res_upload_confirm_text", "res_confirm", 3,
                              [&] { finished_ok = true; });
  EXPECT_TRUE(Visible("popwarning_layout"));
  EXPECT_FALSE(Find("ok_button")->IsEnabled());
  // Each loop pass checks the text and then advances one second, so the four passes cover seconds
  // 0 to 3 and leave the clock at second 4.
  const char* expected[] = {"confirm(3)", "confirm(2)", "confirm(1)", "confirm(0)"};
  for (const char* text : expected) {
    EXPECT_EQ(Shown("ok_button"), text);
    EXPECT_FALSE(Find("ok_button")->IsEnabled());
    timers_.AdvanceBy(seconds(1));
  }
  // Four seconds after the start: the plain text on an enabled button.
  EXPECT_EQ(Shown("ok_button"), "confirm");
  EXPECT_TRUE(Find("ok_button")->IsEnabled());
  // No timer is left active, so the count-down stops its own timer once it reaches the end.
  EXPECT_EQ(timers_.active_count(), 0u);

  host_->Render();
  host_->ClickControl(Find("ok_button"));
  // OK runs the callback given to ShowCountDownPopup and closes the pop-up.
  EXPECT_TRUE(finished_ok);
  EXPECT_FALSE(Visible("popwarning_layout"));
}

TEST_F(MainWindowTest, CancellingACountDownStopsItAndTheNextStartsAfresh) {
  // Both ways of closing are tried, and each must stop a running count-down.
  for (const char* closer : {"cancel_button", "close_warning"}) {
    SCOPED_TRACE(closer);
    window_->ShowCountDownPopup("res_rollback_warning", "res_confirm", 3, [] {});
    timers_.AdvanceBy(seconds(2));
    // Two seconds into a count of 3, the button shows (1).
    EXPECT_EQ(Shown("ok_button"), "confirm(1)");
    host_->Render();
    host_->ClickControl(Find(closer));
    EXPECT_FALSE(Visible("popwarning_layout"));
    // Closing leaves the button enabled and no timer running, so a later pop-up without a
    // count-down inherits neither the disabled state nor a stray tick.
    EXPECT_TRUE(Find("ok_button")->IsEnabled());
    EXPECT_EQ(timers_.active_count(), 0u);

    // A pop-up without count-down shows its own text on the enabled button.
    window_->ShowPopup("res_server_restart_tip", "res_restart", [] {});
    EXPECT_EQ(Shown("ok_button"), "Restart");
    EXPECT_TRUE(Find("ok_button")->IsEnabled());
    // Five seconds pass with no count-down; the unchanged text shows that no leftover timer
    // rewrites the button.
    timers_.AdvanceBy(seconds(5));
    EXPECT_EQ(Shown("ok_button"), "Restart");

    // Another flow's count-down starts from 3, disabled.
    window_->ShowCountDownPopup("res_delete_save_warning_text", "res_clean_now", 3, [] {});
    EXPECT_EQ(Shown("ok_button"), "Clean up now(3)");
    EXPECT_FALSE(Find("ok_button")->IsEnabled());
    host_->Render();
    // This count-down is cancelled so that the next pass, and the end of the test, begin with no
    // timer running.
    host_->ClickControl(Find("cancel_button"));
  }
}

TEST_F(MainWindowTest, FloatingMessageWidthFollowsItsText) {
  auto* label = Find("floating_text");
  window_->ShowFloatingText("ok");
  host_->Render();
  // A short text gets width 294 and is centred: (596 − 294) / 2 = 151 for x.
  EXPECT_EQ(label->GetWidth(), 294);
  EXPECT_EQ(label->GetX(), 151);
  EXPECT_EQ(label->GetY(), 223);

  std::string long_text(300, 'w');
  window_->ShowFloatingText(long_text);
  host_->Render();
  // The 300-character text is held to width 596, where x reaches 0, and the whole text goes into
  // the tooltip.
  EXPECT_EQ(label->GetWidth(), 596);
  EXPECT_EQ(label->GetX(), 0);
  EXPECT_EQ(label->GetToolTip(), long_text);
}

// Each call starts its own five-second hide without cancelling earlier ones, so the earliest
// pending hide decides when the label goes.
TEST_F(MainWindowTest, EachFloatingMessageHidesFiveSecondsAfterItsOwnCall) {
  window_->ShowFloatingText("first");
  timers_.AdvanceBy(seconds(3));
  window_->ShowFloatingText("second");
  // At 3 s + 2 s − 1 ms = 4.999 s after the first call the label still shows; its hide is due at 5
  // s.
  timers_.AdvanceBy(seconds(2) - milliseconds(1));
  EXPECT_TRUE(Visible("floating_text"));
  // The first call's hide takes the second message with it.
  timers_.AdvanceBy(milliseconds(1));
  EXPECT_FALSE(Visible("floating_text"));
}

// Before any operation the guard allows a restart; once one is recorded at kStartTime, the offset
// decides: 180 s later it still refuses, at 181 s it allows, and a clock that went back (−10) or
// has not moved (0) refuses.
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
    // Advancing the timers hides the previous case's message, so the visibility check reflects
    // only this call: a refusal shows the message, while a pass shows nothing.
    timers_.AdvanceBy(seconds(5));
    EXPECT_EQ(window_->CheckRestartGuard(), c.allowed);
    EXPECT_EQ(Visible("floating_text"), !c.allowed);
    if (!c.allowed) {
      EXPECT_EQ(Shown("floating_text"),
                "The server is currently restarting. Please try again in 5-10 minutes.");
    }
  }
}

TEST_F(MainWindowTest, RestartThroughThePopupStartsTheGuard) {
  TypeToken(sandbox_.token());
  // The token is typed and the control page is selected directly, without waiting for the verify
  // answer.
  static_cast<ui::CTabLayoutUI*>(Find("content_tab"))->SelectItem(1);
  window_->ConfirmRestart();
  ASSERT_TRUE(Visible("popwarning_layout"));
  EXPECT_EQ(Shown("ok_button"), "Restart");
  host_->Render();
  // OK sends the reboot request and puts the window into its busy state, with content_tab disabled
  // until the answer is handled.
  host_->ClickControl(Find("ok_button"));
  EXPECT_TRUE(Visible("loading_layout_v"));
  EXPECT_FALSE(Find("content_tab")->IsEnabled());
  // Nothing on the busy page takes a click.
  host_->Render();
  host_->ClickControl(Find("save_setting_button"));
  EXPECT_FALSE(Visible("save_setting_host"));
  ASSERT_TRUE(RunUntil([&] { return !Visible("loading_layout_v"); }));
  host_->Render();
  // Once the busy state ends, the same click opens the save-setting host, and closing it leaves
  // content_tab enabled.
  host_->ClickControl(Find("save_setting_button"));
  EXPECT_TRUE(Visible("save_setting_host"));
  host_->ClickControl(Find("close_save_setting_host_button"));
  EXPECT_TRUE(Find("content_tab")->IsEnabled());
  EXPECT_EQ(Shown("floating_text"),
            "Server restart successful. Please try to reconnect in 5-10 minutes.");
  // The guard records the test clock's value, still kStartTime, after the reboot succeeds.
  EXPECT_EQ(window_->restart_guard().last_operation_time(), kStartTime);
  EXPECT_EQ(RequestCount("reboot"), 1u);

  // A second restart 180 seconds later shows only the message; at 181 seconds it goes ahead.
  timers_.AdvanceBy(seconds(5));
  now_ = kStartTime + 180;
  window_->ConfirmRestart();
  // At 180 s the guard refuses before any pop-up is shown.
  EXPECT_FALSE(Visible("popwarning_layout"));
  EXPECT_TRUE(Visible("floating_text"));
  timers_.AdvanceBy(seconds(5));
  now_ = kStartTime + 181;
  window_->ConfirmRestart();
  EXPECT_TRUE(Visible("popwarning_layout"));
}

// After a 500 on reboot, its error_msg is shown, no operation is recorded and the page becomes
// usable again.
TEST_F(MainWindowTest, AFailedRestartShowsWhyAndStartsNoGuard) {
  sandbox::Fault refused;
  refused.status = 500;
  refused.error_msg = "The server is busy";
  Fault("reboot", refused);
  TypeToken(sandbox_.token());
  static_cast<ui::CTabLayoutUI*>(Find("content_tab"))->SelectItem(1);
  window_->ConfirmRestart();
  host_->Render();
  host_->ClickControl(Find("ok_button"));
  ASSERT_TRUE(RunUntil([&] { return !Visible("loading_layout_v"); }));
  EXPECT_EQ(Shown("floating_text"), "The server is busy");
  // A last_operation_time of 0 means nothing was recorded, so a restart would be allowed at once.
  EXPECT_EQ(window_->restart_guard().last_operation_time(), 0);
  EXPECT_TRUE(Find("content_tab")->IsEnabled());
}

// What the status label shows for each answer to the load request.
TEST_F(MainWindowTest, TheLoadLabelFollowsTheAnswer) {
  struct Case {
    const char* name;
    sandbox::Fault fault;
    const char* shown;
  };
  // A body that does not parse is read as load 0 rather than as a failure; only a failed request
  // shows the failure text.
  sandbox::Fault not_json;
  not_json.body = sandbox::Fault::Body::kNotJson;
  sandbox::Fault failed;
  failed.status = 503;
  sandbox::Fault none;
  const Case cases[] = {
      {"the server's load", none, "Server load low 42%"},
      {"an answer that does not parse counts as 0", not_json, "Server load low 0%"},
      {"a failed request", failed, "Failed to obtain server information"},
  };
  TypeToken(sandbox_.token());
  static_cast<ui::CTabLayoutUI*>(Find("content_tab"))->SelectItem(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A Fault that replaces no answer clears the endpoint's fault instead, so no case inherits the
    // previous case's fault on this one signed-in window.
    if (c.fault.ReplacesAnswer())
      Fault("memory", c.fault);
    else
      sandbox_.server().service().faults().Clear("memory");
    host_->Render();
    host_->ClickControl(Find("refresh_memory_button"));
    // While the request is out, the button reads Refreshing and is disabled; it is enabled again
    // once the answer has been handled, which is what the wait below uses.
    EXPECT_EQ(Shown("refresh_memory_button"), "Refreshing");
    EXPECT_FALSE(Find("refresh_memory_button")->IsEnabled());
    ASSERT_TRUE(RunUntil([&] { return Find("refresh_memory_button")->IsEnabled(); }));
    EXPECT_EQ(Shown("server_status_label"), c.shown);
    EXPECT_EQ(Shown("refresh_memory_button"), "Refresh");
  }
}

TEST_F(MainWindowTest, AnAnswerAfterTheWindowClosedIsDropped) {
  sandbox::Fault slow;
  // The 300 ms delay holds the verify answer back long enough for the window to be closed while
  // the request is still out.
  slow.delay_ms = 300;
  Fault("verify", slow);
  TypeToken(sandbox_.token());
  host_->ClickControl(Find("confirm_button"));
  host_->ClickControl(Find("closebtn"));
  EXPECT_TRUE(host_->closed_);
  // The close button called the environment's quit_main_loop exactly once.
  EXPECT_EQ(quit_count_, 1);
  // The window is destroyed before the answer arrives; the test passes if handling the late answer
  // touches nothing of the window.
  CloseWindow();
  // The answer comes back to a window that is gone; nothing runs for it.
  EXPECT_TRUE(RunUntil([&] { return RequestCount("verify") == 1; }));
  // 600 ms is twice the delay, long enough for the answer to come back and for the loop to process
  // it.
  RunFor(milliseconds(600));
}

// Pages by mode: normal 0, casual 1, hard 2, custom 3; save stays enabled in each mode because no
// row is invalid yet.
TEST_F(MainWindowTest, ModesShowTheirPagesAndCustomBuildsTheFormOnce) {
  ShowControlPage();
  EXPECT_EQ(ConfigPage(), 0);
  // No rows exist until the custom mode is chosen.
  EXPECT_TRUE(window_->edit_items().empty());
  const std::pair<const char*, int> modes[] = {{"mode_casual_option", 1},
                                               {"mode_hard_option", 2},
                                               {"mode_custom_option", 3},
                                               {"mode_normal_option", 0}};
  for (auto [option, page] : modes) {
    ChooseMode(option);
    EXPECT_EQ(ConfigPage(), page) << option;
    EXPECT_TRUE(SaveEnabled()) << option;
  }
  EXPECT_EQ(window_->edit_items().size(), window_->schema_items().size());
  // One row per schema item, 53 in all; bIsPvP, listed twice, gets two rows.
  EXPECT_EQ(window_->edit_items().size(), 53u);
  // Built once: the rows that showed before are the rows that show again.
  EditItemUI* first = window_->edit_items().front();
  ChooseMode("mode_custom_option");
  EXPECT_EQ(window_->edit_items().front(), first);
}

TEST_F(MainWindowTest, RowsStartFromTheStoredValuesOrTheSchemasDefaults) {
  // The helper writes the local copy and then reopens the window, so these values are what the
  // store reads when the window opens.
  ReopenWithSettingsCopy(
      "(ServerName=\"My \"\"Server\",bIsPvP=True,ExpRate=50.000000,DeathPenalty=Item,"
      "Difficulty=Weird,AdminPassword=\"secret\")");
  ShowControlPage();
  ChooseMode("mode_custom_option");

  // A text setting shows without its double quotes; the passwords are masked, nothing else is.
  EXPECT_EQ(Row("ServerName")->value_edit()->GetText(), "My Server");
  EXPECT_FALSE(Row("ServerName")->value_edit()->IsPasswordMode());
  EXPECT_EQ(Row("AdminPassword")->value_edit()->GetText(), "secret");
  EXPECT_TRUE(Row("AdminPassword")->value_edit()->IsPasswordMode());
  EXPECT_TRUE(Row("ServerPassword")->value_edit()->IsPasswordMode());
  // Both rows of the twice-listed key start from the stored value.
  EXPECT_TRUE(Row("bIsPvP", 0)->switch_option()->IsSelected());
  EXPECT_TRUE(Row("bIsPvP", 1)->switch_option()->IsSelected());
  // Not stored: the schema's default.
  EXPECT_FALSE(Row("bEnableFriendlyFire")->switch_option()->IsSelected());
  EXPECT_EQ(Row("DayTimeSpeedRate")->value_edit()->GetText(), "1.000000");
  // A drop-down shows the stored choice; a value matching no choice selects nothing.
  EXPECT_EQ(Row("DeathPenalty")->drop_down()->GetText(), "Item");
  // Weird matches none of the choices, so nothing is selected; the custom-save test shows that the
  // stored text is still kept.
  EXPECT_EQ(Row("Difficulty")->drop_down()->GetCurSel(), -1);

  // An out-of-range stored value shows neutral until it is edited.
  EditItemUI* exp = Row("ExpRate");
  EXPECT_EQ(exp->value_edit()->GetText(), "50.000000");
  EXPECT_FALSE(exp->IsInvalid());
  // The text keeps its ordinary colour, not EditItemUI::kErrorColor.
  EXPECT_EQ(exp->value_edit()->GetTextColor(), 0xFFFFFFFFu);
  EXPECT_TRUE(SaveEnabled());

  // Range labels only for rows with a range.
  ASSERT_TRUE(exp->range_label());
  // The label's text is "Range: " followed by the item's allowed_range as written in the schema.
  EXPECT_EQ(exp->range_label()->GetText(), "Range: " + exp->item().allowed_range);
  EXPECT_EQ(Row("ServerName")->range_label(), nullptr);
  EXPECT_EQ(Row("RCONPort")->range_label(), nullptr);

  // The row's look.
  host_->Render();
  // These measures are read after a render, which lays the rows out.
  EXPECT_EQ(exp->GetWidth(), 492);
  EXPECT_EQ(exp->GetHeight(), 44);
  EXPECT_EQ(exp->GetBorderColor(), ui::ParseColor("#FFFFFF 14%"));
  EXPECT_EQ(exp->GetBkColor(), ui::ParseColor("#FFFFFF 6%"));
  EXPECT_EQ(exp->value_edit()->GetHeight(), 16);
  EXPECT_EQ(exp->range_label()->GetWidth(), 130);
  EXPECT_EQ(Row("bIsPvP")->switch_option()->GetNormalImage(), "switcher_off_norr.svg");
  EXPECT_EQ(Row("DeathPenalty")->drop_down()->GetWidth(), 247);
  EXPECT_EQ(Row("DeathPenalty")->drop_down()->GetDropBox()->GetBkColor(), 0xFF292E36u);
}

// With no local copy, a dedicated server installed here gives the form its settings: those the
// form knows and the settings text carries exactly. What it cannot carry keeps the schema's
// default and never reaches the service.
TEST_F(MainWindowTest, ALocalServersSettingsSeedAnEmptyForm) {
  // The fixture's home_ sets HOME to Home(), so the Steam search looks for this path under the
  // test's own folder.
  std::filesystem::path config =
      Home() / ".local/share/Steam/steamapps/common/PalServer/Pal/Saved/Config/LinuxServer";
  std::filesystem::create_directories(config);
  std::filesystem::copy_file(
      std::filesystem::path(QUILLOR_FIXTURES) / "settings/PalWorldSettings-server.ini",
      config / "PalWorldSettings.ini");
  // The window is reopened so that it finds the server's file when it starts; settings_copy_ has
  // not been written, which makes this the empty-form case.
  CloseWindow();
  OpenWindow();
  ShowControlPage();
  ChooseMode("mode_custom_option");

  EXPECT_EQ(Row("ExpRate")->value_edit()->GetText(), "2.000000");
  EXPECT_EQ(Row("ServerPlayerMaxNum")->value_edit()->GetText(), "16");
  EXPECT_EQ(Row("AdminPassword")->value_edit()->GetText(), "adminpw1");
  EXPECT_EQ(Row("DeathPenalty")->drop_down()->GetText(), "None");
  // "My, Server" cannot be carried: the schema's default stands.
  EXPECT_EQ(Row("ServerName")->value_edit()->GetText(),
            Row("ServerName")
                ->item()
                .default_value.substr(1, Row("ServerName")->item().default_value.size() - 2));
  // SaveThroughThePopup uses ASSERT inside a helper, which only leaves the helper;
  // ASSERT_NO_FATAL_FAILURE also stops the test.
  ASSERT_NO_FATAL_FAILURE(SaveThroughThePopup());
  std::optional<std::string> sent = SettingsOnTheServer();
  ASSERT_TRUE(sent);
  // The text sent begins with the section header and then the form's first two settings,
  // Difficulty and DayTimeSpeedRate, with the values they hold.
  EXPECT_TRUE(
      sent->starts_with("[/Script/Pal.PalGameWorldSettings]\r\nOptionSettings=("
                        "Difficulty=None,DayTimeSpeedRate=1.000000,"))
      << *sent;
  // ExpRate carries the local server's 2.000000 through to the service.
  EXPECT_NE(sent->find(",ExpRate=2.000000,"), std::string::npos);
  // None of these strings may appear anywhere in the text sent.
  for (const char* never : {"Crossplay", "My, Server", "quoted", "BuildObjectHpRate", "Steam,"})
    EXPECT_EQ(sent->find(never), std::string::npos) << never;
}

// The whole text must read as one decimal number: no blanks on either side, and no empty text, hex
// or inf; a sign, an exponent and a dot at either end are accepted. Both bounds count as inside.
TEST(AllowedRangeTest, BoundsAreInclusiveAndTheValueIsReadStrictly) {
  struct Case {
    const char* range;
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {"0.100000-5.000000", "0.1", true},
      {"0.100000-5.000000", "5", true},
      {"0.100000-5.000000", "0.09", false},
      {"0.100000-5.000000", "5.01", false},
      {"0.100000-5.000000", " 1", false},
      {"0.100000-5.000000", "1 ", false},
      {"0.100000-5.000000", "", false},
      {"0.100000-5.000000", "2e0", true},
      {"0.100000-5.000000", "+1", true},
      {"0.100000-5.000000", ".5", true},
      {"0.100000-5.000000", "1.", true},
      {"0.100000-5.000000", "1e", false},
      {"0.100000-5.000000", "abc", false},
      {"0.100000-5.000000", "inf", false},
      {"0.100000-5.000000", "0x1", false},
      {"0.100000-5.000000", "1,5", false},
      {"0.100000-5.000000", "--1", false},
      {"0-1e400", "1e400", false},  // beyond a double
      // Bounds read leniently: blanks skipped, read up to the first stray character.
      {" 1 - 10x", "10", true},
      {"x-3", "0", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.range) + " / '" + c.text + "'");
    EXPECT_EQ(IsNumberInAllowedRange(c.range, c.text), c.valid);
  }
}

// An invalid row turns its border and text kErrorColor, and it disables save only while the custom
// mode is shown; switching to normal enables save, and switching back disables it again.
TEST_F(MainWindowTest, SaveButtonFollowsTheFormsValidityAcrossModes) {
  ShowControlPage();
  ChooseMode("mode_custom_option");
  EditItemUI* exp = Row("ExpRate");
  Retype(exp, "999");
  EXPECT_TRUE(exp->IsInvalid());
  EXPECT_EQ(exp->GetBorderColor(), EditItemUI::kErrorColor);
  EXPECT_EQ(exp->value_edit()->GetTextColor(), EditItemUI::kErrorColor);
  EXPECT_FALSE(SaveEnabled());

  ChooseMode("mode_normal_option");
  EXPECT_TRUE(SaveEnabled());
  ChooseMode("mode_custom_option");
  EXPECT_FALSE(SaveEnabled());

  // A second red row: both must be corrected.
  Retype(Row("DayTimeSpeedRate"), "");
  Retype(exp, "2");
  EXPECT_FALSE(exp->IsInvalid());
  EXPECT_FALSE(SaveEnabled());
  Retype(Row("DayTimeSpeedRate"), "1");
  EXPECT_TRUE(SaveEnabled());
}

// A comma, an equals sign or a double quote each makes the row invalid and sets a tooltip naming
// all three; clicking the disabled save opens no pop-up.
TEST_F(MainWindowTest, ATextTheSettingsCannotCarryKeepsSaveDisabled) {
  ShowControlPage();
  ChooseMode("mode_custom_option");
  EditItemUI* name = Row("ServerName");
  for (const char* text : {"a,b", "a=b", "say \"hi\""}) {
    SCOPED_TRACE(text);
    Retype(name, text);
    EXPECT_TRUE(name->IsInvalid());
    EXPECT_FALSE(SaveEnabled());
    EXPECT_EQ(name->value_edit()->GetToolTip(),
              "Double quotes (\"), commas (,) and equals signs (=) cannot be saved in this "
              "setting.");
    host_->Render();
    host_->ClickControl(Find("save_button"));
    EXPECT_FALSE(Visible("popwarning_layout"));
  }
  // A blank is allowed, and correcting the text clears the tooltip.
  Retype(name, "a b");
  EXPECT_FALSE(name->IsInvalid());
  EXPECT_EQ(name->value_edit()->GetToolTip(), "");
  EXPECT_TRUE(SaveEnabled());
}

// Casual mode sends the skin's PalWorldSettings2.ini exactly as it is.
TEST_F(MainWindowTest, SavingCasualSendsThePresetFileUnchanged) {
  ShowControlPage();
  ChooseMode("mode_casual_option");
  std::vector<WorldSettingsStore::Pair> stored = window_->settings_store()->pairs();
  ASSERT_NO_FATAL_FAILURE(SaveThroughThePopup());
  std::string preset = ReadSkinFile("PalWorldSettings2.ini");
  ASSERT_FALSE(preset.empty());
  EXPECT_EQ(SettingsOnTheServer(), preset);
  EXPECT_EQ(Shown("floating_text"),
            "Configuration update successful. Please try to reconnect in 5-10 minutes.");
  // A successful save starts the restart guard at the test clock's value, as a restart does.
  EXPECT_EQ(window_->restart_guard().last_operation_time(), kStartTime);
  // Nothing is stored for a preset.
  EXPECT_FALSE(std::filesystem::exists(SettingsCopy()));
  // A preset writes no local copy and leaves the store's pairs as they were.
  EXPECT_EQ(window_->settings_store()->pairs(), stored);

  // Within the guard a second save shows only the message.
  now_ = kStartTime + 180;
  timers_.AdvanceBy(seconds(5));
  host_->ClickControl(Find("save_button"));
  EXPECT_FALSE(Visible("popwarning_layout"));
  EXPECT_EQ(Shown("floating_text"),
            "The server is currently restarting. Please try again in 5-10 minutes.");
}

TEST_F(MainWindowTest, SavingCustomKeepsTheValuesAndSendsTheStoresText) {
  // NotInTheSchema has no row, and Weird matches no choice; the store still keeps both as written.
  ReopenWithSettingsCopy(
      "(ServerName=\"My Server\",NotInTheSchema=7,bIsPvP=False,ExpRate=50.000000,"
      "Difficulty=Weird)");
  ShowControlPage();
  ChooseMode("mode_custom_option");
  Retype(Row("DayTimeSpeedRate"), "2.5");
  // The second bIsPvP row wins.
  ClickRowControl(Row("bIsPvP", 1));
  ASSERT_TRUE(Row("bIsPvP", 1)->switch_option()->IsSelected());
  ASSERT_NO_FATAL_FAILURE(SaveThroughThePopup());

  std::optional<std::string> sent = SettingsOnTheServer();
  ASSERT_TRUE(sent);
  // The service receives exactly the store's text after the save.
  EXPECT_EQ(*sent, window_->settings_store()->ToSettingsText());
  const std::string prefix =
      "[/Script/Pal.PalGameWorldSettings]\r\nOptionSettings=(ServerName=\"My Server\","
      "NotInTheSchema=7,bIsPvP=True,ExpRate=50.000000,Difficulty=Weird,";
  EXPECT_EQ(sent->substr(0, prefix.size()), prefix);
  EXPECT_NE(sent->find(",DayTimeSpeedRate=2.5,"), std::string::npos);
  // bIsPvP appears only once in the text, although two rows edit it.
  EXPECT_EQ(sent->find("bIsPvP", sent->find("bIsPvP") + 1), std::string::npos);
  EXPECT_EQ(sent->back(), ')');

  // The local copy holds the same settings for the next start.
  WorldSettingsStore reloaded;
  ASSERT_TRUE(reloaded.LoadFromProfile(SettingsCopy()));
  EXPECT_EQ(reloaded.ToSettingsText(), *sent);
  EXPECT_EQ(window_->restart_guard().last_operation_time(), kStartTime);
}

TEST_F(MainWindowTest, AFailedSaveShowsWhyKeepsTheLocalCopyAndStartsNoGuard) {
  sandbox::Fault refused;
  refused.status = 500;
  refused.error_msg = "config rejected";
  // The service refuses the upload with a 500 and its own message.
  Fault("config_update", refused);
  ShowControlPage();
  ChooseMode("mode_custom_option");
  Retype(Row("ExpRate"), "3");
  ASSERT_NO_FATAL_FAILURE(SaveThroughThePopup());
  EXPECT_EQ(Shown("floating_text"), "config rejected");
  EXPECT_EQ(window_->restart_guard().last_operation_time(), 0);
  // No guard was started, so a restart is allowed at once.
  EXPECT_TRUE(window_->CheckRestartGuard());
  WorldSettingsStore reloaded;
  ASSERT_TRUE(reloaded.LoadFromProfile(SettingsCopy()));
  // The local copy holds the edited ExpRate even though the service refused the save.
  EXPECT_EQ(reloaded.Get("ExpRate"), "3");
}

TEST_F(MainWindowTest, PasswordsNeverReachTheLogOrTheLocalCopyInTheClear) {
  std::vector<std::string> log;
  // The sink collects every log line written during the save.
  logging::SetLogSinkForTesting(
      [&](logging::LogSeverity, const std::string& line) { log.push_back(line); });
  ShowControlPage();
  ChooseMode("mode_custom_option");
  const std::string password = "Pw-7c1f93e2";
  Retype(Row("AdminPassword"), password);
  EXPECT_EQ(Row("AdminPassword")->value_edit()->GetText(), password);
  ASSERT_NO_FATAL_FAILURE(SaveThroughThePopup());
  // The sink is removed before `log`, which the lambda refers to, goes out of scope.
  logging::SetLogSinkForTesting(nullptr);
  // The service does receive the password in the clear, inside double quotes, so the absence
  // checks below cover a save that really carried it.
  EXPECT_NE(SettingsOnTheServer().value_or("").find("AdminPassword=\"" + password + "\""),
            std::string::npos);
  for (const std::string& line : log)
    EXPECT_EQ(line.find(password), std::string::npos) << line;
  std::ifstream copy(SettingsCopy());
  // The local copy is read whole; the password must not appear in it as typed.
  std::string copy_text((std::istreambuf_iterator<char>(copy)), std::istreambuf_iterator<char>());
  EXPECT_EQ(copy_text.find(password), std::string::npos);
}

TEST_F(MainWindowTest, AStoredPasswordThatCannotBeOpenedIsAskedForAgain) {
  // Sealed under a key this user does not have (a copy from another machine).
  const std::string foreign_seal = "01" + std::string(80, 'A');
  ReopenWithSettingsCopy("(ServerName=\"Pals\",AdminPassword=" + foreign_seal +
                         ",ServerPassword=\"\")");
  ShowControlPage();
  ChooseMode("mode_custom_option");
  EditItemUI* admin = Row("AdminPassword");
  // The unreadable value leaves the entry empty and the row invalid with its own tooltip, which
  // disables save.
  EXPECT_EQ(admin->value_edit()->GetText(), "");
  EXPECT_TRUE(admin->IsInvalid());
  EXPECT_EQ(admin->value_edit()->GetToolTip(),
            "The saved password could not be read on this computer. Please enter it again.");
  // A password stored empty on purpose is no such case.
  EXPECT_FALSE(Row("ServerPassword")->IsInvalid());
  EXPECT_FALSE(SaveEnabled());
  host_->Render();
  host_->ClickControl(Find("save_button"));
  EXPECT_FALSE(Visible("popwarning_layout"));
  ChooseMode("mode_normal_option");
  // Switching modes away and back does not reset the row's invalid state.
  ChooseMode("mode_custom_option");
  EXPECT_FALSE(SaveEnabled());

  // Typing a new password clears the invalid state and its tooltip.
  Retype(admin, "Pw-again-42");
  EXPECT_FALSE(admin->IsInvalid());
  EXPECT_EQ(admin->value_edit()->GetToolTip(), "");
  EXPECT_TRUE(SaveEnabled());
  ASSERT_NO_FATAL_FAILURE(SaveThroughThePopup());
  const std::string sent = SettingsOnTheServer().value_or("");
  EXPECT_NE(sent.find("AdminPassword=\"Pw-again-42\""), std::string::npos) << sent;
  // The empty ServerPassword goes out as an empty quoted value.
  EXPECT_NE(sent.find("ServerPassword=\"\""), std::string::npos) << sent;
}

TEST_F(MainWindowTest, TheFormScrollsByWheelAndToTheFocusedRow) {
  ShowControlPage();
  ChooseMode("mode_custom_option");
  auto* form = static_cast<ui::CContainerUI*>(Find("edit_item_host"));
  // The rows are taller than the form's area, so it has a scroll range to test.
  ASSERT_GT(form->GetScrollRange().cy, 0);
  ui::Rect area = form->GetPos();
  // A wheel delta of −120 scrolls one notch down, and +120 brings the form back to the top.
  host_->Wheel(area.left + 100, area.top + 100, -120);
  EXPECT_GT(form->GetScrollPos().cy, 0);
  host_->Wheel(area.left + 100, area.top + 100, 120);
  EXPECT_EQ(form->GetScrollPos().cy, 0);

  // Tab from the last visible row's entry brings the next rows into view, one by one.
  EditItemUI* last = window_->edit_items().back();
  // Focusing the last row scrolls the form until that row lies fully inside the area.
  last->value_control()->SetFocus();
  host_->Render();
  EXPECT_GE(last->GetPos().top, area.top);
  EXPECT_LE(last->GetPos().bottom, area.bottom);
  // Focusing the first row scrolls back to the top.
  window_->edit_items().front()->value_control()->SetFocus();
  host_->Render();
  EXPECT_EQ(form->GetScrollPos().cy, 0);
  // Twelve Tab presses move the focus down past the rows that fit at the top, so the form has to
  // scroll.
  for (int i = 0; i < 12; ++i)
    host_->Key(ui::VK_TAB);
  host_->Render();
  EXPECT_GT(form->GetScrollPos().cy, 0);
  // Whichever row holds the focus after the Tabs must lie fully inside the area.
  for (EditItemUI* row : window_->edit_items()) {
    if (row->value_control() == window_->GetPaintManager().GetFocus()) {
      EXPECT_GE(row->GetPos().top, area.top);
      EXPECT_LE(row->GetPos().bottom, area.bottom);
    }
  }
}

// Writes what the custom form looks like (top, scrolled, with a red row, at 200 percent) to the
// preview folder, and checks that the rows' names and values are drawn.
TEST_F(MainWindowTest, RendersTheCustomForm) {
  ShowControlPage();
  ChooseMode("mode_custom_option");
  WritePreview("page1_custom_form_rows");
  // The first row's name and value show as light text on the dark row.
  EditItemUI* first = window_->edit_items().front();
  // This returns the highest red channel of any pixel in the area, from a fresh render; light text
  // on the dark row raises it above the threshold.
  auto brightest = [&](const ui::Rect& area) {
    int best = 0;
    gfx::Image* image = host_->Render();
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x)
        best = std::max(best, static_cast<int>(gfx::ColorR(image->PixelAt(x, y))));
    return best;
  };
  EXPECT_GT(brightest(first->name_label()->GetPos()), 0xC0);
  EXPECT_GT(brightest(first->drop_down()->GetPos()), 0xC0);
  // Range labels are dimmer, so a lower threshold is used for them.
  EXPECT_GT(brightest(Row("DayTimeSpeedRate")->range_label()->GetPos()), 0x60);

  // 50 puts ExpRate out of range for the red-row preview; 1.000000 clears it again before the next
  // one.
  Retype(Row("ExpRate"), "50");
  WritePreview("page1_custom_form_invalid_row");
  Retype(Row("ExpRate"), "1.000000");
  window_->edit_items().back()->value_control()->SetFocus();
  WritePreview("page1_custom_form_scrolled");
  // 192 DPI is twice the usual 96, giving the 200 percent preview.
  window_->GetPaintManager().SetDPI(192);
  WritePreview("page1_custom_form_200");
}

// A plain TEST without the fixture: it loads the skin and the English texts itself, and it resets
// the resource manager at the end so that nothing carries over to later tests.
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
  // The cases sit on each boundary: up to 60 is normal, 61 to 84 is warning and 85 to 100 is
  // error; above 100 gets the error look with the failure text, and −1 still reads as low.
  const Case cases[] = {
      {-1, "state_normal.svg", 0x4A34D178, "Server load low -1%"},
      {0, "state_normal.svg", 0x4A34D178, "Server load low 0%"},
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

// An @ and the percent go in before the first dot; 100, and a name with no dot, come back
// unchanged.
TEST(ScaledShadowImageTest, PercentGoesInPlaceOfTheFirstDot) {
  EXPECT_EQ(VtWindowBase::ScaledShadowImage("bgshadw.png", 100), "bgshadw.png");
  EXPECT_EQ(VtWindowBase::ScaledShadowImage("bgshadw.png", 150), "bgshadw@150.png");
  EXPECT_EQ(VtWindowBase::ScaledShadowImage("a.b.png", 125), "a@125.b.png");
  EXPECT_EQ(VtWindowBase::ScaledShadowImage("noext", 200), "noext");
}

}  // namespace
