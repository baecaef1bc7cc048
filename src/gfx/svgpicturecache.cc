#include "gfx/svgpicturecache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "base/fileutil.h"
#include "base/logging.h"

namespace gfx {

namespace {

// An entry: this header, the variant's bytes, then the pixels as the image holds them (32-bit
// premultiplied, native byte order, rows top-down without padding). The cache belongs to one user
// on one machine, so native order is all it needs.
struct EntryHeader {
  char magic[8];
  uint64_t svg_hash;
  uint64_t svg_size;
  uint32_t variant_size;
  int32_t width;
  int32_t height;
  // CRC-32 of the variant and the pixels: a file cut short or garbled by a crash is a miss, never
  // a wrong picture.
  uint32_t checksum;
};
static_assert(sizeof(EntryHeader) == 40);

constexpr char kMagic[8] = {'Q', 'S', 'V', 'G', 'P', 'I', 'C', '1'};
// Larger pictures are drawn each time: they would cost more to read than to draw.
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

uint32_t Checksum(std::string_view variant, const uint8_t* pixels, size_t pixel_bytes) {
  uLong crc =
      crc32(0, reinterpret_cast<const Bytef*>(variant.data()), static_cast<uInt>(variant.size()));
  // Pictures are at most kMaxSide square, so the pixels fit one call's length.
  return static_cast<uint32_t>(crc32(crc, pixels, static_cast<uInt>(pixel_bytes)));
}

std::filesystem::path EntryPath(const std::filesystem::path& folder, uint64_t svg_hash,
                                std::string_view variant) {
  uint64_t key =
      Fnv1a(variant, Fnv1a(std::string_view(reinterpret_cast<const char*>(&svg_hash), 8)));
  char name[32];
  std::snprintf(name, sizeof(name), "%016llx.pic", static_cast<unsigned long long>(key));
  return folder / name;
}

ImagePtr Load(const std::filesystem::path& path, uint64_t svg_hash, uint64_t svg_size,
              std::string_view variant) {
  std::string contents;
  constexpr size_t kMaxFile = sizeof(EntryHeader) + 4096 + size_t{kMaxSide} * kMaxSide * 4;
  if (!base::ReadFileToString(path, &contents, kMaxFile) || contents.size() < sizeof(EntryHeader))
    return nullptr;
  EntryHeader header;
  std::memcpy(&header, contents.data(), sizeof(header));
  if (std::memcmp(header.magic, kMagic, sizeof(kMagic)) != 0 || header.svg_hash != svg_hash ||
      header.svg_size != svg_size || header.variant_size != variant.size() || header.width <= 0 ||
      header.height <= 0 || header.width > kMaxSide || header.height > kMaxSide)
    return nullptr;
  size_t row_bytes = size_t{static_cast<uint32_t>(header.width)} * 4;
  size_t pixel_bytes = row_bytes * static_cast<uint32_t>(header.height);
  if (contents.size() != sizeof(EntryHeader) + variant.size() + pixel_bytes ||
      contents.compare(sizeof(EntryHeader), variant.size(), variant) != 0)
    return nullptr;
  const auto* pixels =
      reinterpret_cast<const uint8_t*>(contents.data() + sizeof(EntryHeader) + variant.size());
  if (Checksum(variant, pixels, pixel_bytes) != header.checksum)
    return nullptr;
  ImagePtr image = Image::Create(header.width, header.height);
  if (!image)
    return nullptr;
  uint8_t* target = image->data();
  for (int y = 0; y < header.height; ++y)
    std::memcpy(target + static_cast<size_t>(y) * image->stride(), pixels + y * row_bytes,
                row_bytes);
  image->MarkDirty();
  return image;
}

void Store(const std::filesystem::path& folder, const std::filesystem::path& path,
           uint64_t svg_hash, uint64_t svg_size, std::string_view variant, const Image& image) {
  if (image.width() > kMaxSide || image.height() > kMaxSide || variant.size() > 4096)
    return;
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    std::filesystem::create_directories(folder, error);
    if (error) {
      LOG(WARNING) << "the picture cache " << folder.string()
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
  header.svg_hash = svg_hash;
  header.svg_size = svg_size;
  header.variant_size = static_cast<uint32_t>(variant.size());
  header.width = image.width();
  header.height = image.height();
  header.checksum = Checksum(
      variant, reinterpret_cast<const uint8_t*>(entry.data()) + sizeof(header) + variant.size(),
      row_bytes * image.height());
  std::memcpy(entry.data(), &header, sizeof(header));

  // Written beside the entry and renamed over it, so that a reader (another instance) sees the
  // old entry, the new one or none. No flush to disk: a file torn by a crash fails its checksum.
  std::string temp = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0)
    return;
  bool ok = base::WriteAll(fd, entry);
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    LOG(WARNING) << "a picture could not be kept in " << folder.string();
    ::unlink(temp.c_str());
  }
}

}  // namespace

// static
void SvgPictureCache::Enable(std::filesystem::path folder) {
  std::lock_guard<std::mutex> hold(State().lock);
  State().folder = std::move(folder);
}

// static
void SvgPictureCache::Disable() { Enable({}); }

// static
ImagePtr SvgPictureCache::GetOrDraw(std::string_view svg, std::string_view variant,
                                    const std::function<ImagePtr()>& draw) {
  std::filesystem::path folder;
  {
    std::lock_guard<std::mutex> hold(State().lock);
    folder = State().folder;
  }
  if (folder.empty())
    return draw();
  uint64_t svg_hash = Fnv1a(svg);
  std::filesystem::path path = EntryPath(folder, svg_hash, variant);
  if (ImagePtr image = Load(path, svg_hash, svg.size(), variant))
    return image;
  ImagePtr image = draw();
  if (image)
    Store(folder, path, svg_hash, svg.size(), variant, *image);
  return image;
}

}  // namespace gfx
