#pragma once

// Where a task was posted from; used for diagnostics only.

namespace base {

struct Location {
  const char* function_name = "";
  const char* file_name = "";
  int line_number = 0;
};

}  // namespace base

#define FROM_HERE (::base::Location{__func__, __FILE__, __LINE__})
#define FROM_HERE_WITH_NAME(name) (::base::Location{name, __FILE__, __LINE__})
