#pragma once

// libcurl's TLS options (CURLOPT_SSL_OPTIONS) that make a transfer trust the operating system's
// own roots, besides the program's root that the TLS-context hook adds. 0 where libcurl already
// reads them by default.
long SystemRootsSslOptions();
