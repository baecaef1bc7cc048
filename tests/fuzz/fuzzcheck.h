#pragma once

#include <cstdlib>

// A fuzz target's own assertion: the abort makes libFuzzer keep the input that broke it.
inline void Check(bool condition) {
  if (!condition)
    std::abort();
}
