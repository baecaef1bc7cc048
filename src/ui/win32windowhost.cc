#include "ui/win32windowhost.h"

#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>
#include <imm.h>
#include <windowsx.h>

// windows.h's macros that carry the toolkit's own names (the same values): ours are meant below.
#undef VK_BACK
#undef VK_TAB
#undef VK_RETURN
#undef VK_ESCAPE
#undef VK_SPACE
#undef VK_END
#undef VK_HOME
#undef VK_LEFT
#undef VK_UP
#undef VK_RIGHT
#undef VK_DOWN
#undef VK_DELETE
#undef MK_SHIFT
#undef MK_CONTROL
#undef SB_LINEUP
#undef SB_LINEDOWN
#undef DrawText

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "base/logging.h"
#include "base/utfconvert.h"
#include "gfx/canvas.h"
#include "gfx/image.h"
#include "ui/paintmanager.h"
#include "ui/windowimplbase.h"

namespace ui {
namespace {

// The executable's application icon.
constexpr int kIconResource = 139;
// Private messages of the window: a repaint asked for, and the first frame shown.
constexpr UINT kRepaintMessage = WM_APP + 0x10;
constexpr UINT kFirstFrameMessage = WM_APP + 0x11;
// The window's timer that holds a repaint back until the input waiting for the window is handled.
constexpr UINT_PTR kRepaintTimer = 1;

Win32WindowHost::AccessibilityFactory& AccessibilityFactoryHolder() {
  static Win32WindowHost::AccessibilityFactory factory;
  return factory;
}

std::wstring Wide(std::string_view utf8) { return base::UTF8ToPath(utf8).native(); }

std::string Utf8(const wchar_t* text, size_t length) {
  return base::PathToUTF8(std::filesystem::path(std::wstring(text, length)));
}

// The toolkit's modifier flags of the keyboard's state now.
uint16_t KeyModifiers() {
  uint16_t keys = 0;
  if (::GetKeyState(VK_SHIFT) < 0)
    keys |= MK_SHIFT;
  if (::GetKeyState(VK_CONTROL) < 0)
    keys |= MK_CONTROL;
  if (::GetKeyState(VK_MENU) < 0)
    keys |= MK_ALT;
  return keys;
}

// The same for a mouse message, whose wParam carries Shift and Control.
uint16_t MouseModifiers(WPARAM wparam) {
  uint16_t keys = 0;
  if (wparam & 0x0004)  // MK_SHIFT
    keys |= MK_SHIFT;
  if (wparam & 0x0008)  // MK_CONTROL
    keys |= MK_CONTROL;
  if (::GetKeyState(VK_MENU) < 0)
    keys |= MK_ALT;
  return keys;
}

// The toolkit's key code for the virtual keys it handles (the toolkit uses Windows' own codes);
// 0 for others. The numeric keypad's Enter, and its Home, End, arrows and Delete without Num Lock,
// arrive as these same keys.
uint32_t ToolkitKey(WPARAM vk) {
  switch (vk) {
    case VK_BACK:
    case VK_TAB:
    case VK_RETURN:
    case VK_ESCAPE:
    case VK_SPACE:
    case VK_END:
    case VK_HOME:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
    case VK_DELETE:
      return static_cast<uint32_t>(vk);
    default:
      break;
  }
  if (vk >= 'A' && vk <= 'Z')
    return static_cast<uint32_t>(vk);
  return 0;
}

// The DPI of a monitor, where the system tells it per monitor (Windows 8.1 and later).
int MonitorDpi(HMONITOR monitor) {
  using GetDpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  static const auto get_dpi_for_monitor = [] {
    HMODULE shcore = ::LoadLibraryW(L"shcore.dll");
    return shcore ? reinterpret_cast<GetDpiForMonitorFunction>(
                        reinterpret_cast<void*>(::GetProcAddress(shcore, "GetDpiForMonitor")))
                  : nullptr;
  }();
  UINT dpi_x = 0, dpi_y = 0;
  if (monitor && get_dpi_for_monitor &&
      SUCCEEDED(get_dpi_for_monitor(monitor, 0 /* MDT_EFFECTIVE_DPI */, &dpi_x, &dpi_y)))
    return static_cast<int>(dpi_x);
  return 0;
}

// The screen's DPI as GDI sees it: the system DPI (Wine's LogPixels).
int ScreenDpi() {
  HDC screen = ::GetDC(nullptr);
  int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSX) : 96;
  if (screen)
    ::ReleaseDC(nullptr, screen);
  return dpi;
}

// The window's messages that the paint manager hands to a control found by position or focus.
bool IsInputForControls(UINT message) {
  switch (message) {
    case WM_NCHITTEST:
    case WM_MOUSEMOVE:
    case WM_MOUSEHOVER:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
    case WM_CHAR:
      return true;
    default:
      return false;
  }
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* host = reinterpret_cast<Win32WindowHost*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (host) {
    bool handled = false;
    LRESULT result = host->HandleMessage(message, wparam, lparam, &handled);
    if (message == WM_NCDESTROY)
      ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    if (handled)
      return result;
  }
  return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

// An icon of `size` pixels from a picture, which keeps its shape, centred; null on failure.
HICON IconFromImage(const gfx::Image& picture, int size) {
  auto square = gfx::Image::Create(size, size);
  if (!square)
    return nullptr;
  {
    gfx::Canvas canvas(square.get());
    float scale = static_cast<float>(size) / std::max(picture.width(), picture.height());
    float w = picture.width() * scale, h = picture.height() * scale;
    gfx::Paint paint;
    canvas.DrawImageRect(
        picture, gfx::RectF(0, 0, picture.width(), picture.height()),
        gfx::RectF((size - w) / 2, (size - h) / 2, (size - w) / 2 + w, (size - h) / 2 + h), paint);
  }
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof(header);
  header.bV5Width = size;
  header.bV5Height = -size;  // top-down
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = ::GetDC(nullptr);
  HBITMAP color = ::CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                     &bits, nullptr, 0);
  ::ReleaseDC(nullptr, screen);
  if (!color)
    return nullptr;
  // Icons take straight (not premultiplied) alpha.
  const uint8_t* src = square->data();
  auto* dst = static_cast<uint8_t*>(bits);
  for (int y = 0; y < size; ++y) {
    const uint8_t* row = src + static_cast<size_t>(y) * square->stride();
    for (int x = 0; x < size; ++x) {
      const uint8_t* p = row + x * 4;
      uint8_t* q = dst + (static_cast<size_t>(y) * size + x) * 4;
      const unsigned alpha = p[3];
      for (int c = 0; c < 3; ++c)
        q[c] = alpha ? static_cast<uint8_t>(std::min(255u, (p[c] * 255u + alpha / 2) / alpha)) : 0;
      q[3] = static_cast<uint8_t>(alpha);
    }
  }
  HBITMAP mask = ::CreateBitmap(size, size, 1, 1, nullptr);
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = color;
  info.hbmMask = mask;
  HICON icon = ::CreateIconIndirect(&info);
  ::DeleteObject(color);
  ::DeleteObject(mask);
  return icon;
}

}  // namespace

