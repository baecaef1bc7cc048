#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace ui {

// Where the toolkit's files come from (a ZIP package in memory, or a folder), and the language
// text table. One per process; UI thread only.
//
// Files are named by their path inside the package: a backslash and a slash both separate
// folders, and letter case is ignored.
class CResourceManager {
 public:
  static CResourceManager& GetInstance();

  // Uses the ZIP archive at `data` (not copied: it must stay valid while in use). False, and no
  // package, when the bytes are no readable ZIP.
  bool SetResourceZip(const void* data, size_t size);
  // Files come from this folder when no package is set (tests and tools).
  void SetResourcePath(const std::filesystem::path& folder);
  bool HasPackage() const { return !entries_.empty() || zip_data_ != nullptr; }
  // Forgets the package, the folder and the text table.
  void Reset();

  // Reads a whole file of the package (or folder). False when missing or unreadable.
  bool ReadFile(std::string_view name, std::string* bytes) const;
  bool HasFile(std::string_view name) const;

  // Loads a text table: <Res><Text id="..." value="..."/>...</Res>. Element and attribute names
  // are compared without case; the last duplicate wins. False when the file is missing or no
  // XML with a root; the table is then left empty.
  bool LoadLanguage(std::string_view name);
  bool LoadLanguageFromString(std::string_view xml);
  // The text of an id; an empty id gives "", an unknown one gives the id itself.
  std::string GetText(std::string_view id) const;
  void ClearTexts() { texts_.clear(); }
  size_t text_count() const { return texts_.size(); }

 private:
  CResourceManager() = default;
  static std::string NormalizeName(std::string_view name);

  const void* zip_data_ = nullptr;
  size_t zip_size_ = 0;
  std::map<std::string, long long> entries_;  // normalized name -> index in the archive
  std::filesystem::path folder_;
  std::map<std::string, std::string, std::less<>> texts_;
};

}  // namespace ui
