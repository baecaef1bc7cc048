/*
 * Helpers for bytes on the wire: SHA-256 and random hex through OpenSSL, base64 and gzip
 * encodings, and a form-body decoder. They also cover Accept-Encoding and header-name checks,
 * range-checked integers read from JSON, and the splitting of header lines. Each is a free
 * function with no shared state, and the two private helpers, PercentDecode and Trim, serve the
 * form decoder and the header code. Failures come back as an empty string, nothing or false, so
 * callers test the result.
 */
#include "wireutil.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <zlib.h>

#include <cctype>

#include <nlohmann/json.hpp>

#include "base/hexencoding.h"

namespace sandbox {
namespace {

// Decodes one form name or value: "a+b%2B" becomes "a b+", because an encoded plus stays a plus. A
// "%" with fewer than two characters after it, or with non-hex ones, makes the whole form
// undecodable.
std::optional<std::string> PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      if (i + 2 >= text.size())
        return std::nullopt;
      int hi = base::HexDigitValue(text[i + 1]);
      int lo = base::HexDigitValue(text[i + 2]);
      if (hi < 0 || lo < 0)
        return std::nullopt;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// Strips only blanks and tabs, the optional whitespace of HTTP headers; any other control
// characters stay.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

}  // namespace

// Returns an empty string when OpenSSL fails, never a partial digest; a success gives 64 hex
// characters.
std::string Sha256Hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr) != 1)
    return {};
  return base::HexEncode(std::string_view(reinterpret_cast<const char*>(digest), size),
                         base::HexDigits::kLower);
}

// The result has 2 * bytes characters, so 16 bytes give 32; it is empty when the generator fails.
std::string RandomHex(size_t bytes) {
  std::string raw(bytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1)
    return {};
  return base::HexEncode(raw, base::HexDigits::kLower);
}

std::string Base64Encode(std::string_view data) {
  // EVP_EncodeBlock writes four characters for each started group of three bytes, plus a
  // terminating NUL, hence the extra byte. For example, 5 input bytes need 8 characters and 9
  // bytes of room. The resize drops the NUL.
  std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(data.data()),
                          static_cast<int>(data.size()));
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

std::string GzipCompress(std::string_view data) {
  z_stream zs{};
  // A window of 15 plus 16 asks zlib for a gzip header and trailer instead of the zlib wrapper.
  if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return {};
  // The whole input is compressed in one deflate call with Z_FINISH, so the output must fit in one
  // go. deflateBound plus a margin sizes it, and any result short of Z_STREAM_END counts as a
  // failure.
  std::string out(deflateBound(&zs, static_cast<uLong>(data.size())) + 32, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&zs, Z_FINISH);
  // total_out is read before deflateEnd releases the stream.
  size_t size = zs.total_out;
  deflateEnd(&zs);
  if (rc != Z_STREAM_END)
    return {};
  out.resize(size);
  return out;
}

std::optional<std::vector<std::pair<std::string, std::string>>> DecodeForm(std::string_view body) {
  std::vector<std::pair<std::string, std::string>> pairs;
  while (!body.empty()) {
    size_t amp = body.find('&');
    std::string_view item = body.substr(0, amp);
    body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
    // Empty pieces, as in "a=1&&b=2" or after a trailing "&", are skipped.
    if (item.empty())
      continue;
    // Only the first "=" splits, so "a=1=2" gives ("a", "1=2"), and an item without one gets an
    // empty value. Repeated names are all kept, in order.
    size_t eq = item.find('=');
    auto name = PercentDecode(item.substr(0, eq));
    auto value =
        PercentDecode(eq == std::string_view::npos ? std::string_view() : item.substr(eq + 1));
    if (!name || !value)
      return std::nullopt;
    pairs.emplace_back(std::move(*name), std::move(*value));
  }
  return pairs;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Compares byte by byte through tolower, so only the letters the current C locale folds match
    // across case.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

bool AcceptsGzip(std::string_view accept_encoding) {
  while (!accept_encoding.empty()) {
    size_t comma = accept_encoding.find(',');
    std::string_view item = accept_encoding.substr(0, comma);
    accept_encoding =
        comma == std::string_view::npos ? std::string_view() : accept_encoding.substr(comma + 1);
    size_t semi = item.find(';');
    std::string_view coding = Trim(item.substr(0, semi));
    // Each comma-separated coding is tried in turn; a gzip or "*" coding that is refused does not
    // stop a later one from allowing gzip.
    if (!EqualsIgnoreCase(coding, "gzip") && coding != "*")
      continue;
    if (semi == std::string_view::npos)
      return true;
    std::string_view param = Trim(item.substr(semi + 1));
    // Only the first parameter is read. A q value made only of zeros and dots ("0", "0.0",
    // "0.000") refuses, and any other q or parameter allows. For "gzip;q=0, *;q=0.5", the first
    // item is refused and "*" allows.
    if (param.size() >= 2 && (param[0] == 'q' || param[0] == 'Q') && param[1] == '=') {
      std::string_view q = Trim(param.substr(2));
      bool zero = !q.empty() && q.find_first_not_of("0.") == std::string_view::npos;
      if (!zero)
        return true;
    } else {
      return true;
    }
  }
  return false;
}

bool IsHeaderName(std::string_view name) {
  if (name.empty())
    return false;
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) &&
        std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos)
      return false;
  }
  return true;
}

bool ReadIntegerField(const nlohmann::json& object, std::string_view key, int64_t min, int64_t max,
                      int64_t fallback, int64_t* out) {
  // A missing member takes `fallback` without any range check; `out` is written only on success.
  auto it = object.find(std::string(key));
  if (it == object.end()) {
    *out = fallback;
    return true;
  }
  int64_t value = 0;
  // nlohmann stores non-negative JSON integers as unsigned, so those are checked against INT64_MAX
  // before narrowing. Floating values such as 1.5 or 1e300 fail both tests.
  if (it->is_number_unsigned()) {
    uint64_t unsigned_value = it->get<uint64_t>();
    if (unsigned_value > static_cast<uint64_t>(INT64_MAX))
      return false;
    value = static_cast<int64_t>(unsigned_value);
  } else if (it->is_number_integer()) {
    value = it->get<int64_t>();
  } else {
    return false;
  }
  if (value < min || value > max)
    return false;
  *out = value;
  return true;
}

bool SplitHeaderLine(std::string_view line, std::string* name, std::string* value) {
  // A colon at the very start means an empty name and is rejected. Later colons stay in the value,
  // so "Host: a:8080" gives ("Host", "a:8080"). The name is neither trimmed nor checked here.
  size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0)
    return false;
  *name = std::string(line.substr(0, colon));
  *value = std::string(Trim(line.substr(colon + 1)));
  return true;
}

std::vector<std::pair<std::string, std::string>> ParseHeaderLines(
    const std::vector<std::string>& header_lines) {
  std::vector<std::pair<std::string, std::string>> headers;
  for (const std::string& line : header_lines) {
    std::string name, value;
    // Lines that SplitHeaderLine rejects are dropped without notice; duplicate names are all kept.
    if (SplitHeaderLine(line, &name, &value))
      headers.emplace_back(std::move(name), std::move(value));
  }
  return headers;
}

}  // namespace sandbox
