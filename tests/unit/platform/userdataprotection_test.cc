#include "platform/userdataprotection.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include "base/atomicfilewriter.h"
#include "base/fileutil.h"
#include "base/logging.h"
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
  void TearDown() override {
    UseDataProtectionKeyFile({});
    // Also after a failed assertion, so that no later test logs into a sink that is gone.
    logging::SetLogSinkForTesting(nullptr);
  }

  static std::string Read(const std::filesystem::path& path) {
    std::string content;
    base::ReadFileToString(path, &content);
    return content;
  }

  // The names of the files in `folder`, sorted.
  static std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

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

TEST_F(UserDataProtectionTest, OpensWithAKeyFileThatHasWhiteSpaceAroundTheKey) {
  const std::filesystem::path key = dir_ / "user.key";
  UseDataProtectionKeyFile(key);
  std::string sealed;
  ASSERT_TRUE(ProtectUserData("\"kept\"", &sealed));
  std::string hex = Read(key);
  ASSERT_EQ(hex.size(), 65u);
  hex.pop_back();

  // What an editor or a copy may leave around the key.
  const std::string contents[] = {hex,
                                  hex + "\n",
                                  hex + " \r\n",
                                  hex + "\r\n",
                                  "  " + hex + "\n",
                                  "\n" + hex,
                                  "\t" + hex + "\t\n\n",
                                  hex + "   ",
                                  hex + "\n\n"};
  for (const std::string& content : contents) {
    SCOPED_TRACE(testing::PrintToString(content));
    ASSERT_TRUE(base::WriteFileAtomically(key, content, 0600));
    UseDataProtectionKeyFile(key);
    std::string plain;
    ASSERT_TRUE(UnprotectUserData(sealed, &plain));
    EXPECT_EQ(plain, "\"kept\"");
    EXPECT_EQ(Read(key), content) << "left as it was";
    EXPECT_EQ(FilesIn(dir_), std::vector<std::string>{"user.key"});
  }
}

TEST_F(UserDataProtectionTest, KeepsAKeyFileThatHoldsNoKeyAsideAndWritesANewOne) {
  const std::filesystem::path key = dir_ / "damaged.key";
  std::vector<std::string> warnings;
  logging::SetLogSinkForTesting([&](logging::LogSeverity severity, const std::string& line) {
    if (severity == logging::LOG_WARNING)
      warnings.push_back(line);
  });
  // Not a key; and a key followed by more than white space, past what a key file may hold.
  const std::string contents[] = {"not hex\n",
                                  std::string(64, 'a') + std::string(2000, ' ') + "not a key"};
  std::vector<std::string> kept_names;
  for (const std::string& content : contents) {
    ASSERT_TRUE(base::WriteFileAtomically(key, content, 0600));
    warnings.clear();
    UseDataProtectionKeyFile(key);
    std::string sealed, plain;
    ASSERT_TRUE(ProtectUserData("x", &sealed));
    UseDataProtectionKeyFile(key);
    ASSERT_TRUE(UnprotectUserData(sealed, &plain));
    EXPECT_EQ(plain, "x");
    EXPECT_EQ(Read(key).size(), 65u);

    // The old bytes are kept beside it, under a name of their own each time, and the warning says
    // where.
    std::string kept;
    for (const std::string& name : FilesIn(dir_)) {
      if (name.starts_with("damaged.key.replaced-") &&
          std::find(kept_names.begin(), kept_names.end(), name) == kept_names.end()) {
        kept = name;
      }
    }
    ASSERT_FALSE(kept.empty());
    kept_names.push_back(kept);
    EXPECT_EQ(Read(dir_ / kept), content);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find((dir_ / kept).string()), std::string::npos) << warnings[0];
  }
  EXPECT_EQ(FilesIn(dir_).size(), 3u);
}

TEST_F(UserDataProtectionTest, FollowsALinkToTheKeyFile) {
  const std::filesystem::path real = dir_ / "real.key";
  const std::filesystem::path link = dir_ / "link.key";
  UseDataProtectionKeyFile(real);
  std::string sealed, plain;
  ASSERT_TRUE(ProtectUserData("\"kept\"", &sealed));
  std::filesystem::create_symlink(real, link);

  UseDataProtectionKeyFile(link);
  ASSERT_TRUE(UnprotectUserData(sealed, &plain));
  EXPECT_EQ(plain, "\"kept\"");
  EXPECT_TRUE(std::filesystem::is_symlink(link));

  // A damaged key behind the link is replaced where it lies; the link stays.
  std::filesystem::resize_file(real, 10);
  UseDataProtectionKeyFile(link);
  ASSERT_TRUE(ProtectUserData("\"new\"", &sealed));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(Read(real).size(), 65u);
  EXPECT_EQ(FilesIn(dir_).size(), 3u) << "the damaged key is kept beside the file it was";
  UseDataProtectionKeyFile(real);
  ASSERT_TRUE(UnprotectUserData(sealed, &plain));
  EXPECT_EQ(plain, "\"new\"");
}

