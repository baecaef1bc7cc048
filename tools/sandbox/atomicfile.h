#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sandbox {

// Replaces `path` with `contents` so that a reader sees either the old file or the whole new one
// (base::WriteFileAtomically). The new file gets `mode`. False (with `error` filled) on failure;
// the old file is then left as it was.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view contents, mode_t mode,
                         std::string* error);

// The whole regular file, or nothing when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

// Creates `dir` (and its parents) when missing and makes it private to the user (0700).
bool EnsurePrivateFolder(const std::filesystem::path& dir, std::string* error);

}  // namespace sandbox
