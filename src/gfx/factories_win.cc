#include "gfx/factories_win.h"

#include <windows.h>

#include <d2d1.h>
#include <dwrite.h>
#include <wincodec.h>

#include <type_traits>

#include "base/logging.h"

namespace gfx {

namespace {

// COM for the calling thread, once, released when the thread ends. A thread that runs COM in
// another mode already (the UI thread's apartment) keeps it: the factories work there too.
void EnsureComOnThisThread() {
  thread_local struct Com {
    Com() : initialized(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
    ~Com() {
      if (initialized)
        CoUninitialize();
    }
    bool initialized;
  } com;
}

template <typename Factory>
Factory* MakeFactory() {
  Factory* factory = nullptr;
  HRESULT result = E_FAIL;
  if constexpr (std::is_same_v<Factory, ID2D1Factory>) {
    D2D1_FACTORY_OPTIONS options{};
    result = D2D1CreateFactory(D2D1_FACTORY_TYPE_MULTI_THREADED, __uuidof(ID2D1Factory), &options,
                               reinterpret_cast<void**>(&factory));
  } else if constexpr (std::is_same_v<Factory, IDWriteFactory>) {
    result = DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                 reinterpret_cast<IUnknown**>(&factory));
  } else {
    static_assert(std::is_same_v<Factory, IWICImagingFactory>);
    result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                              IID_PPV_ARGS(&factory));
  }
  if (FAILED(result)) {
    LOG(ERROR) << "a drawing factory could not be made (HRESULT 0x" << std::hex
               << static_cast<unsigned long>(result) << ")";
    return nullptr;
  }
  return factory;
}

}  // namespace

template <typename Factory>
Factory* SystemFactory() {
  if constexpr (std::is_same_v<Factory, IWICImagingFactory>)
    EnsureComOnThisThread();
  // Never released: drawing may go on until the process ends.
  static Factory* const factory = MakeFactory<Factory>();
  return factory;
}

template ID2D1Factory* SystemFactory<ID2D1Factory>();
template IDWriteFactory* SystemFactory<IDWriteFactory>();
template IWICImagingFactory* SystemFactory<IWICImagingFactory>();

}  // namespace gfx
