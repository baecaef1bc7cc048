#include "cli/console.h"

#include <unistd.h>

// Terminals take the locale's encoding, UTF-8 on every desktop the program supports.
void UseUTF8Console() {}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }
