#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Per-user data protection: small secrets (the two server passwords of the local settings copy)
// sealed so that only this user on this machine can open them again.
//
// Sealing is AES-256-GCM under a 256-bit key made once per user. The key lives in the Secret
// Service (the desktop keyring) when one runs; otherwise, or when a key file already exists, in
// "$XDG_CONFIG_HOME/quillor/data-protection.key" (default ~/.config), mode 0600 in a 0700 folder.
// The environment variable QUILLOR_DATA_KEY_FILE, or UseDataProtectionKeyFile, names a key file
// to use instead, and the Secret Service is then never asked. Links to the key file are followed.
// White space around the key in the file is allowed. A key file is replaced only when it is a
// readable file of this user whose contents are no key, and even then it is kept beside itself as
// "<name>.replaced-<date>-<time>" (a WARNING names it), so that what it held can still be had;
// when it cannot be kept so, it is not replaced. Any other failure to read it (another owner, not
// a regular file, no permission, too many open files, an I/O error) leaves it alone and fails the
// call with an ERROR in the log, so that the key that opens the sealed passwords is never lost to
// a passing fault.
//
// A sealed text is one format byte, a random 12-byte nonce, the ciphertext and a 16-byte tag.
// Callable from any thread; the first call may wait on the keyring (and its unlock prompt).
//
// On Windows, sealing is the system's data protection for the user (CryptProtectData): the key
// belongs to the user's profile, there is no key file, and the key-file calls below do nothing.

namespace platform {

// Seals `plain` into `sealed` (binary). False when no key can be had.
bool ProtectUserData(std::string_view plain, std::string* sealed);

// Opens a text made by ProtectUserData. False when it was sealed under another key (another user
// or machine), was damaged, or no key can be had; `plain` is then left empty.
bool UnprotectUserData(std::string_view sealed, std::string* plain);

// Uses the key file at `path` from now on, and never the Secret Service; an empty path returns to
// the normal choice. Forgets any key already loaded.
void UseDataProtectionKeyFile(const std::filesystem::path& path);

// The key file used when no Secret Service runs.
std::filesystem::path DefaultDataProtectionKeyFile();

}  // namespace platform
