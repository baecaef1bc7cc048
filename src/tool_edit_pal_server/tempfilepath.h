#pragma once

#include <filesystem>
#include <string_view>

// Where the program keeps a file "in the temporary folder": the user's private temporary folder
// (platform/usertempfolder.h) joined with `name`. When that folder cannot be had, or its path holds
// an apostrophe, the bare `name`, which then resolves against the current directory.
std::filesystem::path TempFilePath(std::string_view name);
