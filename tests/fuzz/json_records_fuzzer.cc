// Feeds one input to every record type as ParseFromJson reads it (the strict reader, then
// ParseFromValue). Beyond not crashing, what a parse filled must survive a round trip: writing the
// record and reading that text into a fresh record gives the same text again.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "json/valuetree.h"
#include "tool_edit_pal_server/editpalmodel.h"
#include "tool_edit_pal_server/errorcommon.h"
#include "tool_edit_pal_server/memoryresponse.h"
#include "tool_edit_pal_server/savedgameresponse.h"
#include "tool_edit_pal_server/uploadresponse.h"

namespace {

template <typename T>
void ParseAndRoundTrip(const json::Value& value) {
  T record;
  std::string error;
  record.ParseFromValue(&value, &error);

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
  // The text is read once for all records. Text that is not JSON leaves every record empty, the
  // same for every such input: its round trips would add nothing.
  const std::optional<json::Value> root = json::ReadJson(text);
  if (!root)
    return 0;
  ParseAndRoundTrip<EditDropItem>(*root);
  ParseAndRoundTrip<EditItemModel>(*root);
  ParseAndRoundTrip<EditPALModel>(*root);
  ParseAndRoundTrip<ErrorCommon>(*root);
  ParseAndRoundTrip<MemoryResponse>(*root);
  ParseAndRoundTrip<SavedGameInfo>(*root);
  ParseAndRoundTrip<SavedGameResponse>(*root);
  ParseAndRoundTrip<UploadResponse>(*root);
  return 0;
}
