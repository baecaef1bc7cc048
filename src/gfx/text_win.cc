#include "gfx/text.h"

#include <windows.h>

#include <dwrite.h>
#include <wrl/client.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

#include "base/utfconvert.h"
#include "gfx/factories_win.h"

namespace gfx {

namespace {

using Microsoft::WRL::ComPtr;

// Layouts without a width limit get this one: DirectWrite wants a finite box.
constexpr float kUnlimited = 1e6f;

bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

std::wstring Wide(std::string_view utf8) {
  std::u16string text = base::UTF8ToUTF16(utf8);
  return std::wstring(text.begin(), text.end());
}

bool HasFamily(IDWriteFontCollection* fonts, const std::wstring& family) {
  UINT32 index = 0;
  BOOL exists = FALSE;
  return fonts && SUCCEEDED(fonts->FindFamilyName(family.c_str(), &index, &exists)) && exists;
}

// The family that stands in for `family` when the system lacks it: the metric twins of the
// Windows core fonts, which Wine does not ship, and the CJK families that carry the Chinese
// interface faces' glyphs. Empty when none is known.
std::vector<std::wstring> StandIns(const std::wstring& family) {
  static const std::map<std::wstring, std::vector<std::wstring>> kTwins = [] {
    std::vector<std::wstring> cjk = {L"Noto Sans CJK SC", L"Noto Sans SC",
                                     L"Noto Sans CJK TC", L"Noto Sans CJK JP",
                                     L"Noto Sans CJK KR", L"Source Han Sans SC"};
    std::map<std::wstring, std::vector<std::wstring>> twins = {
        {L"arial", {L"Liberation Sans"}},
        {L"helvetica", {L"Liberation Sans"}},
        {L"times new roman", {L"Liberation Serif"}},
        {L"courier new", {L"Liberation Mono"}},
    };
    for (const wchar_t* name :
         {L"微软雅黑", L"microsoft yahei", L"宋体", L"simsun", L"黑体", L"simhei", L"新宋体",
          L"nsimsun", L"等线", L"dengxian", L"微軟正黑體", L"microsoft jhenghei"})
      twins[name] = cjk;
    return twins;
  }();
  std::wstring key = family;
  for (wchar_t& c : key)
    c = static_cast<wchar_t>(towlower(c));
  auto it = kTwins.find(key);
  return it == kTwins.end() ? std::vector<std::wstring>{} : it->second;
}

// The family name handed to DirectWrite for `family`: itself when installed, else its first
// installed stand-in, else itself again (DirectWrite then falls back on its own).
std::wstring ResolveFamily(const std::string& family) {
  static std::mutex lock;
  static std::map<std::string, std::wstring> resolved;
  std::lock_guard<std::mutex> hold(lock);
  auto it = resolved.find(family);
  if (it != resolved.end())
    return it->second;
  std::wstring wide = Wide(family.empty() ? "Arial" : family);
  ComPtr<IDWriteFontCollection> fonts;
  IDWriteFactory* factory = SystemFactory<IDWriteFactory>();
  if (factory)
    factory->GetSystemFontCollection(&fonts, FALSE);
  std::wstring name = wide;
  if (!HasFamily(fonts.Get(), wide)) {
    for (const std::wstring& stand_in : StandIns(wide))
      if (HasFamily(fonts.Get(), stand_in)) {
        name = stand_in;
        break;
      }
  }
  resolved.emplace(family, name);
  return name;
}

ComPtr<IDWriteTextFormat> MakeFormat(const Font& font) {
  ComPtr<IDWriteTextFormat> format;
  IDWriteFactory* factory = SystemFactory<IDWriteFactory>();
  if (factory)
    factory->CreateTextFormat(ResolveFamily(font.family).c_str(), nullptr,
                              font.bold ? DWRITE_FONT_WEIGHT_BOLD : DWRITE_FONT_WEIGHT_NORMAL,
                              font.italic ? DWRITE_FONT_STYLE_ITALIC : DWRITE_FONT_STYLE_NORMAL,
                              DWRITE_FONT_STRETCH_NORMAL,
                              static_cast<float>(std::max(1, font.size)), L"en-us", &format);
  return format;
}

}  // namespace

struct TextLayout::Impl {
  ComPtr<IDWriteTextLayout> layout;
  // The text as DirectWrite has it, and where each UTF-8 byte offset of text_ lies in it and back.
  std::wstring wide;
  std::vector<uint32_t> wide_of_byte;  // text_.size() + 1 entries
  std::vector<uint32_t> byte_of_wide;  // wide.size() + 1 entries
  DWRITE_TEXT_METRICS metrics{};
  std::vector<DWRITE_LINE_METRICS> lines;
  std::vector<DWRITE_CLUSTER_METRICS> clusters;
  float max_width = kUnlimited;
  bool limited = false;
  unsigned align = text_format::kLeft;
  bool ellipsized = false;

