/*
 * Builds and sends control-service requests. Headers and parameters are kept in sorted maps and
 * flattened into a header block and a parameter string at send time. DoRequest then tries each
 * host with the method's transfer function until one answers 200. DoRequestAsync runs DoRequest on
 * the pool or a named thread and hands the outcome back to the starting thread through heap values
 * that both closures hold, and the JSON variant wraps that reply to parse the body into a record.
 * The closures also hold the request itself, which keeps it alive while they exist.
 */
#include "easyhttprequest.h"

#include "base/check.h"
#include "base/logging.h"
#include "base/messageloop.h"
#include "http/httptransfer.h"

namespace {

bool HoldsLineBreak(const std::string& text) {
  // The three-character string includes the zero byte; a plain literal would end at it, and the
  // check would then miss embedded zeros.
  return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

}  // namespace

// static
std::shared_ptr<EasyHttpRequest> EasyHttpRequest::Create(std::string path, int method) {
  // The constructor is private, so make_shared cannot reach it.
  return std::shared_ptr<EasyHttpRequest>(new EasyHttpRequest(std::move(path), method));
}

EasyHttpRequest::EasyHttpRequest(std::string path, int method)
    : method_(method), path_(std::move(path)) {}

EasyHttpRequest::~EasyHttpRequest() = default;

void EasyHttpRequest::SetHosts(std::vector<std::string> hosts) { hosts_ = std::move(hosts); }

void EasyHttpRequest::AddHeader(const std::string& name, const std::string& value) {
  // An empty value returns before any validation, so an earlier value under the same name stays as
  // it was.
  if (value.empty())
    return;
  if (name.empty() || HoldsLineBreak(name) || HoldsLineBreak(value) ||
      name.find(':') != std::string::npos) {
    LOG(WARNING) << "EasyHttpRequest: " << path_ << " header refused: its name or value holds "
                 << "a line break, a zero byte or (in the name) a colon";
    return;
  }
  headers_[name] = value;
}

void EasyHttpRequest::SetParam(const std::string& name, const std::string& value) {
  parameters_[name] = value;
}

std::string EasyHttpRequest::HeaderBlock() const {
  std::string block;
  for (const auto& [name, value] : headers_) {
    if (!block.empty())
      block += "\r\n";
    block += name;
    block += ':';
    block += value;
  }
  return block;
}

std::string EasyHttpRequest::ParamString() const {
  std::string params;
  for (const auto& [name, value] : parameters_) {
    // Parameters with empty values are left out entirely: a=1, b="", c=3 gives "a=1&c=3".
    if (value.empty())
      continue;
    if (!params.empty())
      params += '&';
    params += name;
    params += '=';
    params += value;
  }
  return params;
}

bool EasyHttpRequest::DoRequest(std::string* response_body, int* result) const {
  DCHECK(!VantorThread::IsCurrentThread(VantorThread::UI))
      << "a blocking transfer on the UI thread";
  response_body->clear();
  int unused_result;
  // Writes go to a local when the caller gives no result pointer, so the code below needs no null
  // checks.
  if (!result)
    result = &unused_result;
  *result = 0;
  if (method_ != kGet && method_ != kPost && method_ != kDelete) {
    LOG(ERROR) << "EasyHttpRequest: " << path_ << " has the unknown method " << method_;
    return false;
  }
  const std::vector<std::string> hosts = hosts_;
  // The header block and parameter string are built once and reused for every host attempt.
  const std::string header_block = HeaderBlock();
  const std::string params = ParamString();
  for (const std::string& host : hosts) {
    std::string url = host + path_;
    // The transfer functions clear the body too; an attempt never sees an earlier one's body.
    response_body->clear();
    switch (method_) {
      case kGet:
        if (!params.empty())
          url += "?" + params;
        *result = HttpGet(url, header_block, response_body);
        break;
      case kPost:
        *result = HttpPost(url, header_block, params, response_body);
        break;
      case kDelete:
        *result = HttpDelete(url, header_block, params, response_body);
        break;
    }
    // Any other status or a failed transfer moves on to the next host; after the last one,
    // `result` and the body keep that attempt's outcome and false is returned.
    if (*result == 200)
      return true;
  }
  return false;
}

bool EasyHttpRequest::DoRequestAsync(Callback callback) {
  if (!base::MessageLoop::current()) {
    LOG(ERROR) << "DoRequestAsync: " << path_
               << " started on a thread without a message loop; not sent";
    return false;
  }
  // The outcome and body live on the heap, shared by the task, which writes them on the transfer
  // thread, and the reply, which reads them back on this thread.
  auto ok = std::make_shared<bool>(false);
  auto body = std::make_shared<std::string>();
  std::shared_ptr<EasyHttpRequest> self = shared_from_this();

  base::OnceClosure task = [self, ok, body] { *ok = self->DoRequest(body.get()); };
  base::OnceClosure reply = [self, ok, body, callback = std::move(callback),
                             origin = base::MessageLoop::current()] {
    DCHECK(base::MessageLoop::current() == origin) << "the reply runs on the starting thread";
    if (callback)
      callback(*ok, *body);
  };
  // ID_COUNT means no named thread and selects the blocking pool.
  bool posted =
      target_thread_ == VantorThread::ID_COUNT
          ? VantorThread::PostPoolTaskAndReply(FROM_HERE, std::move(task), std::move(reply))
          : VantorThread::PostTaskAndReply(target_thread_, FROM_HERE, std::move(task),
                                           std::move(reply));
  if (!posted)
    LOG(ERROR) << "DoRequestAsync: " << path_ << " could not be posted; not sent";
  return posted;
}

bool EasyHttpRequest::DoJsonRequestAsyncImpl(
    std::shared_ptr<json::Object> record,
    std::function<void(bool ok, const std::shared_ptr<json::Object>& record)> callback) {
  std::shared_ptr<EasyHttpRequest> self = shared_from_this();
  return DoRequestAsync([self, record = std::move(record), callback = std::move(callback)](
                            bool ok, const std::string& body) {
    // Only a successful transfer's body is parsed; otherwise the record stays as freshly made. A
    // parse error is logged but leaves `ok` unchanged.
    if (ok) {
      std::string error;
      if (!record->ParseFromJson(body, &error)) {
        LOG(ERROR) << "DoJsonRequestAsync: " << self->path()
                   << " Parse json failed, error: " << error;
      }
    }
    callback(ok, record);
  });
}
