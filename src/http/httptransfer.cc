#include "http/httptransfer.h"

#include <curl/curl.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>

#include "base/fileutil.h"
#include "base/logging.h"
#include "base/stringutil.h"
#include "http/rootcertificate.h"

namespace {

// What differs between the four transfers.
struct TransferOptions {
  const char* name;  // for the log
  long connect_timeout_s;
  long total_timeout_s;  // 0: no limit on the whole transfer
  long stall_timeout_s;  // 0: none; else the time below kStallBytesPerSecond that ends it
  bool accept_gzip;
  bool follow_redirects;  // to the same scheme, host and port only
  bool no_signal;
};

// The connect time-out of a DELETE is longer than its total time-out; the total one governs. An
// upload of a large save takes as long as the line needs, so it ends only when it stalls.
constexpr TransferOptions kGetOptions{"HttpGet", 8, 15, 0, true, false, true};
constexpr TransferOptions kPostOptions{"HttpPost", 8, 60, 0, false, false, true};
constexpr TransferOptions kDeleteOptions{"HttpDelete", 120, 60, 0, false, false, true};
constexpr TransferOptions kUploadOptions{"HttpUploadFile", 10, 0, 60, true, true, false};

constexpr long kStallBytesPerSecond = 1024;
// Same-origin redirects are followed; a loop of them must still end.
constexpr long kMaxRedirects = 10;
// An answer is a small JSON text; a larger one is refused rather than held in memory.
constexpr size_t kMaxAnswerSize = 16 << 20;

// libcurl's code for a handle that could not be made.
constexpr int kNoHandleResult = CURLE_FAILED_INIT;
static_assert(kNoHandleResult == 2);

constexpr size_t kErrorMessageSize = 1024;

// The values one transfer runs with.
struct Settings {
  std::string proxy;
  std::string user_agent;
  std::string client_build_version;
  std::string cookie_file;
  bool timing_diagnostics = false;
  double timeout_scale = 1.0;
  // The extra trust anchors as PEM text; replaced, never changed in place, so that a running
  // transfer's copy stays valid.
  std::shared_ptr<const std::string> extra_root_pem;
};

struct SharedSettings {
  std::mutex lock;
  Settings values;
};

SharedSettings& Shared() {
  static SharedSettings* shared = new SharedSettings;
  return *shared;
}

// Serialises the clean-up of libcurl handles.
std::mutex& TransferCleanupLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

void EnsureCurlGlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] {
    CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (rc != CURLE_OK)
      LOG(ERROR) << "curl_global_init failed: " << curl_easy_strerror(rc);
  });
}

// Appends the certificates of `pem_file` to the shared extra anchors. Caller holds the lock.
bool AddExtraRootCertificatesLocked(SharedSettings& shared, const std::filesystem::path& pem_file,
                                    std::string* error) {
  std::string pem;
  if (!base::ReadFileToString(pem_file, &pem)) {
    *error = "cannot read " + pem_file.string();
    return false;
  }
  if (CountPemCertificates(pem) == 0) {
    *error = pem_file.string() + " holds no PEM certificate";
    return false;
  }
  auto combined = std::make_shared<std::string>();
  if (shared.values.extra_root_pem)
    *combined = *shared.values.extra_root_pem + "\n";
  *combined += pem;
  shared.values.extra_root_pem = std::move(combined);
  return true;
}

