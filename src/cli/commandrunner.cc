/*
 * Runs one command of quillor-cli. Run picks the command from the words, checks its operands and
 * options, sets up the proxy, trust anchors and endpoints, then calls the command's member
 * function from the table. Server commands sign in first: the token is read, masked in logs and
 * verified by the service. Commands that change the server go through RunGuarded, which asks for
 * confirmation and keeps a per-server guard file that refuses a second change while the server
 * restarts. Each outcome ends in Succeed or Fail, which write text, or one JSON object under
 * --json, and return the exit status.
 */
#include "cli/commandrunner.h"

#include <cctype>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <ostream>
#include <utility>

#include "base/fileutil.h"
#include "base/logging.h"
#include "base/stringutil.h"
#include "base/utfconvert.h"
#include "cli/console.h"
#include "cli/exitstatus.h"
#include "cli/expectedfield.h"
#include "cli/restartguardfile.h"
#include "cli/terminalprompt.h"
#include "easyhttprequest.h"
#include "http/httptransfer.h"
#include "platform/usertempfolder.h"
#include "programidentity.h"
#include "resourceloader.h"
#include "serviceaddresses.h"
#include "tool_edit_pal_server/errorcommon.h"
#include "tool_edit_pal_server/memoryresponse.h"
#include "tool_edit_pal_server/savearchive.h"
#include "tool_edit_pal_server/savedgameresponse.h"
#include "tool_edit_pal_server/savefolder.h"
#include "tool_edit_pal_server/savefoldercheck.h"
#include "tool_edit_pal_server/serverloadlevel.h"
#include "tool_edit_pal_server/serviceendpoints.h"
#include "tool_edit_pal_server/tempfilepath.h"
#include "tool_edit_pal_server/uploadprogressmeter.h"
#include "tool_edit_pal_server/worldsettingsstore.h"
#include "util.h"

namespace {

constexpr char kProgram[] = "quillor-cli";
constexpr char kTokenVariable[] = "QUILLOR_TOKEN";
// The sign-in field of the window takes no more.
constexpr size_t kTokenMaxChars = 200;
// A settings file is a few kilobytes; anything far larger is no settings file.
constexpr size_t kMaxSettingsFileBytes = 1024 * 1024;
constexpr char kMaskedPassword[] = "********";

// What the service says after an operation that restarts the server.
constexpr char kRestartNotice[] =
    "The server restarts now; this takes 5 to 10 minutes. Reconnect after that.";

struct Preset {
  const char* name;
  int number;  // of PresetFileName
};
// Names are matched case-insensitively in SettingsPush; the number picks the file through
// PresetFileName, so "casual" reads PresetFileName(2).
constexpr Preset kPresets[] = {{"normal", 1}, {"casual", 2}, {"hard", 3}};

// Strips spaces, tabs and carriage returns at both ends, but not newlines: "  a=b\r" gives "a=b",
// and all-blank text gives an empty string.
std::string Trim(std::string_view text) {
  size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string_view::npos)
    return {};
  size_t end = text.find_last_not_of(" \t\r");
  return std::string(text.substr(begin, end - begin + 1));
}

// Text from the service or a file, shown on a terminal: control characters become "?", so that it
// cannot move the cursor or change the terminal's state.
std::string Printable(std::string_view text) {
  std::string printable(text);
  for (char& c : printable) {
    // Only bytes below 0x20 and DEL are replaced. Bytes from 0x80 up pass unchanged, so UTF-8 text
    // keeps its letters, while a tab also becomes "?".
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      c = '?';
  }
  return printable;
}

// The OptionSettings value of a settings-file text as written, or nothing.
std::optional<std::string> RawOptionSettings(std::string_view text) {
  // Scans line by line and returns the trimmed value after "=" on the first line whose trimmed key
  // equals the store's key, ignoring ASCII case; a later line with the same key is never looked
  // at.
  while (!text.empty()) {
    // A last line without a newline is taken whole, and the view is then emptied so that the loop
    // ends.
    size_t end = text.find('\n');
    std::string line = Trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    size_t equals = line.find('=');
    if (equals != std::string::npos &&
        base::EqualsCaseInsensitiveASCII(Trim(line.substr(0, equals)), WorldSettingsStore::kKey))
      return Trim(line.substr(equals + 1));
  }
  return std::nullopt;
}

