#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/weakptr.h"
#include "tool_edit_pal_server/editpalmodel.h"
#include "tool_edit_pal_server/restartguard.h"
#include "tool_edit_pal_server/serverloadlevel.h"
#include "tool_edit_pal_server/serviceendpoints.h"
#include "tool_edit_pal_server/uploadprogressmeter.h"
#include "tool_edit_pal_server/vtwindowbase.h"
#include "ui/timerservice.h"

namespace base {
class CommandLine;
}
namespace ui {
class CControlUI;
class CContainerUI;
class CLabelUI;
class CRichEditUI;
class CTabLayoutUI;
}  // namespace ui
class EditItemUI;
class EasyHttpRequest;
class SavedGameInfo;
class WorldSettingsStore;

// The load the window shows when the request failed.
inline constexpr int kUnknownServerLoad = 101;
// The label's text: the level's text with the percentage, or "res_get_serverinfo_failed" above 100.
std::string ServerLoadText(int percent);
// A text table's format with one "%d" (and "%%" for a percent sign) filled in.
std::string FormatPercentText(std::string_view format, int value);
// A text table's format with its first "%s" replaced by `name`.
std::string FormatNameText(std::string_view format, std::string_view name);

// The control panel: the program's only window. A controller over the named controls of the skin
// layout "MainWindow_en.xml": sign-in with the server token, then the server control page with its
// overlays. It owns the settings store and the schema of the settings form, and the pieces every
// flow shares: the confirmation pop-up with its OK count-down, the floating message, the busy
// indicators, the restart guard and the error text of failed answers.
//
// UI thread only. Every request answer, timer and delayed task holds a weak pointer to the window
// and does nothing once the window is gone.
class MainWindow : public VtWindowBase {
 public:
  // What the window takes from outside; tests replace the clock, the service and the quit.
  struct Environment {
    // The control service's base addresses, tried in order (the test host alone with
    // --enable-test-environment).
    std::vector<std::string> service_base_addresses;
    // The rental service's shop.
    std::string purchase_page;
    // The local copy of the custom world settings.
    std::filesystem::path settings_copy;
    // Seconds since 1970-01-01 UTC, for the restart guard.
    RestartGuard::Clock clock = &SystemClockSeconds;
    // Ends the program's main loop (the window's close button).
    std::function<void()> quit_main_loop;
    // Where a save is packed before it is sent; replaced by every upload.
    std::filesystem::path save_archive;
    // The folder picker, modal to the window, opened at `start` (its own default place when
    // empty). Returns the chosen folder, or an empty path when the user cancelled.
    std::function<std::filesystem::path(const std::filesystem::path& start)> choose_folder;
    // Opens a web address in the browser.
    std::function<void(const std::string& url)> open_url;
  };
  // The environment of a normal run: addresses by edition and the command line's test switch.
  static Environment DefaultEnvironment(const base::CommandLine& command_line);

  explicit MainWindow(Environment environment);
  ~MainWindow() override;

  std::string GetWindowClassName() const override { return "MainWindow"; }
  std::string GetSkinFile() override;

  // ---- Pieces the flows share

  // Shows `text` (plain text, never looked up or marked up) in the floating message for 5 seconds:
  // as wide as the text plus 40 layout units, between 294 and 596, centred; cut with an ellipsis
  // when longer, the whole text in its tooltip. Each call hides the message 5 seconds later, also
  // when a later call showed another text meanwhile.
  void ShowFloatingText(const std::string& text);
  // The floating message with the text of a text id.
  void ShowFloatingTextId(std::string_view text_id);

  // The confirmation pop-up with `message_id` and `ok_text_id` on ok_button; `on_ok` runs after
  // ok_button hid the pop-up. ok_button keeps its enabled state.
  void ShowPopup(std::string_view message_id, std::string_view ok_text_id,
                 std::function<void()> on_ok);
  // As ShowPopup, with ok_button disabled and counting down from `count` ("confirm(3)" ...); when
  // the count has passed 0 it is enabled again.
  void ShowCountDownPopup(std::string_view message_id, std::string_view ok_text_id, int count,
                          std::function<void()> on_ok);
  // Counts ok_button's text down from `count` once a second, the text id being ok_button's user
  // data: "text(count)" now, then each second one less; one second after 0 `finish` runs and the
  // plain text comes back. A running count-down is replaced.
  void StartCountDownTextTimer(int count, std::function<void()> finish);

  // False, with the floating message "res_err_server_starting", while the server may still be
  // restarting from the last server operation.
  bool CheckRestartGuard();
  void RecordServerOperation() { restart_guard_.RecordOperation(); }

  // The busy strip at the bottom; `controls` are disabled while it shows and enabled after.
  void SetBusyStrip(bool on, const std::vector<ui::CControlUI*>& controls);
  // The busy overlay over the whole window, with its plain "processing" text.
  void ShowCommonLoading(bool on);
  // The busy overlay's text for a save upload under way: packing or sending, in percent.
  void ShowUploadProgress(UploadProgressMeter::Stage stage, int percent);
  // The message of a failed answer: the service's error_msg as plain text when the body carries
  // one, otherwise "res_err_server_conn".
  void ShowAnswerError(const std::string& body);

  // ---- Flows

  // Signs in with the token in token_edit.
  void VerifyToken();
  // Asks the service for the server's load and shows it.
  void RequestServerLoad();
  // The load in server_status_label: its level's picture, colours and text; above 100 the load
  // is unknown.
  void ShowServerLoad(int percent);
  // Restart, behind the restart guard and the confirmation pop-up.
  void ConfirmRestart();
  void RestartServer();

