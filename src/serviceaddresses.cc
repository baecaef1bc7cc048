/*
 * Supplies each edition's build-time service hosts and purchase page, and lets address files
 * override them. Read starts from the build values, then passes the system file and the user file
 * through Apply. Apply parses the INI text line by line into locals and copies them onto the
 * result only if the whole file passes, so a refused file leaves earlier values untouched. Both
 * address checks share CheckHttpsAddress, which demands the https scheme, printable ASCII, no user
 * name, a valid port and a DNS host name. Problems are collected as refusal messages instead of
 * failing the read.
 */
#include "serviceaddresses.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/fileutil.h"
#include "base/stringutil.h"

// The values come from the build (src/serviceaddresses.cmake).
#ifndef QUILLOR_GLOBAL_SERVICE_HOST
#error "QUILLOR_GLOBAL_SERVICE_HOST must come from the build"
#endif
#ifndef QUILLOR_CHINA_SERVICE_HOST
#error "QUILLOR_CHINA_SERVICE_HOST must come from the build"
#endif
#ifndef QUILLOR_GLOBAL_PURCHASE_PAGE
#error "QUILLOR_GLOBAL_PURCHASE_PAGE must come from the build"
#endif
#ifndef QUILLOR_CHINA_PURCHASE_PAGE
#error "QUILLOR_CHINA_PURCHASE_PAGE must come from the build"
#endif
#ifndef QUILLOR_DEFAULT_TEST_HOST
#error "QUILLOR_DEFAULT_TEST_HOST must come from the build"
#endif

std::string ProductionServiceHost(Edition edition) {
  switch (edition) {
    case Global:
      return QUILLOR_GLOBAL_SERVICE_HOST;
    case China:
      return QUILLOR_CHINA_SERVICE_HOST;
  }
  // Reached only for an Edition value outside both enumerators.
  return std::string();
}

std::string TestServiceHost() {
  // Not cached; an empty value falls back to the build default just as an unset one does.
  const char* overridden = std::getenv(kTestHostVariable);
  if (overridden && *overridden)
    return overridden;
  return QUILLOR_DEFAULT_TEST_HOST;
}

std::string PurchasePageUrl(Edition edition) {
  switch (edition) {
    case Global:
      return QUILLOR_GLOBAL_PURCHASE_PAGE;
    case China:
      return QUILLOR_CHINA_PURCHASE_PAGE;
  }
  return std::string();
}

