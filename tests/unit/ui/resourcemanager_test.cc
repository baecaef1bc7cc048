/*
 * Tests the resource manager singleton. It covers reading entries from an in-memory ZIP package,
 * failing on damaged entries, reading from a folder while refusing paths that leave it, and
 * loading the language text table. MakeZip builds the packages with libzip, so no archive fixtures
 * are needed. The fixture resets the singleton after each test, so a package or path set by one
 * test cannot reach the next.
 */
#include "ui/resourcemanager.h"

#include <zip.h>

#include "uitestutil.h"

namespace ui {
namespace {

// A ZIP archive in memory with the given files.
std::string MakeZip(const std::vector<std::pair<std::string, std::string>>& files) {
  zip_error_t error;
  zip_error_init(&error);
  // The empty buffer source is the archive's backing store. zip_source_keep adds a reference so
  // that it survives zip_close, which writes the finished archive into it.
  zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_source_keep(src);
  zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &error);
  for (const auto& [name, data] : files) {
    zip_source_t* s = nullptr;
    if (data.empty()) {
      // Empty data gets a zero-length source instead of a malloc(0) copy.
      s = zip_source_buffer(za, nullptr, 0, 0);
    } else {
      // With freep set to 1, libzip releases the copy with free, so the copy must come from
      // malloc.
      auto* copy = static_cast<char*>(malloc(data.size()));
      memcpy(copy, data.data(), data.size());
      s = zip_source_buffer(za, copy, data.size(), 1);
    }
    zip_file_add(za, name.c_str(), s, ZIP_FL_ENC_UTF_8);
  }
  zip_close(za);
  // Reopens the written source. Seeking to the end gives the archive size, and the whole archive
  // is then read into the string from the start.
  zip_source_open(src);
  zip_source_seek(src, 0, SEEK_END);
  zip_int64_t size = zip_source_tell(src);
  zip_source_seek(src, 0, SEEK_SET);
  std::string out(static_cast<size_t>(size), '\0');
  zip_source_read(src, out.data(), size);
  zip_source_close(src);
  // Drops the reference taken by zip_source_keep.
  zip_source_free(src);
  zip_error_fini(&error);
  return out;
}

class ResourceManagerTest : public ::testing::Test {
 protected:
  void TearDown() override { rm().Reset(); }
  CResourceManager& rm() { return CResourceManager::GetInstance(); }
};

TEST_F(ResourceManagerTest, PackageFilesByEitherSeparatorAndAnyCase) {
  // Static, like the damaged copy below, so the package bytes outlive the call that installs them.
  static const std::string zip =
      MakeZip({{"Font_en.xml", "<Window/>"}, {"scrollbar/Rail.svg", "<svg/>"}, {"empty.txt", ""}});
  ASSERT_TRUE(rm().SetResourceZip(zip.data(), zip.size()));
  std::string bytes;
  EXPECT_TRUE(rm().ReadFile("font_en.xml", &bytes));
  EXPECT_EQ(bytes, "<Window/>");
  // Lookup ignores case and accepts backslash separators and a leading slash.
  EXPECT_TRUE(rm().ReadFile("SCROLLBAR\\rail.SVG", &bytes));
  EXPECT_EQ(bytes, "<svg/>");
  EXPECT_TRUE(rm().ReadFile("/scrollbar/rail.svg", &bytes));
  EXPECT_FALSE(rm().ReadFile("missing.png", &bytes));
  // A failed read leaves the output empty.
  EXPECT_TRUE(bytes.empty());
  EXPECT_TRUE(rm().ReadFile("empty.txt", &bytes));
  EXPECT_FALSE(rm().SetResourceZip("not a zip", 9));
  // After a rejected archive, the package installed earlier is no longer present.
  EXPECT_FALSE(rm().HasPackage());
}

// The package is outside input: a damaged entry fails to read rather than reading as other bytes,
// and a size the archive merely claims is never allocated.
TEST_F(ResourceManagerTest, DamagedPackageEntriesFailToRead) {
  const std::string zip = MakeZip({{"layout.xml", "<Window size=\"596,700\"/>"}});
  // This is the ZIP central directory header signature. In that record, offset 16 holds the CRC-32
  // and offset 24 holds the uncompressed size.
  const size_t central = zip.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  struct Damage {
    const char* what;
    size_t offset;  // in the central directory's record of the entry
    std::string bytes;
  };
  const Damage kDamages[] = {
      {"checksum", 16, "\x01\x02\x03\x04"},
      {"size claimed as 4 GiB", 24, "\xfe\xff\xff\xff"},
      {"size claimed one byte short", 24, std::string("\x17\0\0\0", 4)},
  };
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.what);
    static std::string damaged;  // the package must outlive its use
    damaged = zip;
    // Overwrites the same number of bytes, so the archive keeps its length and only the named
    // field changes.
    damaged.replace(central + damage.offset, damage.bytes.size(), damage.bytes);
    ASSERT_TRUE(rm().SetResourceZip(damaged.data(), damaged.size()));
    std::string bytes = "left over";
    // The output starts non-empty to prove that a failed read clears it.
    EXPECT_FALSE(rm().ReadFile("layout.xml", &bytes));
    EXPECT_TRUE(bytes.empty());
  }
}

TEST_F(ResourceManagerTest, FolderFallbackStaysInsideTheFolder) {
  rm().SetResourcePath(QUILLOR_UI_FIXTURES);
  std::string bytes;
  EXPECT_TRUE(rm().ReadFile("LANGUAGE\\En.XML", &bytes));
  // Paths that climb out with "..", absolute paths and drive paths are all refused, while case and
  // backslashes are still accepted inside the folder.
  EXPECT_FALSE(rm().ReadFile("../ui/icon.svg", &bytes));
  EXPECT_FALSE(rm().ReadFile("/etc/passwd", &bytes));
  EXPECT_FALSE(rm().ReadFile("C:/windows/win.ini", &bytes));  // a drive (Windows)
}

TEST_F(ResourceManagerTest, TextTableRules) {
  rm().SetResourcePath(QUILLOR_UI_FIXTURES);
  ASSERT_TRUE(rm().LoadLanguage("language/en.xml"));
  EXPECT_EQ(rm().GetText("res_ok"), "OK");
  EXPECT_EQ(rm().GetText("res_tip"), "Type here");          // names compared without case
  EXPECT_EQ(rm().GetText("res_dup"), "last");               // the last duplicate wins
  EXPECT_EQ(rm().GetText("res_no_value"), "res_no_value");  // no value: not taken
  EXPECT_EQ(rm().GetText("res_other"), "res_other");        // other elements ignored
  EXPECT_EQ(rm().GetText("res_nested"), "res_nested");      // only the root's children
  EXPECT_EQ(rm().GetText("res_range"), "Range: %ls");
  EXPECT_EQ(rm().GetText(""), "");
  // A name with no entry comes back unchanged.
  EXPECT_EQ(rm().GetText("Server Configuration Panel"), "Server Configuration Panel");
  // A language file that does not exist fails to load, as do malformed and empty strings.
  EXPECT_FALSE(rm().LoadLanguage("language/zh-cn.xml"));
  EXPECT_FALSE(rm().LoadLanguageFromString("<not xml"));
  EXPECT_FALSE(rm().LoadLanguageFromString(""));
}

}  // namespace
}  // namespace ui
