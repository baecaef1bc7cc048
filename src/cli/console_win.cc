/*
 * Windows console: the UTF-8 output code page, and console detection for standard error.
 */
#include "cli/console.h"

#include <windows.h>

void UseUTF8Console() { SetConsoleOutputCP(CP_UTF8); }

bool StandardErrorIsTerminal() {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}
