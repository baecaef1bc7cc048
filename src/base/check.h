#pragma once

#include <sstream>

// Contract checks. A failed check writes "Check failed: <condition>" with the place and the
// streamed detail to standard error and the log, then aborts the process.
//
//   CHECK(index < size) << "index " << index;  // always on
//   DCHECK(runner->RunsTasksOnCurrentThread());  // on in debug and test builds
//
// DCHECKs state a caller's obligations (which thread, which state) that a correct program always
// meets; they are on when the build defines QUILLOR_DCHECK_IS_ON=1 (the CMake option
// QUILLOR_DCHECK, on for this tree's builds and tests). When off, the condition is compiled but
// never evaluated.

#if defined(QUILLOR_DCHECK_IS_ON) && QUILLOR_DCHECK_IS_ON
#define DCHECK_IS_ON() 1
#else
#define DCHECK_IS_ON() 0
#endif

namespace base::internal {

// Collects the detail of a failed check; its destructor reports it and aborts.
class CheckFailure {
 public:
  CheckFailure(const char* file, int line, const char* condition);
  [[noreturn]] ~CheckFailure();
  CheckFailure(const CheckFailure&) = delete;
  CheckFailure& operator=(const CheckFailure&) = delete;

  std::ostream& stream() { return stream_; }

 private:
  const char* file_;
  int line_;
  std::ostringstream stream_;
};

// Turns the stream expression into void, so that both branches of the check's ?: match.
struct CheckVoidify {
  void operator&(std::ostream&) {}
};

}  // namespace base::internal

#define CHECK(condition)                           \
  (condition) ? static_cast<void>(0)               \
              : ::base::internal::CheckVoidify() & \
                    ::base::internal::CheckFailure(__FILE__, __LINE__, #condition).stream()

#define DCHECK(condition)                  \
  (!DCHECK_IS_ON() || (condition))         \
      ? static_cast<void>(0)               \
      : ::base::internal::CheckVoidify() & \
            ::base::internal::CheckFailure(__FILE__, __LINE__, #condition).stream()