// The settings grammar splits the value at every comma and knows no lists: a piece that is not one
// Key=Value the grammar carries (a list in parentheses, a quoted string with a comma) would reach
// the server torn. Names the first such piece in `why`.
bool IsCarriedWhole(const std::string& value, std::string* why) {
  std::string_view inner(value);
  // Drops the first and last character, the parentheses around the value, so "(A=1,B=(x,y))"
  // leaves "A=1,B=(x,y)".
  inner = inner.substr(1, inner.size() - 2);
  while (true) {
    size_t comma = inner.find(',');
    std::string piece = Trim(inner.substr(0, comma));
    size_t equals = piece.find('=');
    // A piece is whole only with exactly one "=": "A=1" passes this test, while "A" and "A=B=C" do
    // not.
    bool whole = equals != std::string::npos && piece.find('=', equals + 1) == std::string::npos;
    if (whole) {
      std::string key = Trim(piece.substr(0, equals));
      std::string text = Trim(piece.substr(equals + 1));
      bool quoted = text.size() >= 2 && text.front() == '"' && text.back() == '"';
      // Parentheses are allowed only inside a quoted text. In the example, the piece "B=(x" fails
      // here whatever the store's own checks say, and the message names it.
      whole = WorldSettingsStore::CanCarryKey(key) && WorldSettingsStore::CanCarryValue(text) &&
              (quoted || text.find_first_of("()") == std::string::npos);
    }
    if (!whole) {
      *why = "the piece \"" + piece +
             "\" cannot be sent as it is (lists in parentheses and values with commas or equals "
             "signs are not carried)";
      return false;
    }
    // Each pass cuts one piece off the front; the last piece, with no comma after it, ends the
    // loop with true.
    if (comma == std::string_view::npos)
      return true;
    inner.remove_prefix(comma + 1);
  }
}

// What a failed request's body says, for a message.
std::string FailureText(const std::string& body) {
  // A body that starts with this text is treated as a failed transfer; rfind at position 0 only
  // tests for the prefix.
  constexpr std::string_view kTransferFailure = "curl_easy_perform() failed:";
  AnswerText answer = FailedOperationText(body);
  // A message from the service is quoted; an empty one reads as "an error".
  if (answer.is_service_message)
    return "the service answered: " + (answer.text.empty() ? "an error" : answer.text);
  if (body.rfind(kTransferFailure, 0) == 0)
    return "no answer from the service: " + Trim(body.substr(kTransferFailure.size()));
  // An error page of a proxy or a server in front of the service; it is not repeated.
  return "the service answered with an error";
}

// Whether an answer with the status of success carries an error of the service instead.
bool CarriesServiceError(const std::string& body) {
  // A body that parses as an error object counts only when it has an error code or an error
  // message; a body that does not parse counts as no error.
  ErrorCommon error;
  return error.ParseFromJson(body, nullptr) &&
         (!error.error_code.empty() || !error.error_msg.empty());
}

// Why the packing left a file out: for the message, and a key for --json.
struct LeftOutText {
  const char* why;
  const char* key;
};
// kUnreadable and any value not listed fall through to the last return, so the switch needs no
// default.
LeftOutText LeftOutTextFor(LeftOutFile::Reason reason) {
  switch (reason) {
    case LeftOutFile::Reason::kName:
      return {"its name is not UTF-8 or holds a control character", "name"};
    case LeftOutFile::Reason::kSpecialFile:
      return {"it is a link or a special file", "special_file"};
    case LeftOutFile::Reason::kUnreadable:
      break;
  }
  return {"it cannot be opened or read", "unreadable"};
}

}  // namespace

// One row of the command table. `run` is a member function of CommandRunner, which Run calls on
// the runner once the operand count lies within the two bounds.
struct CommandRunner::Command {
  const char* name;
  const char* usage;
  const char* summary;
  const char* details;
  int (CommandRunner::*run)();
  // The number of operands: at least, at most.
  size_t min_operands;
  size_t max_operands;
  // Whether the restart guard holds it back.
  bool guarded;
};

namespace {

// Appended to the help text of each command whose `guarded` is true.
const char kGuardDetails[] =
    "The service restarts the server after this operation, which takes minutes. For 180 seconds\n"
    "after it, server-changing commands (restart, settings push, upload, rollback, delete-saves)\n"
    "for the same server are refused with exit status 5, also from other runs.\n";

}  // namespace

