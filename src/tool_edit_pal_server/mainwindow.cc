/*
 * Drives the control panel: signing in with a token, showing the server's memory load, restarting
 * the server, sending world settings, and uploading, rolling back or deleting world saves.
 * InitWindow loads the language, looks each named control up once into a member pointer, which is
 * null when the layout lacks it, and binds the clicks. Actions that change the server first pass a
 * confirmation pop-up and the restart guard. Then an asynchronous request runs whose callback
 * holds only a weak pointer, so answers that arrive after the window is gone are ignored.
 * Successful changes are recorded with the guard. The settings store keeps the custom form's
 * values between runs.
 */
#include "tool_edit_pal_server/mainwindow.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/commandline.h"
#include "base/logging.h"
#include "base/messageloop.h"
#include "custom_control/observable_util.h"
#include "easyhttprequest.h"
#include "gfx/text.h"
#include "publicmodel/threads/vantorthread.h"
#include "resourceloader.h"
#include "serviceaddresses.h"
#include "tool_edit_pal_server/edititemui.h"
#include "tool_edit_pal_server/localserversettings.h"
#include "tool_edit_pal_server/memoryresponse.h"
#include "tool_edit_pal_server/savearchive.h"
#include "tool_edit_pal_server/savedgameresponse.h"
#include "tool_edit_pal_server/savefolder.h"
#include "tool_edit_pal_server/savefoldercheck.h"
#include "tool_edit_pal_server/tempfilepath.h"
#include "tool_edit_pal_server/worldsettingsstore.h"
#include "ui/button.h"
#include "ui/label.h"
#include "ui/layouts.h"
#include "ui/resourcemanager.h"
#include "ui/richedit.h"
#include "ui/uiutil.h"
#include "util.h"

namespace {

// The window's layout width in layout units; the floating message is at most as wide.
constexpr int kWindowWidth = 596;
// The floating message's width never goes below this, in the same layout units as kWindowWidth.
constexpr int kFloatingTextMinWidth = 294;
// Room left and right of the floating message's text.
constexpr int kFloatingTextMargin = 40;
constexpr auto kFloatingTextDuration = std::chrono::seconds(5);
constexpr auto kCountDownPeriod = std::chrono::seconds(1);
// The longest token the entry accepts, applied with SetLimitText in LookUpControls.
constexpr int kTokenMaxChars = 200;
// config_tab's pages: the three preset pictures, then the custom form.
constexpr int kCustomMode = 3;

// Resolves a text id through the language that InitWindow loads.
std::string Text(std::string_view id) { return ui::CResourceManager::GetInstance().GetText(id); }

// "text(count)", the count-down form of an OK button's text.
std::string CountDownText(std::string_view text_id, int count) {
  // If the text id resolves to OK and count is 3, the result is OK(3).
  return Text(text_id) + "(" + std::to_string(count) + ")";
}

template <typename T>
T* FindAs(ui::CPaintManagerUI& pm, std::string_view name) {
  // A missing control is logged. A control of another class also gives null through the
  // dynamic_cast, but without a log.
  ui::CControlUI* control = pm.FindControl(name);
  if (!control)
    LOG(ERROR) << "the layout has no control named " << name;
  return dynamic_cast<T*>(control);
}

// What the user is told about a world save that cannot be uploaded.
std::string SaveCheckText(const WorldFolderCheck& check) {
  // Only the four problems have a text. kNone gives an empty string.
  switch (check.problem) {
    case WorldFolderCheck::Problem::kNoLevelSave:
      return Text("res_save_no_level");
    case WorldFolderCheck::Problem::kLevelSaveDamaged:
      return FormatNameText(Text("res_save_damaged"), check.damaged_file.string());
    case WorldFolderCheck::Problem::kNoPlayerSave:
      return Text("res_save_no_player");
    case WorldFolderCheck::Problem::kPlayerSaveDamaged:
      return FormatNameText(Text("res_save_player_damaged"), check.damaged_file.string());
    case WorldFolderCheck::Problem::kNone:
      break;
  }
  return std::string();
}

}  // namespace

// Only the first %s is replaced, and a format without one comes back unchanged. For example, "Bad
// file %s" with "a.sav" gives "Bad file a.sav".
std::string FormatNameText(std::string_view format, std::string_view name) {
  std::string text(format);
  size_t at = text.find("%s");
  if (at != std::string::npos)
    text.replace(at, 2, name);
  return text;
}

std::string FormatPercentText(std::string_view format, int value) {
  std::string text;
  for (size_t i = 0; i < format.size(); ++i) {
    // %d becomes the number and %% becomes one percent sign. Any other %, including one at the
    // end, is copied as is. For example, "Load %d%%" with 42 gives "Load 42%".
    if (format[i] == '%' && i + 1 < format.size()) {
      if (format[i + 1] == 'd') {
        text += std::to_string(value);
        ++i;
        continue;
      }
      if (format[i + 1] == '%') {
        text += '%';
        ++i;
        continue;
      }
    }
    text += format[i];
  }
  return text;
}

