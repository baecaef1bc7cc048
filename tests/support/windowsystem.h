#pragma once

namespace test_support {

// Whether top-level windows can be made: under Wine only with a display (Xvfb will do). Windows
// only.
bool HasWindowSystem();

}  // namespace test_support
