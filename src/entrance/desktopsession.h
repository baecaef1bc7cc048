#pragma once

#include <string>

// The desktop the panel's window lives on, around the run of main: on Linux GTK with its display,
// on Windows COM on the main thread (apartment-threaded). One per process, on the main thread.
class DesktopSession {
 public:
  DesktopSession();
  // Windows: releases COM.
  ~DesktopSession();
  DesktopSession(const DesktopSession&) = delete;
  DesktopSession& operator=(const DesktopSession&) = delete;

  // Connects the desktop; `argc` and `argv` are main's (GTK takes its own options out of them).
  // False, with `error` set, when there is none to connect to (no display).
  bool Open(int* argc, char*** argv, std::string* error);

  // Makes standard output and standard error reach the user for the switches that print and end.
  // Windows: a GUI program starts without a console; when its output is not already a file or a
  // pipe, it writes to the console of the program that started it, if there is one.
  static void ConnectConsoleOutput();

  // The platform's lines at the end of --help.
  static const char* HelpNotes();

 private:
  bool is_open_ = false;
};