// Production wiring: the test-environment switch picks the service addresses, and both local files
// live in the temporary folder. The clock, choose_folder and quit_main_loop keep their defaults
// here.
MainWindow::Environment MainWindow::DefaultEnvironment(const base::CommandLine& command_line) {
  Environment environment;
  environment.service_base_addresses =
      ServiceBaseAddresses(command_line.HasSwitch(kSwitchEnableTestEnvironment));
  environment.purchase_page = InstalledServiceAddresses().purchase_page;
  environment.settings_copy = TempFilePath(LocalSettingsFileName());
  environment.save_archive = TempFilePath(kSaveArchiveFileName);
  environment.open_url = [](const std::string& url) { OpenUrl(url); };
  return environment;
}

// The later initializers read environment_ after it has been moved in, so environment_ must stay
// declared before endpoints_ and restart_guard_.
MainWindow::MainWindow(Environment environment)
    : environment_(std::move(environment)),
      endpoints_(environment_.service_base_addresses),
      restart_guard_(environment_.clock) {}

// Stops any count-down timer still registered with the paint manager.
MainWindow::~MainWindow() { StopCountDown(); }

std::string MainWindow::GetSkinFile() {
  // The Global edition uses the English layout, and every other edition uses the default one.
  return kEdition == Global ? "MainWindow_en.xml" : "MainWindow.xml";
}

void MainWindow::InitWindow() {
  // The language is loaded before the base class builds the window. It matches the edition the
  // same way GetSkinFile does.
  ui::CResourceManager::GetInstance().LoadLanguage(kEdition == Global ? "language/en.xml"
                                                                      : "language/zh-cn.xml");
  VtWindowBase::InitWindow();
  // The control pointers are filled before any click binding can use them.
  LookUpControls();

  BindClick(&m_pm, "refresh_memory_button", [this] { RequestServerLoad(); });
  BindClick(&m_pm, "close_save_setting_host_button",
            [this] { save_setting_host_->SetVisible(false); });
  BindClick(&m_pm, "save_setting_button", [this] { save_setting_host_->SetVisible(true); });
  BindClick(&m_pm, "charge_button", [this] { OpenPurchasePage(); });

  if (warning_text_)
    warning_text_->SetText("res_save_config_tip");
  if (confirm_button_)
    confirm_button_->SetEnabled(false);

  EditPALModel schema;
  std::string error;
  // A schema that fails to parse leaves schema_items_ empty. The custom form then has no rows, and
  // is_schema_key accepts no local server key.
  if (schema.ParseFromJson(ReadSkinFile("pal.json"), &error))
    schema_items_.assign(schema.configs.begin(), schema.configs.end());
  else
    LOG(ERROR) << "settings schema not read: " << error;

  // The store exists before LoadInitialWorldSettings fills it. The local-server seed is handed
  // over as a callback, and that call decides whether it runs.
  settings_store_ = std::make_unique<WorldSettingsStore>();
  // A local dedicated server's own settings are taken for the keys the form shows only.
  auto is_schema_key = [this](std::string_view key) {
    // Exact, case-sensitive comparison against every schema item's key.
    return std::any_of(schema_items_.begin(), schema_items_.end(),
                       [key](const EditItemModel& item) { return item.key == key; });
  };
  LoadInitialWorldSettings(
      settings_store_.get(), environment_.settings_copy,
      [](const std::string& name, std::string* bytes) {
        *bytes = ReadSkinFile(name);
        // A skin file that reads as empty counts as not found.
        return !bytes->empty();
      },
      [is_schema_key](WorldSettingsStore* store) {
        return SeedFromLocalServer(store, is_schema_key);
      });

  // Bound after the settings are loaded, so no action can run on an unfilled store.
  BindControls();
}

void MainWindow::LookUpControls() {
  content_tab_ = FindAs<ui::CTabLayoutUI>(m_pm, "content_tab");
  token_edit_ = FindAs<ui::CRichEditUI>(m_pm, "token_edit");
  confirm_button_ = FindAs<ui::CControlUI>(m_pm, "confirm_button");
  server_status_label_ = FindAs<ui::CLabelUI>(m_pm, "server_status_label");
  refresh_memory_button_ = FindAs<ui::CControlUI>(m_pm, "refresh_memory_button");
  loading_layout_v_ = FindAs<ui::CControlUI>(m_pm, "loading_layout_v");
  common_loading_ = FindAs<ui::CControlUI>(m_pm, "common_loading");
  common_loading_text_ = FindAs<ui::CLabelUI>(m_pm, "common_loading_text");
  floating_text_ = FindAs<ui::CLabelUI>(m_pm, "floating_text");
  popwarning_layout_ = FindAs<ui::CControlUI>(m_pm, "popwarning_layout");
  warning_text_ = FindAs<ui::CControlUI>(m_pm, "warning_text");
  ok_button_ = FindAs<ui::CControlUI>(m_pm, "ok_button");
  save_setting_host_ = FindAs<ui::CControlUI>(m_pm, "save_setting_host");
  config_tab_ = FindAs<ui::CTabLayoutUI>(m_pm, "config_tab");
  edit_item_host_ = FindAs<ui::CContainerUI>(m_pm, "edit_item_host");
  save_button_ = FindAs<ui::CControlUI>(m_pm, "save_button");
  choose_local_path_host_ = FindAs<ui::CControlUI>(m_pm, "choose_local_path_host");
  save_empty_host_ = FindAs<ui::CControlUI>(m_pm, "save_empty_host");
  save_empty_title_label_ = FindAs<ui::CControlUI>(m_pm, "save_empty_title_label");
  rollback_host_ = FindAs<ui::CControlUI>(m_pm, "rollback_host");
  rollback_item_host_ = FindAs<ui::CContainerUI>(m_pm, "rollback_item_host");
  choose_rollback_button_ = FindAs<ui::CControlUI>(m_pm, "choose_roolback_button");

  // The hint of where worlds are kept names this system's place, in its spelling.
  if (auto* sample = FindAs<ui::CControlUI>(m_pm, "default_save_dir_sample"))
    sample->SetText(SampleSaveFolderText());
  if (token_edit_)
    token_edit_->SetLimitText(kTokenMaxChars);
  // The floating message shows texts as given: a service's message is never taken for a text id.
  if (floating_text_)
    floating_text_->SetResourceText(false);
  // The busy text carries numbers: it is always set resolved.
  if (common_loading_text_) {
    // Resource lookup is off for this label, so res_dealing is resolved here with Text, and the
    // later progress texts can be shown verbatim.
    common_loading_text_->SetResourceText(false);
    common_loading_text_->SetText(Text("res_dealing"));
  }
}

