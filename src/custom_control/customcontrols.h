#pragma once

#include <string>
#include <vector>

// Registers the program's own control classes with the toolkit's control factory, in this
// order: the round button, the five accent controls, the seventeen extended controls, the ring
// spinner. Call once at start-up on the UI thread, before any window whose layout names these
// classes; calling again does no harm.
void RegisterCustomControls();

// The registered class names in registration order.
const std::vector<std::string>& CustomControlClassNames();
