#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "json/object.h"
#include "publicmodel/threads/vantorthread.h"

// One request to the control service: a path, a method, headers, form parameters and the base
// hosts to try in turn. The UI thread fills it in and starts it; the transfer runs on the blocking
// pool (or a named thread), trying the hosts one after another until one answers HTTP 200, and the
// answer comes back on the thread that started it, as the raw body or parsed into a record.
//
//   auto request = EasyHttpRequest::Create("api/pw_supplier/v1/server/memory",
//   EasyHttpRequest::kGet); request->SetHosts({base_address}); request->AddHeader("Token", token);
//   request->DoJsonRequestAsync<MemoryResponse>(
//       [weak_window](bool ok, std::shared_ptr<MemoryResponse> memory) { ... });
//   // the builder may drop `request` now: the posted task and reply keep it alive.
//
// Nothing here escapes or converts: names and values go out as given (the caller escapes
// parameter values). A request is not changed once started; it is not synchronised otherwise.
// There is no cancellation: a started transfer runs to its end and its reply is posted; a reply
// whose loop has ended by then is dropped without running.
class EasyHttpRequest : public std::enable_shared_from_this<EasyHttpRequest> {
 public:
  // Method codes. Any other value performs no transfer (DoRequest fails).
  enum Method : int {
    kGet = 0,
    kPost = 1,
    kDelete = 3,
  };

  // `ok` is true when a host answered HTTP 200; `body` is that answer's body, or the last
  // attempt's (a server's error body or the transfer layer's failure message).
  using Callback = std::function<void(bool ok, const std::string& body)>;
  // `record` is never null: a fresh record when ok is false, else what the parse filled.
  template <typename T>
  using JsonCallback = std::function<void(bool ok, std::shared_ptr<T> record)>;

  // A new request without headers, parameters or hosts. Requests exist only through Create.
  static std::shared_ptr<EasyHttpRequest> Create(std::string path, int method);

  EasyHttpRequest(const EasyHttpRequest&) = delete;
  EasyHttpRequest& operator=(const EasyHttpRequest&) = delete;
  ~EasyHttpRequest();

  // Replaces the host list. Each host is the URL prefix up to and including the slash the path
  // expects; the URL is host + path, plain concatenation.
  void SetHosts(std::vector<std::string> hosts);
  // Sets a header, replacing an earlier value of the same name. An empty value sets nothing. A
  // name or value holding a line break or a zero byte is refused (logged without the value):
  // it would smuggle further header lines into the request.
  void AddHeader(const std::string& name, const std::string& value);
  // Sets a form parameter (also to an empty value, which is then left out of the request),
  // replacing an earlier value of the same name. `value` must already be escaped.
  void SetParam(const std::string& name, const std::string& value);
  // Where the transfer runs: a named thread, or VantorThread::ID_COUNT (the default) for the
  // blocking pool.
  void SetTargetThread(VantorThread::ID target) { target_thread_ = target; }

  const std::string& path() const { return path_; }
  int method() const { return method_; }

  // The header lines "Name:value" sorted by name (byte order), joined by CR LF, nothing after the
  // last one; no blank after the colon.
  std::string HeaderBlock() const;
  // "name=value" of every parameter with a non-empty value, sorted by name, joined by "&".
  std::string ParamString() const;

  // Blocking: tries the hosts in order until one answers 200 (true). A GET carries the parameter
  // string as its query ("?" only when it is not empty); a POST or DELETE as its form body.
  // Every attempt starts with an empty `response_body`, which ends up holding the answering or
  // the last attempt's body (empty with no hosts or an unknown method). `result`, when given,
  // gets that attempt's transfer result as httptransfer.h gives it (the HTTP status, or below 100
  // a failed transfer; 0 when nothing was tried). Never on the UI thread.
  bool DoRequest(std::string* response_body, int* result = nullptr) const;

  // Starts the transfer on the target thread and returns at once; `callback` runs later on the
  // calling thread, which must run a message loop. False (logged; the callback never runs) when
  // there is no loop here or the target takes no more tasks. Starting a request again runs a
  // second, independent transfer.
  bool DoRequestAsync(Callback callback);

  // As DoRequestAsync, with the body of a 200 answer parsed into a new T (a json::Object record).
  // `ok` reports the transfer only: a body that fails to parse is logged at ERROR level and still
  // gives true, with the record holding what the parse filled.
  template <typename T>
  bool DoJsonRequestAsync(JsonCallback<T> callback) {
    auto record = std::make_shared<T>();
    return DoJsonRequestAsyncImpl(record, [record, callback = std::move(callback)](
                                              bool ok, const std::shared_ptr<json::Object>&) {
      if (callback)
        callback(ok, record);
    });
  }

 private:
  EasyHttpRequest(std::string path, int method);

  bool DoJsonRequestAsyncImpl(
      std::shared_ptr<json::Object> record,
      std::function<void(bool ok, const std::shared_ptr<json::Object>& record)> callback);

  std::map<std::string, std::string> parameters_;
  std::map<std::string, std::string> headers_;
  const int method_;
  const std::string path_;
  std::vector<std::string> hosts_;
  VantorThread::ID target_thread_ = VantorThread::ID_COUNT;
};
