#include "gfx/picturecache.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <string>

#include "base/logging.h"
#include "base/utfconvert.h"

namespace gfx {

namespace {

// An entry: this header, the variant's bytes, then the pixels as the image holds them (32-bit
// premultiplied, native byte order, rows top-down without padding). The cache belongs to one user
// on one machine, so native order is all it needs.
struct EntryHeader {
  char magic[8];
  uint64_t source_hash;
  uint64_t source_size;
  uint32_t variant_size;
  int32_t width;
  int32_t height;
  uint32_t reserved;
  // Of the variant and the pixels: a file cut short or garbled by a crash is a miss, never a
  // wrong picture.
  uint64_t checksum;
};
static_assert(sizeof(EntryHeader) == 48);

constexpr char kMagic[8] = {'Q', 'P', 'I', 'C', 'T', 'U', 'R', '1'};
// Larger pictures are decoded each time rather than kept.
constexpr int kMaxSide = 4096;

struct CacheState {
  std::mutex lock;
  std::filesystem::path folder;
};

CacheState& State() {
  static CacheState* state = new CacheState;
  return *state;
}

uint64_t Fnv1a(std::string_view bytes, uint64_t hash = 14695981039346656037ull) {
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

// A word-at-a-time FNV-1a: it only has to catch a file torn by a crash, and has to be cheap
// next to reading the pixels (zlib's CRC-32 took longer than the read itself).
uint64_t Checksum(std::string_view variant, const uint8_t* pixels, size_t pixel_bytes) {
  uint64_t hash = Fnv1a(variant);
  size_t i = 0;
  for (; i + 8 <= pixel_bytes; i += 8) {
    uint64_t word;
    std::memcpy(&word, pixels + i, 8);
    hash = (hash ^ word) * 1099511628211ull;
  }
  return Fnv1a(std::string_view(reinterpret_cast<const char*>(pixels + i), pixel_bytes - i), hash);
}

std::filesystem::path EntryPath(const std::filesystem::path& folder, uint64_t source_hash,
                                std::string_view variant) {
  uint64_t key =
      Fnv1a(variant, Fnv1a(std::string_view(reinterpret_cast<const char*>(&source_hash), 8)));
  char name[32];
  std::snprintf(name, sizeof(name), "%016llx.pic", static_cast<unsigned long long>(key));
  return folder / name;
}

// Reads exactly `size` bytes; false at the end of the file or on an error.
bool ReadExactly(std::ifstream& file, void* data, size_t size) {
  return static_cast<bool>(file.read(static_cast<char*>(data), static_cast<std::streamsize>(size)));
}

ImagePtr Load(const std::filesystem::path& path, uint64_t source_hash, uint64_t source_size,
              std::string_view variant) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error))
    return nullptr;
  uintmax_t file_size = std::filesystem::file_size(path, error);
  std::ifstream fd(path, std::ios::binary);
  if (error || !fd)
    return nullptr;
  ImagePtr image;
  EntryHeader header;
  std::string stored_variant(variant.size(), '\0');
  if (ReadExactly(fd, &header, sizeof(header)) &&
      std::memcmp(header.magic, kMagic, sizeof(kMagic)) == 0 && header.source_hash == source_hash &&
      header.source_size == source_size && header.variant_size == variant.size() &&
      header.width > 0 && header.height > 0 && header.width <= kMaxSide &&
      header.height <= kMaxSide &&
      static_cast<uint64_t>(file_size) ==
          sizeof(header) + variant.size() + uint64_t{4} * header.width * header.height &&
      ReadExactly(fd, stored_variant.data(), stored_variant.size()) && stored_variant == variant) {
    // Straight into the picture's own pixels: a large background is never held twice.
    image = Image::Create(header.width, header.height);
    size_t pixel_bytes = size_t{4} * header.width * header.height;
    if (image && image->stride() == header.width * 4 &&
        ReadExactly(fd, image->data(), pixel_bytes) &&
        Checksum(variant, image->data(), pixel_bytes) == header.checksum) {
      image->MarkDirty();
    } else {
      image.reset();
    }
  }
  return image;
}

void Store(const std::filesystem::path& folder, const std::filesystem::path& path,
           uint64_t source_hash, uint64_t source_size, std::string_view variant,
           const Image& image) {
  if (image.width() > kMaxSide || image.height() > kMaxSide || variant.size() > 4096)
    return;
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    std::filesystem::create_directories(folder, error);
    if (error) {
      LOG(WARNING) << "the picture cache " << base::PathToUTF8(folder)
                   << " cannot be made: " << error.message();
      return;
    }
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
  }
  size_t row_bytes = static_cast<size_t>(image.width()) * 4;
  std::string entry(sizeof(EntryHeader), '\0');
  entry.append(variant);
  const uint8_t* source = image.data();
  for (int y = 0; y < image.height(); ++y)
    entry.append(reinterpret_cast<const char*>(source + static_cast<size_t>(y) * image.stride()),
                 row_bytes);
  EntryHeader header{};
  std::memcpy(header.magic, kMagic, sizeof(kMagic));
  header.source_hash = source_hash;
  header.source_size = source_size;
  header.variant_size = static_cast<uint32_t>(variant.size());
  header.width = image.width();
  header.height = image.height();
  header.checksum = Checksum(
      variant, reinterpret_cast<const uint8_t*>(entry.data()) + sizeof(header) + variant.size(),
      row_bytes * image.height());
  std::memcpy(entry.data(), &header, sizeof(header));

  // Written beside the entry and renamed over it, so that a reader (another instance) sees the
  // old entry, the new one or none. No flush to disk: a file torn by a crash fails its checksum.
  thread_local std::mt19937_64 random{std::random_device{}()};
  char suffix[24];
  std::snprintf(suffix, sizeof(suffix), ".%016llx", static_cast<unsigned long long>(random()));
  std::filesystem::path temp =
      folder / base::UTF8ToPath("." + base::PathToUTF8(path.filename()) + suffix);
  bool ok = false;
  {
    std::ofstream file(temp, std::ios::binary | std::ios::trunc);
    ok = file && file.write(entry.data(), static_cast<std::streamsize>(entry.size())) &&
         (file.close(), !file.fail());
  }
  if (ok)
    std::filesystem::rename(temp, path, error);
  if (!ok || error) {
    LOG(WARNING) << "a picture could not be kept in " << base::PathToUTF8(folder);
    std::filesystem::remove(temp, error);
  }
}

}  // namespace

// static
void PictureCache::Enable(std::filesystem::path folder) {
  std::lock_guard<std::mutex> hold(State().lock);
  State().folder = std::move(folder);
}

// static
void PictureCache::Disable() { Enable({}); }

// static
ImagePtr PictureCache::GetOrDecode(std::string_view source, std::string_view variant,
                                   const std::function<ImagePtr()>& decode) {
  std::filesystem::path folder;
  {
    std::lock_guard<std::mutex> hold(State().lock);
    folder = State().folder;
  }
  if (folder.empty())
    return decode();
  uint64_t source_hash = Fnv1a(source);
  std::filesystem::path path = EntryPath(folder, source_hash, variant);
  if (ImagePtr image = Load(path, source_hash, source.size(), variant))
    return image;
  ImagePtr image = decode();
  if (image)
    Store(folder, path, source_hash, source.size(), variant, *image);
  return image;
}

}  // namespace gfx
