#include "tool_edit_pal_server/mainwindow.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/commandline.h"
#include "base/logging.h"
#include "custom_control/observable_util.h"
#include "easyhttprequest.h"
#include "gfx/text.h"
#include "resourceloader.h"
#include "serviceaddresses.h"
#include "tool_edit_pal_server/edititemui.h"
#include "tool_edit_pal_server/memoryresponse.h"
#include "tool_edit_pal_server/tempfilepath.h"
#include "tool_edit_pal_server/worldsettingsstore.h"
#include "ui/button.h"
#include "ui/label.h"
#include "ui/layouts.h"
#include "ui/resourcemanager.h"
#include "ui/richedit.h"
#include "ui/uiutil.h"

namespace {

// The window's layout width in layout units; the floating message is at most as wide.
constexpr int kWindowWidth = 596;
constexpr int kFloatingTextMinWidth = 294;
// Room left and right of the floating message's text.
constexpr int kFloatingTextMargin = 40;
constexpr auto kFloatingTextDuration = std::chrono::seconds(5);
constexpr auto kCountDownPeriod = std::chrono::seconds(1);
constexpr int kTokenMaxChars = 200;
// config_tab's pages: the three preset pictures, then the custom form.
constexpr int kCustomMode = 3;

std::string Text(std::string_view id) { return ui::CResourceManager::GetInstance().GetText(id); }

// "text(count)", the count-down form of an OK button's text.
std::string CountDownText(std::string_view text_id, int count) {
  return Text(text_id) + "(" + std::to_string(count) + ")";
}

template <typename T>
T* FindAs(ui::CPaintManagerUI& pm, std::string_view name) {
  ui::CControlUI* control = pm.FindControl(name);
  if (!control)
    LOG(ERROR) << "the layout has no control named " << name;
  return dynamic_cast<T*>(control);
}

}  // namespace

