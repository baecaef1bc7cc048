#include "ui/resourcemanager.h"

#include <zip.h>

#include <pugixml.hpp>

#include "base/fileutil.h"
#include "ui/uiutil.h"

namespace ui {

namespace {

zip_t* OpenZip(const void* data, size_t size) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* src = zip_source_buffer_create(data, size, 0, &error);
  if (!src) {
    zip_error_fini(&error);
    return nullptr;
  }
  zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &error);
  if (!za)
    zip_source_free(src);
  zip_error_fini(&error);
  return za;
}

// The largest file read from a package; the skin's files are far smaller.
constexpr zip_uint64_t kMaxFileSize = 64 << 20;

// Reads an entry to its end, which is where libzip compares its checksum: a damaged entry fails
// instead of reading as other bytes. True when it held exactly `size` bytes (the size the archive
// states, which a damaged archive may misstate: the buffer grows with what is read).
bool ReadWholeEntry(zip_file_t* file, zip_uint64_t size, std::string* bytes) {
  bytes->reserve(size);
  char chunk[65536];
  for (;;) {
    zip_int64_t got = zip_fread(file, chunk, sizeof(chunk));
    if (got < 0)
      return false;
    if (got == 0)
      return bytes->size() == size;
    bytes->append(chunk, static_cast<size_t>(got));
    if (bytes->size() > size)
      return false;
  }
}

}  // namespace

CResourceManager& CResourceManager::GetInstance() {
  static CResourceManager* instance = new CResourceManager;
  return *instance;
}

std::string CResourceManager::NormalizeName(std::string_view name) {
  std::string out = ToLower(name);
  for (auto& c : out)
    if (c == '\\')
      c = '/';
  while (!out.empty() && out.front() == '/')
    out.erase(out.begin());
  return out;
}

bool CResourceManager::SetResourceZip(const void* data, size_t size) {
  zip_data_ = nullptr;
  zip_size_ = 0;
  entries_.clear();
  if (!data || size == 0)
    return false;
  zip_t* za = OpenZip(data, size);
  if (!za)
    return false;
  zip_int64_t n = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* name = zip_get_name(za, static_cast<zip_uint64_t>(i), 0);
    if (name)
      entries_[NormalizeName(name)] = i;
  }
  zip_discard(za);
  zip_data_ = data;
  zip_size_ = size;
  return true;
}

void CResourceManager::SetResourcePath(const std::filesystem::path& folder) { folder_ = folder; }

void CResourceManager::Reset() {
  zip_data_ = nullptr;
  zip_size_ = 0;
  entries_.clear();
  folder_.clear();
  texts_.clear();
}

bool CResourceManager::HasFile(std::string_view name) const {
  if (zip_data_)
    return entries_.count(NormalizeName(name)) > 0;
  std::string dummy;
  return ReadFile(name, &dummy);
}

bool CResourceManager::ReadFile(std::string_view name, std::string* bytes) const {
  bytes->clear();
  std::string key = NormalizeName(name);
  if (key.empty())
    return false;
  if (zip_data_) {
    auto it = entries_.find(key);
    if (it == entries_.end())
      return false;
    zip_t* za = OpenZip(zip_data_, zip_size_);
    if (!za)
      return false;
    bool ok = false;
    zip_stat_t st;
    if (zip_stat_index(za, it->second, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) &&
        st.size <= kMaxFileSize) {
      zip_file_t* f = zip_fopen_index(za, it->second, 0);
      if (f) {
        ok = ReadWholeEntry(f, st.size, bytes);
        zip_fclose(f);
      }
    }
    zip_discard(za);
    if (!ok)
      bytes->clear();
    return ok;
  }
  if (folder_.empty())
    return false;
  // Without a package, files come from the folder; the name must stay inside it.
  std::filesystem::path rel;
  std::string plain(name);
  for (auto& c : plain)
    if (c == '\\')
      c = '/';
  rel = std::filesystem::path(plain).lexically_normal();
  // Any root refuses the name: on Windows "/x" (the current drive's root) and "C:x" are no
  // absolute paths, yet lead out of the folder too.
  if (rel.has_root_path() || (!rel.empty() && *rel.begin() == ".."))
    return false;
  std::filesystem::path path = folder_ / rel;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    // Find the name without regard to case, one level at a time.
    std::filesystem::path cur = folder_;
    for (const auto& part : rel) {
      bool found = false;
      for (const auto& entry : std::filesystem::directory_iterator(cur, ec)) {
        if (EqualsNoCase(entry.path().filename().string(), part.string())) {
          cur = entry.path();
          found = true;
          break;
        }
      }
      if (!found)
        return false;
    }
    path = cur;
    if (!std::filesystem::is_regular_file(path, ec))
      return false;
  }
  return base::ReadFileToString(path, bytes);
}

bool CResourceManager::LoadLanguage(std::string_view name) {
  std::string xml;
  if (!ReadFile(name, &xml))
    return false;
  return LoadLanguageFromString(xml);
}

bool CResourceManager::LoadLanguageFromString(std::string_view xml) {
  pugi::xml_document doc;
  if (!doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8))
    return false;
  pugi::xml_node root = doc.document_element();
  if (!root)
    return false;
  for (pugi::xml_node child : root.children()) {
    if (child.type() != pugi::node_element || !EqualsNoCase(child.name(), "text"))
      continue;
    const char* id = nullptr;
    const char* value = nullptr;
    for (pugi::xml_attribute a : child.attributes()) {
      if (EqualsNoCase(a.name(), "id"))
        id = a.value();
      else if (EqualsNoCase(a.name(), "value"))
        value = a.value();
    }
    if (id && value)
      texts_[id] = value;
  }
  return true;
}

std::string CResourceManager::GetText(std::string_view id) const {
  if (id.empty())
    return {};
  auto it = texts_.find(id);
  if (it != texts_.end())
    return it->second;
  return std::string(id);
}

}  // namespace ui
