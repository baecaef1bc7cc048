#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "programidentity.h"

// Where the control service and the rental service's shop live.
//
// The production hosts and the purchase pages are build settings, kept here and nowhere else
// (CMake cache variables QUILLOR_GLOBAL_SERVICE_HOST, QUILLOR_CHINA_SERVICE_HOST,
// QUILLOR_GLOBAL_PURCHASE_PAGE, QUILLOR_CHINA_PURCHASE_PAGE, QUILLOR_DEFAULT_TEST_HOST). Their
// defaults are placeholders under the reserved ".invalid" domain, which never resolves: a build
// for customers must set the real ones. A service host is a base address: scheme, host name (and
// port) and a final slash; the endpoint paths are appended to it as they are.
//
// An install can override the production addresses without rebuilding, through the address files
// (ServiceAddressFiles below). The test host is never taken from them.
//
// Every function may be called from any thread.

// The production base address of `edition`'s control service as the build sets it; empty for an
// edition value that is neither Global nor China.
std::string ProductionServiceHost(Edition edition);

// The test service's base address: the environment variable QUILLOR_TEST_HOST when it is set and
// not empty (read on every call), else the build's default, https://localhost:47443/ (the
// stand-in service's default address).
std::string TestServiceHost();

// The page the purchase button opens as the build sets it: Global's checkout page, China's topic
// page; empty for any other edition value.
std::string PurchasePageUrl(Edition edition);

// The production addresses in use, and where each came from.
struct ServiceAddresses {
  // Base addresses of the control service, tried in this order until one answers (fail-over).
  std::vector<std::string> base_addresses;
  std::string purchase_page;
  // "build settings" or the path of the address file that set them.
  std::string base_addresses_source;
  std::string purchase_page_source;
  // One message per address file that was refused, naming the file and the line; such a file is
  // left out whole.
  std::vector<std::string> refusals;
};

// The address files: INI files an installer or a user writes to point the program at other
// production hosts or another purchase page,
//
//   [service]
//   base_address = https://control.example.net/
//   base_address = https://control-backup.example.net/
//   purchase_page = https://shop.example.net/palworld
//
// base_address may be repeated (tried in order); each must be https:// with a host name (no
// address literal, no user name), an optional port, no query or fragment, and end with a slash.
// purchase_page is one https:// address with a host name. Blank lines and lines starting with "#"
// or ";" are comments. Anything else (another section or key, a line without "=", a value that is
// not such an address) refuses the whole file, and what came before it stays in use.
//
// The system file is read first, then the user's; each key a file sets replaces what the build
// or the system file gave.
class ServiceAddressFiles {
 public:
  static constexpr const char* kSystemFile = "/etc/quillor/service.conf";

  // The system file and $XDG_CONFIG_HOME/quillor/service.conf (~/.config when the variable is not
  // an absolute path; no user file without a home either).
  ServiceAddressFiles();
  // Other places, for tests.
  ServiceAddressFiles(std::filesystem::path system_file, std::filesystem::path user_file);

  // The build's addresses of `edition`, overridden by the files. A missing file is no error.
  ServiceAddresses Read(Edition edition) const;

  // The settings of one file's text, applied onto `addresses`; false, with `refusal` naming `name`
  // and the line, when the text is refused (`addresses` is then unchanged).
  static bool Apply(std::string_view text, const std::string& name, ServiceAddresses* addresses,
                    std::string* refusal);

  // Whether `address` is taken as a base address or a purchase page; `why` says what is wrong.
  static bool IsValidBaseAddress(std::string_view address, std::string* why);
  static bool IsValidPurchasePage(std::string_view address, std::string* why);

 private:
  std::filesystem::path system_file_;
  std::filesystem::path user_file_;
};

// The production addresses of the running install: ServiceAddressFiles().Read(edition).
ServiceAddresses InstalledServiceAddresses(Edition edition = kEdition);

// The lines --version prints about the addresses, each ending in a line feed:
//   service address: https://control.example.net/ (/etc/quillor/service.conf)
//   purchase page: https://shop.example.net/palworld (build settings)
// one "service address" line per base address, in fail-over order.
std::string DescribeServiceAddresses(const ServiceAddresses& addresses);
