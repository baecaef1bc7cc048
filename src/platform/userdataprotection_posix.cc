#include "platform/userdataprotection.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <libsecret/secret.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>

#include "base/atomicfilewriter.h"
#include "base/fileutil.h"
#include "base/hexencoding.h"
#include "base/logging.h"
#include "base/stringutil.h"

namespace platform {
namespace {

constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
constexpr unsigned char kFormatVersion = 1;
// Binds a sealed text to its use, so that it cannot be passed off as something else.
constexpr std::string_view kAssociatedData = "quillor user data v1";
constexpr const char* kKeyFileName = "data-protection.key";

using Key = std::array<unsigned char, kKeySize>;

const SecretSchema* KeySchema() {
  static const SecretSchema schema = {
      "org.quillor.DataProtectionKey",
      SECRET_SCHEMA_NONE,
      {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &schema;
}
constexpr const char* kKeyPurpose = "settings-passwords";

std::mutex& KeyLock() {
  static std::mutex lock;
  return lock;
}
std::optional<Key>& CachedKey() {
  static std::optional<Key> key;
  return key;
}
std::filesystem::path& ForcedKeyFile() {
  static std::filesystem::path path;
  return path;
}

std::string ToHex(const Key& key) {
  return base::HexEncode(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()),
                         base::HexDigits::kLower);
}

// A key written as hexadecimal digits. White space around it (the key file's line break, or what
// an editor or a copy added) is no part of it.
bool FromHex(std::string_view hex, Key* key) {
  hex = base::TrimWhitespaceASCII(hex);
  if (hex.size() != kKeySize * 2)
    return false;
  std::string bytes;
  bool ok = base::HexDecode(hex, &bytes);
  if (ok)
    std::memcpy(key->data(), bytes.data(), kKeySize);
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return ok;
}

bool NewKey(Key* key) { return RAND_bytes(key->data(), static_cast<int>(key->size())) == 1; }

// What a key file turned out to be.
enum class KeyFileState {
  kRead,
  kMissing,
  // A regular file of this user, read whole, that holds no key: only this may be replaced.
  kDamaged,
  // Anything else (a file of another user, no regular file, EACCES, EMFILE, EIO, ...): logged as
  // an error and left alone, since it may still hold the key that opens the sealed passwords.
  kUnusable,
};

// Reads the key file at `path`, following symbolic links.
KeyFileState ReadKeyFile(const std::filesystem::path& path, Key* key) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT)
      return KeyFileState::kMissing;
    LOG(ERROR) << "cannot open the data protection key file " << path.string() << ": "
               << std::strerror(errno);
    return KeyFileState::kUnusable;
  }
  struct stat st;
  const char* problem = nullptr;
  if (::fstat(fd, &st) != 0)
    problem = std::strerror(errno);
  else if (!S_ISREG(st.st_mode))
    problem = "not a regular file";
  else if (st.st_uid != ::geteuid())
    problem = "it belongs to another user";
  // A key is 64 hexadecimal digits and a line break, maybe with some white space around; a file
  // that fills the buffer is longer than any key file.
  char buffer[1024];
  size_t size = 0;
  while (!problem && size < sizeof(buffer)) {
    ssize_t n = ::read(fd, buffer + size, sizeof(buffer) - size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      problem = std::strerror(errno);
    if (n <= 0)
      break;
    size += static_cast<size_t>(n);
  }
  if (!problem && (st.st_mode & 077) != 0)
    ::fchmod(fd, 0600);
  ::close(fd);
  KeyFileState state = KeyFileState::kUnusable;
  if (problem) {
    LOG(ERROR) << "cannot read the data protection key file " << path.string() << ": " << problem;
  } else if (size < sizeof(buffer) && FromHex(std::string_view(buffer, size), key)) {
    state = KeyFileState::kRead;
  } else {
    state = KeyFileState::kDamaged;
  }
  OPENSSL_cleanse(buffer, sizeof(buffer));
  return state;
}

bool MakeFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec))
    return true;
  if (!folder.parent_path().empty() && folder.parent_path() != folder) {
    if (!MakeFolder(folder.parent_path()))
      return false;
  }
  return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// Writes a new key file. When `replace` is false and another process made the file first, its key
