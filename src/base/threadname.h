#pragma once

#include <string>

namespace base {

// The calling thread's name as the program knows it (any length); the system sees at most its
// first 15 bytes.
void SetCurrentThreadName(const std::string& name);
const std::string& GetCurrentThreadName();

}  // namespace base
