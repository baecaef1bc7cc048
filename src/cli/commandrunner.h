#pragma once

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "cli/cliarguments.h"

class EasyHttpRequest;
class ServiceEndpoints;

// Runs one command of quillor-cli over the window's own pieces: the service endpoints and their
// answers, the settings store and its local copy, the presets of the skin package, the Steam
// search for world saves and the save archive.
//
// Answers go to `out` (one JSON object with --json, on success and on failure alike), messages
// and notes to `err`, questions to the terminal (terminalprompt.h). Server commands sign in first
// (the token from QUILLOR_TOKEN, else asked for on the terminal, and verified by the service);
// those that change the server pass the restart guard shared between runs (restartguardfile.h)
// and, without --yes, ask before they go ahead, as the window does with its pop-ups. Run returns
// the exit status (exitstatus.h). The token never reaches `out`, `err` or a file.
class CommandRunner {
 public:
  CommandRunner(CliArguments arguments, std::ostream& out, std::ostream& err);
  ~CommandRunner();
  CommandRunner(const CommandRunner&) = delete;
  CommandRunner& operator=(const CommandRunner&) = delete;

  int Run();

 private:
  struct Command;
  static const std::vector<Command>& AllCommands();
  static const Command* FindCommand(const std::string& name);
  static std::string CommandName(const CliArguments& arguments, size_t* operand_start);

  int Verify();
  int Status();
  int Restart();
  int SettingsPush();
  int SettingsShow();
  int Backups();
  int Rollback();
  int DeleteSaves();
  int Upload();
  int OpenShop();

  // Takes the token and has the service verify it. False, with the run's exit status in
  // `status`, when there is no token or the service refused it or could not be asked.
  bool SignIn(int* status);
  // The guard's verdict and the user's consent, then `operation` (true when the service took
  // it); records the operation when it went through, or whenever `record_always`.
  int RunGuarded(const std::string& question, bool record_always,
                 const std::function<bool(int* status)>& operation);
  // Sends a raw request; false, with the failure reported, when it failed.
  bool SendRequest(const std::shared_ptr<EasyHttpRequest>& request, std::string* body, int* status);

  // The answer: `text` (when not empty) on `out`, or with --json `fields` with "ok": true.
  int Succeed(const std::string& text, const nlohmann::json& fields);
  // The message on `err` (and with --json the object with "ok": false on `out`); returns `status`.
  int Fail(int status, const std::string& message);
  // A line on `err` that is no answer (a warning, the packing's progress).
  void Note(const std::string& text);
  // The upload's progress in percent, on standard error.
  void ShowProgress(const std::string& what, int percent);
  // The usage lines of every command, or the help of one.
  std::string HelpText(const Command* command) const;

  CliArguments arguments_;
  std::ostream& out_;
  std::ostream& err_;
  // What the progress last showed.
  std::string last_progress_what_;
  int last_progress_percent_ = -1;
  std::string command_name_;
  size_t operand_start_ = 0;
  std::unique_ptr<ServiceEndpoints> endpoints_;
  std::string token_;
};
