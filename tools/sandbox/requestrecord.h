#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace sandbox {

// One part of a multipart body, as parsed.
struct RecordedPart {
  std::string name;
  std::string filename;
  std::string content_type;
  uint64_t size = 0;
};

// One request as it arrived.
struct RecordedRequest {
  int64_t seq = 0;  // assigned by RequestRecord::Add, from 1
  int64_t time_ms = 0;
  std::string remote_addr;
  std::string endpoint;  // the endpoint's fault name, or empty for an unknown path
  int status = 0;        // the status answered
  std::string request_line;
  std::string method;
  std::string target;  // path and query exactly as on the request line
  // Header lines exactly as received, in wire order, without their CR LF, redacted by
  // RedactHeaderLine: the value of a Token header is replaced by its fingerprint
  // (TokenFingerprint) and what precedes it (name, colon, blanks) is kept.
  std::vector<std::string> header_lines;
  std::string body;  // the body bytes as received, at most kMaxRecordedBody of them
  uint64_t body_size = 0;
  bool body_truncated = false;
  std::vector<RecordedPart> parts;
};

// How much of the request record is kept.
struct RecordLimits {
  // The file is renamed to "<file>.1" when it would grow beyond this.
  uint64_t max_file_bytes = uint64_t{64} << 20;
  // The kept requests' bodies together; the oldest requests are forgotten beyond it.
  uint64_t max_kept_body_bytes = uint64_t{64} << 20;
};

// Every request to the control API, kept in memory (the most recent kMaxKept) and appended to a
// JSON-lines file, one object per request:
//   {"seq":1,"time_ms":..,"remote":"127.0.0.1","endpoint":"reboot","status":200,
//    "request_line":"POST /api/... HTTP/1.1","method":"POST","target":"/api/...",
//    "header_lines":["Host: localhost:47443","Client-Language:en",...],
//    "body":"..." (valid UTF-8) or "body_base64":"...", "body_size":N,"body_truncated":false,
//    "parts":[{"name":"file","filename":"PalSavedInfo.zip","content_type":"application/zip",
//              "size":N}]}
// When the file would grow beyond `max_file_bytes` it is renamed to "<file>.1" (replacing the
// previous one) and a new file is started; numbering goes on. Thread-safe.
class RequestRecord {
 public:
  static constexpr size_t kMaxRecordedBody = 1 << 20;
  static constexpr size_t kMaxKept = 10000;

  // `file` may be empty: then the record is kept in memory only.
  explicit RequestRecord(std::filesystem::path file, RecordLimits limits = {});

  // "sha256:" and the first 16 hexadecimal digits of the SHA-256 of the token's bytes: enough
  // for a test to recognise a token, useless for using it.
  static std::string TokenFingerprint(std::string_view token);

  // Splits a raw request head ("request line CRLF header lines CRLF CRLF") into its lines.
  static void SplitHead(std::string_view head, std::string* request_line,
                        std::vector<std::string>* header_lines);

  // Replaces the value of a Token header line by its fingerprint, whatever the case of the name
  // and the blanks around it ("token : x"). A line that is not a header ("Token x", a name with
  // other characters, a folded continuation) becomes "(unparsed) " and the line's fingerprint.
  // Other lines stay as they are.
  static std::string RedactHeaderLine(const std::string& line);

  static std::string ToJson(const RecordedRequest& request);

  // Assigns the next sequence number and keeps the request. Returns the number.
  int64_t Add(RecordedRequest request);

  // The kept requests with a sequence number above `seq`, oldest first.
  std::vector<RecordedRequest> Since(int64_t seq) const;

  // Forgets every request, empties the file and removes the renamed one.
  void Clear();

  const std::filesystem::path& file() const { return file_; }
  // Where the file goes when it is full.
  std::filesystem::path rotated_file() const;

 private:
  void Append(const std::string& line);

  const std::filesystem::path file_;
  const RecordLimits limits_;
  mutable std::mutex mutex_;
  std::deque<RecordedRequest> kept_;
  uint64_t kept_body_bytes_ = 0;
  int64_t next_seq_ = 1;
};

}  // namespace sandbox
