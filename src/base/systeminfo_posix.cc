/*
 * Online processors from sysconf; an error (-1) or zero gives 1.
 */
#include "base/systeminfo.h"

#include <unistd.h>

namespace base {

size_t ProcessorCount() {
  long count = sysconf(_SC_NPROCESSORS_ONLN);
  return count > 0 ? static_cast<size_t>(count) : 1;
}

}  // namespace base
