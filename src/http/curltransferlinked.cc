#include "http/curltransfer.h"

// libcurl is linked into this binary.
const CurlTransferBackend* FindCurlTransferBackend() { return &LinkedCurlTransferBackend(); }
