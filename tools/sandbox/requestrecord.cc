#include "requestrecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include <nlohmann/json.hpp>

#include "base/fileutil.h"
#include "base/utfconvert.h"
#include "wireutil.h"

namespace sandbox {

namespace {

// Sequence numbers beyond this are taken for damage: a record goes on from them only while every
// JSON reader keeps them exact, far from where counting on would overflow.
constexpr int64_t kMaxResumedSequenceNumber = int64_t{1} << 53;

// The "seq" of the last request in a record file, or 0 (also for one that is no plausible number).
int64_t LastSequenceNumber(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string line;
  std::string last;
  while (std::getline(in, line)) {
    if (!line.empty())
      last = std::move(line);
  }
  nlohmann::json request = nlohmann::json::parse(last, nullptr, false);
  int64_t seq = 0;
  if (!request.is_object() ||
      !ReadIntegerField(request, "seq", 0, kMaxResumedSequenceNumber, 0, &seq))
    return 0;
  return seq;
}

}  // namespace

RequestRecord::RequestRecord(std::filesystem::path file, RecordLimits limits)
    : file_(std::move(file)), limits_(limits) {
  // Numbering goes on after the requests a previous run left in the file (or in the renamed
  // one, when the file was renamed just before).
  if (file_.empty())
    return;
  int64_t last = LastSequenceNumber(file_);
  if (last == 0)
    last = LastSequenceNumber(rotated_file());
  next_seq_ = last + 1;
}

std::filesystem::path RequestRecord::rotated_file() const {
  std::filesystem::path rotated = file_;
  rotated += ".1";
  return rotated;
}

std::string RequestRecord::TokenFingerprint(std::string_view token) {
  return "sha256:" + Sha256Hex(token).substr(0, 16);
}

void RequestRecord::SplitHead(std::string_view head, std::string* request_line,
                              std::vector<std::string>* header_lines) {
  request_line->clear();
  header_lines->clear();
  bool first = true;
  while (!head.empty()) {
    size_t end = head.find('\n');
    std::string_view line = head.substr(0, end);
    head = end == std::string_view::npos ? std::string_view() : head.substr(end + 1);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    if (first) {
      *request_line = std::string(line);
      first = false;
      continue;
    }
    if (line.empty())
      break;  // the blank line that ends the head
    header_lines->emplace_back(line);
  }
}

std::string RequestRecord::RedactHeaderLine(const std::string& line) {
  // A line that is not "name: value" may be a token sent another way ("Token x", a folded
  // continuation line): only its fingerprint is kept.
  auto unparsed = [&] { return "(unparsed) " + TokenFingerprint(line); };
  size_t colon = line.find(':');
  if (colon == std::string::npos || line.empty() || line[0] == ' ' || line[0] == '\t')
    return unparsed();
  std::string_view name = std::string_view(line).substr(0, colon);
  name = name.substr(0, name.find_last_not_of(" \t") + 1);  // "Token : x" names the token too
  if (name.empty() || !IsHeaderName(name))
    return unparsed();
  if (!EqualsIgnoreCase(name, "Token"))
    return line;
  size_t value_start = line.find_first_not_of(" \t", colon + 1);
  if (value_start == std::string::npos)
    return line;  // an empty value hides nothing
  size_t value_end = line.find_last_not_of(" \t") + 1;
  std::string_view value = std::string_view(line).substr(value_start, value_end - value_start);
  return line.substr(0, value_start) + TokenFingerprint(value) + line.substr(value_end);
}

std::string RequestRecord::ToJson(const RecordedRequest& request) {
  nlohmann::json j = {
      {"seq", request.seq},
      {"time_ms", request.time_ms},
      {"remote", request.remote_addr},
      {"endpoint", request.endpoint},
      {"status", request.status},
      {"request_line", base::IsValidUTF8(request.request_line) ? request.request_line : ""},
      {"method", request.method},
      {"target", base::IsValidUTF8(request.target) ? request.target : ""},
      {"body_size", request.body_size},
      {"body_truncated", request.body_truncated},
  };
  nlohmann::json lines = nlohmann::json::array();
  nlohmann::json lines_base64 = nlohmann::json::array();
  bool lines_are_text = true;
  for (const std::string& line : request.header_lines)
    lines_are_text = lines_are_text && base::IsValidUTF8(line);
  for (const std::string& line : request.header_lines) {
    if (lines_are_text)
      lines.push_back(line);
    else
      lines_base64.push_back(Base64Encode(line));
  }
  if (lines_are_text)
    j["header_lines"] = std::move(lines);
  else
    j["header_lines_base64"] = std::move(lines_base64);
  if (base::IsValidUTF8(request.body))
    j["body"] = request.body;
  else
    j["body_base64"] = Base64Encode(request.body);
  nlohmann::json parts = nlohmann::json::array();
  for (const RecordedPart& part : request.parts) {
    parts.push_back(
        {{"name", base::IsValidUTF8(part.name) ? part.name : ""},
         {"filename", base::IsValidUTF8(part.filename) ? part.filename : ""},
         {"content_type", base::IsValidUTF8(part.content_type) ? part.content_type : ""},
         {"size", part.size}});
  }
  j["parts"] = std::move(parts);
  return j.dump();
}

int64_t RequestRecord::Add(RecordedRequest request) {
  std::lock_guard<std::mutex> lock(mutex_);
  request.seq = next_seq_++;
  if (!file_.empty())
    Append(ToJson(request) + "\n");
  int64_t seq = request.seq;
  kept_body_bytes_ += request.body.size();
  kept_.push_back(std::move(request));
  while (kept_.size() > kMaxKept ||
         (kept_.size() > 1 && kept_body_bytes_ > limits_.max_kept_body_bytes)) {
    kept_body_bytes_ -= kept_.front().body.size();
    kept_.pop_front();
  }
  return seq;
}

void RequestRecord::Append(const std::string& line) {
  int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0)
    return;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0 &&
      static_cast<uint64_t>(st.st_size) + line.size() > limits_.max_file_bytes) {
    ::close(fd);
    if (::rename(file_.c_str(), rotated_file().c_str()) != 0)
      return;
    fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
      return;
  }
  base::WriteAll(fd, line);
  ::close(fd);
}

std::vector<RecordedRequest> RequestRecord::Since(int64_t seq) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<RecordedRequest> out;
  for (const RecordedRequest& request : kept_) {
    if (request.seq > seq)
      out.push_back(request);
  }
  return out;
}

void RequestRecord::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  kept_.clear();
  kept_body_bytes_ = 0;
  if (file_.empty())
    return;
  // A file that cannot be emptied keeps its lines; the numbering still goes on.
  if (::truncate(file_.c_str(), 0) != 0 && errno != ENOENT)
    return;
  ::unlink(rotated_file().c_str());
}

}  // namespace sandbox
