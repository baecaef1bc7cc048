/*
 * Checks uploaded world-save ZIPs and builds ZIPs in memory, with libzip working on memory buffers
 * rather than files. CheckSaveArchive opens the bytes read-only with a consistency check, then
 * reads every file entry to its end. Damage, a missing Players entry or save file, or too much
 * inflated data therefore shows up before the bytes are accepted. BuildZipArchive writes entries
 * into a kept buffer source and reads the finished archive back out of it. MakeDemoSaveArchive
 * uses it to make a save that passes CheckSaveArchive's name checks.
 */
#include "savearchive.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

namespace sandbox {
namespace {

// Folds ASCII letters only, going through unsigned char so that bytes above 127 never reach
// tolower as negative values.
std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Deleter for the unique_ptr below; zip_discard frees the archive and its source without writing
// anything back.
struct ZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};

}  // namespace

bool CheckSaveArchive(std::string_view bytes, uint64_t max_inflated_bytes, std::string* why) {
  auto fail = [&](std::string text) {
    if (why)
      *why = std::move(text);
    return false;
  };
  if (bytes.empty())
    return fail("the archive is empty");
  zip_error_t error;
  zip_error_init(&error);
  // The buffer source only borrows `bytes` (a last argument of 0 means libzip never frees it), so
  // `bytes` must stay alive until the archive is discarded.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!source) {
    zip_error_fini(&error);
    return fail("cannot read the archive");
  }
  std::unique_ptr<zip_t, ZipCloser> archive(
      zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (!archive) {
    std::string text = std::string("not a ZIP archive: ") + zip_error_strerror(&error);
    // When opening fails the source still belongs to the caller, so it is freed here; once the
    // archive is open, it owns the source.
    zip_source_free(source);
    zip_error_fini(&error);
    return fail(text);
  }
  zip_error_fini(&error);

  zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  if (count <= 0)
    return fail("the archive has no entries");
  bool has_players = false;
  bool has_save = false;
  zip_uint64_t total = 0;
  // One 64 KiB scratch buffer is reused for every entry; what is read into it is thrown away, and
  // only the byte counts matter.
  std::string buffer(64 * 1024, '\0');
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0 ||
        !(st.valid & ZIP_STAT_NAME))
      return fail("unreadable entry " + std::to_string(i));
    std::string name = Lower(st.name);
    // Only the top level matches: "Players", "players/" and "PLAYERS/abc.sav" count, but
    // "World/Players/abc.sav" does not.
    if (name == "players" || name == "players/" || name.rfind("players/", 0) == 0)
      has_players = true;
    bool is_folder = !name.empty() && name.back() == '/';
    // The size test keeps a bare ".sav" from counting; a name like "Players/x.sav" sets both
    // flags.
    if (!is_folder && name.size() > 4 && name.compare(name.size() - 4, 4, ".sav") == 0)
      has_save = true;
    if (is_folder)
      continue;
    // Reading an entry to its end makes libzip compare its checksum.
    zip_file_t* file = zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(i), 0);
    if (!file)
      return fail(std::string("cannot open entry ") + st.name + ": " + zip_strerror(archive.get()));
    zip_int64_t n;
    // The limit applies to the bytes actually inflated across all entries, not to the sizes the
    // directory claims. With a limit of 100000, the second 64 KiB chunk (131072 bytes in total)
    // already fails, even in the middle of an entry.
    while ((n = zip_fread(file, buffer.data(), buffer.size())) > 0) {
      total += static_cast<zip_uint64_t>(n);
      if (total > max_inflated_bytes) {
        zip_fclose(file);
        return fail("the archive inflates to more than " + std::to_string(max_inflated_bytes) +
                    " bytes");
      }
    }
    // zip_fread returns 0 at the end and -1 on an error such as a checksum mismatch; the message
    // is copied before zip_fclose frees the file.
    bool read_ok = n == 0;
    std::string detail = read_ok ? std::string() : zip_file_strerror(file);
    zip_fclose(file);
    if (!read_ok)
      return fail(std::string("damaged entry ") + st.name + ": " + detail);
  }
  if (!has_players)
    return fail("the archive holds no \"Players\" entry");
  if (!has_save)
    return fail("the archive holds no save file (.sav)");
  return true;
}

std::string BuildZipArchive(const std::vector<std::pair<std::string, std::string>>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_error_fini(&error);
  if (!buffer)
    return {};
  // Raising the source's reference count keeps the buffer alive after zip_close, and the written
  // archive is read back from that buffer.
  zip_source_keep(buffer);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, nullptr);
  if (!archive) {
    // Because of the extra reference, a failed open leaves two references to drop.
    zip_source_free(buffer);
    zip_source_free(buffer);
    return {};
  }
  bool ok = true;
  for (const auto& [name, contents] : entries) {
    // The source borrows `contents`, which outlives zip_close below.
    zip_source_t* data = zip_source_buffer(archive, contents.data(), contents.size(), 0);
    if (!data || zip_file_add(archive, name.c_str(), data, ZIP_FL_ENC_UTF_8) < 0) {
      zip_source_free(data);
      ok = false;
      break;
    }
  }
  if (!ok || zip_close(archive) != 0) {
    zip_discard(archive);  // zip_close leaves the archive open when it fails
    zip_source_free(buffer);
    return {};
  }
  std::string out;
  // The finished archive is read out of the buffer in 16 KiB chunks; if the source cannot be
  // opened, the result is empty, the same as a failure.
  if (zip_source_open(buffer) == 0) {
    char chunk[16384];
    zip_int64_t n;
    while ((n = zip_source_read(buffer, chunk, sizeof(chunk))) > 0)
      out.append(chunk, static_cast<size_t>(n));
    zip_source_close(buffer);
  }
  zip_source_free(buffer);
  return out;
}

// Every entry name ends in ".sav" and one lies under "Players/", so the result passes
// CheckSaveArchive's name checks.
std::string MakeDemoSaveArchive(std::string_view world_name) {
  std::string level = "GVAS demo world: " + std::string(world_name) + "\n";
  return BuildZipArchive({
      {"Level.sav", level},
      {"LevelMeta.sav", "GVAS demo meta\n"},
      {"Players/00000000000000000000000000000001.sav", "GVAS demo player\n"},
  });
}

}  // namespace sandbox