  // Shows the page of a mode of server_group: the presets Normal (0), Casual (1) and Hard (2), or
  // the custom form (3), built the first time it shows. save_button is enabled for a preset and
  // follows the form's validity for the custom form.
  void SelectConfigMode(int mode);
  // Fills the custom form with one row per schema item, each starting from the stored value (which
  // replaces the item's default) or else the default.
  void BuildEditItems();
  // Save, behind the restart guard and the confirmation pop-up.
  void ConfirmSaveConfig();
  // Sends the settings of the shown mode: the form's values (also kept in the store and the local
  // copy) or the preset's file as it is.
  void SaveConfig();

  // Save upload: a first warning, a confirmation with a count-down, then the choice between
  // automatic detection and the folder picker.
  void ShowNoAvatarWarning();
  void ConfirmUpload();
  void ShowUploadSourceChoice();
  // Uploads the only world save found through Steam; none or several open save_empty_host.
  void AutoDetectSave();
  void ChooseSaveFolder();
  void ShowSaveEmpty(bool several_found);
  // Checks `folder` (a world save with a sound Level.sav and player save; a WorldOption.sav is
  // confirmed first), then packs and sends it on the IO thread behind common_loading, which shows
  // how far it has come.
  void DoUpload(const std::filesystem::path& folder);
  // Packs `folder` into `archive` and sends it (IO thread; touches no window). The result's
  // text id is empty on success. `on_progress`, when set, gets the packing and then the sending
  // progress on the IO thread, at most ten times a second.
  struct UploadResult {
    bool success = false;
    std::string error_text_id;
    // How many files and folders the packing left out (the log names them).
    size_t left_out = 0;
  };
  static void UploadArchive(const ServiceEndpoints& endpoints, const std::filesystem::path& folder,
                            const std::string& token, const std::filesystem::path& archive,
                            UploadResult* result,
                            const UploadProgressMeter::Sink& on_progress = nullptr);

  // Rollback: the server's stored saves in rollback_host, then a confirmation with a count-down.
  void FetchSavedGames();
  void ShowRollbackList(const std::list<SavedGameInfo>& saves);
  void ConfirmRollback();
  void RollbackSave();
  // Deletes every save on the server, behind the restart guard and a count-down.
  void ConfirmDeleteSaves();
  void DeleteSaves();
  // The rental service's shop, in the browser.
  void OpenPurchasePage();

  // ---- For tests and tools
  const std::vector<EditItemModel>& schema_items() const { return schema_items_; }
  WorldSettingsStore* settings_store() const { return settings_store_.get(); }
  const RestartGuard& restart_guard() const { return restart_guard_; }
  const ServiceEndpoints& endpoints() const { return endpoints_; }
  // The rows of the custom form, in schema order.
  std::vector<EditItemUI*> edit_items() const;

 protected:
  void InitWindow() override;

 private:
  void LookUpControls();
  void BindControls();
  // The folder passed every check: packs and sends it.
  void StartUpload(const std::filesystem::path& folder);
  // The token as typed, for the next request.
  std::string CurrentToken() const;
  // Sends `request` with the busy strip shown and `busy_controls` disabled until its answer, which
  // runs `on_success` (window still there) or shows the answer's error text.
  void SendBusyRequest(std::shared_ptr<EasyHttpRequest> request,
                       std::vector<ui::CControlUI*> busy_controls,
                       std::function<void(MainWindow&)> on_success);
  void HidePopup();
  void StopCountDown();
  void OnTokenTextChanged();
  void OnCloseClicked();
  // The saved_game_pwd of the option chosen in rollback_host, or "" when none is.
  std::string SelectedSaveId() const;
  // Clicking any of `buttons` hides `overlay`.
  void BindHide(ui::CControlUI* overlay, std::initializer_list<const char*> buttons);
  // After every check of a row: save_button is enabled exactly while no row is invalid.
  void OnEditItemChecked();

  Environment environment_;
  ServiceEndpoints endpoints_;
  RestartGuard restart_guard_;
  std::unique_ptr<WorldSettingsStore> settings_store_;
  std::vector<EditItemModel> schema_items_;

  ui::CTabLayoutUI* content_tab_ = nullptr;
  ui::CRichEditUI* token_edit_ = nullptr;
  ui::CControlUI* confirm_button_ = nullptr;
  ui::CLabelUI* server_status_label_ = nullptr;
  ui::CControlUI* refresh_memory_button_ = nullptr;
  ui::CControlUI* loading_layout_v_ = nullptr;
  ui::CControlUI* common_loading_ = nullptr;
  ui::CControlUI* common_loading_text_ = nullptr;
  ui::CLabelUI* floating_text_ = nullptr;
  ui::CControlUI* popwarning_layout_ = nullptr;
  ui::CControlUI* warning_text_ = nullptr;
  ui::CControlUI* ok_button_ = nullptr;
  ui::CControlUI* save_setting_host_ = nullptr;
  ui::CControlUI* choose_local_path_host_ = nullptr;
  ui::CControlUI* save_empty_host_ = nullptr;
  ui::CControlUI* save_empty_title_label_ = nullptr;
  ui::CControlUI* rollback_host_ = nullptr;
  ui::CContainerUI* rollback_item_host_ = nullptr;
  ui::CControlUI* choose_rollback_button_ = nullptr;
  ui::CTabLayoutUI* config_tab_ = nullptr;
  ui::CContainerUI* edit_item_host_ = nullptr;
  ui::CControlUI* save_button_ = nullptr;
  // Whether every row of the form was valid at the last check; none before the first.
  std::optional<bool> all_rows_valid_;

  ui::TimerService::TimerId countdown_timer_ = 0;
  std::shared_ptr<int> countdown_counter_;

  // Last member: invalidated first, before anything else of the window goes.
  base::WeakPtrFactory<MainWindow> weak_factory_{this};
};
