#pragma once

#include <cstdio>
#include <cstdlib>

// A fuzz target's own assertion: it names the failed condition, so that a reproducer explains
// itself, and aborts, which makes libFuzzer keep the input that broke it.
#define Check(condition)                                      \
  do {                                                        \
    if (!(condition)) {                                       \
      std::fprintf(stderr, "check failed: %s\n", #condition); \
      std::abort();                                           \
    }                                                         \
  } while (false)
