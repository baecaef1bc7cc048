// UTF-8 and UTF-16 conversion and UTF-8 decoding.
#include "base/utfconvert.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// The emoji makes the size check differ from the byte count: 1 for a, 1 for e acute and 2 for the
// emoji's surrogate pair, plus 1 for z, gives 5 units against 8 input bytes.
TEST(UtfConvertTest, RoundTripsAndRejectsInvalidInput) {
  std::string text = "a\xC3\xA9\xF0\x9F\x98\x80z";  // a, e acute, an emoji, z
  std::u16string wide = base::UTF8ToUTF16(text);
  EXPECT_EQ(wide.size(), 5u);  // the emoji takes two UTF-16 units
  EXPECT_EQ(base::UTF16ToUTF8(wide), text);
  // The length argument keeps the NUL inside both strings, so the check shows that conversion goes
  // past an embedded zero instead of stopping there.
  EXPECT_EQ(base::UTF8ToUTF16(std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
  std::u16string out = u"stale";
  // A lone lead byte fails, and the output is emptied rather than left holding "stale", so a
  // caller never reads half-converted or old text.
  EXPECT_FALSE(base::UTF8ToUTF16("\xC3", &out));
  EXPECT_TRUE(out.empty());
}

TEST(UtfConvertTest, PathsCarryUTF8) {
  const std::string name = "Übung 日本";
  const std::filesystem::path path = base::UTF8ToPath(name);
  // The same path reached through UTF-16, which std::filesystem reads the same on every system.
  EXPECT_EQ(path, std::filesystem::path(base::UTF8ToUTF16(name)));
  EXPECT_EQ(base::PathToUTF8(path), name);
}

// Each case holds a surrogate without its partner, and each must fail with the output emptied, as
// for bad UTF-8.
TEST(UtfConvertTest, RefusesUnpairedSurrogates) {
  struct Case {
    const char* name;
    std::u16string text;
  } cases[] = {
      {"high alone at the end", u"a\xD83D"},
      {"high before ASCII", u"\xD83Dz"},
      {"low alone", u"\xDE00"},
      {"low before high", u"\xDE00\xD83D"},
  };
  for (const Case& c : cases) {
    std::string out = "stale";
    EXPECT_FALSE(base::UTF16ToUTF8(c.text, &out)) << c.name;
    EXPECT_TRUE(out.empty()) << c.name;
  }
}

TEST(UtfConvertTest, ValidatesAndDecodesUTF8) {
  struct Case {
    const char* name;
    std::string text;
    bool valid;
    size_t first_length;  // of the code point at 0
    char32_t first_code_point;
  } cases[] = {
      {"empty", "", true, 0, 0},
      {"ASCII with a NUL byte", std::string("a\0b", 3), true, 1, 'a'},
      {"two bytes", "\xC3\xA9", true, 2, 0xE9},
      {"three bytes", "\xE2\x82\xAC", true, 3, 0x20AC},
      {"four bytes", "\xF0\x9F\x98\x80", true, 4, 0x1F600},
      {"a real replacement character", "\xEF\xBF\xBD", true, 3, 0xFFFD},
      {"the last code point", "\xF4\x8F\xBF\xBF", true, 4, 0x10FFFF},
      {"cut short", "\xC3", false, 1, 0xFFFD},
      {"cut short before ASCII", "\xE2\x82x", false, 1, 0xFFFD},
      {"stray continuation byte", "\x80", false, 1, 0xFFFD},
      {"overlong two bytes", "\xC0\xAF", false, 1, 0xFFFD},
      {"overlong three bytes", "\xE0\x80\xAF", false, 1, 0xFFFD},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", false, 1, 0xFFFD},
      {"surrogate", "\xED\xA0\x80", false, 1, 0xFFFD},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false, 1, 0xFFFD},
      {"lead byte F5", "\xF5\x80\x80\x80", false, 1, 0xFFFD},
      {"byte FF", "\xFF", false, 1, 0xFFFD},
      {"valid, then invalid", "ok\xC3\xA9\xC3", false, 1, 'o'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base::IsValidUTF8(c.text), c.valid) << c.name;
    // An empty string has no code point at index 0 to decode.
    if (c.text.empty())
      continue;
    char32_t code_point = 0;
    // Invalid input decodes as one byte giving U+FFFD, so a caller can step past it; a real U+FFFD
    // is told apart by its length of 3. Only the code point at the index is decoded, which is why
    // "valid, then invalid" gives 'o' with length 1 although the whole text is invalid.
    EXPECT_EQ(base::DecodeUTF8CodePoint(c.text, 0, &code_point), c.first_length) << c.name;
    EXPECT_EQ(code_point, c.first_code_point) << c.name;
  }
}

}  // namespace
