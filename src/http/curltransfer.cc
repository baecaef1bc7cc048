#include "http/curltransfer.h"

#include <curl/curl.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>

#include "base/stringutil.h"
#include "http/rootcertificate.h"
#include "http/systemroots.h"
#include "http/uploadpace.h"
#include "http/uploadsockets.h"

namespace {

// libcurl's code for a handle that could not be made.
constexpr int kNoHandleResult = CURLE_FAILED_INIT;
static_assert(kNoHandleResult == 2);

constexpr size_t kErrorMessageSize = 1024;

// Same-origin redirects are followed; a loop of them must still end.
constexpr long kMaxRedirects = 10;
// An answer is a small JSON text; a larger one is refused rather than held in memory.
constexpr size_t kMaxAnswerSize = 16 << 20;

// Serialises the clean-up of libcurl handles.
std::mutex& TransferCleanupLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

// Sets libcurl up on the first transfer; a failure is reported to that transfer's caller.
void EnsureCurlGlobalInit(CurlTransferLog* log) {
  static std::once_flag once;
  std::call_once(once, [log] {
    CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (rc != CURLE_OK)
      log->error = std::string("curl_global_init failed: ") + curl_easy_strerror(rc);
  });
}

// Where the answer's body goes.
struct AnswerSink {
  std::string* body;
  bool too_large = false;
};

size_t AppendToBody(char* data, size_t size, size_t count, void* user_data) {
  auto* sink = static_cast<AnswerSink*>(user_data);
  const size_t bytes = size * count;
  // Returning less than `bytes` makes libcurl end the transfer with a write error.
  if (bytes > kMaxAnswerSize - sink->body->size()) {
    sink->too_large = true;
    return 0;
  }
  try {
    sink->body->append(data, bytes);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return bytes;
}

long ScaledMilliseconds(long seconds, double scale) {
  const double ms = std::round(static_cast<double>(seconds) * 1000.0 * scale);
  return ms < 1.0 ? 1L : static_cast<long>(ms);
}

// "scheme://host:port" of a URL, lower-cased, with the scheme's default port when it names none;
// empty when the URL does not parse.
std::string OriginOf(const char* url) {
  CURLU* parsed = curl_url();
  if (!parsed)
    return std::string();
  std::string origin;
  char* scheme = nullptr;
  char* host = nullptr;
  char* port = nullptr;
  if (curl_url_set(parsed, CURLUPART_URL, url, 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
    origin = base::ToLowerASCII(std::string(scheme) + "://" + host + ":" + port);
  }
  curl_free(scheme);
  curl_free(host);
  curl_free(port);
  curl_url_cleanup(parsed);
  return origin;
}

// Lets a request go out only to the origin of the transfer's first URL. libcurl drops only its own
// credentials when a redirect leads to another host; our headers (the token) and the uploaded
// file would go along.
struct SameOriginGuard {
  CURL* curl = nullptr;
  std::string origin;
  std::string refused_url;  // the redirect's target, once one was refused
};

// libcurl's hook before each request is sent, after its connection is made.
int RefuseAnotherOrigin(void* user_data, char*, char*, int, int) {
  auto* guard = static_cast<SameOriginGuard*>(user_data);
  char* url = nullptr;
  curl_easy_getinfo(guard->curl, CURLINFO_EFFECTIVE_URL, &url);
  if (url && !guard->origin.empty() && OriginOf(url) == guard->origin)
    return CURL_PREREQFUNC_OK;
  guard->refused_url = url ? url : "";
  return CURL_PREREQFUNC_ABORT;
}

// What an upload's progress hook works with. libcurl's own low-speed limit counts the bytes handed
// to the operating system, which a send queue can hold for minutes; this rule counts what the
// server has taken.
struct UploadWatch {
  const CurlTransferPayload* payload;
  UploadPace pace;
  UploadSockets sockets;
  bool stalled = false;
};

// libcurl's progress hook of an upload: applies the stall rule and passes the progress on.
int WatchUpload(void* user_data, curl_off_t, curl_off_t received, curl_off_t upload_total,
                curl_off_t uploaded) {
  auto* watch = static_cast<UploadWatch*>(user_data);
  if (!watch->pace.Update(UploadPace::Clock::now(), uploaded, upload_total,
                          watch->sockets.Unacknowledged(), received)) {
    watch->stalled = true;
    return 1;  // ends the transfer
  }
  const CurlTransferPayload& payload = *watch->payload;
  if (payload.on_upload_progress)
    payload.on_upload_progress(payload.upload_progress_context, watch->pace.taken(), upload_total);
  return 0;
}

struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

struct MimeDeleter {
  void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
using Mime = std::unique_ptr<curl_mime, MimeDeleter>;

// Owns an easy handle; the handle is cleaned up while holding TransferCleanupLock.
class EasyHandle {
 public:
  EasyHandle() : curl_(curl_easy_init()) {}
  ~EasyHandle() {
    if (!curl_)
      return;
    std::lock_guard<std::mutex> lock(TransferCleanupLock());
    curl_easy_cleanup(curl_);
  }
  EasyHandle(const EasyHandle&) = delete;
  EasyHandle& operator=(const EasyHandle&) = delete;

  CURL* get() const { return curl_; }

 private:
  CURL* curl_;
};

bool AppendHeader(HeaderList* list, const std::string& entry) {
  curl_slist* head = curl_slist_append(list->get(), entry.c_str());
  if (!head)
    return false;
  if (!list->get())
    list->reset(head);
  return true;
}

// One header-list entry per line of the block, so that libcurl treats each as a header of its own.
bool AppendHeaderBlock(HeaderList* list, std::string_view block) {
  while (!block.empty()) {
    const size_t end = block.find("\r\n");
    const std::string_view line = block.substr(0, end);
    if (!line.empty() && !AppendHeader(list, std::string(line)))
      return false;
    if (end == std::string_view::npos)
      break;
    block.remove_prefix(end + 2);
  }
  return true;
}

std::string FailureMessage(CURLcode code) {
  char buffer[kErrorMessageSize];
  std::snprintf(buffer, sizeof(buffer), "curl_easy_perform() failed:%s\n",
                curl_easy_strerror(code));
  return buffer;
}

void PrintTimings(CURL* curl, const std::string& url) {
  double total = 0, name_lookup = 0, connect = 0, tls_handshake = 0;
  curl_easy_getinfo(curl, CURLINFO_TOTAL_TIME, &total);
  curl_easy_getinfo(curl, CURLINFO_NAMELOOKUP_TIME, &name_lookup);
  curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME, &connect);
  curl_easy_getinfo(curl, CURLINFO_APPCONNECT_TIME, &tls_handshake);
  if (total < 0.5)
    return;
  std::printf(
      "URL: %s, time detail info:\n  total time: %lfs,\n  name lookup time: %lfs,\n  connect "
      "time: %lfs,\n  ssl hand shake time: %lfs\n\n",
      url.c_str(), total, name_lookup, connect, tls_handshake);
  std::fflush(stdout);
}

// Collects the first failing setopt, so that the transfer is not performed half set up.
class OptionSetter {
 public:
  explicit OptionSetter(CURL* curl) : curl_(curl) {}
  template <typename T>
  void operator()(CURLoption option, T value) {
    CURLcode rc = curl_easy_setopt(curl_, option, value);
    if (rc != CURLE_OK && first_error_ == CURLE_OK)
      first_error_ = rc;
  }
  void Fail(CURLcode code) {
    if (first_error_ == CURLE_OK)
      first_error_ = code;
  }
  CURLcode first_error() const { return first_error_; }

 private:
  CURL* curl_;
  CURLcode first_error_ = CURLE_OK;
};

int PerformTransfer(const CurlTransferOptions& options, const std::string& url,
                    const std::string& header_block, const CurlTransferPayload& payload,
                    const CurlTransferSettings& settings, std::string* response_body,
                    CurlTransferLog* log) {
  std::string scratch;
  std::string* body = response_body ? response_body : &scratch;
  body->clear();
  AnswerSink sink{body};

  EnsureCurlGlobalInit(log);

  // Declared before the handle, so that they are freed after it: libcurl closes its sockets
  // through the watch as the handle goes.
  HeaderList headers;
  Mime mime;
  const std::chrono::milliseconds stall_time(
      ScaledMilliseconds(options.stall_timeout_s, settings.timeout_scale));
  const std::chrono::milliseconds answer_wait(
      ScaledMilliseconds(options.answer_wait_s, settings.timeout_scale));
  UploadWatch watch{&payload, UploadPace(stall_time, answer_wait, UploadPace::Clock::now()), {}};
  EasyHandle handle;
  CURL* curl = handle.get();
  if (!curl)
    return kNoHandleResult;

  OptionSetter set(curl);
  char error_detail[CURL_ERROR_SIZE] = {};
  set(CURLOPT_ERRORBUFFER, error_detail);
  set(CURLOPT_URL, url.c_str());

  if (!AppendHeaderBlock(&headers, header_block))
    set.Fail(CURLE_OUT_OF_MEMORY);

  if (payload.form_body) {
    if (payload.is_delete) {
      set(CURLOPT_CUSTOMREQUEST, "DELETE");
      if (!AppendHeader(&headers, "Content-Type:application/x-www-form-urlencoded") ||
          !AppendHeader(&headers, "Expect:")) {
        set.Fail(CURLE_OUT_OF_MEMORY);
      }
    } else {
      set(CURLOPT_POST, 1L);
    }
    set(CURLOPT_POSTFIELDSIZE, static_cast<long>(payload.form_body->size()));
    set(CURLOPT_POSTFIELDS, payload.form_body->c_str());
  }

  if (payload.file_path) {
    mime.reset(curl_mime_init(curl));
    curl_mimepart* part = mime ? curl_mime_addpart(mime.get()) : nullptr;
    if (!part) {
      set.Fail(CURLE_OUT_OF_MEMORY);
    } else {
      // curl_mime_filedata also names the part after the file's base name.
      CURLcode rc = curl_mime_name(part, "file");
      if (rc == CURLE_OK)
        rc = curl_mime_filedata(part, payload.file_path->c_str());
      if (rc == CURLE_OK)
        rc = curl_mime_type(part, "application/zip");
      if (rc != CURLE_OK)
        set.Fail(rc);
      set(CURLOPT_MIMEPOST, mime.get());
    }
    if (!AppendHeader(&headers, "Expect:"))
      set.Fail(CURLE_OUT_OF_MEMORY);
  }

  if (!AppendHeader(&headers, "Client-Build-Version:" + settings.client_build_version))
    set.Fail(CURLE_OUT_OF_MEMORY);
  set(CURLOPT_HTTPHEADER, headers.get());

  set(CURLOPT_CONNECTTIMEOUT_MS,
      ScaledMilliseconds(options.connect_timeout_s, settings.timeout_scale));
  if (options.total_timeout_s > 0)
    set(CURLOPT_TIMEOUT_MS, ScaledMilliseconds(options.total_timeout_s, settings.timeout_scale));
  if (options.stall_timeout_s > 0) {
    set(CURLOPT_SOCKOPTFUNCTION, &UploadSockets::OnOpened);
    set(CURLOPT_SOCKOPTDATA, &watch.sockets);
    set(CURLOPT_CLOSESOCKETFUNCTION, &UploadSockets::OnClose);
    set(CURLOPT_CLOSESOCKETDATA, &watch.sockets);
    set(CURLOPT_XFERINFOFUNCTION, &WatchUpload);
    set(CURLOPT_XFERINFODATA, &watch);
    set(CURLOPT_NOPROGRESS, 0L);
  }
  if (options.accept_gzip)
    set(CURLOPT_ACCEPT_ENCODING, "gzip");
  SameOriginGuard same_origin{curl, OriginOf(url.c_str()), {}};
  if (options.follow_redirects) {
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, kMaxRedirects);
    // The headers (the token among them) go along to the redirect's target: never in the clear,
    // and never to another host.
    set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
    set(CURLOPT_PREREQFUNCTION, &RefuseAnotherOrigin);
    set(CURLOPT_PREREQDATA, &same_origin);
  }
  if (options.no_signal)
    set(CURLOPT_NOSIGNAL, 1L);

  set(CURLOPT_WRITEFUNCTION, &AppendToBody);
  set(CURLOPT_WRITEDATA, &sink);

  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  set(CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
  set(CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
  if (long options = SystemRootsSslOptions())
    set(CURLOPT_SSL_OPTIONS, options);
  set(CURLOPT_SSL_CTX_FUNCTION, &AddRootCertificate);
  // The hook only reads the text; the snapshot keeps it alive until the handle is gone.
  set(CURLOPT_SSL_CTX_DATA, const_cast<std::string*>(settings.extra_root_pem.get()));

  if (!settings.proxy.empty())
    set(CURLOPT_PROXY, settings.proxy.c_str());
  set(CURLOPT_USERAGENT, settings.user_agent.c_str());
  if (!settings.cookie_file.empty()) {
    set(CURLOPT_COOKIEJAR, settings.cookie_file.c_str());
    set(CURLOPT_COOKIEFILE, settings.cookie_file.c_str());
  }

  CURLcode rc = set.first_error();
  if (rc == CURLE_OK)
    rc = curl_easy_perform(curl);

  // A stall ends the upload as libcurl's own time-outs end a transfer.
  if (rc == CURLE_ABORTED_BY_CALLBACK && watch.stalled)
    rc = CURLE_OPERATION_TIMEDOUT;

  int result;
  if (rc != CURLE_OK) {
    *body = FailureMessage(rc);
    result = rc;
    log->warning = curl_easy_strerror(rc);
    if (watch.stalled) {
      char detail[128];
      if (watch.pace.awaiting_answer()) {
        std::snprintf(detail, sizeof(detail),
                      " (no answer within %.1f s after the server took the whole upload)",
                      answer_wait.count() / 1000.0);
      } else {
        std::snprintf(detail, sizeof(detail),
                      " (the server took fewer than 1 KiB a second for %.1f s)",
                      stall_time.count() / 1000.0);
      }
      log->warning += detail;
    } else if (error_detail[0]) {
      log->warning += std::string(" (") + error_detail + ")";
    }
    if (sink.too_large)
      log->warning += " (the answer is larger than 16 MiB)";
    if (!same_origin.refused_url.empty())
      log->warning += " (refused a redirect from " + same_origin.origin +
                      " to another host: " + same_origin.refused_url + ")";
  } else {
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    result = static_cast<int>(status);
  }

  if (settings.timing_diagnostics)
    PrintTimings(curl, url);
  return result;
}

}  // namespace

const CurlTransferBackend& LinkedCurlTransferBackend() {
  static const CurlTransferBackend backend{kCurlTransferInterfaceVersion, &PerformTransfer,
                                           &CountPemCertificates};
  return backend;
}
