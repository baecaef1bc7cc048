// Address files are outside input: whatever they hold, reading them must not crash, a refused file
// must change nothing, and an accepted one must yield only addresses the checks take.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzzcheck.h"
#include "serviceaddresses.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  ServiceAddresses addresses;
  addresses.base_addresses = {"https://build.invalid/"};
  addresses.purchase_page = "https://shop.invalid/";
  std::string refusal;
  std::string why;
  if (ServiceAddressFiles::Apply(input, "fuzz", &addresses, &refusal)) {
    Check(!addresses.base_addresses.empty());
    for (const std::string& address : addresses.base_addresses)
      Check(ServiceAddressFiles::IsValidBaseAddress(address, &why));
    Check(ServiceAddressFiles::IsValidPurchasePage(addresses.purchase_page, &why));
  } else {
    Check(refusal.rfind("fuzz:", 0) == 0);
    Check(addresses.base_addresses.size() == 1 &&
          addresses.purchase_page == "https://shop.invalid/");
  }
  // An address the checks take is one the file takes.
  if (ServiceAddressFiles::IsValidBaseAddress(input, &why)) {
    ServiceAddresses from_file;
    Check(ServiceAddressFiles::Apply("[service]\nbase_address=" + std::string(input) + "\n", "f",
                                     &from_file, &refusal));
    Check(from_file.base_addresses.size() == 1 && from_file.base_addresses[0] == input);
  }
  return 0;
}