  // The x where line `line` begins: the alignment's offset, which DirectWrite computes from the
  // line's width without its trailing blanks.
  float LineStart(size_t line) const;
  // The first cluster of line `line`.
  size_t FirstCluster(size_t line) const;
  // The characters (not UTF-16 units) in [begin, end) of `wide`.
  uint32_t CharactersIn(uint32_t begin, uint32_t end) const;
};

uint32_t TextLayout::Impl::CharactersIn(uint32_t begin, uint32_t end) const {
  uint32_t count = 0;
  for (uint32_t q = begin; q < end && q < wide.size(); ++q)
    count += IsLowSurrogate(wide[q]) ? 0 : 1;
  return count;
}

size_t TextLayout::Impl::FirstCluster(size_t line) const {
  uint32_t position = 0;
  for (size_t l = 0; l < line && l < lines.size(); ++l)
    position += lines[l].length;
  size_t cluster = 0;
  for (uint32_t p = 0; cluster < clusters.size() && p < position; ++cluster)
    p += clusters[cluster].length;
  return cluster;
}

float TextLayout::Impl::LineStart(size_t line) const {
  if (!limited || align == text_format::kLeft || line >= lines.size())
    return 0;
  float width = 0, trailing = 0;
  uint32_t end = lines[line].length;
  uint32_t p = 0;
  for (size_t c = FirstCluster(line); c < clusters.size() && p < end; ++c) {
    p += clusters[c].length;
    width += clusters[c].width;
    trailing = clusters[c].isWhitespace ? trailing + clusters[c].width : 0;
  }
  width -= trailing;
  float room = max_width - width;
  return (align & text_format::kCenter) ? room / 2 : room;
}

FontMetrics GetFontMetrics(const Font& font) {
  FontMetrics out;
  IDWriteFactory* factory = SystemFactory<IDWriteFactory>();
  ComPtr<IDWriteFontCollection> fonts;
  ComPtr<IDWriteFontFamily> family;
  ComPtr<IDWriteFont> face;
  UINT32 index = 0;
  BOOL exists = FALSE;
  std::wstring name = ResolveFamily(font.family);
  if (!factory || FAILED(factory->GetSystemFontCollection(&fonts, FALSE)) ||
      FAILED(fonts->FindFamilyName(name.c_str(), &index, &exists)) || !exists)
    index = 0;  // the first family stands in for one the system lacks
  if (!fonts || FAILED(fonts->GetFontFamily(index, &family)) ||
      FAILED(family->GetFirstMatchingFont(
          font.bold ? DWRITE_FONT_WEIGHT_BOLD : DWRITE_FONT_WEIGHT_NORMAL,
          DWRITE_FONT_STRETCH_NORMAL,
          font.italic ? DWRITE_FONT_STYLE_ITALIC : DWRITE_FONT_STYLE_NORMAL, &face)))
    return out;
  DWRITE_FONT_METRICS m;
  face->GetMetrics(&m);
  float scale = static_cast<float>(std::max(1, font.size)) / m.designUnitsPerEm;
  out.ascent = m.ascent * scale;
  out.descent = m.descent * scale;
  out.height = (m.ascent + m.descent + m.lineGap) * scale;
  return out;
}

TextLayout::TextLayout(std::string_view text, const Font& font, float width, bool wrap,
                       bool ellipsis, unsigned align)
    : impl_(new Impl) {
  Impl& d = *impl_;
  // Invalid bytes become U+FFFD, one for each byte, as on the other system; the offset tables
  // are built on the way.
  text_.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t c = 0;
    size_t length = base::DecodeUTF8CodePoint(text, i, &c);
    std::string_view piece = text.substr(i, length);
    if (c == 0xFFFD && piece != "\xEF\xBF\xBD")
      piece = "\xEF\xBF\xBD";
    for (size_t k = 0; k < piece.size(); ++k)
      d.wide_of_byte.push_back(static_cast<uint32_t>(d.wide.size()));
    for (size_t k = 0; k < (c >= 0x10000 ? 2u : 1u); ++k)
      d.byte_of_wide.push_back(static_cast<uint32_t>(text_.size()));
    text_.append(piece);
    if (c >= 0x10000) {
      char32_t v = c - 0x10000;
      d.wide.push_back(static_cast<wchar_t>(0xD800 + (v >> 10)));
      d.wide.push_back(static_cast<wchar_t>(0xDC00 + (v & 0x3FF)));
    } else {
      d.wide.push_back(static_cast<wchar_t>(c));
    }
    i += length;
  }
  d.wide_of_byte.push_back(static_cast<uint32_t>(d.wide.size()));
  d.byte_of_wide.push_back(static_cast<uint32_t>(text_.size()));

