/*
 * Copies one parsed request into two views: the ApiRequest handed to the service, with headers
 * parsed again from the raw head's lines, and the RecordedRequest, which keeps those lines and
 * each part's size instead of its content.
 */
#include "describerequest.h"

#include <httplib.h>

#include "wireutil.h"

namespace sandbox {

void DescribeRequest(const httplib::Request& req, std::string_view head, ApiRequest* api,
                     RecordedRequest* recorded) {
  recorded->method = req.method;
  recorded->target = req.target;
  RequestRecord::SplitHead(head, &recorded->request_line, &recorded->header_lines);
  api->method = req.method;
  api->target = req.target;
  api->headers = ParseHeaderLines(recorded->header_lines);
  api->body = req.body;
  api->is_multipart = req.is_multipart_form_data();
  for (const auto& [name, file] : req.files) {
    api->parts.push_back({file.name, file.filename, file.content_type, file.content});
    recorded->parts.push_back({file.name, file.filename, file.content_type, file.content.size()});
  }
}

}  // namespace sandbox
