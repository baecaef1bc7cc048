#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The part of the HTTPS transfer layer that runs libcurl, behind a table of functions.
//
// The panel loads it as a shared module on its first transfer (curlmoduleloader.h), so that
// libcurl, its TLS stacks and their libraries cost the start-up nothing; tests and tools link it
// in. httptransfer.cc calls it through FindCurlTransferBackend(), which one of the two libraries
// "quillor_http_curl_linked" and "quillor_http_curl_on_demand" defines.

// What differs between the four transfers.
struct CurlTransferOptions {
  const char* name;  // for the log
  long connect_timeout_s;
  long total_timeout_s;  // 0: no limit on the whole transfer
  long stall_timeout_s;  // 0: none; else how long fewer than 1 KiB a second may move
  long answer_wait_s;    // with a stall time: how long the answer may take after the last byte
  bool accept_gzip;
  bool follow_redirects;  // to the same scheme, host and port only
  bool no_signal;
};

// What the request carries besides the URL and the header block.
struct CurlTransferPayload {
  const std::string* form_body = nullptr;  // POST and DELETE
  bool is_delete = false;
  const std::string* file_path = nullptr;  // upload
  // Upload only, may be null: called on the transferring thread as the body goes out, with the
  // bytes sent so far and the body's whole size (0 while libcurl does not know it yet).
  void (*on_upload_progress)(void* context, int64_t sent, int64_t total) = nullptr;
  void* upload_progress_context = nullptr;
};

// The process-wide values one transfer runs with.
struct CurlTransferSettings {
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

// What the caller writes to its log after a transfer; empty when there is nothing to say.
struct CurlTransferLog {
  std::string error;    // libcurl could not be set up (said once per process)
  std::string warning;  // why the transfer failed
};

// Raised whenever the table or the structures above change, so that a module left over from
// another build is refused instead of called.
constexpr int kCurlTransferInterfaceVersion = 4;

struct CurlTransferBackend {
  int interface_version;
  // Performs one transfer; returns what the functions of httptransfer.h return.
  int (*perform)(const CurlTransferOptions& options, const std::string& url,
                 const std::string& header_block, const CurlTransferPayload& payload,
                 const CurlTransferSettings& settings, std::string* response_body,
                 CurlTransferLog* log);
  // How many certificates `pem` holds (0 for text that is not PEM).
  int (*count_pem_certificates)(std::string_view pem);
};

// The table of the libcurl code linked into this binary.
const CurlTransferBackend& LinkedCurlTransferBackend();

// The table httptransfer.cc calls, or null when it cannot be had (the reason is logged).
const CurlTransferBackend* FindCurlTransferBackend();

// The module's one exported symbol.
extern "C" const CurlTransferBackend* QuillorCurlTransferBackend();
inline constexpr char kCurlTransferBackendSymbol[] = "QuillorCurlTransferBackend";