// static
const std::vector<CommandRunner::Command>& CommandRunner::AllCommands() {
  // Built once on first use. FindCommand hands out pointers into it that stay valid for the rest
  // of the program, and this order is the order of the help listing.
  static const std::vector<Command> kCommands = {
      {"verify", "verify", "check that the service accepts the token",
       "Asks the service whether it accepts the token. Every server command does this first.\n",
       &CommandRunner::Verify, 0, 0, false},
      {"status", "status", "show the server's load (normal, warning or error)",
       "Shows the server's memory load in percent and its level: normal up to 60, warning from\n"
       "61 to 84, error from 85.\n",
       &CommandRunner::Status, 0, 0, false},
      {"restart", "restart [--yes]", "restart the server",
       "Restarts the server. Save your game first. Asks for confirmation unless --yes is\n"
       "given.\n",
       &CommandRunner::Restart, 0, 0, true},
      {"settings push", "settings push (--preset NAME | --file FILE | --local) [--yes]",
       "send world settings to the server",
       "Sends world settings to the server, which then restarts:\n"
       "  --preset NAME   one of the presets normal, casual or hard\n"
       "  --file FILE     the OptionSettings line of a PalWorldSettings.ini file\n"
       "  --local         the custom settings the window saved last (see settings show)\n"
       "A file whose values the settings format cannot carry whole (lists in parentheses,\n"
       "quoted values with commas) is refused and nothing is sent. Asks for confirmation\n"
       "unless --yes is given.\n",
       &CommandRunner::SettingsPush, 0, 0, true},
      {"settings show", "settings show", "print the local copy of the custom settings",
       "Prints the custom world settings the window saved last, one Key=Value a line; the\n"
       "passwords are masked. Needs no token.\n",
       &CommandRunner::SettingsShow, 0, 0, false},
      {"backups", "backups", "list the server's stored saves",
       "Lists the saves the server keeps, one a line: the identifier (for rollback), a tab and\n"
       "the name.\n",
       &CommandRunner::Backups, 0, 0, false},
      {"rollback", "rollback ID [--yes]", "make a stored save the server's save",
       "Rolls the server back to the stored save ID (see backups): all game data returns to\n"
       "that save's time. Asks for confirmation unless --yes is given.\n",
       &CommandRunner::Rollback, 1, 1, true},
      {"delete-saves", "delete-saves [--yes]", "delete every save on the server",
       "Deletes every save on the server, the stored ones too. Asks for confirmation unless\n"
       "--yes is given.\n",
       &CommandRunner::DeleteSaves, 0, 0, true},
      {"upload", "upload [FOLDER] [--yes]", "replace the server's save with a local world save",
       "Packs a world save folder (one that holds Players) and sends it; it replaces the\n"
       "server's save. Without FOLDER, the one world save of the dedicated servers installed\n"
       "through Steam is taken; when there is none or there are several, name the folder.\n"
       "Only saves of online worlds can be uploaded, and the server should have a game\n"
       "character already. Files left out of the archive (links and special files, names that\n"
       "are not UTF-8, files that cannot be read) are named on standard error. Asks for\n"
       "confirmation unless --yes is given.\n",
       &CommandRunner::Upload, 0, 1, true},
      {"open-shop", "open-shop", "open the rental service's shop in the browser",
       "Opens the purchase page in the browser and prints its address. Needs no token.\n",
       &CommandRunner::OpenShop, 0, 0, false},
  };
  return kCommands;
}

// static
const CommandRunner::Command* CommandRunner::FindCommand(const std::string& name) {
  // An exact match: "settings push" matches only in the form that CommandName builds, with one
  // space between the two words.
  for (const Command& command : AllCommands()) {
    if (name == command.name)
      return &command;
  }
  return nullptr;
}

// Nothing is checked here; the runner keeps references to both streams, so they must outlive it.
CommandRunner::CommandRunner(CliArguments arguments, std::ostream& out, std::ostream& err)
    : arguments_(std::move(arguments)), out_(out), err_(err) {}

// token_ is set only by SignIn; when the runner ends, the token is removed from log masking.
CommandRunner::~CommandRunner() {
  if (!token_.empty())
    logging::RemoveSecret(token_);
}

// static
std::string CommandRunner::CommandName(const CliArguments& arguments, size_t* operand_start) {
  const auto& words = arguments.words;
  *operand_start = std::min<size_t>(1, words.size());
  if (words.empty())
    return {};
  // "settings" takes a second word.
  if (words[0] == "settings" && words.size() > 1) {
    *operand_start = 2;
    // "settings push x" gives "settings push" with operands from index 2.
    return words[0] + " " + words[1];
  }
  // A lone "settings" also ends here, as a one-word name that matches no command.
  return words[0];
}

std::string CommandRunner::HelpText(const Command* command) const {
  if (command) {
    std::string summary = command->summary;
    // Capitalizes the first letter of the summary so that it reads as a sentence: "restart the
    // server" becomes "Restart the server."; every summary in the table is non-empty.
    summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(summary[0])));
    return std::string("Usage: ") + kProgram + " [OPTION...] " + command->usage + "\n" + summary +
           ".\n\n" + command->details +
           (command->guarded ? std::string("\n") + kGuardDetails : std::string()) + "\n" +
           kProgram + " --help lists the options and exit statuses.\n";
  }
  // Without a command, the text is the usage line, then every command with its summary in table
  // order, then the options and exit statuses.
  std::string text = std::string("Usage: ") + kProgram +
                     " [OPTION...] COMMAND [ARGUMENT...]\n"
                     "Manage a rented Palworld dedicated server from a terminal or a script.\n"
                     "\nCommands:\n";
  for (const Command& each : AllCommands())
    text += std::string("  ") + each.usage + "\n      " + each.summary + "\n";
  text +=
      "\nOptions:\n"
      "  --test-environment  send every request to the test service (QUILLOR_TEST_HOST) and\n"
      "                      also trust the certificates in QUILLOR_EXTRA_CA\n"
      "  --proxy=HOST:PORT   send every request through this HTTP proxy\n"
      "  --json              answer with one JSON object on standard output, also on failure\n"
      "  --yes               do not ask before an operation that changes the server\n"
      "  --help              show this text, or with a command that command's help\n"
      "  --version           show the version and the service addresses in use\n"
      "\nThe token comes from the environment variable QUILLOR_TOKEN, or is asked for on the\n"
      "terminal without echo; never from the command line.\n"
      "\nExit status: 0 success, 1 local error, 2 wrong command line, 3 token refused,\n"
      "4 request failed, 5 the server may still be restarting (restart guard), 6 not confirmed.\n";
  return text;
}

