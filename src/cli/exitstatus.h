#pragma once

// The exit statuses of quillor-cli. Scripts tell the outcomes apart by them; they never change.
enum ExitStatus : int {
  kExitSuccess = 0,
  // Something on this machine: a file or folder that cannot be read or written, no world save,
  // no token, a settings text the service could not take.
  kExitLocalError = 1,
  // The command line itself: an unknown command or option, a missing or extra argument.
  kExitUsageError = 2,
  // The service refused the token: it answered the verification with 401 or 403, or with an error
  // in an answer of success. A server error there is kExitRequestFailed: it says nothing of the
  // token.
  kExitTokenRefused = 3,
  // A request failed: no answer, an error answer, or an answer that does not say success.
  kExitRequestFailed = 4,
  // The restart guard: the server may still be restarting from the last server operation.
  kExitGuardRefused = 5,
  // The user did not confirm an operation the program asks about.
  kExitNotConfirmed = 6,
};
