// The entry point of the shared module "quillor-https.so", which the panel loads on its first
// transfer (see curlmoduleloader.h).
#include "http/curltransfer.h"

extern "C" __attribute__((visibility("default"))) const CurlTransferBackend*
QuillorCurlTransferBackend() {
  return &LinkedCurlTransferBackend();
}
