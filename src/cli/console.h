#pragma once

// The console quillor-cli writes to.

// Lets text written as UTF-8 show as such (the Windows console reads its code page otherwise).
void UseUTF8Console();

// Whether standard error goes to a terminal, where progress rewrites one line in place.
bool StandardErrorIsTerminal();
