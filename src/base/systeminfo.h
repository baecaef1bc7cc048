#pragma once

#include <cstddef>

namespace base {

// The number of processors the system reports (at least 1).
size_t ProcessorCount();

}  // namespace base