void MainWindow::BindControls() {
  // The confirm button was disabled in InitWindow. Typing in the token entry enables it.
  BindClick(&m_pm, "confirm_button", [this] { VerifyToken(); });
  BindClick(&m_pm, "closebtn", [this] { OnCloseClicked(); });
  BindClick(&m_pm, "reboot_btn", [this] { ConfirmRestart(); });
  BindClick(&m_pm, "save_button", [this] { ConfirmSaveConfig(); });
  BindGroupSelectChanged(&m_pm, "server_group", [this](ui::COptionUI* option) {
    // Each option's user data holds its config_tab page. Only the option that became selected
    // acts.
    if (option->IsSelected())
      SelectConfigMode(ui::ParseInt(option->GetUserData()));
  });
  BindClick(&m_pm, "cancel_button", [this] { HidePopup(); });
  BindClick(&m_pm, "close_warning", [this] { HidePopup(); });
  // The save management buttons close their overlay before their flow starts.
  const std::pair<const char*, void (MainWindow::*)()> save_flows[] = {
      {"upload_save_btn", &MainWindow::ShowNoAvatarWarning},
      {"restore_remote_btn", &MainWindow::FetchSavedGames},
      {"clear_remote_btn", &MainWindow::ConfirmDeleteSaves},
  };
  // Each button captures its own member-function pointer. The save overlay is hidden before that
  // flow runs.
  for (auto [name, flow] : save_flows) {
    BindClick(&m_pm, name, [this, flow] {
      save_setting_host_->SetVisible(false);
      (this->*flow)();
    });
  }
  BindHide(choose_local_path_host_, {"cancel_choose_local_path_button"});
  // Both ways of picking the upload source first hide their overlay.
  BindClick(&m_pm, "auto_detect_button", [this] {
    choose_local_path_host_->SetVisible(false);
    AutoDetectSave();
  });
  BindClick(&m_pm, "manual_choose_button", [this] {
    choose_local_path_host_->SetVisible(false);
    ChooseSaveFolder();
  });
  BindHide(save_empty_host_, {"cancel_save_empty_button", "cancel_save_empty_button2"});
  BindClick(&m_pm, "choose_file_button", [this] {
    save_empty_host_->SetVisible(false);
    ChooseSaveFolder();
  });
  BindHide(rollback_host_, {"cancel_rollback_button", "cancel_rollback_button2"});
  BindClick(&m_pm, "choose_roolback_button", [this] {
    rollback_host_->SetVisible(false);
    ConfirmRollback();
  });
  // Only an observable token entry re-enables the confirm button as the user types. Otherwise the
  // button stays disabled.
  if (auto* edit = GetObservableRichEdit(token_edit_))
    edit->OnTextChanged([this](ui::TNotifyUI&) { OnTokenTextChanged(); });
}

void MainWindow::BindHide(ui::CControlUI* overlay, std::initializer_list<const char*> buttons) {
  for (const char* name : buttons) {
    // The overlay is captured by value, and a missing overlay makes its buttons do nothing.
    BindClick(&m_pm, name, [overlay] {
      if (overlay)
        overlay->SetVisible(false);
    });
  }
}

std::string MainWindow::CurrentToken() const {
  // The token is read fresh for every request, so later calls use the entry's current text.
  std::string token = token_edit_ ? token_edit_->GetText() : std::string();
  // A second line of defence: the log masks the token wherever it would appear.
  logging::AddSecret(token);
  return token;
}

// ---- Floating message

void MainWindow::ShowFloatingTextId(std::string_view text_id) { ShowFloatingText(Text(text_id)); }

