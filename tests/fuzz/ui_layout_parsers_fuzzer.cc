// The colour and number parsers of layout attributes (one target per parser, chosen at build).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ui/imagedescriptor.h"
#include "ui/uiutil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
#if defined(QUILLOR_FUZZ_IMAGE_DESCRIPTOR)
  ui::TDrawInfo info = ui::TDrawInfo::Parse(text);
  (void)info;
#else
  (void)ui::ParseColor(text);
  (void)ui::ParseRect(text);
  (void)ui::ParseSize(text);
  (void)ui::ParseDoubles(text, 4);
  (void)ui::ParseLong(text);
#endif
  return 0;
}
