// LoadSkinPackage over the bytes the build packed from the skin folder.
#include <cstddef>
#include <cstdint>

#include "resourceloader.h"

extern const uint8_t kQuillorSkinPackage[];
extern const size_t kQuillorSkinPackageSize;

void LoadSkinPackage() {
  // The bytes are part of the executable image and stay valid for the life of the process.
  LoadSkinPackageFromMemory(kQuillorSkinPackage, kQuillorSkinPackageSize);
}
