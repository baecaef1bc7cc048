/*
 * Processors from GetSystemInfo; a report of zero gives 1.
 */
#include "base/systeminfo.h"

#include <windows.h>

namespace base {

size_t ProcessorCount() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
}

}  // namespace base