int CommandRunner::Run() {
  // Computed first so that Fail and Succeed can name the command even when Run stops early.
  command_name_ = CommandName(arguments_, &operand_start_);
  // --version takes precedence over the words and over --help, and it needs no endpoints.
  if (arguments_.version) {
    ServiceAddresses addresses = InstalledServiceAddresses();
    out_ << kProgram << " " << kProgramVersion << "\n" << DescribeServiceAddresses(addresses);
    if (arguments_.test_environment)
      out_ << "test service address: " << TestServiceHost() << "\n";
    for (const std::string& refusal : addresses.refusals)
      Note(refusal);
    return kExitSuccess;
  }
  // "help COMMAND" reads as "COMMAND --help".
  if (!arguments_.words.empty() && arguments_.words[0] == "help") {
    // Dropping "help" and computing the name again turns "help settings push" into "settings push"
    // with --help; a bare "help" leaves no name and shows the general help.
    arguments_.help = true;
    arguments_.words.erase(arguments_.words.begin());
    command_name_ = CommandName(arguments_, &operand_start_);
  }
  const Command* command = FindCommand(command_name_);
  if (arguments_.help) {
    // --help with a name that matches nothing is a usage error, while no name at all shows the
    // general help.
    if (!command_name_.empty() && !command)
      return Fail(kExitUsageError, "unknown command \"" + command_name_ + "\"");
    out_ << HelpText(command);
    return kExitSuccess;
  }
  if (!command) {
    return Fail(
        kExitUsageError,
        command_name_.empty()
            ? std::string("no command given (") + kProgram + " --help lists them)"
            : "unknown command \"" + command_name_ + "\" (" + kProgram + " --help lists them)");
  }
  // operand_start_ never exceeds the word count, so this cannot wrap. Example: "rollback" alone
  // gives 0 operands, below the minimum of 1, and fails with the usage line.
  size_t operands = arguments_.words.size() - operand_start_;
  if (operands < command->min_operands || operands > command->max_operands) {
    return Fail(kExitUsageError, std::string("usage: ") + kProgram + " " + command->usage);
  }
  // The settings-source options are refused on every other command instead of being ignored.
  bool settings_source = !arguments_.preset.empty() || !arguments_.file.empty() || arguments_.local;
  if (settings_source && command->run != &CommandRunner::SettingsPush) {
    return Fail(kExitUsageError,
                "--preset, --file and --local belong to the command \"settings push\"");
  }

  // Network setup happens only for a command that will run, in this order: the proxy, the test
  // trust anchors, then the endpoints. SignIn and every request use the endpoints, so they must
  // exist before the command's function is called.
  for (const std::string& refusal : InstalledServiceAddresses().refusals)
    Note(refusal);
  if (!arguments_.proxy.empty())
    SetHttpProxy(arguments_.proxy);
  AddTestEnvironmentTrustAnchors(arguments_.test_environment);
  endpoints_ =
      std::make_unique<ServiceEndpoints>(ServiceBaseAddresses(arguments_.test_environment));
  // Calls the command's member function through the table; its return value is the exit status.
  return (this->*command->run)();
}

// ---- Answers

int CommandRunner::Succeed(const std::string& text, const nlohmann::json& fields) {
  if (arguments_.json) {
    // The fields object becomes the answer, and "ok" and "command" overwrite any keys of the same
    // name. A fields value that is not an object is dropped.
    nlohmann::json answer = fields.is_object() ? fields : nlohmann::json::object();
    answer["ok"] = true;
    answer["command"] = command_name_;
    // Names from the service may hold bytes that are no UTF-8.
    out_ << answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  } else if (!text.empty()) {
    // Callers pass what comes from the service through Printable first.
    out_ << text << "\n";
  }
  out_.flush();
  return kExitSuccess;
}

// The message always goes to standard error, filtered for the terminal. Under --json it also goes,
// unfiltered, into the JSON object on standard output, where JSON encoding escapes control
// characters. Returning the status lets callers write return Fail(...).
int CommandRunner::Fail(int status, const std::string& message) {
  err_ << kProgram << ": " << Printable(message) << "\n";
  err_.flush();
  if (arguments_.json) {
    nlohmann::json answer = {
        {"ok", false}, {"command", command_name_}, {"exit_status", status}, {"error", message}};
    out_ << answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    out_.flush();
  }
  return status;
}

void CommandRunner::ShowProgress(const std::string& what, int percent) {
  // A terminal sees one line rewritten in place; a log or a pipe sees every tenth percent.
  if (StandardErrorIsTerminal()) {
    err_ << "\r" << kProgram << ": " << what << " " << percent << "%"
         << (percent == 100 ? "\n" : "");
    err_.flush();
  } else if (percent % 10 == 0 &&
             (percent != last_progress_percent_ || what != last_progress_what_)) {
    // Off a terminal, a note is written only for a multiple of 10 whose percent or stage differs
    // from the previous call: the percents 10, 10, 11, 20 give notes for 10 and 20.
    Note(what + " " + std::to_string(percent) + "%");
  }
  // Kept on every call, also on a terminal, so the comparison always sees the last value reported.
  last_progress_percent_ = percent;
  last_progress_what_ = what;
}

void CommandRunner::Note(const std::string& text) {
  err_ << kProgram << ": " << Printable(text) << "\n";
  err_.flush();
}

// ---- Sign-in, requests, guard

bool CommandRunner::SignIn(int* status) {
  // A non-empty QUILLOR_TOKEN takes precedence; only otherwise is the terminal asked.
  if (const char* from_environment = std::getenv(kTokenVariable);
      from_environment && *from_environment) {
    token_ = from_environment;
  } else if (!TerminalPrompt::ReadSecret("Server token: ", &token_)) {
    *status = Fail(kExitLocalError, std::string("no token: set ") + kTokenVariable +
                                        " or run on a terminal to type it");
    return false;
  }
  token_ = Trim(token_);
  // The limit applies to the size after trimming, and a token of only spaces counts as empty.
  if (token_.empty() || token_.size() > kTokenMaxChars) {
    *status = Fail(kExitLocalError, "the token is empty or longer than 200 characters");
    return false;
  }
  // Whatever logs a line from here on masks the token.
  logging::AddSecret(token_);

  std::string body;
  int result = 0;
  // `result` is compared with HTTP status codes further down; when the request fails, `body` is
  // read for its failure text.
  bool answered = endpoints_->VerifyToken(token_)->DoRequest(&body, &result);
  if (answered) {
    // The service accepts with an object ("{}"); anything else is no verdict on the token.
    std::string wrong = MissingOrWrongField(body, {});
    if (!wrong.empty()) {
      *status =
          Fail(kExitRequestFailed, "the service's answer to the token cannot be read: " + wrong);
      return false;
    }
    // Success needs both a readable object and no error code or message in it.
    if (!CarriesServiceError(body))
      return true;
  }
  // Three outcomes follow. An answer that carries a service error, or a status of 401 or 403,
  // gives exit 3. A service message with any other status gives exit 4 without blaming the token.
  // Without a readable message, exit 4 names the address that was tried.
  AnswerText answer = FailedOperationText(body);
  // Only a refusal says the token is wrong: a script told so would ask for a new one. A server
  // error, an error page or no answer says nothing about the token.
  if (answered || result == 401 || result == 403) {
    *status =
        Fail(kExitTokenRefused,
             "the service refused the token" +
                 (answer.is_service_message && !answer.text.empty() ? ": " + answer.text : ""));
  } else if (answer.is_service_message) {
    *status =
        Fail(kExitRequestFailed, "the token could not be verified (" + FailureText(body) + ")");
  } else {
    *status = Fail(kExitRequestFailed, "cannot reach the service at " + endpoints_->base_address() +
                                           " (" + FailureText(body) + ")");
  }
  return false;
}

// For requests whose status needs no inspection: on failure, the failure text of the body becomes
// the message, and exit 4 is stored in `status`.
bool CommandRunner::SendRequest(const std::shared_ptr<EasyHttpRequest>& request, std::string* body,
                                int* status) {
  if (request->DoRequest(body))
    return true;
  *status = Fail(kExitRequestFailed, FailureText(*body));
  return false;
}

int CommandRunner::RunGuarded(const std::string& question, bool record_always,
                              const std::function<bool(int* status)>& operation) {
  // The guard is keyed by the service address and the token, so runs against the same server share
  // it, while runs against another server do not.
  RestartGuardFile guard(RestartGuardFile::DefaultPath(),
                         ServerKey(endpoints_->base_address(), token_), &SystemClockSeconds);
  // SecondsToWait is read when the refusal is made, so the second check reports the time left at
  // that moment.
  auto refuse = [this, &guard] {
    return Fail(kExitGuardRefused,
                "the server may still be restarting from the last operation; try again in " +
                    std::to_string(guard.SecondsToWait()) + " seconds");
  };
  // Checked before asking, so no one confirms an operation that would be refused anyway.
  if (!guard.IsOperationAllowed())
    return refuse();
  if (!arguments_.yes) {
    // Without --yes and without a terminal, the run stops with exit 6 instead of waiting for
    // input.
    if (!TerminalPrompt::IsAvailable()) {
      return Fail(kExitNotConfirmed,
                  "not confirmed: there is no terminal to ask on; add --yes to go ahead");
    }
    if (!TerminalPrompt::Confirm(question))
      return Fail(kExitNotConfirmed, "not confirmed; nothing was sent");
  }
  // Another run may have gone ahead while this one asked: look again under the lock.
  std::string error;
  if (!guard.Lock(&error))
    return Fail(kExitLocalError, error);
  if (!guard.IsOperationAllowed())
    return refuse();
  // The operation overwrites this through Succeed or Fail. It returns true only when its request
  // went through.
  int status = kExitSuccess;
  bool sent = operation(&status);
  // Recording starts the guard's wait for this server. With record_always, as for rollback, a
  // failed request is recorded too. A failure to record is only noted and leaves the exit status
  // unchanged.
  if (sent || record_always) {
    if (!guard.RecordOperation(&error))
      Note("the restart guard could not be kept: " + error);
  }
  return status;
}

