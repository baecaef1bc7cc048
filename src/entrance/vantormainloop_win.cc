// VantorMainLoop on Windows: a GUI program gets no console signals; the window's close (or the
// session's end, which closes it) ends the main loop.
#include "entrance/vantormainloop.h"

void VantorMainLoop::WatchQuitSignals() {}

void VantorMainLoop::StopWatchingQuitSignals() {}
