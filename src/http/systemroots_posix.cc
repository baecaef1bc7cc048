#include "http/systemroots.h"

// The distribution's libcurl reads the system's CA bundle by default.
long SystemRootsSslOptions() { return 0; }
