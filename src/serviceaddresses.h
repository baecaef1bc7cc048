#pragma once

#include <string>

#include "programidentity.h"

// Where the control service and the rental service's shop live.
//
// The production hosts and the purchase pages are build settings, kept here and nowhere else
// (CMake cache variables QUILLOR_GLOBAL_SERVICE_HOST, QUILLOR_CHINA_SERVICE_HOST,
// QUILLOR_GLOBAL_PURCHASE_PAGE, QUILLOR_CHINA_PURCHASE_PAGE, QUILLOR_DEFAULT_TEST_HOST). Their
// defaults are placeholders under the reserved ".invalid" domain, which never resolves: a build
// for customers must set the real ones. A service host is a base address: scheme, host name (and
// port) and a final slash; the endpoint paths are appended to it as they are.
//
// Every function may be called from any thread.

// The production base address of `edition`'s control service; empty for an edition value that
// is neither Global nor China.
std::string ProductionServiceHost(Edition edition);

// The test service's base address: the environment variable QUILLOR_TEST_HOST when it is set and
// not empty (read on every call), else the build's default, https://localhost:47443/ (the
// stand-in service's default address).
std::string TestServiceHost();

// The page the purchase button opens: Global's checkout page, China's topic page; empty for any
// other edition value.
std::string PurchasePageUrl(Edition edition);