namespace {

// An address file is a few lines; anything much larger is no address file.
constexpr size_t kMaxFileBytes = 64 * 1024;
constexpr char kSection[] = "service";
constexpr char kBaseAddressKey[] = "base_address";
constexpr char kPurchasePageKey[] = "purchase_page";
constexpr char kBuildSettings[] = "build settings";

bool IsHostLabelChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// A DNS host name: dot-separated labels of letters, digits and hyphens, not starting or ending
// with a hyphen, and at least one letter somewhere (an address literal names no host).
bool IsHostName(std::string_view host) {
  // 253 bytes bounds a whole DNS name; each label is bounded to 63 below.
  if (host.empty() || host.size() > 253)
    return false;
  bool has_letter = false;
  size_t label_start = 0;
  // i runs one past the end, so the last label is checked too; "a..b" and a trailing dot such as
  // "h.net." produce an empty label and are refused.
  for (size_t i = 0; i <= host.size(); ++i) {
    if (i == host.size() || host[i] == '.') {
      std::string_view label = host.substr(label_start, i - label_start);
      if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
        return false;
      label_start = i + 1;
      continue;
    }
    if (!IsHostLabelChar(host[i]))
      return false;
    if (!(host[i] >= '0' && host[i] <= '9') && host[i] != '-')
      has_letter = true;
  }
  return has_letter;
}

// Checks the parts every address shares: https, a host name, an optional port, and no byte that
// would need escaping. `rest` receives what follows the host and port.
bool CheckHttpsAddress(std::string_view address, std::string_view* rest, std::string* why) {
  constexpr std::string_view kScheme = "https://";
  if (address.size() < kScheme.size() ||
      !base::EqualsCaseInsensitiveASCII(address.substr(0, kScheme.size()), kScheme)) {
    *why = "only https:// addresses are taken";
    return false;
  }
  for (char c : address) {
    auto byte = static_cast<unsigned char>(c);
    // The whole address is scanned, path included; 0x20 and below covers space and control bytes,
    // and 0x7F and above covers DEL and non-ASCII.
    if (byte <= 0x20 || byte >= 0x7F || c == '"' || c == '\\' || c == '<' || c == '>') {
      *why =
          "the address holds a blank, a control character, a quote, a backslash or a "
          "non-ASCII character";
      return false;
    }
  }
  std::string_view after_scheme = address.substr(kScheme.size());
  size_t authority_end = after_scheme.find_first_of("/?#");
  std::string_view authority = after_scheme.substr(0, authority_end);
  *rest = authority_end == std::string_view::npos ? std::string_view()
                                                  : after_scheme.substr(authority_end);
  if (authority.find('@') != std::string_view::npos) {
    *why = "the address holds a user name";
    return false;
  }
  std::string_view host = authority;
  // The last colon splits off the port; "h.net:" gives an empty port and "h.net:+1" stops
  // from_chars, and both are refused.
  if (size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    std::string_view port = authority.substr(colon + 1);
    int value = 0;
    auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (port.empty() || error != std::errc() || end != port.data() + port.size() || value < 1 ||
        value > 65535) {
      *why = "the port is not a number from 1 to 65535";
      return false;
    }
  }
  if (!IsHostName(host)) {
    *why = "the address has no host name";
    return false;
  }
  return true;
}

}  // namespace

ServiceAddressFiles::ServiceAddressFiles() : system_file_(kSystemFile) {
  // A relative XDG_CONFIG_HOME is ignored in favour of HOME; with neither absolute, user_file_
  // stays empty and Read skips it.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
    user_file_ = std::filesystem::path(config) / "quillor" / "service.conf";
  else if (const char* home = std::getenv("HOME"); home && *home == '/')
    user_file_ = std::filesystem::path(home) / ".config" / "quillor" / "service.conf";
}

ServiceAddressFiles::ServiceAddressFiles(std::filesystem::path system_file,
                                         std::filesystem::path user_file)
    : system_file_(std::move(system_file)), user_file_(std::move(user_file)) {}

// static
bool ServiceAddressFiles::IsValidBaseAddress(std::string_view address, std::string* why) {
  std::string_view rest;
  if (!CheckHttpsAddress(address, &rest, why))
    return false;
  if (rest.find_first_of("?#") != std::string_view::npos) {
    *why = "a base address has no query or fragment";
    return false;
  }
  if (rest.empty() || rest.back() != '/') {
    *why = "a base address ends with a slash";
    return false;
  }
  return true;
}

// static
bool ServiceAddressFiles::IsValidPurchasePage(std::string_view address, std::string* why) {
  std::string_view rest;
  // rest is unused, so a purchase page may carry a path, query or fragment.
  return CheckHttpsAddress(address, &rest, why);
}