std::string FormatPercentText(std::string_view format, int value) {
  std::string text;
  for (size_t i = 0; i < format.size(); ++i) {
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

MainWindow::Environment MainWindow::DefaultEnvironment(const base::CommandLine& command_line) {
  Environment environment;
  environment.service_base_address = ServiceBaseAddress(command_line);
  environment.settings_copy = TempFilePath(LocalSettingsFileName());
  return environment;
}

MainWindow::MainWindow(Environment environment)
    : environment_(std::move(environment)),
      endpoints_(environment_.service_base_address),
      restart_guard_(environment_.clock) {}

MainWindow::~MainWindow() { StopCountDown(); }

std::string MainWindow::GetSkinFile() {
  return kEdition == Global ? "MainWindow_en.xml" : "MainWindow.xml";
}

void MainWindow::InitWindow() {
  ui::CResourceManager::GetInstance().LoadLanguage(kEdition == Global ? "language/en.xml"
                                                                      : "language/zh-cn.xml");
  VtWindowBase::InitWindow();
  LookUpControls();

  BindClick(&m_pm, "refresh_memory_button", [this] { RequestServerLoad(); });
  BindClick(&m_pm, "close_save_setting_host_button",
            [this] { save_setting_host_->SetVisible(false); });
  BindClick(&m_pm, "save_setting_button", [this] { save_setting_host_->SetVisible(true); });

  if (warning_text_)
    warning_text_->SetText("res_save_config_tip");
  if (confirm_button_)
    confirm_button_->SetEnabled(false);

  settings_store_ = std::make_unique<WorldSettingsStore>();
  LoadInitialWorldSettings(settings_store_.get(), environment_.settings_copy,
                           [](const std::string& name, std::string* bytes) {
                             *bytes = ReadSkinFile(name);
                             return !bytes->empty();
                           });

  EditPALModel schema;
  std::string error;
  if (schema.ParseFromJson(ReadSkinFile("pal.json"), &error))
    schema_items_.assign(schema.configs.begin(), schema.configs.end());
  else
    LOG(ERROR) << "settings schema not read: " << error;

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
  floating_text_ = FindAs<ui::CLabelUI>(m_pm, "floating_text");
  popwarning_layout_ = FindAs<ui::CControlUI>(m_pm, "popwarning_layout");
  warning_text_ = FindAs<ui::CControlUI>(m_pm, "warning_text");
  ok_button_ = FindAs<ui::CControlUI>(m_pm, "ok_button");
  save_setting_host_ = FindAs<ui::CControlUI>(m_pm, "save_setting_host");
  config_tab_ = FindAs<ui::CTabLayoutUI>(m_pm, "config_tab");
  edit_item_host_ = FindAs<ui::CContainerUI>(m_pm, "edit_item_host");
  save_button_ = FindAs<ui::CControlUI>(m_pm, "save_button");

  if (token_edit_)
    token_edit_->SetLimitText(kTokenMaxChars);
  // The floating message shows texts as given: a service's message is never taken for a text id.
  if (floating_text_)
    floating_text_->SetResourceText(false);
}

void MainWindow::BindControls() {
  BindClick(&m_pm, "confirm_button", [this] { VerifyToken(); });
  BindClick(&m_pm, "closebtn", [this] { OnCloseClicked(); });
  BindClick(&m_pm, "reboot_btn", [this] { ConfirmRestart(); });
  BindClick(&m_pm, "save_button", [this] { ConfirmSaveConfig(); });
  BindGroupSelectChanged(&m_pm, "server_group", [this](ui::COptionUI* option) {
    if (option->IsSelected())
      SelectConfigMode(ui::ParseInt(option->GetUserData()));
  });
  BindClick(&m_pm, "cancel_button", [this] { HidePopup(); });
  BindClick(&m_pm, "close_warning", [this] { HidePopup(); });
  // The save management buttons close their overlay before their flow starts.
  for (const char* name : {"upload_save_btn", "clear_remote_btn", "restore_remote_btn"}) {
    BindClick(&m_pm, name, [this] { save_setting_host_->SetVisible(false); });
  }
  if (auto* edit = GetObservableRichEdit(token_edit_))
    edit->OnTextChanged([this](ui::TNotifyUI&) { OnTokenTextChanged(); });
}

std::string MainWindow::CurrentToken() const {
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
  int width = std::clamp(static_cast<int>(std::ceil(measured)) + kFloatingTextMargin,
                         kFloatingTextMinWidth, kWindowWidth);
  floating_text_->SetFixedWidth(width);
  floating_text_->SetFixedXY(
      {std::max(0, (kWindowWidth - width) / 2), floating_text_->GetFloatPos().top});
  floating_text_->SetVisible(true);

  // Every message hides 5 seconds after its own call; none is cancelled by a later one.
  auto timer = std::make_shared<ui::TimerService::TimerId>(0);
  ui::TimerService* timers = m_pm.GetTimerService();
  *timer = timers->Start(kFloatingTextDuration, [weak = weak_factory_.GetWeakPtr(), timers, timer] {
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
  if (!popwarning_layout_ || !ok_button_)
    return;
  popwarning_layout_->SetVisible(true);
  warning_text_->SetText(message_id);
  ok_button_->SetText(ok_text_id);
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
  ok_button_->SetUserData(ok_text_id);
  ok_button_->SetEnabled(false);
  StartCountDownTextTimer(count, [this] { ok_button_->SetEnabled(true); });
}

void MainWindow::StartCountDownTextTimer(int count, std::function<void()> finish) {
  StopCountDown();
  countdown_counter_ = std::make_shared<int>(count);
  ok_button_->SetText(CountDownText(ok_button_->GetUserData(), count));
  countdown_timer_ = m_pm.GetTimerService()->Start(
      kCountDownPeriod, [weak = weak_factory_.GetWeakPtr(), counter = countdown_counter_,
                         finish = std::move(finish)] {
        MainWindow* window = weak.get();
        if (!window)
          return;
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
  if (countdown_timer_ != 0 && m_pm.GetTimerService())
    m_pm.GetTimerService()->Stop(countdown_timer_);
  countdown_timer_ = 0;
}

void MainWindow::HidePopup() {
  if (popwarning_layout_)
    popwarning_layout_->SetVisible(false);
  StopCountDown();
  if (ok_button_)
    ok_button_->SetEnabled(true);
}

// ---- Guard, busy indicators, errors

bool MainWindow::CheckRestartGuard() {
  if (restart_guard_.IsOperationAllowed())
    return true;
  ShowFloatingTextId("res_err_server_starting");
  return false;
}

void MainWindow::SetBusyStrip(bool on, const std::vector<ui::CControlUI*>& controls) {
  if (loading_layout_v_)
    loading_layout_v_->SetVisible(on);
  for (ui::CControlUI* control : controls) {
    if (control)
      control->SetEnabled(!on);
  }
}

void MainWindow::ShowCommonLoading(bool on) {
  if (common_loading_)
    common_loading_->SetVisible(on);
}

void MainWindow::ShowAnswerError(const std::string& body) {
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
  if (!started) {
    SetBusyStrip(false, busy_controls);
    ShowFloatingTextId(kTextServerConnectionError);
  }
}

// ---- Server load and restart

ServerLoadLevel ServerLoadLevelFor(int percent) {
  if (percent <= 60)
    return {"state_normal.svg", "res_low_cpu", 0x4A34D178};
  if (percent >= 85)
    return {"state_error.svg", "res_high_cpu", 0x52FF5B5B};
  return {"state_warning.svg", "res_middle_cpu", 0x47ED9027};
}

std::string ServerLoadText(int percent) {
  if (percent > 100)
    return Text("res_get_serverinfo_failed");
  return FormatPercentText(Text(ServerLoadLevelFor(percent).text_id), percent);
}

void MainWindow::RequestServerLoad() {
  if (refresh_memory_button_) {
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
        window->ShowServerLoad(ShownMemoryLoad(ok, *memory).value_or(kUnknownServerLoad));
      });
}

void MainWindow::ShowServerLoad(int percent) {
  if (!server_status_label_)
    return;
  ServerLoadLevel level = ServerLoadLevelFor(percent);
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
                    window.RecordServerOperation();
                  });
}

// ---- World settings

void MainWindow::SelectConfigMode(int mode) {
  if (config_tab_)
    config_tab_->SelectItem(mode);
  if (mode != kCustomMode) {
    if (save_button_)
      save_button_->SetEnabled(true);
    return;
  }
  if (all_rows_valid_ && save_button_)
    save_button_->SetEnabled(*all_rows_valid_);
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
    if (!stored.empty())
      item.default_value = stored;
    auto* row = new EditItemUI(&item);
    row->SetChangeHandler([this](bool) { OnEditItemChecked(); });
    edit_item_host_->Add(row);
  }
}

std::vector<EditItemUI*> MainWindow::edit_items() const {
  std::vector<EditItemUI*> rows;
  for (int i = 0; edit_item_host_ && i < edit_item_host_->GetCount(); ++i) {
    if (auto* row = dynamic_cast<EditItemUI*>(edit_item_host_->GetItemAt(i)))
      rows.push_back(row);
  }
  return rows;
}

void MainWindow::OnEditItemChecked() {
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
    for (EditItemUI* row : edit_items()) {
      WorldSettingsStore::Pair pair = row->GetKeyValue();
      settings_store_->Set(pair.key, pair.value);
    }
    // Kept whatever the answer: the form's values are the user's next starting point.
    settings_store_->WriteToProfile(environment_.settings_copy);
    settings_text = settings_store_->ToSettingsText();
  } else {
    settings_text = ReadSkinFile(PresetFileName(mode + 1));
  }

  SendBusyRequest(endpoints_.UpdateConfig(CurrentToken(), settings_text),
                  {content_tab_, confirm_button_}, [](MainWindow& window) {
                    window.ShowFloatingTextId("res_update_config_ok");
                    window.RecordServerOperation();
                  });
}

// ---- Closing

void MainWindow::OnCloseClicked() {
  Close();
  if (environment_.quit_main_loop)
    environment_.quit_main_loop();
}
