// LoadSkinPackage over the executable's resource "IDR_ZIPRES" of type "ZIPRES" (the skin folder's
// ZIP, src/resourceloader.cmake).
#include <windows.h>

#include "base/logging.h"
#include "resourceloader.h"

void LoadSkinPackage() {
  HRSRC resource = ::FindResourceW(nullptr, L"IDR_ZIPRES", L"ZIPRES");
  HGLOBAL loaded = resource ? ::LoadResource(nullptr, resource) : nullptr;
  const DWORD size = resource ? ::SizeofResource(nullptr, resource) : 0;
  const void* data = loaded ? ::LockResource(loaded) : nullptr;
  if (!data || size == 0) {
    LOG(ERROR) << "the executable holds no skin package";
    return;
  }
  // The resource is part of the loaded executable image and stays valid for the life of the
  // process.
  LoadSkinPackageFromMemory(data, size);
}