// ---- Commands

int CommandRunner::Verify() {
  // SignIn already asks the service, so success there is the whole command.
  int status;
  if (!SignIn(&status))
    return status;
  return Succeed("The service accepts the token.", nlohmann::json::object());
}

int CommandRunner::Status() {
  int status;
  if (!SignIn(&status))
    return status;
  std::string body;
  if (!SendRequest(endpoints_->Memory(token_), &body, &status))
    return status;
  MemoryResponse memory;
  std::string error;
  // The window shows 0 for an answer it cannot read; a script is better told.
  if (!memory.ParseFromJson(body, &error))
    return Fail(kExitRequestFailed, "the service's answer holds no load: " + error);
  // Both checks run: the typed parse supplies the value, and this check requires memory_percent to
  // be present as an integer.
  if (std::string wrong =
          MissingOrWrongField(body, {{"memory_percent", json::FieldKind::kInteger}});
      !wrong.empty())
    return Fail(kExitRequestFailed, "the service's answer cannot be read: " + wrong);
  ServerLoadLevel level = ServerLoadLevelFor(memory.memory_percent);
  return Succeed("Server load: " + std::to_string(memory.memory_percent) + "% (" + level.name + ")",
                 {{"memory_percent", memory.memory_percent}, {"level", level.name}});
}

int CommandRunner::Restart() {
  int status;
  if (!SignIn(&status))
    return status;
  // record_always is false, so the guard starts only after the reboot request went through.
  return RunGuarded("Restarting takes 5 to 10 minutes; save your game first. Restart the server?",
                    false, [this](int* status) {
                      std::string body;
                      if (!SendRequest(endpoints_->Reboot(token_), &body, status))
                        return false;
                      *status = Succeed(std::string("Restart requested. ") + kRestartNotice,
                                        nlohmann::json::object());
                      return true;
                    });
}

int CommandRunner::SettingsPush() {
  // Each source given adds 1: "--preset hard --local" gives 2 and a bare "settings push" gives 0,
  // and both are usage errors.
  int sources = !arguments_.preset.empty() + !arguments_.file.empty() + arguments_.local;
  if (sources != 1) {
    return Fail(kExitUsageError,
                "settings push takes exactly one of --preset NAME, --file FILE and --local");
  }
  // Read and checked before anything is sent.
  std::string settings_text;
  std::string source;
  if (!arguments_.preset.empty()) {
    const Preset* preset = nullptr;
    // Matched ignoring ASCII case, so "HARD" finds the preset "hard".
    for (const Preset& candidate : kPresets) {
      if (base::EqualsCaseInsensitiveASCII(arguments_.preset, candidate.name))
        preset = &candidate;
    }
    if (!preset) {
      return Fail(kExitUsageError,
                  "unknown preset \"" + arguments_.preset + "\" (normal, casual or hard)");
    }
    // The skin package is loaded before any of its files is read; an empty result counts as a
    // missing preset.
    LoadSkinPackage();
    settings_text = ReadSkinFile(PresetFileName(preset->number));
    if (settings_text.empty())
      return Fail(kExitLocalError, std::string("the preset ") + preset->name + " is missing");
    source = std::string("preset ") + preset->name;
  } else if (!arguments_.file.empty()) {
    std::string text;
    if (!base::ReadFileToString(base::UTF8ToPath(arguments_.file), &text, kMaxSettingsFileBytes))
      return Fail(kExitLocalError, "cannot read the settings file " + arguments_.file);
    // Both are needed. The raw OptionSettings value is checked as written, while what is sent is
    // the store's own text of the parsed settings.
    std::optional<std::string> raw = RawOptionSettings(text);
    WorldSettingsStore store;
    if (!raw || !store.LoadFromSettingsText(text)) {
      return Fail(kExitLocalError,
                  arguments_.file + " holds no OptionSettings=(...) line with settings");
    }
    std::string why;
    // The pieces are checked on the text as written, before the store's text replaces it.
    if (!IsCarriedWhole(*raw, &why))
      return Fail(kExitLocalError, arguments_.file + ": " + why + "; nothing was sent");
    settings_text = store.ToSettingsText();
    source = "file " + arguments_.file;
  } else {
    // The copy that the window saved is read from the temporary-files folder under its fixed name.
    std::filesystem::path copy = TempFilePath(LocalSettingsFileName());
    WorldSettingsStore store;
    if (!store.LoadFromProfile(copy)) {
      return Fail(kExitLocalError, "no local settings at " + copy.string() +
                                       " (the window writes them when custom settings are saved)");
    }
    // Only a note: the push goes on with the other settings.
    for (const char* key : {"AdminPassword", "ServerPassword"}) {
      if (store.IsUnopenedPassword(key)) {
        Note(std::string(key) +
             " of the local settings cannot be opened by this user here and is not sent");
      }
    }
    settings_text = store.ToSettingsText();
    source = "local";
  }

  // Sign-in comes after the source is read and checked, so a bad file or preset never asks for the
  // token or touches the guard.
  int status;
  if (!SignIn(&status))
    return status;
  // Capturing by reference holds because RunGuarded calls the operation before it returns.
  return RunGuarded(
      "Updating the settings restarts the server, which takes 5 to 10 minutes; "
      "save your game first. Send the " +
          source + " settings?",
      false, [&](int* status) {
        std::string body;
        if (!SendRequest(endpoints_->UpdateConfig(token_, settings_text), &body, status))
          return false;
        *status = Succeed(std::string("Settings sent. ") + kRestartNotice, {{"source", source}});
        return true;
      });
}

