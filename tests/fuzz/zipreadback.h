#pragma once

// Reading an archive the targets wrote back with libzip, shared by the archive fuzz targets.
#include <zip.h>

#include <string>

#include "base/utfconvert.h"

// Names the save packer lets through: UTF-8 without control characters other than tab, CR and LF.
// libzip reads other bytes as CP437, and then two names may read the same (which it refuses with
// ZIP_CHECKCONS) or a name may be refused outright.
inline bool IsNameEveryReaderTakes(const std::string& name) {
  for (unsigned char c : name) {
    if (c < 0x20 && c != '\t' && c != '\r' && c != '\n')
      return false;
  }
  return base::IsValidUTF8(name);
}

// The whole contents of entry `index`; false when it cannot be read to its end.
inline bool ReadEntry(zip_t* archive, zip_uint64_t index, std::string* bytes) {
  zip_file_t* file = zip_fopen_index(archive, index, 0);
  if (!file)
    return false;
  bytes->clear();
  char buffer[65536];
  zip_int64_t n;
  while ((n = zip_fread(file, buffer, sizeof(buffer))) > 0)
    bytes->append(buffer, static_cast<size_t>(n));
  zip_fclose(file);
  return n == 0;
}
