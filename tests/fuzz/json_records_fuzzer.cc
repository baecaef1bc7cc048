// Feeds one input to ParseFromJson of every record type. Beyond not crashing, what a parse
// filled must survive a round trip: writing the record and reading that text into a fresh record
// gives the same text again.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tool_edit_pal_server/editpalmodel.h"
#include "tool_edit_pal_server/errorcommon.h"
#include "tool_edit_pal_server/memoryresponse.h"
#include "tool_edit_pal_server/savedgameresponse.h"
#include "tool_edit_pal_server/uploadresponse.h"

namespace {

template <typename T>
void ParseAndRoundTrip(std::string_view text) {
  T record;
  std::string error;
  record.ParseFromJson(text, &error);

  const std::string written = record.ToJson();
  T again;
  if (!again.ParseFromJson(written, &error) || again.ToJson() != written) {
    std::fprintf(stderr, "%s does not read back its own text: %s\n", record.RecordName(),
                 written.c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ParseAndRoundTrip<EditDropItem>(text);
  ParseAndRoundTrip<EditItemModel>(text);
  ParseAndRoundTrip<EditPALModel>(text);
  ParseAndRoundTrip<ErrorCommon>(text);
  ParseAndRoundTrip<MemoryResponse>(text);
  ParseAndRoundTrip<SavedGameInfo>(text);
  ParseAndRoundTrip<SavedGameResponse>(text);
  ParseAndRoundTrip<UploadResponse>(text);
  return 0;
}