void MainWindow::ShowFloatingText(const std::string& text) {
  if (!floating_text_)
    return;
  floating_text_->SetText(text);
  floating_text_->SetToolTip(text);
  // Measured at 100 percent: the layout scales the width with the rest of the window.
  float measured = gfx::MeasureText(text, m_pm.GetFontUnscaled(floating_text_->GetFont())).cx;
  // Example: a text that measures 100.2 units rounds up to 101, plus the margin of 40 gives 141,
  // which is raised to the minimum 294. A 700-unit text is capped at 596.
  int width = std::clamp(static_cast<int>(std::ceil(measured)) + kFloatingTextMargin,
                         kFloatingTextMinWidth, kWindowWidth);
  floating_text_->SetFixedWidth(width);
  // The box is centred horizontally: (596 - 294) / 2 = 151 for a minimum-width box. The vertical
  // position is kept from the layout.
  floating_text_->SetFixedXY(
      {std::max(0, (kWindowWidth - width) / 2), floating_text_->GetFloatPos().top});
  floating_text_->SetVisible(true);

  // Every message hides 5 seconds after its own call; none is cancelled by a later one.
  auto timer = std::make_shared<ui::TimerService::TimerId>(0);
  // The id sits in a shared cell because the callback must stop its own timer, and that id exists
  // only after Start returns.
  ui::TimerService* timers = m_pm.GetTimerService();
  *timer = timers->Start(kFloatingTextDuration, [weak = weak_factory_.GetWeakPtr(), timers, timer] {
    // The timer is stopped on its first firing, so it acts once.
    timers->Stop(*timer);
    if (MainWindow* window = weak.get()) {
      if (window->floating_text_)
        window->floating_text_->SetVisible(false);
    }
  });
}

// ---- Confirmation pop-up

void MainWindow::ShowPopup(std::string_view message_id, std::string_view ok_text_id,
                           std::function<void()> on_ok) {
  // Without the pop-up or its OK button, nothing is shown and on_ok never runs.
  if (!popwarning_layout_ || !ok_button_)
    return;
  popwarning_layout_->SetVisible(true);
  warning_text_->SetText(message_id);
  ok_button_->SetText(ok_text_id);
  // HidePopup runs before on_ok, so on_ok can open the next pop-up without it being hidden again.
  BindClick(&m_pm, "ok_button", [this, on_ok = std::move(on_ok)] {
    HidePopup();
    if (on_ok)
      on_ok();
  });
}

void MainWindow::ShowCountDownPopup(std::string_view message_id, std::string_view ok_text_id,
                                    int count, std::function<void()> on_ok) {
  ShowPopup(message_id, ok_text_id, std::move(on_ok));
  if (!ok_button_)
    return;
  // The OK text id is kept in the button's user data. The count-down reads it back every second to
  // rebuild text(n).
  ok_button_->SetUserData(ok_text_id);
  ok_button_->SetEnabled(false);
  // With count 3, the button shows (3) at once, then (2), (1) and (0) a second apart. On the
  // fourth tick, the plain text returns and the button is enabled, four seconds in all.
  StartCountDownTextTimer(count, [this] { ok_button_->SetEnabled(true); });
}

void MainWindow::StartCountDownTextTimer(int count, std::function<void()> finish) {
  // Only one count-down runs at a time, so a new one replaces the old one.
  StopCountDown();
  // Each count-down gets a fresh counter, so a stopped timer's closure never changes the next
  // one's number.
  countdown_counter_ = std::make_shared<int>(count);
  ok_button_->SetText(CountDownText(ok_button_->GetUserData(), count));
  countdown_timer_ = m_pm.GetTimerService()->Start(
      kCountDownPeriod, [weak = weak_factory_.GetWeakPtr(), counter = countdown_counter_,
                         finish = std::move(finish)] {
        MainWindow* window = weak.get();
        if (!window)
          return;
        // The counter drops before the check, so the tick that takes it below zero ends the
        // count-down.
        if (--*counter >= 0) {
          window->ok_button_->SetText(CountDownText(window->ok_button_->GetUserData(), *counter));
          return;
        }
        // Stop first: the finish handler may start the next count-down.
        window->StopCountDown();
        window->ok_button_->SetText(window->ok_button_->GetUserData());
        if (finish)
          finish();
      });
}

void MainWindow::StopCountDown() {
  // A null timer service is tolerated. The id is cleared either way, so a second stop does
  // nothing.
  if (countdown_timer_ != 0 && m_pm.GetTimerService())
    m_pm.GetTimerService()->Stop(countdown_timer_);
  countdown_timer_ = 0;
}

void MainWindow::HidePopup() {
  if (popwarning_layout_)
    popwarning_layout_->SetVisible(false);
  StopCountDown();
  // Also re-enables OK, so a count-down pop-up closed early does not leave the button disabled for
  // the next pop-up.
  if (ok_button_)
    ok_button_->SetEnabled(true);
}

// ---- Guard, busy indicators, errors

bool MainWindow::CheckRestartGuard() {
  // While the guard forbids operations, the user only sees a message and the caller stops.
  if (restart_guard_.IsOperationAllowed())
    return true;
  ShowFloatingTextId("res_err_server_starting");
  return false;
}