// is taken instead.
bool WriteKeyFile(const std::filesystem::path& path, bool replace, Key* key) {
  if (!MakeFolder(path.parent_path()))
    return false;
  base::AtomicFileWriter writer(path, 0600);
  std::string hex = ToHex(*key) + "\n";
  bool ok = writer.is_open() && base::WriteAll(writer.file(), hex);
  OPENSSL_cleanse(hex.data(), hex.size());
  if (ok && replace)
    return writer.Commit();
  if (ok && !writer.CommitIfAbsent())
    ok = errno == EEXIST && ReadKeyFile(path, key) == KeyFileState::kRead;
  return ok;
}

// Keeps a key file that is about to be replaced under a new name beside it,
// "<name>.replaced-<local time>", so that whatever it holds can still be had by hand. The file is
// linked there, and the new key's rename then takes the old name. Nothing when no such name can
// be made: the file must then not be replaced.
std::optional<std::filesystem::path> KeepAside(const std::filesystem::path& path) {
  char stamp[32] = {};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local))
    std::strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &local);
  const std::string base_name = path.string() + ".replaced-" + stamp;
  // Replaced twice within a second: a count keeps the names apart.
  constexpr int kMaxTries = 100;
  for (int i = 1; i <= kMaxTries; ++i) {
    std::string name = i == 1 ? base_name : base_name + "-" + std::to_string(i);
    if (::link(path.c_str(), name.c_str()) == 0)
      return std::filesystem::path(name);
    if (errno != EEXIST) {
      LOG(ERROR) << "cannot keep the data protection key file " << path.string() << " as " << name
                 << ": " << std::strerror(errno);
      return std::nullopt;
    }
  }
  LOG(ERROR) << "cannot keep the data protection key file " << path.string()
             << " aside: " << base_name << " and the names after it are taken";
  return std::nullopt;
}

bool KeyFromFile(const std::filesystem::path& path, Key* key) {
  switch (ReadKeyFile(path, key)) {
    case KeyFileState::kRead:
      return true;
    case KeyFileState::kUnusable:
      return false;
    case KeyFileState::kMissing:
      return NewKey(key) && WriteKeyFile(path, false, key);
    case KeyFileState::kDamaged: {
      // A fresh key at least lets new settings be kept. The old file is kept aside, since a user
      // may still mend it and open what was sealed under it. A link keeps pointing where it did:
      // the file it names is replaced.
      std::error_code ec;
      std::filesystem::path target = std::filesystem::canonical(path, ec);
      if (ec)
        target = path;
      std::optional<std::filesystem::path> kept = KeepAside(target);
      if (!kept)
        return false;
      LOG(WARNING) << "the data protection key file " << target.string()
                   << " holds no key; it is kept as " << kept->string()
                   << " and a new key takes its place";
      return NewKey(key) && WriteKeyFile(target, true, key);
    }
  }
  return false;
}

// The keyring calls of libsecret, loaded when the key is first needed: most starts never ask
// for it, and the library then costs them nothing.
struct SecretFunctions {
  decltype(&secret_password_lookupv_sync) lookup;
  decltype(&secret_password_storev_sync) store;
  decltype(&secret_password_free) free_password;
};

