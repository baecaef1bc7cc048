#pragma once

#include <string_view>

#include "requestrecord.h"
#include "sandboxservice.h"

namespace httplib {
struct Request;
}

namespace sandbox {

// What the service is asked for a request cpp-httplib has parsed, and the start of its record:
// method, target, the request line and header lines of `head` (the head as it arrived, not yet
// redacted) and the uploaded parts. `api` refers to `req`'s body, which must outlive it.
void DescribeRequest(const httplib::Request& req, std::string_view head, ApiRequest* api,
                     RecordedRequest* recorded);

}  // namespace sandbox
