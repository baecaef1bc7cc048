/*
 * Builds a failed check's message in a string stream. On destruction it writes the message to the
 * log, then to standard error with file and line, and aborts.
 */
#include "base/check.h"

#include <cstdio>
#include <cstdlib>

#include "base/logging.h"

namespace base::internal {

CheckFailure::CheckFailure(const char* file, int line, const char* condition)
    : file_(file), line_(line) {
  stream_ << "Check failed: " << condition << ". ";
}

CheckFailure::~CheckFailure() {
  const std::string message = stream_.str();
  { logging::LogMessage(file_, line_, logging::LOG_FATAL).stream() << message; }
  std::fprintf(stderr, "%s(%d): %s\n", file_, line_, message.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace base::internal