// Callers pass the same list to turn the strip off, so every control disabled for a request is
// enabled again.
void MainWindow::SetBusyStrip(bool on, const std::vector<ui::CControlUI*>& controls) {
  if (loading_layout_v_)
    loading_layout_v_->SetVisible(on);
  for (ui::CControlUI* control : controls) {
    if (control)
      control->SetEnabled(!on);
  }
}

void MainWindow::ShowCommonLoading(bool on) {
  // The text is reset each time, so an earlier upload's percentage is never shown.
  if (common_loading_text_)
    common_loading_text_->SetText(Text("res_dealing"));
  if (common_loading_)
    common_loading_->SetVisible(on);
}

void MainWindow::ShowUploadProgress(UploadProgressMeter::Stage stage, int percent) {
  // Progress that arrives after the busy overlay is hidden is dropped, so a late post cannot
  // rewrite the text.
  if (!common_loading_text_ || !common_loading_ || !common_loading_->IsVisible())
    return;
  const char* text_id =
      stage == UploadProgressMeter::Stage::kPacking ? "res_upload_packing" : "res_upload_sending";
  common_loading_text_->SetText(FormatPercentText(Text(text_id), percent));
}

void MainWindow::ShowAnswerError(const std::string& body) {
  // A service message is shown verbatim. Otherwise the answer's text is a text id to resolve.
  AnswerText answer = FailedOperationText(body);
  if (answer.is_service_message)
    ShowFloatingText(answer.text);
  else
    ShowFloatingTextId(answer.text);
}

// ---- Sign-in

void MainWindow::OnTokenTextChanged() {
  if (confirm_button_ && token_edit_)
    confirm_button_->SetEnabled(!token_edit_->GetText().empty());
}

void MainWindow::VerifyToken() {
  // On success, the second page opens and the server load is fetched at once.
  SendBusyRequest(endpoints_.VerifyToken(CurrentToken()), {token_edit_, confirm_button_},
                  [](MainWindow& window) {
                    if (window.content_tab_)
                      window.content_tab_->SelectItem(1);
                    window.RequestServerLoad();
                  });
}

void MainWindow::SendBusyRequest(std::shared_ptr<EasyHttpRequest> request,
                                 std::vector<ui::CControlUI*> busy_controls,
                                 std::function<void(MainWindow&)> on_success) {
  SetBusyStrip(true, busy_controls);
  // After the window is gone, the callback does nothing, including re-enabling the controls.
  bool started = request->DoRequestAsync(
      [weak = weak_factory_.GetWeakPtr(), busy_controls, on_success = std::move(on_success)](
          bool ok, const std::string& body) {
        MainWindow* window = weak.get();
        if (!window)
          return;
        window->SetBusyStrip(false, busy_controls);
        if (ok)
          on_success(*window);
        else
          window->ShowAnswerError(body);
      });
  // A request that never started brings no callback, so the busy strip is undone here.
  if (!started) {
    SetBusyStrip(false, busy_controls);
    ShowFloatingTextId(kTextServerConnectionError);
  }
}

// ---- Server load and restart

std::string ServerLoadText(int percent) {
  // Any percentage above 100 is shown as a failed reading instead of a load level.
  if (percent > 100)
    return Text("res_get_serverinfo_failed");
  return FormatPercentText(Text(ServerLoadLevelFor(percent).text_id), percent);
}

void MainWindow::RequestServerLoad() {
  if (refresh_memory_button_) {
    // The button stays disabled until the answer arrives, so refreshes do not overlap.
    refresh_memory_button_->SetEnabled(false);
    refresh_memory_button_->SetText("res_refresh_ing");
  }
  auto request = endpoints_.Memory(CurrentToken());
  request->DoJsonRequestAsync<MemoryResponse>(
      [weak = weak_factory_.GetWeakPtr()](bool ok, std::shared_ptr<MemoryResponse> memory) {
        MainWindow* window = weak.get();
        if (!window)
          return;
        if (window->refresh_memory_button_) {
          window->refresh_memory_button_->SetEnabled(true);
          window->refresh_memory_button_->SetText("res_refresh");
        }
        // ShownMemoryLoad turns ok and the answer into a percentage. When it gives none, the
        // unknown load is shown.
        window->ShowServerLoad(ShownMemoryLoad(ok, *memory).value_or(kUnknownServerLoad));
      });
}

void MainWindow::ShowServerLoad(int percent) {
  if (!server_status_label_)
    return;
  ServerLoadLevel level = ServerLoadLevelFor(percent);
  // The level's image is drawn at 17 by 16 in the label's top-left corner.
  server_status_label_->SetBkImage("file='" + std::string(level.image) + "' dest='0,0,17,16'");
  if (ui::CControlUI* badge = server_status_label_->GetParent()) {
    badge->SetBkColor2(ui::ParseColor("#1B1A18 4%"));
    badge->SetBkColor(level.color);
  }
  // The level's colour is a faint tint for the badge; desktop text drawing takes it without its
  // alpha, so the text itself is the opaque colour.
  server_status_label_->SetTextColor(gfx::ColorWithAlpha(level.color, 0xFF));
  // A plain text: the number is already in it.
  server_status_label_->SetResourceText(false);
  server_status_label_->SetText(ServerLoadText(percent));
}

