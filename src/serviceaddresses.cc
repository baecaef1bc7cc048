#include "serviceaddresses.h"

#include <cstdlib>

// The values come from the build (src/serviceaddresses.cmake).
#ifndef QUILLOR_GLOBAL_SERVICE_HOST
#error "QUILLOR_GLOBAL_SERVICE_HOST must come from the build"
#endif
#ifndef QUILLOR_CHINA_SERVICE_HOST
#error "QUILLOR_CHINA_SERVICE_HOST must come from the build"
#endif
#ifndef QUILLOR_GLOBAL_PURCHASE_PAGE
#error "QUILLOR_GLOBAL_PURCHASE_PAGE must come from the build"
#endif
#ifndef QUILLOR_CHINA_PURCHASE_PAGE
#error "QUILLOR_CHINA_PURCHASE_PAGE must come from the build"
#endif
#ifndef QUILLOR_DEFAULT_TEST_HOST
#error "QUILLOR_DEFAULT_TEST_HOST must come from the build"
#endif

std::string ProductionServiceHost(Edition edition) {
  switch (edition) {
    case Global:
      return QUILLOR_GLOBAL_SERVICE_HOST;
    case China:
      return QUILLOR_CHINA_SERVICE_HOST;
  }
  return std::string();
}

std::string TestServiceHost() {
  const char* overridden = std::getenv(kTestHostVariable);
  if (overridden && *overridden)
    return overridden;
  return QUILLOR_DEFAULT_TEST_HOST;
}

std::string PurchasePageUrl(Edition edition) {
  switch (edition) {
    case Global:
      return QUILLOR_GLOBAL_PURCHASE_PAGE;
    case China:
      return QUILLOR_CHINA_PURCHASE_PAGE;
  }
  return std::string();
}
