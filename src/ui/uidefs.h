#pragma once

#include <cstdint>
#include <string>

#include "gfx/geometry.h"

namespace ui {

using gfx::Point;
using gfx::Rect;
using gfx::Size;

class CControlUI;

// Events a control receives from its paint manager (DoEvent).
enum EventType {
  UIEVENT__FIRST = 1,
  UIEVENT__KEYBEGIN,
  UIEVENT_KEYDOWN,
  UIEVENT_KEYUP,
  UIEVENT_CHAR,  // text typed or committed by the input method, in TEventUI::text
  UIEVENT_SYSKEY,
  UIEVENT__KEYEND,
  UIEVENT__MOUSEBEGIN,
  UIEVENT_MOUSEMOVE,
  UIEVENT_MOUSELEAVE,
  UIEVENT_MOUSEENTER,
  UIEVENT_MOUSEHOVER,
  UIEVENT_BUTTONDOWN,
  UIEVENT_BUTTONUP,
  UIEVENT_RBUTTONDOWN,
  UIEVENT_DBLCLICK,
  UIEVENT_CONTEXTMENU,
  UIEVENT_SCROLLWHEEL,
  UIEVENT__MOUSEEND,
  UIEVENT_KILLFOCUS,
  UIEVENT_SETFOCUS,
  UIEVENT_WINDOWSIZE,
  UIEVENT_SETCURSOR,
  UIEVENT_TIMER,
  UIEVENT_NOTIFY,
  UIEVENT_COMMAND,
  UIEVENT_IME_PREEDIT,  // the input method's unfinished text, in TEventUI::text
  UIEVENT__LAST,
};

// Scroll directions in TEventUI::wParam of UIEVENT_SCROLLWHEEL.
constexpr uintptr_t SB_LINEUP = 0;
constexpr uintptr_t SB_LINEDOWN = 1;

// Modifier keys in TEventUI::wKeyState.
constexpr uint16_t MK_SHIFT = 0x0004;
constexpr uint16_t MK_CONTROL = 0x0008;
constexpr uint16_t MK_ALT = 0x0020;

// Key codes in TEventUI::chKey for UIEVENT_KEYDOWN (the window system's virtual keys).
enum VirtualKey : uint32_t {
  VK_BACK = 0x08,
  VK_TAB = 0x09,
  VK_RETURN = 0x0D,
  VK_ESCAPE = 0x1B,
  VK_SPACE = 0x20,
  VK_END = 0x23,
  VK_HOME = 0x24,
  VK_LEFT = 0x25,
  VK_UP = 0x26,
  VK_RIGHT = 0x27,
  VK_DOWN = 0x28,
  VK_DELETE = 0x2E,
  VK_A = 0x41,
  VK_C = 0x43,
  VK_V = 0x56,
  VK_X = 0x58,
};

// Button state flags.
constexpr uint32_t UISTATE_FOCUSED = 0x00000001;
constexpr uint32_t UISTATE_SELECTED = 0x00000002;
constexpr uint32_t UISTATE_DISABLED = 0x00000004;
constexpr uint32_t UISTATE_HOT = 0x00000008;
constexpr uint32_t UISTATE_PUSHED = 0x00000010;
constexpr uint32_t UISTATE_READONLY = 0x00000020;
constexpr uint32_t UISTATE_CAPTURED = 0x00000040;

// Control flags.
constexpr uint32_t UIFLAG_TABSTOP = 0x00000001;
constexpr uint32_t UIFLAG_SETCURSOR = 0x00000002;
constexpr uint32_t UIFLAG_WANTRETURN = 0x00000004;

// FindControl flags.
constexpr uint32_t UIFIND_ALL = 0x00000000;
constexpr uint32_t UIFIND_VISIBLE = 0x00000001;
constexpr uint32_t UIFIND_ENABLED = 0x00000002;
constexpr uint32_t UIFIND_HITTEST = 0x00000004;
constexpr uint32_t UIFIND_UPDATETEST = 0x00000008;
constexpr uint32_t UIFIND_TOP_FIRST = 0x00000010;
constexpr uint32_t UIFIND_ME_FIRST = 0x80000000;

// Notification types.
inline constexpr const char* DUI_MSGTYPE_CLICK = "click";
inline constexpr const char* DUI_MSGTYPE_TEXTCHANGED = "textchanged";
inline constexpr const char* DUI_MSGTYPE_SELECTCHANGED = "selectchanged";
inline constexpr const char* DUI_MSGTYPE_ITEMSELECT = "itemselect";
inline constexpr const char* DUI_MSGTYPE_ITEMCLICK = "itemclick";
inline constexpr const char* DUI_MSGTYPE_TIMER = "timer";
inline constexpr const char* DUI_MSGTYPE_SETFOCUS = "setfocus";
inline constexpr const char* DUI_MSGTYPE_KILLFOCUS = "killfocus";
inline constexpr const char* DUI_MSGTYPE_RETURN = "return";
inline constexpr const char* DUI_MSGTYPE_DROPDOWN = "dropdown";
inline constexpr const char* DUI_MSGTYPE_SCROLL = "scroll";
inline constexpr const char* DUI_MSGTYPE_WINDOWINIT = "windowinit";
inline constexpr const char* DUI_MSGTYPE_MENU = "menu";
inline constexpr const char* DUI_MSGTYPE_TABSELECT = "tabselect";

// Mouse cursors a control may ask for.
enum class Cursor { kArrow, kHand, kIBeam, kSizeAll };

// What a control receives from its paint manager.
struct TEventUI {
  int Type = 0;
  CControlUI* pSender = nullptr;
  uint64_t dwTimestamp = 0;
  Point ptMouse;
  uint32_t chKey = 0;
  uint16_t wKeyState = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
  std::string text;  // UIEVENT_CHAR and UIEVENT_IME_PREEDIT
};

// A notification a control sends to its delegates and then to the window.
struct tagTNotifyUI {
  std::string sType;
  std::string sVirtualWnd;
  CControlUI* pSender = nullptr;
  uint64_t dwTimestamp = 0;
  Point ptMouse;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
};
using TNotifyUI = tagTNotifyUI;

// The window's notification handler.
class INotifyUI {
 public:
  virtual void Notify(TNotifyUI& msg) = 0;

 protected:
  virtual ~INotifyUI() = default;
};

}  // namespace ui