// Null when libsecret cannot be loaded; the keyring then counts as not running.
const SecretFunctions* Secret() {
  static const SecretFunctions* functions = []() -> const SecretFunctions* {
    void* library = dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char* reason = dlerror();
      LOG(INFO) << "no keyring for the data protection key: " << (reason ? reason : "no libsecret");
      return nullptr;
    }
    static SecretFunctions loaded{
        reinterpret_cast<decltype(&secret_password_lookupv_sync)>(
            dlsym(library, "secret_password_lookupv_sync")),
        reinterpret_cast<decltype(&secret_password_storev_sync)>(
            dlsym(library, "secret_password_storev_sync")),
        reinterpret_cast<decltype(&secret_password_free)>(dlsym(library, "secret_password_free"))};
    if (!loaded.lookup || !loaded.store || !loaded.free_password) {
      LOG(INFO) << "no keyring for the data protection key: libsecret lacks a call";
      return nullptr;
    }
    return &loaded;
  }();
  return functions;
}

// The attributes that name the key in the keyring.
GHashTable* KeyAttributes() {
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("purpose"), const_cast<char*>(kKeyPurpose));
  return attributes;
}

enum class KeyringAnswer { kFound, kMissing, kUnavailable };

KeyringAnswer LookUpKeyring(Key* key) {
  const SecretFunctions* secret_functions = Secret();
  if (!secret_functions)
    return KeyringAnswer::kUnavailable;
  GError* error = nullptr;
  GHashTable* attributes = KeyAttributes();
  gchar* secret = secret_functions->lookup(KeySchema(), attributes, nullptr, &error);
  g_hash_table_unref(attributes);
  if (error) {
    LOG(INFO) << "no keyring for the data protection key: " << error->message;
    g_error_free(error);
    return KeyringAnswer::kUnavailable;
  }
  if (!secret)
    return KeyringAnswer::kMissing;
  bool ok = FromHex(secret, key);
  secret_functions->free_password(secret);
  if (!ok)
    LOG(WARNING) << "the data protection key in the keyring is malformed";
  return ok ? KeyringAnswer::kFound : KeyringAnswer::kMissing;
}

bool StoreInKeyring(const Key& key) {
  const SecretFunctions* secret_functions = Secret();
  if (!secret_functions)
    return false;
  GError* error = nullptr;
  std::string hex = ToHex(key);
  GHashTable* attributes = KeyAttributes();
  gboolean ok = secret_functions->store(KeySchema(), attributes, SECRET_COLLECTION_DEFAULT,
                                        "Quillor settings key", hex.c_str(), nullptr, &error);
  g_hash_table_unref(attributes);
  OPENSSL_cleanse(hex.data(), hex.size());
  if (error) {
    LOG(INFO) << "cannot keep the data protection key in the keyring: " << error->message;
    g_error_free(error);
    return false;
  }
  return ok;
}

bool LoadKey(Key* key) {
  std::lock_guard<std::mutex> hold(KeyLock());
  if (CachedKey()) {
    *key = *CachedKey();
    return true;
  }
  std::filesystem::path forced = ForcedKeyFile();
  if (forced.empty()) {
    const char* env = std::getenv("QUILLOR_DATA_KEY_FILE");
    if (env && *env)
      forced = env;
  }
  bool ok = false;
  if (!forced.empty()) {
    ok = KeyFromFile(forced, key);
  } else {
    std::filesystem::path file = DefaultDataProtectionKeyFile();
    switch (LookUpKeyring(key)) {
      case KeyringAnswer::kFound:
        ok = true;
        break;
      case KeyringAnswer::kUnavailable:
        ok = KeyFromFile(file, key);
        break;
      case KeyringAnswer::kMissing:
        // A key file made while no keyring ran stays in use, so that what it sealed still opens;
        // one that cannot be read now is not given up for a new key.
        switch (ReadKeyFile(file, key)) {
          case KeyFileState::kRead:
            ok = true;
            break;
          case KeyFileState::kUnusable:
            break;
          case KeyFileState::kMissing:
          case KeyFileState::kDamaged:
            ok = NewKey(key) && (StoreInKeyring(*key) || KeyFromFile(file, key));
            break;
        }
        break;
    }
  }
  if (!ok) {
    LOG(ERROR) << "no data protection key can be had";
    return false;
  }
  CachedKey() = *key;
  return true;
}

}  // namespace