void MainWindow::ConfirmRestart() {
  if (!CheckRestartGuard())
    return;
  ShowPopup("res_server_restart_tip", "res_restart", [this] { RestartServer(); });
}

void MainWindow::RestartServer() {
  SendBusyRequest(endpoints_.Reboot(CurrentToken()), {content_tab_, confirm_button_},
                  [](MainWindow& window) {
                    window.ShowFloatingTextId("res_conn_server_ok");
                    // The operation is recorded only on success, so the guard then holds back the
                    // next change while the server restarts.
                    window.RecordServerOperation();
                  });
}

// ---- World settings

void MainWindow::SelectConfigMode(int mode) {
  if (config_tab_)
    config_tab_->SelectItem(mode);
  // Preset pages can always be sent, so the save button is enabled again even when the custom form
  // was invalid.
  if (mode != kCustomMode) {
    if (save_button_)
      save_button_->SetEnabled(true);
    return;
  }
  // all_rows_valid_ stays unset until a row has been checked. After that, returning to the form
  // restores the last result.
  if (all_rows_valid_ && save_button_)
    save_button_->SetEnabled(*all_rows_valid_);
  // Rows are built on the first visit only, so edits survive a switch between pages.
  if (edit_item_host_ && edit_item_host_->GetCount() == 0)
    BuildEditItems();
}

void MainWindow::BuildEditItems() {
  if (!edit_item_host_)
    return;
  edit_item_host_->RemoveAll();
  for (EditItemModel& item : schema_items_) {
    // The stored value replaces the default for the rest of the run.
    std::string stored = settings_store_->Get(item.key);
    // This writes into schema_items_, so a later rebuild starts from the stored value.
    if (!stored.empty())
      item.default_value = stored;
    // The row keeps a pointer to the item, so schema_items_ must not be cleared or reallocated
    // while rows exist.
    auto* row = new EditItemUI(&item);
    row->SetChangeHandler([this](bool) { OnEditItemChecked(); });
    // The row is added before AskForPasswordAgain, which needs the row to be in the form.
    edit_item_host_->Add(row);
    if (settings_store_->IsUnopenedPassword(item.key))
      row->AskForPasswordAgain();
  }
}

std::vector<EditItemUI*> MainWindow::edit_items() const {
  std::vector<EditItemUI*> rows;
  // Children that are not EditItemUI rows are skipped.
  for (int i = 0; edit_item_host_ && i < edit_item_host_->GetCount(); ++i) {
    if (auto* row = dynamic_cast<EditItemUI*>(edit_item_host_->GetItemAt(i)))
      rows.push_back(row);
  }
  return rows;
}

void MainWindow::OnEditItemChecked() {
  // The result is the AND over all rows, so one invalid row disables saving.
  bool valid = true;
  for (EditItemUI* row : edit_items())
    valid = valid && !row->IsInvalid();
  if (save_button_)
    save_button_->SetEnabled(valid);
  all_rows_valid_ = valid;
}

void MainWindow::ConfirmSaveConfig() {
  if (!CheckRestartGuard())
    return;
  ShowPopup("res_save_config_tip", "res_config_now", [this] { SaveConfig(); });
}

void MainWindow::SaveConfig() {
  int mode = config_tab_ ? config_tab_->GetCurSel() : 0;
  std::string settings_text;
  if (mode >= kCustomMode) {
    // Every row's pair is set in the store, and the text sent is built from the whole store.
    for (EditItemUI* row : edit_items()) {
      WorldSettingsStore::Pair pair = row->GetKeyValue();
      settings_store_->Set(pair.key, pair.value);
    }
    // Kept whatever the answer: the form's values are the user's next starting point.
    settings_store_->WriteToProfile(environment_.settings_copy);
    settings_text = settings_store_->ToSettingsText();
  } else {
    // Pages below kCustomMode are presets: page 0 sends PresetFileName(1), page 2 sends
    // PresetFileName(3).
    settings_text = ReadSkinFile(PresetFileName(mode + 1));
  }

  SendBusyRequest(endpoints_.UpdateConfig(CurrentToken(), settings_text),
                  {content_tab_, confirm_button_}, [](MainWindow& window) {
                    window.ShowFloatingTextId("res_update_config_ok");
                    window.RecordServerOperation();
                  });
}

// ---- Save upload

void MainWindow::ShowNoAvatarWarning() {
  if (!CheckRestartGuard())
    return;
  // The upload flow runs in this order: no-avatar warning, a three-second confirmation, the source
  // choice, then auto-detection or the folder picker.
  ShowPopup("res_no_avatar_warning", "res_next_step", [this] { ConfirmUpload(); });
}

void MainWindow::ConfirmUpload() {
  ShowCountDownPopup("res_upload_confirm_text", "res_confirm", 3,
                     [this] { ShowUploadSourceChoice(); });
}

void MainWindow::ShowUploadSourceChoice() {
  if (choose_local_path_host_)
    choose_local_path_host_->SetVisible(true);
}