  d.limited = width > 0;
  d.max_width = d.limited ? width : kUnlimited;
  d.align = align & (text_format::kCenter | text_format::kRight);
  IDWriteFactory* factory = SystemFactory<IDWriteFactory>();
  ComPtr<IDWriteTextFormat> format = MakeFormat(font);
  if (format) {
    // Lines as Pango sets them: the font's ascent and descent, without DirectWrite's line gap
    // above the first line, so both systems place text at the same height.
    FontMetrics metrics = GetFontMetrics(font);
    if (metrics.ascent > 0)
      format->SetLineSpacing(DWRITE_LINE_SPACING_METHOD_UNIFORM, metrics.ascent + metrics.descent,
                             metrics.ascent);
  }
  if (!factory || !format ||
      FAILED(factory->CreateTextLayout(d.wide.c_str(), static_cast<UINT32>(d.wide.size()),
                                       format.Get(), d.max_width, kUnlimited, &d.layout)))
    return;
  IDWriteTextLayout* layout = d.layout.Get();
  DWRITE_TEXT_RANGE all{0, static_cast<UINT32>(d.wide.size())};
  if (font.underline)
    layout->SetUnderline(TRUE, all);
  if (font.strikeout)
    layout->SetStrikethrough(TRUE, all);
  // An ellipsis keeps each paragraph on one line, as Pango's does.
  bool wraps = d.limited && wrap && !ellipsis;
  layout->SetWordWrapping(wraps ? DWRITE_WORD_WRAPPING_WRAP : DWRITE_WORD_WRAPPING_NO_WRAP);
  if (d.limited) {
    layout->SetTextAlignment((align & text_format::kCenter)  ? DWRITE_TEXT_ALIGNMENT_CENTER
                             : (align & text_format::kRight) ? DWRITE_TEXT_ALIGNMENT_TRAILING
                                                             : DWRITE_TEXT_ALIGNMENT_LEADING);
    if (ellipsis) {
      DWRITE_TEXT_METRICS natural{};
      layout->GetMetrics(&natural);
      d.ellipsized = natural.widthIncludingTrailingWhitespace > width;
      ComPtr<IDWriteInlineObject> sign;
      DWRITE_TRIMMING trimming{DWRITE_TRIMMING_GRANULARITY_CHARACTER, 0, 0};
      if (d.ellipsized && SUCCEEDED(factory->CreateEllipsisTrimmingSign(format.Get(), &sign)))
        layout->SetTrimming(&trimming, sign.Get());
    }
  }
  layout->GetMetrics(&d.metrics);
  UINT32 count = 0;
  layout->GetLineMetrics(nullptr, 0, &count);
  d.lines.resize(count);
  if (count && FAILED(layout->GetLineMetrics(d.lines.data(), count, &count)))
    d.lines.clear();
  count = 0;
  layout->GetClusterMetrics(nullptr, 0, &count);
  d.clusters.resize(count);
  if (count && FAILED(layout->GetClusterMetrics(d.clusters.data(), count, &count)))
    d.clusters.clear();
}

