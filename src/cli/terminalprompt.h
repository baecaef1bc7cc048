#pragma once

#include <string>

// Questions on the controlling terminal (/dev/tty; the console, CONIN$ and CONOUT$, on Windows),
// never on standard input or output, so that they work while the output goes to a pipe and never
// mix with it.
class TerminalPrompt {
 public:
  // Whether there is a controlling terminal to ask on.
  static bool IsAvailable();

  // Writes `prompt` and reads one line with the echo off (restored also when the read is
  // interrupted by a signal). False when there is no terminal or nothing could be read.
  static bool ReadSecret(const std::string& prompt, std::string* secret);

  // Writes `question` and " [y/N] " and reads one line; true only for "y" or "yes" (any case).
  // False also when there is no terminal.
  static bool Confirm(const std::string& question);
};