int CommandRunner::SettingsShow() {
  // Needs no sign-in; the endpoints that Run set up go unused here.
  std::filesystem::path copy = TempFilePath(LocalSettingsFileName());
  WorldSettingsStore store;
  if (!store.LoadFromProfile(copy)) {
    return Fail(kExitLocalError, "no local settings at " + copy.string() +
                                     " (the window writes them when custom settings are saved)");
  }
  std::string text;
  nlohmann::json settings = nlohmann::json::array();
  for (const WorldSettingsStore::Pair& pair : store.pairs()) {
    std::string value = pair.value;
    // Only non-empty passwords are masked: an unset one shows as "Key=", a set one as eight
    // asterisks, in the text and in the JSON alike.
    if (WorldSettingsStore::IsPasswordKey(pair.key) && !value.empty())
      value = kMaskedPassword;
    if (!text.empty())
      text += "\n";
    text += pair.key + "=" + value;
    settings.push_back({{"key", pair.key}, {"value", value}});
  }
  return Succeed(text, {{"file", copy.string()}, {"settings", settings}});
}

int CommandRunner::Backups() {
  int status;
  if (!SignIn(&status))
    return status;
  std::string body;
  if (!SendRequest(endpoints_->SavedGames(token_), &body, &status))
    return status;
  SavedGameResponse answer;
  std::string error;
  if (!answer.ParseFromJson(body, &error))
    return Fail(kExitRequestFailed, "the service's list of saves cannot be read: " + error);
  // The window shows what it could read of the list; a script is told when that is not all.
  if (std::string wrong =
          MissingOrWrongField(body, {{"saved_game_list",
                                      json::FieldKind::kDictionary,
                                      {{"saved_game_name", json::FieldKind::kWString},
                                       {"saved_game_pwd", json::FieldKind::kWString}}}});
      !wrong.empty())
    return Fail(kExitRequestFailed, "the service's list of saves cannot be read: " + wrong);
  std::string text;
  nlohmann::json backups = nlohmann::json::array();
  for (const SavedGameInfo& save : answer.saved_game_list) {
    if (!text.empty())
      text += "\n";
    // Each part is filtered before the tab is added, so a tab inside a name becomes "?" and the
    // single separator survives: identifier, tab, name. The JSON keeps the raw strings.
    text += Printable(save.saved_game_pwd) + "\t" + Printable(save.saved_game_name);
    backups.push_back({{"id", save.saved_game_pwd}, {"name", save.saved_game_name}});
  }
  // An empty list still counts as success. The note goes to standard error, and since the text is
  // empty, nothing is printed on standard output outside --json.
  if (answer.saved_game_list.empty())
    Note("the server keeps no saves");
  return Succeed(text, {{"backups", backups}});
}

int CommandRunner::Rollback() {
  // Copied before sign-in; Run has checked that exactly one operand is present.
  const std::string id = arguments_.words[operand_start_];
  int status;
  if (!SignIn(&status))
    return status;
  // A failed rollback may still have started one: the guard holds either way, as in the window.
  return RunGuarded(
      "All game data returns to the time of the save " + id +
          ", and the server restarts. Roll back?",
      true, [&](int* status) {
        std::string body;
        if (!SendRequest(endpoints_->Rollback(token_, id), &body, status))
          return false;
        *status = Succeed(std::string("Rolled back. ") + kRestartNotice, {{"id", id}});
        return true;
      });
}

int CommandRunner::DeleteSaves() {
  int status;
  if (!SignIn(&status))
    return status;
  // Guarded like restart: the guard is recorded only if the request went through.
  return RunGuarded("This deletes every save on the server, the stored ones too. Go on?", false,
                    [this](int* status) {
                      std::string body;
                      if (!SendRequest(endpoints_->DeleteSaves(token_), &body, status))
                        return false;
                      *status = Succeed("Every save on the server was deleted.",
                                        nlohmann::json::object());
                      return true;
                    });
}