// The layered window's bitmap: the shadow with the content over it, in the window's size.
struct Win32WindowHost::Frame {
  ~Frame() {
    if (dc) {
      ::SelectObject(dc, previous);
      ::DeleteDC(dc);
    }
    if (bitmap)
      ::DeleteObject(bitmap);
  }

  bool Make(int w, int h) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;  // top-down, as our images
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    dc = ::CreateCompatibleDC(nullptr);
    bitmap = ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dc || !bitmap || !bits)
      return false;
    previous = ::SelectObject(dc, bitmap);
    width = w;
    height = h;
    return true;
  }

  // Copies `image` (premultiplied BGRA, the DIB's own layout) to x, y, clipped to the frame.
  void Copy(const gfx::Image& image, int x, int y) {
    const int w = std::min(image.width(), width - x);
    for (int row = 0; row < image.height() && y + row < height; ++row) {
      if (w <= 0 || y + row < 0)
        continue;
      std::memcpy(static_cast<uint8_t*>(bits) + (static_cast<size_t>(y + row) * width + x) * 4,
                  image.data() + static_cast<size_t>(row) * image.stride(),
                  static_cast<size_t>(w) * 4);
    }
  }

  void Clear() { std::memset(bits, 0, static_cast<size_t>(width) * height * 4); }

  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ previous = nullptr;
  void* bits = nullptr;
  int width = 0;
  int height = 0;
};

// A tracking tooltip: shown at the pointer with the text of the control under it.
struct Win32WindowHost::Tooltip {
  ~Tooltip() {
    if (window)
      ::DestroyWindow(window);
  }

  TOOLINFOW Info(HWND owner) {
    TOOLINFOW info{};
    // Common Controls 5 (programs without our manifest, the tests) refuse the larger structure.
    info.cbSize = TTTOOLINFOW_V2_SIZE;
    info.uFlags = TTF_TRACK | TTF_ABSOLUTE;
    info.hwnd = owner;
    info.uId = 1;
    info.lpszText = const_cast<wchar_t*>(text.c_str());
    return info;
  }

