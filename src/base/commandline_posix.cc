/*
 * Copies main's argc arguments as given, the program first.
 */
#include "base/commandline.h"

namespace base {

std::vector<std::string> ProcessArguments(int argc, const char* const* argv) {
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace base