int CommandRunner::Upload() {
  std::filesystem::path folder;
  // An operand names the folder. Without one, detection must find exactly one world save;
  // otherwise the run fails and lists what it found.
  if (operand_start_ < arguments_.words.size()) {
    folder = base::UTF8ToPath(arguments_.words[operand_start_]);
  } else {
    // The window's automatic detection: the one world save of the local dedicated servers.
    std::vector<std::filesystem::path> found = FindSaveFolders();
    if (found.empty()) {
      return Fail(kExitLocalError,
                  "no world save of a dedicated server installed through Steam was found; name "
                  "the world save folder (Pal/Saved/SaveGames/0/*)");
    }
    if (found.size() > 1) {
      std::string list;
      for (const auto& candidate : found)
        list += "\n  " + candidate.string();
      return Fail(kExitLocalError, "several world saves were found; name one of them:" + list);
    }
    folder = found.front();
  }
  // Both folder checks run before sign-in, so a wrong folder never costs a request.
  if (!IsWorldSaveFolder(folder)) {
    return Fail(kExitLocalError,
                folder.string() + " is no world save folder (it must hold Players)");
  }
  const WorldFolderCheck check = CheckWorldFolder(folder);
  if (!check.ok())
    return Fail(kExitLocalError, folder.string() + ": " + check.Describe() + "; nothing was sent");
  // Only a note: the upload still goes on.
  if (check.has_world_option) {
    Note(
        "the folder holds WorldOption.sav: its world settings take the place of the server's "
        "own");
  }

  int status;
  if (!SignIn(&status))
    return status;
  return RunGuarded(
      "Uploading " + folder.string() +
          " replaces the server's save; only saves of online worlds work, and the server "
          "should have a game character already. Upload?",
      false, [&](int* status) {
        std::filesystem::path temp_folder;
        if (!platform::GetUserTempFolder(&temp_folder)) {
          *status = Fail(kExitLocalError, "no private temporary folder for the archive");
          return false;
        }
        // A folder of this run's own: neither the window's archive nor another run's is touched.
        std::filesystem::path work;
        if (!base::CreateUniqueFolder(temp_folder, "cli-upload-", &work)) {
          *status = Fail(kExitLocalError, "cannot create a folder in " + temp_folder.string());
          return false;
        }
        std::filesystem::path archive = work / kSaveArchiveFileName;
        // Packing and sending report as two stages, and each is shown under its own name.
        UploadProgressMeter meter([this](UploadProgressMeter::Stage stage, int percent) {
          ShowProgress(stage == UploadProgressMeter::Stage::kPacking ? "packing the save"
                                                                     : "uploading the save",
                       percent);
        });
        ZipSaveOptions options;
        options.progress = meter.PackingCallback();
        std::vector<LeftOutFile> left_out;
        bool packed = ZipSaveFolder(folder, archive, options, &left_out);
        // Named before anything is sent, so that no one believes the whole world uploaded.
        nlohmann::json left_out_list = nlohmann::json::array();
        // Left-out files are listed only when packing succeeded; a failed pack lists none.
        for (const LeftOutFile& file : packed ? left_out : std::vector<LeftOutFile>{}) {
          const LeftOutText text = LeftOutTextFor(file.reason);
          // Escaped because a left-out path may fail to be UTF-8 or may hold control characters,
          // which are among the reasons for leaving a file out.
          const std::string path = base::EscapeBytes(file.path);
          Note("left out of the archive: " + path + " (" + text.why + ")");
          left_out_list.push_back({{"path", path}, {"reason", text.key}});
        }
        std::string body;
        // 0 stands for no transfer when packing failed; otherwise the value is the response
        // status, which is compared with 200 below.
        int transfer =
            packed ? endpoints_->UploadSave(token_, archive, &body, meter.SendingCallback()) : 0;
        std::error_code ec;
        // The work folder is removed in every case, before the results are examined, and an error
        // while removing it is ignored.
        std::filesystem::remove_all(work, ec);
        // Returning false leaves the guard unrecorded, since nothing was sent.
        if (!packed) {
          *status = Fail(kExitLocalError, "cannot pack " + folder.string());
          return false;
        }
        // A refusal with a message says more than its missing field.
        if (transfer == 200 && !CarriesServiceError(body)) {
          // This check applies only to a 200 answer without a service error; a refusal goes on to
          // IsUploadAccepted, and the failure message then quotes the service.
          std::string wrong = MissingOrWrongField(body, {{"success", json::FieldKind::kInteger}});
          if (!wrong.empty()) {
            *status = Fail(kExitRequestFailed,
                           "the service's answer to the upload cannot be read: " + wrong);
            return false;
          }
        }
        // IsUploadAccepted makes the final decision from the status and the body.
        if (!IsUploadAccepted(transfer, body)) {
          *status =
              Fail(kExitRequestFailed, "the upload was not accepted (" + FailureText(body) + ")");
          return false;
        }
        *status = Succeed(std::string("Uploaded. ") + kRestartNotice,
                          {{"folder", folder.string()}, {"left_out", left_out_list}});
        return true;
      });
}

int CommandRunner::OpenShop() {
  // Needs no sign-in; an empty address means the installed addresses have no purchase page.
  std::string url = InstalledServiceAddresses().purchase_page;
  if (url.empty())
    return Fail(kExitLocalError, "this build has no purchase page");
  // A result at or below kOpenUrlSuccessThreshold counts as failure; the message prints the
  // address so that it can be opened by hand.
  if (OpenUrl(url) <= kOpenUrlSuccessThreshold)
    return Fail(kExitLocalError, "cannot open a browser; the page is " + url);
  return Succeed(url, {{"url", url}});
}
