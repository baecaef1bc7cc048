#include "platform/fileidentity.h"

namespace platform {

std::optional<std::filesystem::path> ResolveIgnoringCase(
    const std::filesystem::path& folder, std::initializer_list<std::string_view> names) {
  std::filesystem::path current = folder;
  for (std::string_view name : names) {
    std::optional<std::filesystem::path> next = FindEntryIgnoringCase(current, name);
    if (!next)
      return std::nullopt;
    current = std::move(*next);
  }
  return current;
}

}  // namespace platform