Settings SnapshotSettings() {
  SharedSettings& shared = Shared();
  std::lock_guard<std::mutex> lock(shared.lock);
  return shared.values;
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

// libcurl takes the stall time in whole seconds.
long ScaledSeconds(long seconds, double scale) {
  const double scaled = std::round(static_cast<double>(seconds) * scale);
  return scaled < 1.0 ? 1L : static_cast<long>(scaled);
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
};

// libcurl's hook before each request is sent, after its connection is made.
int RefuseAnotherOrigin(void* user_data, char*, char*, int, int) {
  auto* guard = static_cast<SameOriginGuard*>(user_data);
  char* url = nullptr;
  curl_easy_getinfo(guard->curl, CURLINFO_EFFECTIVE_URL, &url);
  if (url && !guard->origin.empty() && OriginOf(url) == guard->origin)
    return CURL_PREREQFUNC_OK;
  LOG(WARNING) << "refused a redirect from " << guard->origin
               << " to another host: " << (url ? url : "");
  return CURL_PREREQFUNC_ABORT;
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

// What the request carries besides the URL and the header block.
struct Payload {
  const std::string* form_body = nullptr;  // POST and DELETE
  bool is_delete = false;
  const std::string* file_path = nullptr;  // upload
};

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

int PerformTransfer(const TransferOptions& options, const std::string& url,
                    const std::string& header_block, const Payload& payload,
                    std::string* response_body) {
  std::string scratch;
  std::string* body = response_body ? response_body : &scratch;
  body->clear();
  AnswerSink sink{body};

  EnsureCurlGlobalInit();
  const Settings settings = SnapshotSettings();

  // Declared before the handle, so that they are freed after it.
  HeaderList headers;
  Mime mime;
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
    set(CURLOPT_LOW_SPEED_LIMIT, kStallBytesPerSecond);
    set(CURLOPT_LOW_SPEED_TIME, ScaledSeconds(options.stall_timeout_s, settings.timeout_scale));
  }
  if (options.accept_gzip)
    set(CURLOPT_ACCEPT_ENCODING, "gzip");
  SameOriginGuard same_origin{curl, OriginOf(url.c_str())};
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

  int result;
  if (rc != CURLE_OK) {
    *body = FailureMessage(rc);
    result = rc;
    LOG(WARNING) << options.name << " " << url << " failed: " << curl_easy_strerror(rc)
                 << (error_detail[0] ? " (" : "") << error_detail << (error_detail[0] ? ")" : "")
                 << (sink.too_large ? " (the answer is larger than 16 MiB)" : "");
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

int HttpGet(const std::string& url, const std::string& header_block, std::string* response_body) {
  return PerformTransfer(kGetOptions, url, header_block, Payload{}, response_body);
}

int HttpPost(const std::string& url, const std::string& header_block, const std::string& body,
             std::string* response_body) {
  return PerformTransfer(kPostOptions, url, header_block, Payload{.form_body = &body},
                         response_body);
}

int HttpDelete(const std::string& url, const std::string& header_block, const std::string& body,
               std::string* response_body) {
  return PerformTransfer(kDeleteOptions, url, header_block,
                         Payload{.form_body = &body, .is_delete = true}, response_body);
}

int HttpUploadFile(const std::string& url, const std::string& header_block,
                   const std::string& file_path, std::string* response_body) {
  return PerformTransfer(kUploadOptions, url, header_block, Payload{.file_path = &file_path},
                         response_body);
}

void SetHttpProxy(const std::string& proxy) {
  std::lock_guard<std::mutex> lock(Shared().lock);
  Shared().values.proxy = proxy;
}

void SetHttpUserAgent(const std::string& user_agent) {
  std::lock_guard<std::mutex> lock(Shared().lock);
  Shared().values.user_agent = user_agent;
}

void SetHttpClientBuildVersion(const std::string& version) {
  std::lock_guard<std::mutex> lock(Shared().lock);
  Shared().values.client_build_version = version;
}

void SetHttpCookieFile(const std::string& cookie_file) {
  std::lock_guard<std::mutex> lock(Shared().lock);
  Shared().values.cookie_file = cookie_file;
}

void SetHttpTimingDiagnostics(bool on) {
  std::lock_guard<std::mutex> lock(Shared().lock);
  Shared().values.timing_diagnostics = on;
}

bool AddExtraRootCertificatesFile(const std::filesystem::path& pem_file, std::string* error) {
  std::string scratch;
  SharedSettings& shared = Shared();
  std::lock_guard<std::mutex> lock(shared.lock);
  return AddExtraRootCertificatesLocked(shared, pem_file, error ? error : &scratch);
}

void SetHttpTimeoutScaleForTesting(double scale) {
  std::lock_guard<std::mutex> lock(Shared().lock);
  Shared().values.timeout_scale = scale > 0 ? scale : 1.0;
}