std::filesystem::path DefaultDataProtectionKeyFile() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::filesystem::path base;
  if (config && config[0] == '/') {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
      const passwd* entry = ::getpwuid(::geteuid());
      home = entry ? entry->pw_dir : "/";
    }
    base = std::filesystem::path(home) / ".config";
  }
  return base / "quillor" / kKeyFileName;
}

void UseDataProtectionKeyFile(const std::filesystem::path& path) {
  std::lock_guard<std::mutex> hold(KeyLock());
  ForcedKeyFile() = path;
  if (CachedKey())
    OPENSSL_cleanse(CachedKey()->data(), kKeySize);
  CachedKey().reset();
}

bool ProtectUserData(std::string_view plain, std::string* sealed) {
  sealed->clear();
  Key key;
  if (!LoadKey(&key))
    return false;
  unsigned char nonce[kNonceSize];
  if (RAND_bytes(nonce, sizeof(nonce)) != 1)
    return false;

  std::string out(1 + kNonceSize + plain.size() + kTagSize, '\0');
  auto* bytes = reinterpret_cast<unsigned char*>(out.data());
  bytes[0] = kFormatVersion;
  std::memcpy(bytes + 1, nonce, kNonceSize);
  unsigned char* cipher = bytes + 1 + kNonceSize;

  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len = 0, final_len = 0;
  bool ok =
      ctx && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
      EVP_EncryptInit_ex(ctx, nullptr, nullptr, key.data(), nonce) == 1 &&
      EVP_EncryptUpdate(ctx, nullptr, &len,
                        reinterpret_cast<const unsigned char*>(kAssociatedData.data()),
                        static_cast<int>(kAssociatedData.size())) == 1 &&
      EVP_EncryptUpdate(ctx, cipher, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                        static_cast<int>(plain.size())) == 1 &&
      EVP_EncryptFinal_ex(ctx, cipher + len, &final_len) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, cipher + plain.size()) == 1;
  EVP_CIPHER_CTX_free(ctx);
  OPENSSL_cleanse(key.data(), key.size());
  if (!ok)
    return false;
  *sealed = std::move(out);
  return true;
}

bool UnprotectUserData(std::string_view sealed, std::string* plain) {
  plain->clear();
  if (sealed.size() < 1 + kNonceSize + kTagSize ||
      static_cast<unsigned char>(sealed[0]) != kFormatVersion) {
    return false;
  }
  Key key;
  if (!LoadKey(&key))
    return false;
  const auto* bytes = reinterpret_cast<const unsigned char*>(sealed.data());
  const unsigned char* nonce = bytes + 1;
  const unsigned char* cipher = nonce + kNonceSize;
  size_t cipher_size = sealed.size() - 1 - kNonceSize - kTagSize;
  unsigned char tag[kTagSize];
  std::memcpy(tag, cipher + cipher_size, kTagSize);

  std::string out(cipher_size, '\0');
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len = 0, final_len = 0;
  bool ok =
      ctx && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
      EVP_DecryptInit_ex(ctx, nullptr, nullptr, key.data(), nonce) == 1 &&
      EVP_DecryptUpdate(ctx, nullptr, &len,
                        reinterpret_cast<const unsigned char*>(kAssociatedData.data()),
                        static_cast<int>(kAssociatedData.size())) == 1 &&
      EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len, cipher,
                        static_cast<int>(cipher_size)) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, tag) == 1 &&
      EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + len, &final_len) == 1;
  EVP_CIPHER_CTX_free(ctx);
  OPENSSL_cleanse(key.data(), key.size());
  if (!ok) {
    OPENSSL_cleanse(out.data(), out.size());
    return false;
  }
  *plain = std::move(out);
  return true;
}

}  // namespace platform