  HWND window = nullptr;
  std::wstring text;
  bool shown = false;
};

// static
void Win32WindowHost::SetAccessibilityFactory(AccessibilityFactory factory) {
  AccessibilityFactoryHolder() = std::move(factory);
}

// static
std::unique_ptr<DesktopWindowHost> DesktopWindowHost::Create() {
  return std::make_unique<Win32WindowHost>();
}

Win32WindowHost::Win32WindowHost() = default;

Win32WindowHost::~Win32WindowHost() {
  if (accessibility_)
    accessibility_->Detach();
  accessibility_.reset();
  tooltip_.reset();
  if (hwnd_) {
    // Quietly: the window's messages no longer reach this host, and nobody is told it closed.
    ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    ::DestroyWindow(hwnd_);
    hwnd_ = nullptr;
  }
  for (void* icon : icons_)
    if (icon)
      ::DestroyIcon(static_cast<HICON>(icon));
}

CPaintManagerUI* Win32WindowHost::manager() const {
  return window_ ? &window_->GetPaintManager() : nullptr;
}

// static
int Win32WindowHost::ClampDpi(int dpi) { return std::clamp(dpi > 0 ? dpi : 96, 96, 192); }

int Win32WindowHost::WindowDpi() const {
  using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
  static const auto get_dpi_for_window =
      reinterpret_cast<GetDpiForWindowFunction>(reinterpret_cast<void*>(
          ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  int dpi = 0;
  if (hwnd_ && get_dpi_for_window)
    dpi = static_cast<int>(get_dpi_for_window(hwnd_));
  if (!hwnd_)
    dpi = MonitorDpi(::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
  if (dpi <= 0)
    dpi = ScreenDpi();
  return ClampDpi(dpi);
}

Rect Win32WindowHost::ContentToScreen(const Rect& content) const {
  POINT origin{0, 0};
  if (hwnd_)
    ::ClientToScreen(hwnd_, &origin);
  return content.Offset(origin.x + shadow_, origin.y + shadow_);
}

bool Win32WindowHost::Open(WindowImplBase* window, TimerService* timers, const std::string& title,
                           std::string* error) {
  window_ = window;
  window->GetPaintManager().SetDPI(WindowDpi());
  if (!window->Create(this, timers, error)) {
    window_ = nullptr;
    return false;
  }

  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  const std::wstring class_name = Wide(window->GetWindowClassName());
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  if (!::GetClassInfoExW(instance, class_name.c_str(), &window_class)) {
    window_class = WNDCLASSEXW{};
    window_class.cbSize = sizeof(window_class);
    window_class.style = CS_DBLCLKS;
    window_class.lpfnWndProc = &WindowProc;
    window_class.hInstance = instance;
    // Programs without the icon resource (tests) get the system's.
    window_class.hIcon = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(kIconResource),
                                                         IMAGE_ICON, ::GetSystemMetrics(SM_CXICON),
                                                         ::GetSystemMetrics(SM_CYICON), 0));
    window_class.hIconSm = static_cast<HICON>(
        ::LoadImageW(instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                     ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON), 0));
    window_class.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    window_class.lpszClassName = class_name.c_str();
    if (!::RegisterClassExW(&window_class)) {
      if (error)
        *error =
            "cannot register the window class (error " + std::to_string(::GetLastError()) + ")";
      window_ = nullptr;
      return false;
    }
  }

  // A pop-up with the system menu and the minimise box, as the description's 0x96CA0000 without
  // the system caption, which the layout's own title bar replaces; it becomes visible in Show.
  // Layered: the frames carry their own alpha (rounded corners, shadow).
  hwnd_ =
      ::CreateWindowExW(WS_EX_LAYERED | WS_EX_WINDOWEDGE, class_name.c_str(), Wide(title).c_str(),
                        WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX,
                        CW_USEDEFAULT, CW_USEDEFAULT, 1, 1, nullptr, nullptr, instance, this);
  if (!hwnd_) {
    if (error)
      *error = "cannot create the window (error " + std::to_string(::GetLastError()) + ")";
    window_ = nullptr;
    return false;
  }
  // The window may sit on a monitor of another DPI than the primary one.
  const int dpi = WindowDpi();
  if (dpi != window->GetPaintManager().GetDPI()) {
    window->GetPaintManager().SetDPI(dpi);
    NotifyDpiChanged(dpi);
  }
  ApplySize();

  static const bool common_controls = [] {
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
    return ::InitCommonControlsEx(&controls) != FALSE;
  }();
  tooltip_ = std::make_unique<Tooltip>();
  if (common_controls) {
    tooltip_->window =
        ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                          WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                          CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, instance, nullptr);
  }
  if (tooltip_->window) {
    TOOLINFOW info = tooltip_->Info(hwnd_);
    ::SendMessageW(tooltip_->window, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    ::SendMessageW(tooltip_->window, TTM_SETMAXTIPWIDTH, 0, manager()->Scale(400));
  }

  // The input method only while a text control has the focus (EnableIme).
  ::ImmAssociateContextEx(hwnd_, nullptr, 0);

  if (auto& factory = AccessibilityFactoryHolder())
    accessibility_ = factory(this);
  return true;
}

