// The address files an install sets: which addresses are taken, the order of the files, and the
// message that names a refused file's line.
#include "serviceaddresses.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/scopedtempdir.h"
#include "support/testutil.h"

namespace {

namespace fs = std::filesystem;

// Each address runs through both validators. The cases show the split between them: a base address
// must be https (in any letter case) with a host name and must end its path in a slash, while a
// purchase page may also lack the final slash or carry a query and a fragment. A numeric host,
// user info, an empty or out-of-range port, a bad host label, spaces, quotes or non-ASCII bytes
// refuse the address for both.
TEST(ServiceAddressFilesTest, TakesOnlyHttpsAddressesWithAHostName) {
  struct Case {
    const char* address;
    bool base;      // taken as a base address
    bool purchase;  // taken as a purchase page
  };
  const Case cases[] = {
      {"https://control.example.net/", true, true},
      {"HTTPS://Control.Example.net:8443/palworld/", true, true},
      {"https://shop.example.net/buy?item=7#top", false, true},
      {"https://control.example.net", false, true},  // no final slash
      {"http://control.example.net/", false, false},
      {"ftp://control.example.net/", false, false},
      {"https://", false, false},
      {"https:///path/", false, false},
      {"https://192.168.1.7/", false, false},  // an address literal names no host
      {"https://[::1]/", false, false},
      {"https://user@control.example.net/", false, false},
      {"https://control.example.net:0/", false, false},
      {"https://control.example.net:70000/", false, false},
      {"https://control.example.net:/", false, false},
      {"https://control..example.net/", false, false},
      {"https://-control.example.net/", false, false},
      {"https://control.example.net/a b/", false, false},
      {"https://control.example.net/\"/", false, false},
      {"https://k\xC3\xB6ln.example/", false, false},
  };
  for (const Case& c : cases) {
    // The address is attached to every failure reported inside this iteration, so a failing row of
    // the table can be identified.
    SCOPED_TRACE(c.address);
    // The reason the validator gives is printed only beside an expectation that fails.
    std::string why;
    EXPECT_EQ(ServiceAddressFiles::IsValidBaseAddress(c.address, &why), c.base) << why;
    EXPECT_EQ(ServiceAddressFiles::IsValidPurchasePage(c.address, &why), c.purchase) << why;
  }
}

// Both address files live under a fresh temporary directory, so each test starts with neither file
// present. The two paths differ only in their parent folder.
class ServiceAddressFilesReadTest : public ::testing::Test {
 protected:
  fs::path System() const { return temp_.path() / "etc" / "service.conf"; }
  fs::path User() const { return temp_.path() / "config" / "service.conf"; }
  // The parent folder is made first because the temporary directory starts empty. ASSERT_TRUE
  // inside this helper returns only from the helper, so a caller continues after a failed write
  // unless it checks for fatal failures.
  void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(test_support::WriteFile(file, text));
  }
  // A new reader is built on every call, so files written between calls are seen by the next Read.
  ServiceAddresses Read() const { return ServiceAddressFiles(System(), User()).Read(Global); }

  test_support::ScopedTempDir temp_;
};

// With no file at all, the value from the build fills both settings and the source reads "build
// settings". The description has one line per setting, with its source in parentheses.
TEST_F(ServiceAddressFilesReadTest, TheBuildSettingsHoldWithoutFiles) {
  ServiceAddresses addresses = Read();
  EXPECT_EQ(addresses.base_addresses, std::vector<std::string>{ProductionServiceHost(Global)});
  EXPECT_EQ(addresses.purchase_page, PurchasePageUrl(Global));
  EXPECT_EQ(addresses.base_addresses_source, "build settings");
  EXPECT_TRUE(addresses.refusals.empty());
  EXPECT_EQ(DescribeServiceAddresses(addresses),
            "service address: " + ProductionServiceHost(Global) + " (build settings)\n" +
                "purchase page: " + PurchasePageUrl(Global) + " (build settings)\n");
}

