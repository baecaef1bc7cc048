// The version resources Windows reads from the release's programs and installer (Explorer's
// Details tab, the installer's own properties): the fixed numbers and the U.S. English strings.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/utfconvert.h"

namespace {

// Holds the raw version resource block and the four fixed version words. found turns true only
// after the fixed part was read, and String queries the same block.
struct VersionInfo {
  bool found = false;
  DWORD file_version_ms = 0, file_version_ls = 0;
  DWORD product_version_ms = 0, product_version_ls = 0;
  std::vector<unsigned char> block;

  // A string of the first language the resource lists, as Explorer shows it.
  std::string String(const char* name) const {
    // Matches one entry of the Translation value: a language ID followed by a code page. Only the
    // first entry is used.
    struct Translation {
      WORD language;
      WORD code_page;
    }* translation = nullptr;
    UINT size = 0;
    // Without a translation entry there is no string table path to build.
    if (!::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                          reinterpret_cast<void**>(&translation), &size) ||
        size < sizeof(Translation))
      return "(no translation)";
    // Language 0x0409 with code page 0x04b0 gives "\StringFileInfo\040904b0\", so 32 wide
    // characters are enough.
    wchar_t table[32];
    swprintf(table, 32, L"\\StringFileInfo\\%04x%04x\\", translation->language,
             translation->code_page);
    const std::wstring query = table + base::UTF8ToPath(name).native();
    void* value = nullptr;
    UINT length = 0;
    // A string that is present but empty also reads as "(none)".
    if (!::VerQueryValueW(block.data(), query.c_str(), &value, &length) || length == 0)
      return "(none)";
    // The length counts the terminator.
    std::wstring text(static_cast<const wchar_t*>(value), length - 1);
    return base::PathToUTF8(text);
  }
};

VersionInfo ReadVersionInfo(const std::string& file) {
  VersionInfo info;
  const std::wstring path = base::UTF8ToPath(file).native();
  DWORD ignored = 0;
  // The size comes first so that the block can be allocated. A size of 0 means the file has no
  // version resource, and found stays false.
  const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0)
    return info;
  info.block.resize(size);
  if (!::GetFileVersionInfoW(path.c_str(), 0, size, info.block.data()))
    return info;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The root query "\" returns the VS_FIXEDFILEINFO, which must be at least its full size.
  if (!::VerQueryValueW(info.block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) ||
      length < sizeof(VS_FIXEDFILEINFO))
    return info;
  info.file_version_ms = fixed->dwFileVersionMS;
  info.file_version_ls = fixed->dwFileVersionLS;
  info.product_version_ms = fixed->dwProductVersionMS;
  info.product_version_ls = fixed->dwProductVersionLS;
  info.found = true;
  return info;
}

// "1.0.0" as the two words of a fixed version: 1.0.0.0 is 0x00010000, 0x00000000.
void ExpectFixedVersion(DWORD ms, DWORD ls, const std::string& version) {
  // Parts missing from the version string stay 0, because sscanf stops at the first part that does
  // not match. For example, "1.2.3" expects ms 0x00010002 and ls 0x00030000.
  unsigned numbers[4] = {0, 0, 0, 0};
  sscanf(version.c_str(), "%u.%u.%u.%u", &numbers[0], &numbers[1], &numbers[2], &numbers[3]);
  EXPECT_EQ(ms, (numbers[0] << 16) | numbers[1]) << version;
  EXPECT_EQ(ls, (numbers[2] << 16) | numbers[3]) << version;
}

struct Program {
  const char* path;
  const char* description;
  const char* original_file_name;
};

class VersionInfoTest : public testing::TestWithParam<Program> {};

TEST_P(VersionInfoTest, NamesTheProjectAndItsVersion) {
  const Program& program = GetParam();
  const VersionInfo info = ReadVersionInfo(program.path);
  // This is an ASSERT because every check below reads the block.
  ASSERT_TRUE(info.found) << program.path << " has no version resource";
  ExpectFixedVersion(info.file_version_ms, info.file_version_ls, QUILLOR_VERSION);
  ExpectFixedVersion(info.product_version_ms, info.product_version_ls, QUILLOR_VERSION);
  EXPECT_EQ(info.String("ProductName"), QUILLOR_PRODUCT_NAME);
  EXPECT_EQ(info.String("ProductVersion"), QUILLOR_VERSION);
  EXPECT_EQ(info.String("FileVersion"), QUILLOR_VERSION);
  EXPECT_EQ(info.String("CompanyName"), QUILLOR_PUBLISHER);
  EXPECT_EQ(info.String("LegalCopyright"), QUILLOR_COPYRIGHT);
  EXPECT_EQ(info.String("FileDescription"), program.description);
  EXPECT_EQ(info.String("OriginalFilename"), program.original_file_name);
}

// Adjacent literals join the installer's description, for example the product name, a space, the
// version and " installer".
INSTANTIATE_TEST_SUITE_P(
    Release, VersionInfoTest,
    testing::Values(
        Program{QUILLOR_PANEL_EXE, "Palworld control panel", "quillor.exe"},
        Program{QUILLOR_CLI_EXE, "Palworld control panel, command line", "quillor-cli.exe"},
        Program{QUILLOR_SETUP_EXE, QUILLOR_PRODUCT_NAME " " QUILLOR_VERSION " installer",
                QUILLOR_SETUP_NAME}));

}  // namespace
