#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sandbox {

// Checks that `bytes` is a well-formed ZIP archive of a world save: the central directory is
// consistent, every entry reads back with a matching checksum, it holds an entry named "Players"
// (a file, or a folder whose entries start with "Players/"; the case of the name does not
// matter) and at least one save file (a name ending in ".sav"), and its entries inflate to at most
// `max_inflated_bytes` together. False with `why` filled otherwise.
bool CheckSaveArchive(std::string_view bytes, uint64_t max_inflated_bytes, std::string* why);

// Builds a ZIP archive in memory from (name, contents) pairs, deflated. Empty on failure.
std::string BuildZipArchive(const std::vector<std::pair<std::string, std::string>>& entries);

// A small world save ("Level.sav", "Players/<id>.sav") for seeding the demo server.
std::string MakeDemoSaveArchive(std::string_view world_name);

}  // namespace sandbox