TextLayout::~TextLayout() = default;

void* TextLayout::platform_layout() const { return impl_->layout.Get(); }

// Blanks where a line wraps do not count, as in Pango; those that end a single line do.
float TextLayout::width() const {
  return impl_->metrics.lineCount > 1 ? impl_->metrics.width
                                      : impl_->metrics.widthIncludingTrailingWhitespace;
}
float TextLayout::height() const { return impl_->metrics.height; }
float TextLayout::baseline() const {
  return impl_->lines.empty() ? 0 : impl_->lines.front().baseline;
}
int TextLayout::line_count() const { return static_cast<int>(impl_->metrics.lineCount); }
bool TextLayout::is_ellipsized() const { return impl_->ellipsized; }

// Caret positions come from the clusters' advances: Wine's DirectWrite has no hit tests.
float TextLayout::XForIndex(size_t index) const {
  const Impl& d = *impl_;
  uint32_t target = d.wide_of_byte[std::min(index, text_.size())];
  size_t line = 0;
  uint32_t line_begin = 0;
  while (line + 1 < d.lines.size() && line_begin + d.lines[line].length <= target &&
         d.lines[line].length > 0) {
    line_begin += d.lines[line].length;
    ++line;
  }
  float x = d.LineStart(line);
  uint32_t p = line_begin;
  for (size_t c = d.FirstCluster(line); c < d.clusters.size() && p < target; ++c) {
    uint32_t length = d.clusters[c].length;
    if (p + length <= target) {
      x += d.clusters[c].width;
    } else {
      // Inside a cluster of several characters (Wine's DirectWrite joins some): its width
      // shared out evenly.
      x += d.clusters[c].width * d.CharactersIn(p, target) / d.CharactersIn(p, p + length);
    }
    p += length;
  }
  return x;
}

size_t TextLayout::IndexForX(float x) const {
  const Impl& d = *impl_;
  if (d.lines.empty())
    return 0;
  uint32_t end = d.lines[0].length - d.lines[0].newlineLength;
  float left = d.LineStart(0);
  uint32_t p = 0;
  for (size_t c = 0; c < d.clusters.size() && p < end; ++c) {
    uint32_t length = d.clusters[c].length;
    float step = d.clusters[c].width / std::max(1u, d.CharactersIn(p, p + length));
    for (uint32_t q = p; q < p + length; ++q) {
      if (q < d.wide.size() && IsLowSurrogate(d.wide[q]))
        continue;
      if (x < left + step / 2)
        return d.byte_of_wide[q];
      left += step;
    }
    p += length;
  }
  return d.byte_of_wide[std::min<size_t>(end, d.wide.size())];
}

Rect TextLayout::ink_bounds() const {
  const Impl& d = *impl_;
  DWRITE_OVERHANG_METRICS overhang{};
  if (!d.layout || text_.empty() || FAILED(d.layout->GetOverhangMetrics(&overhang)))
    return {};
  // Overhangs are how far the ink reaches past the layout box: negative when it stays inside.
  RectF ink(-overhang.left, -overhang.top, d.layout->GetMaxWidth() + overhang.right,
            d.layout->GetMaxHeight() + overhang.bottom);
  if (ink.IsEmpty())
    return {};
  return ink.RoundOut();
}

}  // namespace gfx
