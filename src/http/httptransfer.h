#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

// Blocking HTTPS transfers over libcurl.
//
// Each function performs one transfer with its own libcurl handle and returns:
//   - the HTTP status code of the answer when libcurl completed the transfer (200 is the only
//     success; any other status comes back with the server's body unchanged);
//   - libcurl's error code (always below 100) when it did not; `response_body` then holds
//     "curl_easy_perform() failed:<libcurl's text for the code>\n";
//   - 2 when no libcurl handle could be made (`response_body` is empty).
//
// `header_block` holds the request's own header lines ("Name:value"), separated by CR LF with
// nothing after the last one; every line goes out as a header line of its own. A line with nothing
// after its colon is not sent. URLs and bodies are UTF-8 and are sent as given.
//
// The functions block and may run on several threads at once; never call them on the UI thread.
// Server certificates and host names are always verified, also through a proxy: the trust anchors
// are libcurl's default store, the embedded GlobalSign Root CA and the extra anchors below.
//
// Time-outs (connect / in all): HttpGet 8 s / 15 s, HttpPost 8 s / 60 s, HttpDelete 120 s / 60 s.
// HttpUploadFile has 10 s to connect and then no limit in all, however large the file: it ends
// when the server takes fewer than 1 KiB a second for 60 s (what waits in the socket's send queue
// is not taken yet); once the server has taken the whole file, its answer may take 5 minutes.
// Both end the upload with libcurl's time-out code. Only HttpGet and HttpUploadFile accept gzip
// (answers arrive decoded); only HttpUploadFile follows redirects, and only to the same scheme
// (HTTPS), host and port, at most 10 in a row; a redirect elsewhere fails the transfer (libcurl's
// code for a refused protocol or an aborted request) before anything is sent there. An answer
// whose (decoded) body exceeds 16 MiB fails with libcurl's write error.

// GET `url`.
int HttpGet(const std::string& url, const std::string& header_block, std::string* response_body);

// POST `body` as form data (application/x-www-form-urlencoded).
int HttpPost(const std::string& url, const std::string& header_block, const std::string& body,
             std::string* response_body);

// DELETE with `body` as form data.
int HttpDelete(const std::string& url, const std::string& header_block, const std::string& body,
               std::string* response_body);

// How far an upload's body has gone: the bytes the server has taken so far (where the platform
// cannot tell, those handed to the operating system) and the body's whole size (0 while it is
// not known yet). Called on the transferring thread, as often as libcurl reports (several times a
// second); the count starts again when a redirect sends the body anew.
using HttpUploadProgress = std::function<void(int64_t sent, int64_t total)>;

// POST of a multipart form with one part "file" holding the file at `file_path`, content type
// application/zip, named after the file's base name. A file that cannot be read fails with
// libcurl's read error before anything is sent. `on_progress`, when set, follows the upload.
int HttpUploadFile(const std::string& url, const std::string& header_block,
                   const std::string& file_path, std::string* response_body,
                   const HttpUploadProgress& on_progress = nullptr);

// Process-wide settings. Start-up sets them before the first transfer; they apply to every later
// transfer (a transfer already running keeps the values it started with).

// The proxy of every transfer in libcurl's syntax (for example "127.0.0.1:8888"); empty for none.
void SetHttpProxy(const std::string& proxy);
// The User-Agent header; empty (the default) sends none.
void SetHttpUserAgent(const std::string& user_agent);
// Sent as the header "Client-Build-Version"; empty (the default) sends none.
void SetHttpClientBuildVersion(const std::string& version);
// When non-empty, libcurl's cookie file and cookie jar. Empty by default.
void SetHttpCookieFile(const std::string& cookie_file);
// When on, a transfer that took 0.5 s or more prints its timings to standard output.
void SetHttpTimingDiagnostics(bool on);

// Adds the certificates of a PEM file to the extra trust anchors of every later transfer. They
// are added to the default store, never put in its place. The transfer layer reads no
// environment variable for them: start-up decides which files to trust. False, with `error` set,
// when the file cannot be read or holds no certificate.
bool AddExtraRootCertificatesFile(const std::filesystem::path& pem_file, std::string* error);

// Tests only: multiplies every time-out, the upload's stall time and answer wait among them, by
// `scale` (1 restores the real ones). Production never calls this.
void SetHttpTimeoutScaleForTesting(double scale);