void MainWindow::AutoDetectSave() {
  std::vector<std::filesystem::path> candidates = FindSaveFolders();
  // Exactly one found save is uploaded directly. None or several open the save-empty overlay,
  // whose title says which case it is.
  if (candidates.size() == 1)
    DoUpload(candidates.front());
  else
    ShowSaveEmpty(!candidates.empty());
}

void MainWindow::ShowSaveEmpty(bool several_found) {
  if (!save_empty_host_)
    return;
  if (save_empty_title_label_)
    save_empty_title_label_->SetText(several_found ? "res_multi_save_title" : "res_no_save_title");
  save_empty_host_->SetVisible(true);
}

void MainWindow::ChooseSaveFolder() {
  if (!environment_.choose_folder) {
    LOG(ERROR) << "no folder picker";
    return;
  }
  // The picker is modal: the window takes no input until it closes.
  std::filesystem::path folder = environment_.choose_folder(FindPickerStartFolder());
  // An empty result from the picker uploads nothing.
  if (!folder.empty())
    DoUpload(folder);
}

void MainWindow::DoUpload(const std::filesystem::path& folder) {
  if (!IsWorldSaveFolder(folder)) {
    ShowFloatingTextId("res_add_save_failed_text");
    return;
  }
  // A save the game cannot load would replace the server's world with nothing usable.
  WorldFolderCheck check = CheckWorldFolder(folder);
  if (!check.ok()) {
    LOG(WARNING) << "not uploaded: " << check.Describe();
    ShowFloatingText(SaveCheckText(check));
    return;
  }
  // When the check reports has_world_option, the upload waits for a confirmation.
  if (check.has_world_option) {
    ShowPopup("res_world_option_warning", "res_confirm", [this, folder] { StartUpload(folder); });
    return;
  }
  StartUpload(folder);
}

void MainWindow::StartUpload(const std::filesystem::path& folder) {
  ShowCommonLoading(true);
  // The worker task fills the result, and the reply reads it once the worker has finished.
  auto result = std::make_shared<UploadResult>();
  // The progress comes back to this (the UI) thread; the meter already keeps it to ten a second.
  base::TaskRunnerPtr ui_runner =
      base::MessageLoop::current() ? base::MessageLoop::current()->task_runner() : nullptr;
  UploadProgressMeter::Sink on_progress;
  // Without a message loop there is no progress sink, and the busy text stays at its resolved
  // res_dealing.
  if (ui_runner) {
    on_progress = [ui_runner, weak = weak_factory_.GetWeakPtr()](UploadProgressMeter::Stage stage,
                                                                 int percent) {
      ui_runner->PostTask(FROM_HERE, [weak, stage, percent] {
        if (MainWindow* window = weak.get())
          window->ShowUploadProgress(stage, percent);
      });
    };
  }
  // The worker gets copies of the endpoints, token and paths, so it touches nothing of the window.
  // The reply checks the weak pointer before using the window.
  bool posted = VantorThread::PostTaskAndReply(
      VantorThread::IO, FROM_HERE_WITH_NAME("MainWindow::DoUpload"),
      [endpoints = endpoints_, folder, token = CurrentToken(), archive = environment_.save_archive,
       result, on_progress] {
        UploadArchive(endpoints, folder, token, archive, result.get(), on_progress);
      },
      [weak = weak_factory_.GetWeakPtr(), result] {
        MainWindow* window = weak.get();
        if (!window)
          return;
        window->ShowCommonLoading(false);
        if (result->success) {
          // The user must not believe the whole world uploaded when part of it was left out.
          if (result->left_out > 0) {
            window->ShowFloatingText(
                FormatPercentText(Text("res_upload_left_out"), static_cast<int>(result->left_out)));
          } else {
            window->ShowFloatingTextId(kTextOperationSucceeded);
          }
          window->RecordServerOperation();
        } else {
          // An empty error id, as when the service refuses the upload, falls back to the generic
          // failure text.
          window->ShowFloatingTextId(result->error_text_id.empty() ? kTextOperationFailed
                                                                   : result->error_text_id);
        }
      });
  if (!posted) {
    LOG(ERROR) << "the upload could not be started";
    ShowCommonLoading(false);
    ShowFloatingTextId(kTextOperationFailed);
  }
}

// This runs off the UI thread and writes only into `result`. It packs first and then sends. A
// packing failure returns with only error_text_id set.
void MainWindow::UploadArchive(const ServiceEndpoints& endpoints,
                               const std::filesystem::path& folder, const std::string& token,
                               const std::filesystem::path& archive, UploadResult* result,
                               const UploadProgressMeter::Sink& on_progress) {
  UploadProgressMeter meter(on_progress);
  ZipSaveOptions options;
  options.progress = meter.PackingCallback();
  std::vector<LeftOutFile> left_out;
  if (!ZipSaveFolder(folder, archive, options, &left_out)) {
    result->error_text_id = "res_zip_file_failed";
    return;
  }
  // The number of files the packing left out. The reply warns about them even when the upload
  // succeeds.
  result->left_out = left_out.size();
  std::string body;
  int status = endpoints.UploadSave(token, archive, &body, meter.SendingCallback());
  result->success = IsUploadAccepted(status, body);
}

// ---- Rollback and delete

