#pragma once

#include <string>

namespace base {

// The calling thread's name as the program knows it (any length; the logs and the thread
// registry use it). Other threads also get it as their system name, cut to its first 15 bytes;
// the main thread keeps its system name, which is the process's name.
void SetCurrentThreadName(const std::string& name);
const std::string& GetCurrentThreadName();

}  // namespace base
