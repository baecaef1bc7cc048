#include "platform/userdataprotection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "support/scopedtempdir.h"

namespace platform {
namespace {

class UserDataProtectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.IsValid());
    dir_ = temp_.path();
    UseDataProtectionKeyFile(dir_ / "config" / "quillor" / "data-protection.key");
  }
  void TearDown() override { UseDataProtectionKeyFile({}); }

  test_support::ScopedTempDir temp_;
  std::filesystem::path dir_;
};

TEST_F(UserDataProtectionTest, RoundTripsUnderAPrivateKeyFile) {
  std::string sealed, plain;
  ASSERT_TRUE(ProtectUserData("\"s3cret, pass\"", &sealed));
  EXPECT_EQ(sealed.find("s3cret"), std::string::npos);
  ASSERT_TRUE(UnprotectUserData(sealed, &plain));
  EXPECT_EQ(plain, "\"s3cret, pass\"");

  // A fresh nonce every time.
  std::string again;
  ASSERT_TRUE(ProtectUserData("\"s3cret, pass\"", &again));
  EXPECT_NE(again, sealed);

  struct stat st;
  ASSERT_EQ(::stat((dir_ / "config" / "quillor" / "data-protection.key").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((dir_ / "config" / "quillor").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // The next run loads the same key from the file.
  UseDataProtectionKeyFile(dir_ / "config" / "quillor" / "data-protection.key");
  ASSERT_TRUE(UnprotectUserData(sealed, &plain));
  EXPECT_EQ(plain, "\"s3cret, pass\"");

  std::string empty;
  ASSERT_TRUE(ProtectUserData("", &empty));
  ASSERT_TRUE(UnprotectUserData(empty, &plain));
  EXPECT_EQ(plain, "");
}

TEST_F(UserDataProtectionTest, RefusesOtherKeysAndDamage) {
  std::string sealed, plain;
  ASSERT_TRUE(ProtectUserData("\"secret\"", &sealed));

  std::string flipped = sealed;
  flipped[flipped.size() / 2] ^= 1;
  std::string wrong_version = sealed;
  wrong_version[0] = 7;
  for (const std::string& bad : {flipped, wrong_version, sealed.substr(0, sealed.size() - 1),
                                 std::string(), std::string("not sealed at all, not at all")}) {
    EXPECT_FALSE(UnprotectUserData(bad, &plain));
    EXPECT_EQ(plain, "");
  }

  // Another user's or machine's key.
  UseDataProtectionKeyFile(dir_ / "other.key");
  EXPECT_FALSE(UnprotectUserData(sealed, &plain));
}

TEST_F(UserDataProtectionTest, ReplacesADamagedKeyFile) {
  const std::filesystem::path key = dir_ / "damaged.key";
  {
    FILE* f = std::fopen(key.c_str(), "w");
    std::fputs("not hex\n", f);
    std::fclose(f);
  }
  UseDataProtectionKeyFile(key);
  std::string sealed, plain;
  ASSERT_TRUE(ProtectUserData("x", &sealed));
  UseDataProtectionKeyFile(key);
  ASSERT_TRUE(UnprotectUserData(sealed, &plain));
  EXPECT_EQ(plain, "x");
}

}  // namespace
}  // namespace platform
