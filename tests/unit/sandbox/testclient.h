#pragma once

#include <curl/curl.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sandbox_test {

// One HTTPS call made with libcurl, verifying the server against `ca_file`.
struct Call {
  std::string method = "GET";
  std::string url;
  std::vector<std::string> headers;  // sent in this order, exactly as written
  std::optional<std::string> body;   // form body (POST/DELETE)
  // A multipart upload: one part with this name, file name, type and contents.
  std::optional<std::string> part_data;
  std::string part_name = "file";
  std::string part_filename = "PalSavedInfo.zip";
  std::string part_type = "application/zip";
  std::filesystem::path ca_file;
  long timeout_ms = 15000;
};

struct Reply {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string body;                  // as received, not decoded
  std::vector<std::string> headers;  // response header lines
  std::string Header(const std::string& name) const;
};

Reply Perform(const Call& call);

// Inflates a gzip body; nothing when it is not gzip.
std::optional<std::string> Gunzip(const std::string& data);

}  // namespace sandbox_test
