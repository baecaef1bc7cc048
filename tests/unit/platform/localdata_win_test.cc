// What only the Windows edition has: passwords sealed with DPAPI, the Steam root from the
// registry, and the user's folders (LocalLow, temp) under a profile with a non-ASCII name.
#include <windows.h>

#include <gtest/gtest.h>

#include <cwctype>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/hexencoding.h"
#include "base/utfconvert.h"
#include "gamepath.h"
#include "platform/fileidentity.h"
#include "platform/steamroot.h"
#include "platform/userdataprotection.h"
#include "platform/usertempfolder.h"
#include "util.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder of this test's own, removed with everything in it.
class TempFolder {
 public:
  // The name joins the process id and a per-process counter, so two TempFolders in one run, or in
  // test processes running side by side, get different paths.
  TempFolder() {
    static int count = 0;
    path_ = fs::temp_directory_path() /
            (L"quillor-platform-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
             std::to_wstring(++count));
    fs::create_directories(path_);
  }
  ~TempFolder() {
    // The error_code overload keeps a failed cleanup from throwing out of the destructor.
    std::error_code error;
    fs::remove_all(path_, error);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A key of HKEY_CURRENT_USER, made for the test and deleted with everything below it after. The
// Wine prefix is private to the test run.
class ScopedRegistryKey {
 public:
  // key_ stays null unless the key opens, and the setters return false while it is null, so a
  // failed create shows up at the first ASSERT on a setter.
  explicit ScopedRegistryKey(std::wstring path) : path_(std::move(path)) {
    ::RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      &key_, nullptr);
  }
  // Deletes the whole tree at path_, including anything that was already there before the test.
  ~ScopedRegistryKey() {
    if (key_)
      ::RegCloseKey(key_);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
  }
  // The byte count includes the terminating null: a 1023-unit value is written as (1023 + 1) * 2 =
  // 2048 bytes. The type parameter lets cases store REG_EXPAND_SZ.
  bool SetString(const wchar_t* name, const std::wstring& value, DWORD type = REG_SZ) {
    return key_ && ::RegSetValueExW(
                       key_, name, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
  }
  bool SetNumber(const wchar_t* name, DWORD value) {
    return key_ && ::RegSetValueExW(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                    sizeof(value)) == ERROR_SUCCESS;
  }
  void Delete(const wchar_t* name) { ::RegDeleteValueW(key_, name); }

 private:
  const std::wstring path_;
  HKEY key_ = nullptr;
};

// The HKEY_CURRENT_USER subkey whose SteamPath value the cases below write for FindSteamRoot to
// read.
constexpr wchar_t kSteamKey[] = L"Software\\Valve\\Steam";

TEST(UserDataProtectionWinTest, RoundTripsAsHexadecimalAndRefusesDamage) {
  const std::string password = "\"s3cret, pass\"";
  std::string sealed, plain;
  ASSERT_TRUE(platform::ProtectUserData(password, &sealed));
  // The sealed bytes must not contain the plain text.
  EXPECT_EQ(sealed.find("s3cret"), std::string::npos);
  // Kept in the settings copy as hexadecimal digits, and read back from them.
  std::string hex = base::HexEncode(sealed), bytes;
  ASSERT_TRUE(base::HexDecode(hex, &bytes));
  ASSERT_TRUE(platform::UnprotectUserData(bytes, &plain));
  EXPECT_EQ(plain, password);

  // An empty password seals and unseals as well; only the empty sealed input is refused below.
  std::string empty;
  ASSERT_TRUE(platform::ProtectUserData("", &empty));
  ASSERT_TRUE(platform::UnprotectUserData(empty, &plain));
  EXPECT_EQ(plain, "");

  // Flips one bit ten bytes from the end. That input, the truncated ones, the empty one and
  // unsealed text must all fail, and each failure must clear plain rather than leave "left over"
  // in it.
  std::string flipped = sealed;
  flipped[flipped.size() - 10] ^= 1;
  for (const std::string& bad : {flipped, sealed.substr(0, sealed.size() - 1), sealed.substr(0, 20),
                                 std::string(), std::string("not sealed at all, not at all")}) {
    plain = "left over";
    EXPECT_FALSE(platform::UnprotectUserData(bad, &plain));
    EXPECT_EQ(plain, "");
  }
}

TEST(SteamRootWinTest, ReadsSteamPathFromTheRegistry) {
  fs::path root;
  ::RegDeleteTreeW(HKEY_CURRENT_USER, kSteamKey);
  EXPECT_FALSE(platform::FindSteamRoot(&root)) << "no key";

  ScopedRegistryKey key(kSteamKey);
  root = "left over";
  // An open key without the value still counts as found, with root reset to an empty path.
  EXPECT_TRUE(platform::FindSteamRoot(&root)) << "the key opens, the value is missing";
  EXPECT_EQ(root, fs::path());

  // Values are returned as stored: forward slashes are not changed, REG_EXPAND_SZ variables are
  // expanded (QUILLOR_TEST_DRIVE is set to D: below), and 1023 units is accepted. 1024 units still
  // returns true but with an empty path.
  struct Case {
    const char* name;
    std::wstring value;
    DWORD type;
    std::wstring expected;
  } cases[] = {
      {"as stored, whatever its separators", L"c:/program files (x86)/steam", REG_SZ,
       L"c:/program files (x86)/steam"},
      {"expanded", L"%QUILLOR_TEST_DRIVE%\\Steam", REG_EXPAND_SZ, L"D:\\Steam"},
      {"1023 units is the longest value", std::wstring(1023, L'x'), REG_SZ,
       std::wstring(1023, L'x')},
      {"a longer value is not taken", std::wstring(1024, L'x'), REG_SZ, L""},
  };
  ::SetEnvironmentVariableW(L"QUILLOR_TEST_DRIVE", L"D:");
  for (const Case& c : cases) {
    // Each case overwrites the same SteamPath value, so the cases do not depend on one another.
    ASSERT_TRUE(key.SetString(L"SteamPath", c.value, c.type));
    EXPECT_TRUE(platform::FindSteamRoot(&root)) << c.name;
    EXPECT_EQ(root.wstring(), c.expected) << c.name;
  }
  // A REG_DWORD stored under the same name returns true with an empty path, just as a missing
  // value does.
  ASSERT_TRUE(key.SetNumber(L"SteamPath", 7));
  EXPECT_TRUE(platform::FindSteamRoot(&root));
  EXPECT_EQ(root, fs::path()) << "a number is no path";
}

TEST(SteamRootWinTest, FileIdentityMatchesSpellingsOfOneFolder) {
  TempFolder temp;
  fs::create_directories(temp.path() / L"Steam" / L"SteamApps");
  const std::wstring steam = (temp.path() / L"Steam").wstring();
  std::wstring doubled, upper, forward;
  // Builds three other spellings of the same folder: every backslash doubled, every letter
  // upper-cased, and every backslash turned to a slash. A trailing backslash is added as a fourth
  // in the loop.
  for (wchar_t c : steam) {
    doubled += c == L'\\' ? std::wstring(L"\\\\") : std::wstring(1, c);
    upper += static_cast<wchar_t>(std::towupper(c));
    forward += c == L'\\' ? L'/' : c;
  }
  platform::FileIdentity one, other;
  ASSERT_TRUE(platform::GetFileIdentity(steam, &one));
  for (const std::wstring& spelling : {doubled, upper, forward, steam + L"\\"}) {
    ASSERT_TRUE(platform::GetFileIdentity(spelling, &other)) << base::PathToUTF8(spelling);
    EXPECT_EQ(one, other) << base::PathToUTF8(spelling);
  }
  // "steamapps" opens SteamApps without regard to case, so this is the subfolder's identity and
  // must differ from the Steam folder's.
  ASSERT_TRUE(platform::GetFileIdentity(temp.path() / L"Steam" / L"steamapps", &other));
  EXPECT_FALSE(one == other);
  platform::FileIdentityError error;
  // On failure the error names the failing call and carries its Win32 code.
  EXPECT_FALSE(platform::GetFileIdentity(temp.path() / L"missing", &other, &error));
  EXPECT_STREQ(error.call, "CreateFile");
  EXPECT_EQ(error.code.value(), ERROR_FILE_NOT_FOUND);

  // The expected path keeps the spelling "STEAM" as asked.
  EXPECT_EQ(platform::FindEntryIgnoringCase(temp.path(), "STEAM"), temp.path() / L"STEAM");
  // A name that contains a separator is not resolved as a path and gives nullopt.
  EXPECT_EQ(platform::FindEntryIgnoringCase(temp.path(), "Steam\\SteamApps"), std::nullopt);
  // steamapps exists but is empty, so it is false. steam holds SteamApps, so it is true.
  EXPECT_FALSE(platform::IsNonEmptyFolder(temp.path() / L"Steam" / L"steamapps"));
  EXPECT_TRUE(platform::IsNonEmptyFolder(temp.path() / L"steam"));
}

// Trailing separators, single or doubled, collapse to one backslash before the part, and forward
// slashes inside the folder are kept. "C:\\" keeps its single backslash, while a bare "C:" gets
// none and yields the drive-relative "C:x". Doubled backslashes inside the folder stay as written.
TEST(SteamRootWinTest, JoinsAsWindowsDoes) {
  struct Case {
    std::wstring folder, part, joined;
  } cases[] = {
      {L"C:\\Steam", L"steamapps\\common\\PalServer", L"C:\\Steam\\steamapps\\common\\PalServer"},
      {L"C:\\Steam\\\\", L"x", L"C:\\Steam\\x"},
      {L"c:/steam/", L"x", L"c:/steam\\x"},
      {L"C:\\", L"x", L"C:\\x"},
      {L"C:", L"x", L"C:x"},
      {L"D:\\\\Games\\\\Lib", L"x", L"D:\\\\Games\\\\Lib\\x"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(JoinPath(c.folder, c.part).wstring(), c.joined) << base::PathToUTF8(c.folder);
  // vdf paths are taken as written, doubled backslashes and all.
  EXPECT_EQ(LibraryPathFromVdf("D:\\\\Games\\\\Lib").wstring(), L"D:\\\\Games\\\\Lib");
}

// A user whose profile folder has a name outside ASCII: the folders come back whole, in UTF-16,
// and work.
TEST(UserFoldersWinTest, NonAsciiProfileFolder) {
  TempFolder temp;
  // The profile name mixes a Latin letter with a diaeresis and two CJK characters, written as
  // escapes.
  const fs::path profile = temp.path() / L"Zo\u00eb \u5f20\u4f1f";
  const fs::path local_low = profile / L"AppData" / L"LocalLow";
  const fs::path temp_folder = profile / L"AppData" / L"Local" / L"Temp";

  ScopedRegistryKey shell_folders(
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders");
  // Points the per-user shell folder value at local_low as REG_EXPAND_SZ.
  ASSERT_TRUE(shell_folders.SetString(L"{A520A1A4-1780-4FF6-BD18-167343C5AF16}",
                                      local_low.wstring(), REG_EXPAND_SZ));
  // The folder does not exist yet; the call creates it, as the next check shows.
  ASSERT_EQ(GetLocalLowFolder(), local_low);
  EXPECT_TRUE(fs::is_directory(local_low)) << "made when missing";
  fs::create_directories(GetLocalLowFolder() / "WRENFIELD");
  EXPECT_TRUE(fs::is_directory(local_low / L"WRENFIELD"));
  // After the folder is removed, the second call returns the cached path without reading the
  // registry or recreating the folder. A later change to the value would not be seen in the same
  // process.
  fs::remove_all(local_low);
  EXPECT_EQ(GetLocalLowFolder(), local_low) << "cached";
  EXPECT_FALSE(fs::exists(local_low)) << "not made again";

  // TMP is set with a trailing backslash, which UserTempFolderPath must drop.
  ASSERT_TRUE(::SetEnvironmentVariableW(L"TMP", (temp_folder.wstring() + L"\\").c_str()));
  EXPECT_EQ(platform::UserTempFolderPath(), temp_folder) << "without the trailing separator";
  fs::path folder;
  ASSERT_TRUE(platform::GetUserTempFolder(&folder));
  EXPECT_EQ(folder, temp_folder);
  EXPECT_TRUE(fs::is_directory(temp_folder));
  // Writing a file under the non-ASCII path and reading its identity shows the returned path opens
  // real files.
  std::ofstream(folder / L"NorrPalServerConfig.ini") << "[S]\r\n";
  platform::FileIdentity identity;
  EXPECT_TRUE(platform::GetFileIdentity(folder / L"NorrPalServerConfig.ini", &identity));
}

TEST(UserFoldersWinTest, ExeFolderHoldsTheRunningExecutable) {
  // The folder of the running test executable, which must come back without a trailing backslash.
  const fs::path folder = GetExeFolder();
  EXPECT_TRUE(fs::exists(folder / L"platform_localdata_win_test.exe")) << base::PathToUTF8(folder);
  EXPECT_NE(folder.wstring().back(), L'\\');
}

}  // namespace