// The system file uses CRLF line ends, a # comment, and an equals sign with or without spaces. Its
// two base_address lines collect in file order. The user's file then adds a UTF-8 byte order mark,
// a ; comment, and section and key names in other letter cases. Its single base_address replaces
// the system's whole list, while the purchase page, which the user leaves unset, keeps the
// system's value and source.
TEST_F(ServiceAddressFilesReadTest, TheUsersFileOverridesTheSystemsKeyByKey) {
  Write(System(),
        "# written by the installer\r\n[service]\r\nbase_address = https://a.example.net/\r\n"
        "base_address=https://b.example.net/\r\npurchase_page = https://shop.example.net/buy\r\n");
  ServiceAddresses system_only = Read();
  EXPECT_EQ(system_only.base_addresses,
            (std::vector<std::string>{"https://a.example.net/", "https://b.example.net/"}));
  EXPECT_EQ(system_only.purchase_page, "https://shop.example.net/buy");
  EXPECT_EQ(system_only.base_addresses_source, System().string());

  Write(User(), "\xEF\xBB\xBF; mine\n[Service]\nBase_Address = https://c.example.net:8443/\n");
  ServiceAddresses both = Read();
  EXPECT_EQ(both.base_addresses, std::vector<std::string>{"https://c.example.net:8443/"});
  EXPECT_EQ(both.base_addresses_source, User().string());
  EXPECT_EQ(both.purchase_page, "https://shop.example.net/buy");
  EXPECT_EQ(both.purchase_page_source, System().string());
  EXPECT_TRUE(both.refusals.empty());
  EXPECT_EQ(DescribeServiceAddresses(both),
            "service address: https://c.example.net:8443/ (" + User().string() + ")\n" +
                "purchase page: https://shop.example.net/buy (" + System().string() + ")\n");
}

TEST_F(ServiceAddressFilesReadTest, ARefusedFileIsNamedWithItsLineAndLeftOutWhole) {
  Write(System(), "[service]\nbase_address = https://a.example.net/\n");
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"[service]\npurchase_page = https://shop.example.net/\nbase_address = "
       "http://plain.example.net/\n",
       ":3: base_address \"http://plain.example.net/\" refused: only https:// addresses are "
       "taken; the file is ignored"},
      {"[service]\n\nbase_address https://b.example.net/\n", ":3: not a \"key = value\" line"},
      {"base_address = https://b.example.net/\n", ":1: a setting before the section [service]"},
      {"[other]\n", ":1: only the section [service] is known"},
      {"[service]\nproxy = 127.0.0.1:8888\n", ":2: unknown key \"proxy\""},
      {"[service]\npurchase_page = https://x.example/\npurchase_page = https://y.example/\n",
       ":3: purchase_page is set twice"},
      {"[service]\nbase_address = https://10.0.0.1/\n", ":2: base_address \"https://10.0.0.1/\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Write(User(), c.text);
    ServiceAddresses addresses = Read();
    // What came before the refused file stays in use, the purchase page of the build too.
    EXPECT_EQ(addresses.base_addresses, std::vector<std::string>{"https://a.example.net/"});
    EXPECT_EQ(addresses.purchase_page, PurchasePageUrl(Global));
    // A refused file yields exactly one refusal entry.
    ASSERT_EQ(addresses.refusals.size(), 1u);
    // rfind(prefix, 0) == 0 tests whether the message starts with the user file's path followed by
    // ":line: text". The last case therefore checks only the start of its message.
    EXPECT_EQ(addresses.refusals[0].rfind(User().string() + c.message, 0), 0u)
        << addresses.refusals[0];
  }

  // A file that cannot be read is named too.
  fs::remove(User());
  // A directory under the file's name makes the path exist while reading it fails, so the refusal
  // says the file cannot be read rather than treating it as absent.
  fs::create_directories(User());
  ServiceAddresses addresses = Read();
  ASSERT_EQ(addresses.refusals.size(), 1u);
  EXPECT_EQ(addresses.refusals[0].rfind(User().string() + ": cannot be read", 0), 0u)
      << addresses.refusals[0];
}

}  // namespace