Size Win32WindowHost::WindowSizeAt(int dpi) const {
  CPaintManagerUI* pm = manager();
  const int scale = ClampDpi(dpi) * 100 / 96;
  const Size init = pm->GetInitSize();
  const auto& shadow = pm->GetShadow();
  const int band =
      shadow.size > 0 && !shadow.image.empty() ? CPaintManagerUI::ScaleAt(shadow.size, scale) : 0;
  return {CPaintManagerUI::ScaleAt(init.cx, scale) + 2 * band,
          CPaintManagerUI::ScaleAt(init.cy, scale) + 2 * band};
}

void Win32WindowHost::ApplySize() {
  CPaintManagerUI* pm = manager();
  Size size = pm->GetClientSize();
  if (size.cx <= 0 || size.cy <= 0)
    size = pm->Scale(pm->GetInitSize());
  PrepareShadow(size);
  const int width = size.cx + 2 * shadow_, height = size.cy + 2 * shadow_;
  frame_ = std::make_unique<Frame>();
  if (!frame_->Make(width, height)) {
    LOG(ERROR) << "cannot make the window's bitmap of " << width << " x " << height;
    frame_.reset();
  } else {
    frame_->Clear();
    if (shadow_image_)
      frame_->Copy(*shadow_image_, 0, 0);
  }
  ::SetWindowPos(hwnd_, nullptr, 0, 0, width, height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
  pm->Invalidate();
}

void Win32WindowHost::PrepareShadow(Size content) {
  shadow_image_ = DrawShadow(manager(), content, &shadow_);
}

void Win32WindowHost::Repaint() {
  if (repaint_posted_ && hwnd_)
    ::KillTimer(hwnd_, kRepaintTimer);
  repaint_posted_ = false;
  CPaintManagerUI* pm = manager();
  if (!pm || !hwnd_ || !frame_)
    return;
  gfx::Image* image = pm->Render();
  if (!image)
    return;
  // The content replaces the shadow under it, so the rounded corners stay see-through.
  frame_->Copy(*image, shadow_, shadow_);
  POINT origin{0, 0};
  SIZE size{frame_->width, frame_->height};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  if (!::UpdateLayeredWindow(hwnd_, nullptr, nullptr, &size, frame_->dc, &origin, 0, &blend,
                             ULW_ALPHA))
    LOG(WARNING) << "UpdateLayeredWindow failed: error " << ::GetLastError();
}

void Win32WindowHost::Show() {
  if (!hwnd_)
    return;
  // The first frame is in place before the window appears.
  Repaint();
  ::ShowWindow(hwnd_, SW_SHOW);
  ::SetForegroundWindow(hwnd_);
  ::SetFocus(hwnd_);
  if (!first_frame_done_) {
    first_frame_done_ = true;
    // Told once the system has had a turn to put it on the screen.
    ::PostMessageW(hwnd_, kFirstFrameMessage, 0, 0);
  }
}

bool Win32WindowHost::SetIconPng(const std::string& png_bytes) {
  if (!hwnd_)
    return false;
  std::shared_ptr<gfx::Image> picture = gfx::Image::DecodePng(png_bytes);
  if (!picture)
    return false;
  HICON big = IconFromImage(*picture, ::GetSystemMetrics(SM_CXICON));
  HICON small = IconFromImage(*picture, ::GetSystemMetrics(SM_CXSMICON));
  if (!big || !small) {
    if (big)
      ::DestroyIcon(big);
    if (small)
      ::DestroyIcon(small);
    return false;
  }
  ::SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  ::SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
  for (void* icon : icons_)
    if (icon)
      ::DestroyIcon(static_cast<HICON>(icon));
  icons_[0] = big;
  icons_[1] = small;
  return true;
}

void Win32WindowHost::CenterOnScreen() {
  if (!hwnd_)
    return;
  RECT window;
  ::GetWindowRect(hwnd_, &window);
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (!::GetMonitorInfoW(::MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &info))
    return;
  const RECT& area = info.rcWork;
  const int width = window.right - window.left, height = window.bottom - window.top;
  // Centred, and kept inside the work area (its top left corner first).
  int x = area.left + (area.right - area.left - width) / 2;
  int y = area.top + (area.bottom - area.top - height) / 2;
  x = std::max<int>(area.left, std::min<int>(x, area.right - width));
  y = std::max<int>(area.top, std::min<int>(y, area.bottom - height));
  ::SetWindowPos(hwnd_, nullptr, x, y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

void Win32WindowHost::Present() {
  if (!hwnd_)
    return;
  if (::IsIconic(hwnd_))
    ::ShowWindow(hwnd_, SW_RESTORE);
  ::SetForegroundWindow(hwnd_);
  ::BringWindowToTop(hwnd_);
}

void Win32WindowHost::CheckDpi() {
  if (hwnd_ && manager())
    ApplyDpi(WindowDpi());
}

void Win32WindowHost::ApplyDpi(int dpi) {
  CPaintManagerUI* pm = manager();
  if (!pm || dpi == pm->GetDPI())
    return;
  // The paint manager drops its pictures and fonts and lays out again at the new scale.
  pm->SetDPI(dpi);
  // Before the resize: the window may pick the shadow drawn for the new scale.
  NotifyDpiChanged(dpi);
  HideTooltip();
  ApplySize();
  if (tooltip_ && tooltip_->window)
    ::SendMessageW(tooltip_->window, TTM_SETMAXTIPWIDTH, 0, pm->Scale(400));
}

void Win32WindowHost::Invalidate(const Rect& rc) {
  if (!hwnd_ || rc.IsEmpty() || repaint_posted_)
    return;
  // Everything asked for until the message comes is painted by one Render.
  repaint_posted_ = ::PostMessageW(hwnd_, kRepaintMessage, 0, 0) != FALSE;
}

void Win32WindowHost::SetCursor(Cursor cursor) {
  cursor_ = cursor;
  if (!hwnd_)
    return;
  // At once when the pointer is over the window; WM_SETCURSOR keeps it there.
  POINT point;
  if (::GetCursorPos(&point) && ::WindowFromPoint(point) == hwnd_)
    ::SendMessageW(hwnd_, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd_), MAKELPARAM(HTCLIENT, 0));
}

void Win32WindowHost::SetClipboardText(const std::string& text) {
  if (!hwnd_ || !::OpenClipboard(hwnd_))
    return;
  ::EmptyClipboard();
  const std::wstring wide = Wide(text);
  const size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
  if (HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes)) {
    if (void* data = ::GlobalLock(memory)) {
      std::memcpy(data, wide.c_str(), bytes);
      ::GlobalUnlock(memory);
      // The clipboard owns the memory once it took it.
      if (!::SetClipboardData(CF_UNICODETEXT, memory))
        ::GlobalFree(memory);
    } else {
      ::GlobalFree(memory);
    }
  }
  ::CloseClipboard();
}

std::string Win32WindowHost::GetClipboardText() {
  std::string text;
  if (!::IsClipboardFormatAvailable(CF_UNICODETEXT) || !::OpenClipboard(hwnd_))
    return text;
  if (HANDLE memory = ::GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* data = static_cast<const wchar_t*>(::GlobalLock(memory))) {
      // Up to the terminating zero, within the block.
      const size_t limit = ::GlobalSize(memory) / sizeof(wchar_t);
      size_t length = 0;
      while (length < limit && data[length])
        ++length;
      text = Utf8(data, length);
      ::GlobalUnlock(memory);
    }
  }
  ::CloseClipboard();
  return text;
}

