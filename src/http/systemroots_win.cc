#include "http/systemroots.h"

#include <curl/curl.h>

// The Windows build of libcurl has no CA bundle of its own (none of the build machine's paths):
// the roots come from the Windows certificate store.
long SystemRootsSslOptions() { return CURLSSLOPT_NATIVE_CA; }
