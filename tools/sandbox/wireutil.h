#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

// Small helpers for the bytes that travel: hashing, encodings, form bodies.
namespace sandbox {

// Lower-case hexadecimal SHA-256 of `data`.
std::string Sha256Hex(std::string_view data);

// `bytes` random bytes from the system's generator, as lower-case hexadecimal.
std::string RandomHex(size_t bytes);

std::string Base64Encode(std::string_view data);

// gzip (RFC 1952) of `data`; empty on failure.
std::string GzipCompress(std::string_view data);

// Decodes an application/x-www-form-urlencoded body: pairs split at "&", name and value at the
// first "=", "+" as a blank, "%XX" as one byte. Nothing when a percent sign is not followed by
// two hexadecimal digits.
std::optional<std::vector<std::pair<std::string, std::string>>> DecodeForm(std::string_view body);

bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// Whether an Accept-Encoding value allows gzip (a "gzip" or "*" coding without q=0).
bool AcceptsGzip(std::string_view accept_encoding);

// Whether `name` is a well-formed header field name: one or more of the characters RFC 9110
// allows in a token (letters, digits and !#$%&'*+-.^_`|~).
bool IsHeaderName(std::string_view name);

// Reads the integer member `key` of `object` into `out`: `fallback` when there is no such member;
// false when the member is not a JSON integer within [min, max] (a fraction, 1e300, a text), so
// that a damaged file or request never narrows an out-of-range number.
bool ReadIntegerField(const nlohmann::json& object, std::string_view key, int64_t min, int64_t max,
                      int64_t fallback, int64_t* out);

// Splits "Name: value" at the first colon; the value loses surrounding blanks and tabs.
bool SplitHeaderLine(std::string_view line, std::string* name, std::string* value);

// The header lines of a request's head as name and value pairs (SplitHeaderLine), in wire
// order; a line without a name is left out.
std::vector<std::pair<std::string, std::string>> ParseHeaderLines(
    const std::vector<std::string>& header_lines);

}  // namespace sandbox
