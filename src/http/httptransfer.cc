/*
 * Offers get, post, delete and file upload over HTTPS, plus setters for the process-wide transfer
 * settings. Each public function pairs a fixed CurlTransferOptions with a payload and goes through
 * PerformTransfer. PerformTransfer finds the backend table, copies the shared settings under their
 * mutex and calls the backend's perform, then writes the backend's error and warning to the log. A
 * setter therefore changes only transfers that start after it returns.
 */
#include "http/httptransfer.h"

#include <memory>
#include <mutex>

#include "base/fileutil.h"
#include "base/logging.h"
#include "http/curltransfer.h"

namespace {

// An upload of a large save takes as long as the line needs, so it ends only when it stalls.
constexpr long kUploadStallSeconds = 60;
// After the last byte of an upload, the server may first have to store and check the save.
constexpr long kUploadAnswerWaitSeconds = 5 * 60;

// The connect time-out of a DELETE is longer than its total time-out; the total one governs.
constexpr CurlTransferOptions kGetOptions{"HttpGet", 8, 15, 0, 0, true, false, true};
// POST: 8 s to connect, 60 s for the whole transfer, no stall rule, no gzip and no redirects.
constexpr CurlTransferOptions kPostOptions{"HttpPost", 8, 60, 0, 0, false, false, true};
constexpr CurlTransferOptions kDeleteOptions{"HttpDelete", 120, 60, 0, 0, false, false, true};
// A total of 0 puts no limit on the whole upload; only the 60 s stall rule and the 5 minute answer
// wait end it. It alone follows redirects and leaves no_signal off.
constexpr CurlTransferOptions kUploadOptions{
    "HttpUploadFile", 10, 0, kUploadStallSeconds, kUploadAnswerWaitSeconds, true, true, false};

// libcurl's code for a handle that could not be made, also returned when libcurl is not at hand.
constexpr int kNoHandleResult = 2;

// `lock` guards every read and write of `values`.
struct SharedSettings {
  std::mutex lock;
  CurlTransferSettings values;
};

SharedSettings& Shared() {
  // Never deleted, so no destructor runs at process exit.
  static SharedSettings* shared = new SharedSettings;
  return *shared;
}

// Appends the certificates of `pem_file` to the shared extra anchors. Caller holds the lock.
bool AddExtraRootCertificatesLocked(SharedSettings& shared, const std::filesystem::path& pem_file,
                                    std::string* error) {
  std::string pem;
  if (!base::ReadFileToString(pem_file, &pem)) {
    *error = "cannot read " + pem_file.string();
    return false;
  }
  // Reading a certificate file needs the backend, so it loads the module if no transfer has done
  // so yet.
  const CurlTransferBackend* backend = FindCurlTransferBackend();
  if (!backend) {
    *error = "the HTTPS transfer code is not at hand to read " + pem_file.string();
    return false;
  }
  // A file with no certificate is refused, and the anchors already set stay as they were.
  if (backend->count_pem_certificates(pem) == 0) {
    *error = pem_file.string() + " holds no PEM certificate";
    return false;
  }
  // A new string replaces the old one instead of growing it, because running transfers still hold
  // the old pointer. Existing anchors "A" plus a file "B" become "A\nB".
  auto combined = std::make_shared<std::string>();
  if (shared.values.extra_root_pem)
    *combined = *shared.values.extra_root_pem + "\n";
  *combined += pem;
  shared.values.extra_root_pem = std::move(combined);
  return true;
}

CurlTransferSettings SnapshotSettings() {
  SharedSettings& shared = Shared();
  std::lock_guard<std::mutex> lock(shared.lock);
  // The copy includes the shared_ptr, which keeps that version of the PEM text alive for the whole
  // transfer.
  return shared.values;
}

int PerformTransfer(const CurlTransferOptions& options, const std::string& url,
                    const std::string& header_block, const CurlTransferPayload& payload,
                    std::string* response_body) {
  const CurlTransferBackend* backend = FindCurlTransferBackend();
  // Without the backend, the body is cleared and the call returns libcurl's code 2, as for a
  // handle that could not be made.
  if (!backend) {
    if (response_body)
      response_body->clear();
    LOG(ERROR) << options.name << " " << url << " not sent: the HTTPS transfer code is not at hand";
    return kNoHandleResult;
  }
  CurlTransferLog log;
  // The snapshot is a temporary that lives until perform returns.
  int result = backend->perform(options, url, header_block, payload, SnapshotSettings(),
                                response_body, &log);
  if (!log.error.empty())
    LOG(ERROR) << log.error;
  if (!log.warning.empty())
    LOG(WARNING) << options.name << " " << url << " failed: " << log.warning;
  return result;
}

}  // namespace

int HttpGet(const std::string& url, const std::string& header_block, std::string* response_body) {
  return PerformTransfer(kGetOptions, url, header_block, CurlTransferPayload{}, response_body);
}

int HttpPost(const std::string& url, const std::string& header_block, const std::string& body,
             std::string* response_body) {
  return PerformTransfer(kPostOptions, url, header_block, CurlTransferPayload{.form_body = &body},
                         response_body);
}

int HttpDelete(const std::string& url, const std::string& header_block, const std::string& body,
               std::string* response_body) {
  return PerformTransfer(kDeleteOptions, url, header_block,
                         CurlTransferPayload{.form_body = &body, .is_delete = true}, response_body);
}

int HttpUploadFile(const std::string& url, const std::string& header_block,
                   const std::string& file_path, std::string* response_body,
                   const HttpUploadProgress& on_progress) {
  CurlTransferPayload payload{.file_path = &file_path};
  if (on_progress) {
    // A plain function and a context cross into the libcurl module, never a library type.
    payload.on_upload_progress = [](void* context, int64_t sent, int64_t total) {
      (*static_cast<const HttpUploadProgress*>(context))(sent, total);
    };
    // The const_cast is needed only to fit the void* context; the lambda reads it back as const.
    payload.upload_progress_context = const_cast<HttpUploadProgress*>(&on_progress);
  }
  return PerformTransfer(kUploadOptions, url, header_block, payload, response_body);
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

// A null `error` is allowed; the message then goes to `scratch` and is dropped.
bool AddExtraRootCertificatesFile(const std::filesystem::path& pem_file, std::string* error) {
  std::string scratch;
  SharedSettings& shared = Shared();
  std::lock_guard<std::mutex> lock(shared.lock);
  return AddExtraRootCertificatesLocked(shared, pem_file, error ? error : &scratch);
}

void SetHttpTimeoutScaleForTesting(double scale) {
  std::lock_guard<std::mutex> lock(Shared().lock);
  // A zero or negative scale falls back to 1.0. A scale of 0.01 makes GET's 8 s connect time-out
  // 80 ms.
  Shared().values.timeout_scale = scale > 0 ? scale : 1.0;
}
