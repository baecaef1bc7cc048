#pragma once

namespace gfx {

// The process's one factory of each kind that the drawing layer uses on Windows, made on first use
// and kept to the end: Direct2D's (ID2D1Factory, multi-threaded, since canvases on several threads
// share it), DirectWrite's shared one (IDWriteFactory) and WIC's (IWICImagingFactory). Null when
// the system cannot make it. Asking for WIC's also readies COM on the calling thread, which may be
// a worker that never did. For this folder's Windows files, which name the interface.
template <typename Factory>
Factory* SystemFactory();

}  // namespace gfx
