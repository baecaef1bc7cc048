// The skin package: a ZIP archive handed to the toolkit in memory, whose files the program reads
// by name. Whatever the bytes, handing them over and reading every file they name must not crash
// or allocate what the archive merely claims; a file that reads is exactly its entry's bytes.
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "fuzzcheck.h"
#include "publicmodel/threads/vantorthread.h"
#include "resourceloader.h"
#include "ui/resourcemanager.h"
#include "ui/uiutil.h"

// The working folder's clean-up runs on the File thread, which the package reader never needs.
bool VantorThread::PostTask(ID, const base::Location&, base::OnceClosure) { return false; }

namespace {

// Larger entries are read by the resource manager alone (it must refuse or read them without
// trusting their sizes); the check below reads only small ones itself.
constexpr zip_uint64_t kMaxCheckedSize = 1 << 20;

std::string NormalizedName(const std::string& name) {
  std::string out = ui::ToLower(name);
  for (char& c : out) {
    if (c == '\\')
      c = '/';
  }
  return out.substr(std::min(out.find_first_not_of('/'), out.size()));
}

// Reads entry `index` with libzip directly: the bytes, or false when it cannot be read whole.
bool ReadEntry(zip_t* archive, zip_uint64_t index, std::string* bytes) {
  zip_stat_t st;
  if (zip_stat_index(archive, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
      st.size > kMaxCheckedSize)
    return false;
  zip_file_t* file = zip_fopen_index(archive, index, 0);
  if (!file)
    return false;
  bytes->assign(st.size, '\0');
  zip_int64_t got = st.size ? zip_fread(file, bytes->data(), st.size) : 0;
  char extra;
  bool whole = got == static_cast<zip_int64_t>(st.size) && zip_fread(file, &extra, 1) == 0;
  zip_fclose(file);
  return whole;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ui::CResourceManager& resources = ui::CResourceManager::GetInstance();
  resources.Reset();
  if (!LoadSkinPackageFromMemory(data, size))
    return 0;

  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
  zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  zip_error_fini(&error);
  if (!archive) {
    zip_source_free(source);
    return 0;
  }
  // The entry a name finds is the last one of that name (letter case and separators aside).
  std::map<std::string, zip_uint64_t> found;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    if (const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0))
      found[name] = static_cast<zip_uint64_t>(i);
  }
  std::map<std::string, zip_uint64_t> last_by_key;
  for (const auto& [name, index] : found) {
    std::string key = NormalizedName(name);
    auto it = last_by_key.find(key);
    if (it == last_by_key.end() || it->second < index)
      last_by_key[key] = index;
  }
  for (const auto& [name, index] : found) {
    std::string key = NormalizedName(name);
    if (key.empty())
      continue;
    Check(resources.HasFile(name));
    std::string bytes;
    bool read = resources.ReadFile(name, &bytes);
    if (last_by_key[key] != index)
      continue;
    std::string expected;
    if (ReadEntry(archive, index, &expected))
      Check(read && bytes == expected);
    else if (read)
      Check(bytes.size() > kMaxCheckedSize);
  }
  zip_discard(archive);

  // What the program reads from its package.
  (void)ReadSkinFile("icon_norr.png");
  (void)ReadSkinFile("PalWorldSettings.ini");
  if (resources.LoadLanguage("language/en.xml"))
    (void)resources.GetText("res_err_server_conn");
  resources.ClearTexts();
  return 0;
}