// static
bool ServiceAddressFiles::Apply(std::string_view text, const std::string& name,
                                ServiceAddresses* addresses, std::string* refusal) {
  std::vector<std::string> base_addresses;
  std::string purchase_page;
  bool in_section = false;
  int line_number = 0;
  // line_number is captured by reference, so the message names the line being parsed; returning
  // false lets each caller write return refuse(...).
  auto refuse = [&](const std::string& why) {
    *refusal = name + ":" + std::to_string(line_number) + ": " + why + "; the file is ignored";
    return false;
  };
  // A byte-order mark is no part of the first line.
  if (text.substr(0, 3) == "\xEF\xBB\xBF")
    text.remove_prefix(3);
  while (!text.empty()) {
    ++line_number;
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a line feed is still read, because npos empties the remaining text.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    line = base::TrimWhitespaceASCII(line);
    if (line.empty() || line.front() == '#' || line.front() == ';')
      continue;
    if (line.front() == '[') {
      // The back() test runs first, so a lone "[" is refused before substr sees a one-byte line;
      // "[ Service ]" is accepted.
      if (line.back() != ']' ||
          !base::EqualsCaseInsensitiveASCII(
              base::TrimWhitespaceASCII(line.substr(1, line.size() - 2)), kSection))
        return refuse("only the section [service] is known, not " + std::string(line));
      // Repeating the section header is harmless.
      in_section = true;
      continue;
    }
    // Only the first '=' splits, so a value may itself hold '=', as in a purchase page's query.
    size_t equals = line.find('=');
    if (equals == std::string_view::npos)
      return refuse("not a \"key = value\" line");
    if (!in_section)
      return refuse("a setting before the section [service]");
    std::string_view key = base::TrimWhitespaceASCII(line.substr(0, equals));
    std::string_view value = base::TrimWhitespaceASCII(line.substr(equals + 1));
    std::string why;
    if (base::EqualsCaseInsensitiveASCII(key, kBaseAddressKey)) {
      if (!IsValidBaseAddress(value, &why))
        return refuse("base_address \"" + std::string(value) + "\" refused: " + why);
      // Repeated base_address lines are kept in file order, which becomes the fail-over order.
      base_addresses.emplace_back(value);
    } else if (base::EqualsCaseInsensitiveASCII(key, kPurchasePageKey)) {
      if (!purchase_page.empty())
        return refuse("purchase_page is set twice");
      if (!IsValidPurchasePage(value, &why))
        return refuse("purchase_page \"" + std::string(value) + "\" refused: " + why);
      purchase_page = value;
    } else {
      return refuse("unknown key \"" + std::string(key) + "\"");
    }
  }
  // Only keys this file set are replaced; a file of nothing but comments is accepted and changes
  // nothing.
  if (!base_addresses.empty()) {
    addresses->base_addresses = std::move(base_addresses);
    addresses->base_addresses_source = name;
  }
  if (!purchase_page.empty()) {
    addresses->purchase_page = std::move(purchase_page);
    addresses->purchase_page_source = name;
  }
  return true;
}

ServiceAddresses ServiceAddressFiles::Read(Edition edition) const {
  ServiceAddresses addresses;
  addresses.base_addresses = {ProductionServiceHost(edition)};
  addresses.purchase_page = PurchasePageUrl(edition);
  addresses.base_addresses_source = kBuildSettings;
  addresses.purchase_page_source = kBuildSettings;
  // The user file is applied after the system file, so it wins per key; base_addresses are
  // replaced whole, not merged, so two system addresses and one user address leave one.
  for (const std::filesystem::path& file : {system_file_, user_file_}) {
    if (file.empty())
      continue;
    std::string text;
    if (!base::ReadFileToString(file, &text, kMaxFileBytes)) {
      // errno is saved at once, before the existence check can overwrite it.
      int error = errno;
      std::error_code ec;
      // A file that does not exist produces no refusal; one that exists but cannot be read does.
      if (std::filesystem::exists(std::filesystem::symlink_status(file, ec)))
        addresses.refusals.push_back(file.string() + ": cannot be read (" +
                                     (error == EFBIG ? std::string("larger than 64 KiB")
                                                     : std::string(std::strerror(error))) +
                                     "); the file is ignored");
      continue;
    }
    std::string refusal;
    if (!Apply(text, file.string(), &addresses, &refusal))
      addresses.refusals.push_back(refusal);
  }
  return addresses;
}

ServiceAddresses InstalledServiceAddresses(Edition edition) {
  return ServiceAddressFiles().Read(edition);
}

std::string DescribeServiceAddresses(const ServiceAddresses& addresses) {
  std::string text;
  // Every base-address line names the same source, since the list always comes from one place.
  for (const std::string& address : addresses.base_addresses)
    text += "service address: " + address + " (" + addresses.base_addresses_source + ")\n";
  text +=
      "purchase page: " + addresses.purchase_page + " (" + addresses.purchase_page_source + ")\n";
  return text;
}