void Win32WindowHost::SetImeCursorRect(const Rect& rc) {
  ime_rect_ = rc;
  if (composing_)
    PlaceImeWindows();
}

void Win32WindowHost::PlaceImeWindows() {
  if (!hwnd_)
    return;
  HIMC context = ::ImmGetContext(hwnd_);
  if (!context)
    return;
  const Rect caret = ime_rect_.Offset(shadow_, shadow_);
  // The composition's own window (where the input method shows one) at the caret, the candidate
  // list below it, never over it.
  COMPOSITIONFORM composition{};
  composition.dwStyle = CFS_POINT;
  composition.ptCurrentPos = POINT{caret.left, caret.top};
  ::ImmSetCompositionWindow(context, &composition);
  CANDIDATEFORM candidate{};
  candidate.dwIndex = 0;
  candidate.dwStyle = CFS_EXCLUDE;
  candidate.ptCurrentPos = POINT{caret.left, caret.bottom};
  candidate.rcArea = RECT{caret.left, caret.top, caret.right, caret.bottom};
  ::ImmSetCandidateWindow(context, &candidate);
  ::ImmReleaseContext(hwnd_, context);
}

void Win32WindowHost::EnableIme(bool on) {
  if (!hwnd_ || on == ime_on_)
    return;
  ime_on_ = on;
  if (on) {
    ::ImmAssociateContextEx(hwnd_, nullptr, IACE_DEFAULT);
  } else {
    if (HIMC context = ::ImmGetContext(hwnd_)) {
      ::ImmNotifyIME(context, NI_COMPOSITIONSTR, CPS_CANCEL, 0);
      ::ImmReleaseContext(hwnd_, context);
    }
    ::ImmAssociateContextEx(hwnd_, nullptr, 0);
    composing_ = false;
  }
}