// A key file that exists but cannot be read now may still hold the key of every sealed password:
// it is left alone, and sealing and opening fail with an error until it can be read again.
TEST_F(UserDataProtectionTest, LeavesAKeyFileItCannotReadAlone) {
  const std::filesystem::path key = dir_ / "user.key";
  UseDataProtectionKeyFile(key);
  std::string sealed;
  ASSERT_TRUE(ProtectUserData("\"kept\"", &sealed));
  const std::string key_text = Read(key);
  ASSERT_EQ(key_text.size(), 65u);

  std::vector<std::string> errors;
  logging::SetLogSinkForTesting([&](logging::LogSeverity severity, const std::string& line) {
    if (severity == logging::LOG_ERROR)
      errors.push_back(line);
  });

  struct Fault {
    const char* what;
    std::function<void()> make;
    std::function<void()> clear;
  };
  rlimit files{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
  std::vector<Fault> faults = {
      {"too many open files",
       [&] {
         // The lowest free descriptor becomes the limit: the next open fails with EMFILE.
         int probe = ::open("/dev/null", O_RDONLY);
         ::close(probe);
         rlimit low = files;
         low.rlim_cur = static_cast<rlim_t>(probe);
         ::setrlimit(RLIMIT_NOFILE, &low);
       },
       [&] { ::setrlimit(RLIMIT_NOFILE, &files); }},
      {"a file of another user", [&] { ASSERT_EQ(::chown(key.c_str(), 65534, 65534), 0); },
       [&] { ASSERT_EQ(::chown(key.c_str(), ::geteuid(), ::getegid()), 0); }},
      {"a link to a file of another user",
       [&] {
         std::filesystem::rename(key, dir_ / "elsewhere.key");
         ASSERT_EQ(::chown((dir_ / "elsewhere.key").c_str(), 65534, 65534), 0);
         std::filesystem::create_symlink(dir_ / "elsewhere.key", key);
       },
       [&] {
         std::filesystem::remove(key);
         ASSERT_EQ(::chown((dir_ / "elsewhere.key").c_str(), ::geteuid(), ::getegid()), 0);
         std::filesystem::rename(dir_ / "elsewhere.key", key);
       }},
  };
  if (::geteuid() != 0) {
    // Only a user other than root is refused by the permission bits; root can give a file away
    // instead (the cases above).
    faults.erase(faults.begin() + 1, faults.end());
    faults.push_back({"no permission to read it", [&] { std::filesystem::permissions(key, {}); },
                      [&] {
                        std::filesystem::permissions(key, std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::owner_write);
                      }});
  }

  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.what);
    errors.clear();
    UseDataProtectionKeyFile(key);  // forgets the key in memory
    fault.make();
    std::string plain = "left over", resealed;
    const bool opened = UnprotectUserData(sealed, &plain);
    const bool sealed_again = ProtectUserData("\"other\"", &resealed);
    fault.clear();
    EXPECT_FALSE(opened);
    EXPECT_EQ(plain, "");
    EXPECT_FALSE(sealed_again);
    EXPECT_NE(errors.empty() ? std::string::npos : errors[0].find(key.filename().string()),
              std::string::npos)
        << "the first error names the key file";
    // Untouched: once the fault has passed, the old key opens what it sealed.
    EXPECT_FALSE(std::filesystem::is_symlink(key));
    EXPECT_EQ(Read(key), key_text);
    ASSERT_TRUE(UnprotectUserData(sealed, &plain));
    EXPECT_EQ(plain, "\"kept\"");
  }

  // Not even a file: a folder where the key should be stays as it is.
  const std::filesystem::path folder = dir_ / "folder.key";
  std::filesystem::create_directory(folder);
  UseDataProtectionKeyFile(folder);
  std::string resealed;
  EXPECT_FALSE(ProtectUserData("x", &resealed));
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  logging::SetLogSinkForTesting(nullptr);
}

}  // namespace
}  // namespace platform