void MainWindow::FetchSavedGames() {
  if (!CheckRestartGuard())
    return;
  ShowCommonLoading(true);
  // Success opens the rollback list, and any failure shows the same saved-games error.
  bool started = endpoints_.SavedGames(CurrentToken())
                     ->DoJsonRequestAsync<SavedGameResponse>(
                         [weak = weak_factory_.GetWeakPtr()](
                             bool ok, std::shared_ptr<SavedGameResponse> answer) {
                           MainWindow* window = weak.get();
                           if (!window)
                             return;
                           window->ShowCommonLoading(false);
                           if (ok)
                             window->ShowRollbackList(answer->saved_game_list);
                           else
                             window->ShowFloatingTextId(kTextSavedGamesFailed);
                         });
  if (!started) {
    ShowCommonLoading(false);
    ShowFloatingTextId(kTextSavedGamesFailed);
  }
}

void MainWindow::ShowRollbackList(const std::list<SavedGameInfo>& saves) {
  if (!rollback_host_ || !rollback_item_host_)
    return;
  rollback_host_->SetVisible(true);
  if (choose_rollback_button_)
    choose_rollback_button_->SetEnabled(false);
  // The previous list is cleared, so each fetch shows only its own answer.
  rollback_item_host_->RemoveAll();

  for (const SavedGameInfo& save : saves) {
    auto* option = new ui::COptionUI();
    // The service's names are shown as they are: never looked up as text ids.
    option->SetResourceText(false);
    option->SetText(save.saved_game_name);
    option->SetToolTip(save.saved_game_name);
    // saved_game_pwd goes into the option's user data, which SelectedSaveId returns for the
    // checked option.
    option->SetUserData(save.saved_game_pwd);
    option->SetFixedHeight(20);
    option->SetAttribute("style", "check_option");
    rollback_item_host_->Add(option);
  }
  // When the list is empty, a centred placeholder label is shown, and choosing stays disabled.
  if (saves.empty()) {
    auto* label = new ui::CLabelUI();
    label->SetText("res_no_save_to_select");
    label->SetTextColor(0xFFA0A0A0);
    label->SetAttribute("align", "center");
    label->SetAttribute("valign", "vcenter");
    label->SetTextPadding({-12, 0, 0, 0});
    label->SetFixedHeight(140);
    rollback_item_host_->Add(label);
  }

  // The choose button is enabled as soon as any option in the check_option group changes
  // selection.
  BindGroupSelectChanged(&m_pm, "check_option", [this](ui::COptionUI*) {
    if (choose_rollback_button_)
      choose_rollback_button_->SetEnabled(true);
  });
}

void MainWindow::ConfirmRollback() {
  ShowCountDownPopup("res_rollback_warning", "res_confirm", 3, [this] { RollbackSave(); });
}

std::string MainWindow::SelectedSaveId() const {
  const std::vector<ui::CControlUI*>* group = m_pm.GetOptionGroup("check_option");
  // Without a group, an empty list is walked and an empty id is returned.
  for (ui::CControlUI* control : group ? *group : std::vector<ui::CControlUI*>()) {
    // GetInterface gives null for a control that is not an option, and such a control is skipped.
    auto* option = static_cast<ui::COptionUI*>(control->GetInterface("Option"));
    if (option && option->IsSelected())
      return option->GetUserData();
  }
  return std::string();
}

void MainWindow::RollbackSave() {
  HidePopup();
  ShowCommonLoading(true);
  auto on_answer = [weak = weak_factory_.GetWeakPtr()](bool ok,
                                                       std::shared_ptr<SavedGameResponse>) {
    MainWindow* window = weak.get();
    if (!window)
      return;
    // A failed rollback may still have started one: the guard holds either way.
    window->RecordServerOperation();
    window->ShowCommonLoading(false);
    window->ShowFloatingTextId(RollbackResultText(ok).text);
  };
  // If the request cannot start, the same handler runs with failure, so the busy overlay is
  // cleared and the guard is still recorded.
  if (!endpoints_.Rollback(CurrentToken(), SelectedSaveId())
           ->DoJsonRequestAsync<SavedGameResponse>(on_answer))
    on_answer(false, nullptr);
}

void MainWindow::ConfirmDeleteSaves() {
  if (!CheckRestartGuard())
    return;
  ShowCountDownPopup("res_delete_save_warning_text", "res_clean_now", 3, [this] { DeleteSaves(); });
}

void MainWindow::DeleteSaves() {
  SendBusyRequest(endpoints_.DeleteSaves(CurrentToken()), {content_tab_, confirm_button_},
                  [](MainWindow& window) {
                    window.ShowFloatingTextId("res_delete_save_success");
                    window.RecordServerOperation();
                  });
}

void MainWindow::OpenPurchasePage() {
  // Nothing happens without a purchase address or a URL opener.
  if (!environment_.purchase_page.empty() && environment_.open_url)
    environment_.open_url(environment_.purchase_page);
}

// ---- Closing

void MainWindow::OnCloseClicked() {
  Close();
  // The main loop is quit only when the environment supplies a callback for it.
  if (environment_.quit_main_loop)
    environment_.quit_main_loop();
}