void Win32WindowHost::Close() {
  if (hwnd_)
    ::DestroyWindow(hwnd_);
}

void Win32WindowHost::OnAccessibleEvent(CControlUI* control, AccessibleEvent event) {
  if (accessibility_)
    accessibility_->OnAccessibleEvent(control, event);
}

void Win32WindowHost::OnControlRemoved(CControlUI* control) {
  if (accessibility_)
    accessibility_->OnControlRemoved(control);
}

void Win32WindowHost::ShowTooltip(Point content) {
  CPaintManagerUI* pm = manager();
  if (!pm || !tooltip_ || !tooltip_->window)
    return;
  const std::string text = pm->GetToolTipAt(content);
  if (text.empty()) {
    HideTooltip();
    return;
  }
  tooltip_->text = Wide(text);
  TOOLINFOW info = tooltip_->Info(hwnd_);
  ::SendMessageW(tooltip_->window, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
  // Below the pointer, clear of its arrow.
  POINT at;
  ::GetCursorPos(&at);
  at.y += ::GetSystemMetrics(SM_CYCURSOR) * 2 / 3;
  ::SendMessageW(tooltip_->window, TTM_TRACKPOSITION, 0, MAKELPARAM(at.x, at.y));
  ::SendMessageW(tooltip_->window, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&info));
  tooltip_->shown = true;
}

void Win32WindowHost::HideTooltip() {
  if (!tooltip_ || !tooltip_->window || !tooltip_->shown)
    return;
  TOOLINFOW info = tooltip_->Info(hwnd_);
  ::SendMessageW(tooltip_->window, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&info));
  tooltip_->shown = false;
}

void Win32WindowHost::HoldTooltipAfterPress(Point at) {
  HideTooltip();
  // The hover asked for when the pointer arrived still comes; held, it shows nothing.
  tooltip_held_at_ = at;
}

void Win32WindowHost::TrackHover() {
  TRACKMOUSEEVENT track{sizeof(track), TME_HOVER, hwnd_, HOVER_DEFAULT};
  ::TrackMouseEvent(&track);
}

void Win32WindowHost::OnDestroyed() {
  if (accessibility_)
    accessibility_->Detach();
  tooltip_.reset();
  hwnd_ = nullptr;
  frame_.reset();
  if (window_)
    window_->OnFinalMessage();
  NotifyClosed();
}

intptr_t Win32WindowHost::HandleMessage(unsigned message, uintptr_t wparam, intptr_t lparam,
                                        bool* handled) {
  *handled = true;
  CPaintManagerUI* pm = manager();
  auto content_point = [&] { return ToContent(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)); };
  // The pointer and keys meet the controls where the next frame shows them: what changed since
  // the last frame (an overlay shown by the click before) is laid out first, since a frame waits
  // for the input that came with it.
  if (pm && IsInputForControls(message))
    pm->Layout();
  switch (message) {
    case WM_NCCALCSIZE:
      // No frame: the window's whole rectangle is its client area.
      return 0;
    case WM_NCHITTEST: {
      if (!pm)
        break;
      POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      ::ScreenToClient(hwnd_, &point);
      const Point at = ToContent(point.x, point.y);
      const Size size = frame_ ? Size{frame_->width - 2 * shadow_, frame_->height - 2 * shadow_}
                               : pm->GetClientSize();
      if (at.x < 0 || at.y < 0 || at.x >= size.cx || at.y >= size.cy)
        return HTNOWHERE;  // the shadow
      // The layout's caption, where no control takes the pointer, moves the window.
      return pm->IsCaptionAt(at) ? HTCAPTION : HTCLIENT;
    }
    case WM_PAINT: {
      // A layered window shows what UpdateLayeredWindow gave it; this only validates.
      PAINTSTRUCT paint;
      ::BeginPaint(hwnd_, &paint);
      ::EndPaint(hwnd_, &paint);
      return 0;
    }
    case kRepaintMessage:
      // The system hands a window its posted messages before its input, so a frame painted now
      // would come between every two of a burst of input (each notch of a turned wheel, each key
      // of a typed word) and would show only the first. With input waiting, the frame waits
      // for it: a timer's message comes only once none is left.
      if (HIWORD(::GetQueueStatus(QS_INPUT)) != 0 &&
          ::SetTimer(hwnd_, kRepaintTimer, USER_TIMER_MINIMUM, nullptr))
        return 0;
      Repaint();
      return 0;
    case WM_TIMER:
      if (wparam != kRepaintTimer)
        break;
      Repaint();
      return 0;
    case kFirstFrameMessage:
      NotifyFirstFrame();
      return 0;
    case WM_GETDPISCALEDSIZE: {
      // Asked before WM_DPICHANGED: the system's own guess scales the whole window at once and
      // can miss by a pixel, so its suggested rectangle would not fit the frame.
      if (!pm)
        break;
      const Size size = WindowSizeAt(static_cast<int>(wparam));
      *reinterpret_cast<SIZE*>(lparam) = SIZE{size.cx, size.cy};
      return TRUE;
    }
    case WM_DPICHANGED: {
      // The new DPI, and where the system suggests the window goes at it. The window keeps the
      // size of its frame at the new scale, which is the suggested one (WM_GETDPISCALEDSIZE).
      const int dpi = ClampDpi(HIWORD(wparam));
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      ApplyDpi(dpi);
      RECT window;
      ::GetWindowRect(hwnd_, &window);
      ::SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, window.right - window.left,
                     window.bottom - window.top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
      return 0;
    }
    case WM_DISPLAYCHANGE:
    case WM_SETTINGCHANGE:
      // The screen's DPI may have changed where the system has no per-window DPI (Wine).
      CheckDpi();
      break;
    case WM_SETCURSOR: {
      if (LOWORD(lparam) != HTCLIENT)
        break;
      const auto* shape = cursor_ == Cursor::kHand      ? IDC_HAND
                          : cursor_ == Cursor::kIBeam   ? IDC_IBEAM
                          : cursor_ == Cursor::kSizeAll ? IDC_SIZEALL
                                                        : IDC_ARROW;
      // The system's cursors are numbers in the place of a name.
      ::SetCursor(::LoadCursorW(nullptr, reinterpret_cast<const wchar_t*>(shape)));
      return TRUE;
    }
    case WM_MOUSEMOVE: {
      if (!pm)
        break;
      if (!tracking_mouse_) {
        TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE | TME_HOVER, hwnd_, HOVER_DEFAULT};
        tracking_mouse_ = ::TrackMouseEvent(&track) != FALSE;
      }
      const Point at = content_point();
      CControlUI* before = pm->GetHover();
      pm->OnMouseMove(at, MouseModifiers(wparam));
      const bool other_control = pm->GetHover() != before;
      if (other_control)
        HideTooltip();
      // Hovering starts again over a new control, and after a press once the pointer really
      // moves (the system also sends moves where it stays: capture released, a window shown
      // under it).
      if (other_control || (tooltip_held_at_ && *tooltip_held_at_ != at)) {
        tooltip_held_at_.reset();
        TrackHover();
      }
      return 0;
    }
    case WM_MOUSEHOVER:
      if (pm) {
        pm->OnMouseHover(content_point());
        if (!tooltip_held_at_)
          ShowTooltip(content_point());
      }
      return 0;
    case WM_MOUSELEAVE:
      tracking_mouse_ = false;
      HideTooltip();
      if (pm)
        pm->OnMouseLeave();
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (!pm)
        break;
      HoldTooltipAfterPress(content_point());
      ::SetFocus(hwnd_);
      ::SetCapture(hwnd_);
      pm->OnButtonDown(content_point(), MouseModifiers(wparam));
      // The second press of a double click is a press of its own too, as on the other desktops.
      if (message == WM_LBUTTONDBLCLK)
        pm->OnDoubleClick(content_point(), MouseModifiers(wparam));
      return 0;
    case WM_LBUTTONUP:
      if (pm)
        pm->OnButtonUp(content_point(), MouseModifiers(wparam));
      if (::GetCapture() == hwnd_)
        ::ReleaseCapture();
      return 0;
    case WM_RBUTTONDOWN:
      HoldTooltipAfterPress(content_point());
      if (pm)
        pm->OnRightButtonDown(content_point(), MouseModifiers(wparam));
      return 0;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL: {
      if (!pm)
        break;
      // The wheel's messages carry the pointer in screen coordinates.
      POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      ::ScreenToClient(hwnd_, &point);
      int delta = GET_WHEEL_DELTA_WPARAM(wparam);
      uint16_t keys = MouseModifiers(GET_KEYSTATE_WPARAM(wparam));
      // Sideways scrolling goes to the toolkit as Shift with the wheel; right is "down".
      if (message == WM_MOUSEHWHEEL) {
        delta = -delta;
        keys |= MK_SHIFT;
      }
      if (delta != 0)
        pm->OnMouseWheel(ToContent(point.x, point.y), delta, keys);
      return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (pm) {
        if (uint32_t key = ToolkitKey(wparam))
          pm->OnKeyDown(key, KeyModifiers());
      }
      // Alt's combinations (Alt+F4, Alt+Space) stay the system's.
      if (message == WM_SYSKEYDOWN)
        break;
      return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      if (pm) {
        if (uint32_t key = ToolkitKey(wparam))
          pm->OnKeyUp(key, KeyModifiers());
      }
      if (message == WM_SYSKEYUP)
        break;
      return 0;
    case WM_CHAR: {
      const auto unit = static_cast<char16_t>(wparam);
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        high_surrogate_ = unit;  // its low half comes with the next WM_CHAR
        return 0;
      }
      std::u16string text;
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        if (!high_surrogate_)
          return 0;
        text = {high_surrogate_, unit};
      } else {
        text = {unit};
      }
      high_surrogate_ = 0;
      // Control characters (Tab, Enter, Escape, Backspace, Ctrl with a letter) came as keys.
      if (!pm || unit < 0x20 || unit == 0x7F)
        return 0;
      std::string utf8;
      if (base::UTF16ToUTF8(text, &utf8))
        pm->OnChar(utf8);
      return 0;
    }
    case WM_SYSCHAR:
      // No menu takes Alt with a letter; only Alt+Space opens the system menu.
      if (wparam == L' ')
        break;
      return 0;
    case WM_IME_SETCONTEXT:
      // The unfinished text is drawn in the text control itself (OnImePreedit), not by the input
      // method.
      return ::DefWindowProcW(hwnd_, message, wparam, lparam & ~ISC_SHOWUICOMPOSITIONWINDOW);
    case WM_IME_STARTCOMPOSITION:
      composing_ = true;
      PlaceImeWindows();
      return 0;
    case WM_IME_COMPOSITION: {
      HIMC context = ::ImmGetContext(hwnd_);
      if (!context || !pm) {
        if (context)
          ::ImmReleaseContext(hwnd_, context);
        break;
      }
      auto read = [&](DWORD kind) {
        LONG bytes = ::ImmGetCompositionStringW(context, kind, nullptr, 0);
        std::wstring text(bytes > 0 ? static_cast<size_t>(bytes) / sizeof(wchar_t) : 0, L'\0');
        if (bytes > 0)
          ::ImmGetCompositionStringW(context, kind, text.data(), static_cast<DWORD>(bytes));
        return Utf8(text.data(), text.size());
      };
      // A committed text first, then what is being composed after it.
      if (lparam & GCS_RESULTSTR) {
        const std::string result = read(GCS_RESULTSTR);
        pm->OnImePreedit("");
        if (!result.empty())
          pm->OnChar(result);
      }
      if (lparam & GCS_COMPSTR)
        pm->OnImePreedit(read(GCS_COMPSTR));
      ::ImmReleaseContext(hwnd_, context);
      PlaceImeWindows();
      return 0;
    }
    case WM_IME_ENDCOMPOSITION:
      composing_ = false;
      if (pm)
        pm->OnImePreedit("");
      return 0;
    case WM_KILLFOCUS:
      HideTooltip();
      high_surrogate_ = 0;
      if (pm)
        pm->OnFocusOut();
      return 0;
    case WM_GETOBJECT:
      if (accessibility_) {
        intptr_t result = 0;
        if (accessibility_->OnGetObject(wparam, lparam, &result))
          return result;
      }
      break;
    case WM_DESTROY:
      OnDestroyed();
      return 0;
    default:
      break;
  }
  *handled = false;
  return 0;
}

void ShowLayoutLoadFailure(const std::string& layout_file) {
  // No owner: the window whose layout failed does not exist.
  ::MessageBoxW(nullptr, Wide(LayoutLoadFailureText(layout_file)).c_str(), L"Duilib",
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace ui
