// The Windows window host with a real window (under Wine on Xvfb in the tests): the class and
// title a second instance looks for, the layered frame, the caption, input through the window's
// messages, the clipboard, the display scale and the layout failure's message box.
#include "ui/win32windowhost.h"

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/utfconvert.h"
#include "custom_control/customcontrols.h"
#include "gfx/image.h"
#include "resourceloader.h"
#include "support/windowsystem.h"
#include "tool_edit_pal_server/offscreenwindow.h"
#include "ui/layouts.h"
#include "ui/resourcemanager.h"
#include "ui/richedit.h"
#include "ui/timerservice.h"
#include "ui/windowimplbase.h"

namespace ui {
namespace {

class HostWindow : public WindowImplBase {
 public:
  std::string GetWindowClassName() const override { return "HostTestWindow"; }
  std::string GetSkinFile() override { return "layout_host.xml"; }
  void Notify(TNotifyUI& msg) override {
    if (msg.sType == "click" && msg.pSender->GetName() == "hello_btn")
      ++clicks;
  }
  int clicks = 0;
};

// Dispatches the thread's messages until `done` or `seconds` have passed.
bool PumpUntil(const std::function<bool()>& done, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }
  return true;
}

LPARAM At(const Rect& rc) { return MAKELPARAM(rc.left + rc.width() / 2, rc.top + rc.height() / 2); }

// A host opened on a window of the test fixtures' skin folder, titled `title`; skipped where
// Wine has no display.
template <typename Window>
class OpenedHostTest : public ::testing::Test {
 protected:
  explicit OpenedHostTest(const char* title) : title_(title) {}
  void SetUp() override {
    if (!test_support::HasWindowSystem())
      GTEST_SKIP() << "no window system (Wine without a display)";
    CResourceManager::GetInstance().Reset();
    CResourceManager::GetInstance().SetResourcePath(QUILLOR_UI_FIXTURES);
    std::string error;
    ASSERT_TRUE(host_.Open(&window_, &timers_, title_, &error)) << error;
  }
  void TearDown() override { CResourceManager::GetInstance().Reset(); }

  const char* title_;
  MainLoopTimerService timers_;
  Window window_;
  Win32WindowHost host_;
};

class Win32WindowHostTest : public OpenedHostTest<HostWindow> {
 protected:
  Win32WindowHostTest() : OpenedHostTest("host test") {}

  CPaintManagerUI& pm() { return window_.GetPaintManager(); }
  LRESULT Send(UINT message, WPARAM wparam = 0, LPARAM lparam = 0) {
    return ::SendMessageW(host_.hwnd(), message, wparam, lparam);
  }
  void Click(const Rect& rc) {
    Send(WM_MOUSEMOVE, 0, At(rc));
    Send(WM_LBUTTONDOWN, MK_LBUTTON, At(rc));
    Send(WM_LBUTTONUP, 0, At(rc));
  }
};

TEST_F(Win32WindowHostTest, ALayeredFramelessWindowOfTheControllersClassAndTheTitle) {
  // What a second instance finds the running one by.
  EXPECT_EQ(::FindWindowW(L"HostTestWindow", L"host test"), host_.hwnd());
  const LONG_PTR style = ::GetWindowLongPtrW(host_.hwnd(), GWL_STYLE);
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_FALSE(style & WS_CAPTION);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_TRUE(::GetWindowLongPtrW(host_.hwnd(), GWL_EXSTYLE) & WS_EX_LAYERED);
  RECT rc;
  ::GetWindowRect(host_.hwnd(), &rc);
  EXPECT_EQ(rc.right - rc.left, 300);  // the layout's size: it has no shadow
  EXPECT_EQ(rc.bottom - rc.top, 200);

  bool drawn = false;
  host_.SetOnFirstFrame([&] { drawn = true; });
  host_.Show();
  EXPECT_TRUE(::IsWindowVisible(host_.hwnd()));
  EXPECT_TRUE(PumpUntil([&] { return drawn; }, 30));

  // The caption drags the window, except where a control takes the pointer.
  POINT caption{150, 10}, button{30 + 60, 30 + 20};
  ::ClientToScreen(host_.hwnd(), &caption);
  ::ClientToScreen(host_.hwnd(), &button);
  EXPECT_EQ(Send(WM_NCHITTEST, 0, MAKELPARAM(caption.x, caption.y)), HTCAPTION);
  EXPECT_EQ(Send(WM_NCHITTEST, 0, MAKELPARAM(button.x, button.y)), HTCLIENT);

  auto picture = gfx::Image::Create(40, 20);
  ASSERT_TRUE(picture);
  picture->Clear(0xFF2080C0);
  EXPECT_FALSE(host_.SetIconPng("not a picture"));
  ASSERT_TRUE(host_.SetIconPng(picture->EncodePng()));
  EXPECT_TRUE(Send(WM_GETICON, ICON_BIG));
  EXPECT_TRUE(Send(WM_GETICON, ICON_SMALL));

  bool closed = false;
  host_.SetOnClosed([&] { closed = true; });
  host_.Close();
  EXPECT_TRUE(closed);
  EXPECT_FALSE(host_.IsOpen());
  EXPECT_EQ(::FindWindowW(L"HostTestWindow", L"host test"), nullptr);
}

// The tooltip control the host shows for `owner`, or null.
HWND FindTooltip(HWND owner) {
  struct Search {
    HWND owner;
    HWND found = nullptr;
  } search{owner};
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND window, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        wchar_t name[64] = {};
        ::GetClassNameW(window, name, 64);
        if (std::wstring(name) == L"tooltips_class32" && ::GetWindow(window, GW_OWNER) == s->owner)
          s->found = window;
        return s->found == nullptr;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

TEST_F(Win32WindowHostTest, MouseKeysAndCharactersReachTheControls) {
  host_.Show();
  CControlUI* button = pm().FindControl("hello_btn");
  Click(button->GetPos());
  EXPECT_EQ(window_.clicks, 1);

  // Resting on a control shows its tooltip once the pointer has moved since the click.
  button->SetToolTip("Say hello");
  HWND tooltip = FindTooltip(host_.hwnd());
  ASSERT_TRUE(tooltip);
  const Rect pos = button->GetPos();
  const LPARAM rest = MAKELPARAM(pos.left + 2, pos.top + 2);
  Send(WM_MOUSEHOVER, 0, At(pos));
  EXPECT_FALSE(::IsWindowVisible(tooltip)) << "a tooltip over what was just clicked";
  Send(WM_MOUSEMOVE, 0, rest);
  Send(WM_MOUSEHOVER, 0, rest);
  EXPECT_TRUE(::IsWindowVisible(tooltip));
  wchar_t tip[64] = {};
  TOOLINFOW info{};
  info.cbSize = TTTOOLINFOW_V2_SIZE;
  info.hwnd = host_.hwnd();
  info.uId = 1;
  info.lpszText = tip;
  ::SendMessageW(tooltip, TTM_GETTEXTW, 64, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(std::wstring(tip), L"Say hello");
  // A press hides it; resting on, even with a move where the pointer stays, does not bring it
  // back; moving on does.
  Send(WM_LBUTTONDOWN, MK_LBUTTON, rest);
  Send(WM_LBUTTONUP, 0, rest);
  EXPECT_FALSE(::IsWindowVisible(tooltip));
  Send(WM_MOUSEMOVE, 0, rest);
  Send(WM_MOUSEHOVER, 0, rest);
  EXPECT_FALSE(::IsWindowVisible(tooltip));
  Send(WM_MOUSEMOVE, 0, MAKELPARAM(pos.left + 4, pos.top + 3));
  Send(WM_MOUSEHOVER, 0, MAKELPARAM(pos.left + 4, pos.top + 3));
  EXPECT_TRUE(::IsWindowVisible(tooltip));
  Send(WM_MOUSELEAVE);
  EXPECT_FALSE(::IsWindowVisible(tooltip));

  auto* edit = static_cast<CRichEditUI*>(pm().FindControl("name_edit"));
  Click(edit->GetPos());
  EXPECT_EQ(pm().GetFocus(), edit);
  for (wchar_t unit : {L'h', L'\x00E9', L'\x0001' /* Ctrl+A */, L'\xD83D', L'\xDE00'})
    Send(WM_CHAR, unit);
  EXPECT_EQ(edit->GetText(), "h\xC3\xA9\xF0\x9F\x98\x80");  // é, then U+1F600 from its two halves
  Send(WM_KEYDOWN, VK_BACK);
  Send(WM_KEYUP, VK_BACK);
  EXPECT_EQ(edit->GetText(), "h\xC3\xA9");

  // Tab moves the focus to the next stop, wrapping around to the button.
  Send(WM_KEYDOWN, VK_TAB);
  Send(WM_KEYUP, VK_TAB);
  EXPECT_EQ(pm().GetFocus(), pm().FindControl("hello_btn"));
  EXPECT_TRUE(pm().IsFocusRingVisible());
}

TEST_F(Win32WindowHostTest, TheClipboardCarriesUnicodeText) {
  const std::string text = "Gr\xC3\xBC\xC3\x9F\x65 \xF0\x9F\x98\x80 \xE4\xB8\x96\xE7\x95\x8C";
  host_.SetClipboardText(text);
  EXPECT_EQ(host_.GetClipboardText(), text);
}

TEST_F(Win32WindowHostTest, ANewDpiRescalesTheLayoutAndMovesToTheSuggestedPlace) {
  host_.Show();
  int reported = 0;
  host_.SetOnDpiChanged([&](int dpi) { reported = dpi; });
  RECT suggested{100, 80, 550, 380};
  Send(WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(reported, 144);
  EXPECT_EQ(pm().GetScale(), 150);
  EXPECT_EQ(pm().GetFont(1).size, 21);  // fonts follow
  RECT rc;
  ::GetWindowRect(host_.hwnd(), &rc);
  EXPECT_EQ((std::vector<LONG>{rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top}),
            (std::vector<LONG>{100, 80, 450, 300}));
  // Input follows the new scale.
  Click(pm().FindControl("hello_btn")->GetPos());
  EXPECT_EQ(window_.clicks, 1);

  // Past 200 percent the window stays at 200.
  Send(WM_DPICHANGED, MAKEWPARAM(288, 288), reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(pm().GetScale(), 200);
  EXPECT_EQ(Win32WindowHost::ClampDpi(0), 96);
  EXPECT_EQ(Win32WindowHost::ClampDpi(120), 120);
}

// An image's pixels, row after row without padding.
std::vector<uint8_t> Pixels(const gfx::Image& image) {
  std::vector<uint8_t> pixels;
  for (int y = 0; y < image.height(); ++y) {
    const uint8_t* row = image.data() + static_cast<size_t>(y) * image.stride();
    pixels.insert(pixels.end(), row, row + static_cast<size_t>(image.width()) * 4);
  }
  return pixels;
}

// The control panel's own window in the host: at a new DPI it is laid out and drawn as if it
// had been made at that scale, and takes the rectangle the system suggests.
TEST(Win32WindowHostPanelTest, ANewDpiLaysThePanelOutAndDrawsItAtTheNewScale) {
  if (!test_support::HasWindowSystem())
    GTEST_SKIP() << "no window system (Wine without a display)";
  CResourceManager::GetInstance().Reset();
  LoadSkinPackage();
  RegisterCustomControls();
  // The panel made at 150 percent off screen: what --dump-layout=150 prints, and its frame.
  OffscreenMainWindow reference;
  std::string error;
  ASSERT_TRUE(reference.Open(150, &error)) << error;
  const std::vector<uint8_t> expected_frame = Pixels(*reference.host().Render());

  MainWindow::Environment environment;
  environment.service_base_addresses = {"https://localhost.invalid/"};
  environment.settings_copy = "/nonexistent/quillor-host-test.ini";
  MainWindow panel(environment);
  ManualTimerService timers;
  Win32WindowHost host;
  // The DPI of the tests' prefix.
  ASSERT_EQ(Win32WindowHost::ClampDpi(host.WindowDpi()), 96);
  ASSERT_TRUE(host.Open(&panel, &timers, "panel test", &error)) << error;
  host.SetOnDpiChanged([&](int dpi) { panel.OnDisplayDpiChanged(dpi); });
  host.Show();
  CPaintManagerUI& pm = panel.GetPaintManager();
  ASSERT_EQ(pm.GetScale(), 100);
  EXPECT_EQ(host.shadow_size(), 9);

  // The system asks for the window's size at the new DPI, then suggests a rectangle of that
  // size: 596 x 700 at 150 percent with the shadow band, rounded on its own (14, not 13.5).
  SIZE size{};
  EXPECT_TRUE(
      ::SendMessageW(host.hwnd(), WM_GETDPISCALEDSIZE, 144, reinterpret_cast<LPARAM>(&size)));
  EXPECT_EQ(size.cx, 894 + 2 * 14);
  EXPECT_EQ(size.cy, 1050 + 2 * 14);
  RECT suggested{40, 30, 40 + size.cx, 30 + size.cy};
  ::SendMessageW(host.hwnd(), WM_DPICHANGED, MAKEWPARAM(144, 144),
                 reinterpret_cast<LPARAM>(&suggested));
  RECT window;
  ::GetWindowRect(host.hwnd(), &window);
  EXPECT_EQ((std::vector<LONG>{window.left, window.top, window.right, window.bottom}),
            (std::vector<LONG>{suggested.left, suggested.top, suggested.right, suggested.bottom}));
  EXPECT_EQ(pm.GetScale(), 150);
  // The shadow drawn for 150 percent, at its width there.
  EXPECT_EQ(pm.GetShadow().image, "bgshadw@150.png");
  EXPECT_EQ(host.shadow_size(), 14);

  // Every named control where the 150 percent layout has it, and the same frame.
  std::vector<std::pair<std::string, Rect>> controls, expected;
  for (auto* list : {&controls, &expected}) {
    CPaintManagerUI& manager = list == &controls ? pm : reference.manager();
    manager.Layout();
    manager.GetRoot()->FindControl(
        [](CControlUI* control, void* data) -> CControlUI* {
          if (!control->GetName().empty())
            static_cast<std::vector<std::pair<std::string, Rect>>*>(data)->emplace_back(
                control->GetName(), control->GetPos());
          return nullptr;
        },
        list, UIFIND_ALL);
  }
  ASSERT_GT(expected.size(), 50u);
  for (size_t i = 0; i < std::min(controls.size(), expected.size()); ++i) {
    EXPECT_EQ(controls[i].first, expected[i].first);
    EXPECT_EQ(controls[i].second, expected[i].second) << controls[i].first;
  }
  EXPECT_EQ(controls.size(), expected.size());
  gfx::Image* frame = pm.Render();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width(), 894);
  EXPECT_EQ(frame->height(), 1050);
  const std::vector<uint8_t> pixels = Pixels(*frame);
  size_t differing = 0;
  for (size_t i = 0; i + 3 < std::min(pixels.size(), expected_frame.size()); i += 4)
    differing += !std::equal(&pixels[i], &pixels[i + 4], &expected_frame[i]);
  EXPECT_EQ(pixels.size(), expected_frame.size());
  EXPECT_EQ(differing, 0u) << "pixels unlike the frame drawn at 150 percent from the start";
  host.Close();
  CResourceManager::GetInstance().Reset();
}

// A layout whose frames note how far its list of rows was scrolled when each was painted.
class FrameRecorder : public CVerticalLayoutUI {
 public:
  explicit FrameRecorder(std::vector<int>* scrolled_at_frame) : scrolled_(scrolled_at_frame) {}
  bool DoPaint(gfx::Canvas& canvas, const Rect& paint, CControlUI* stop) override {
    if (auto* rows = static_cast<CContainerUI*>(GetManager()->FindControl("rows")))
      scrolled_->push_back(rows->GetScrollPos().cy);
    return CVerticalLayoutUI::DoPaint(canvas, paint, stop);
  }

 private:
  std::vector<int>* scrolled_;
};

// A list of rows under a button that shows an overlay with a button of its own.
class InputWindow : public WindowImplBase {
 public:
  std::string GetWindowClassName() const override { return "InputTestWindow"; }
  std::string GetSkinFile() override { return "layout_host_input.xml"; }
  CControlUI* CreateControl(std::string_view element) override {
    return element == "FrameRecorder" ? new FrameRecorder(&scrolled_at_frame) : nullptr;
  }
  void Notify(TNotifyUI& msg) override {
    if (msg.sType == "click" && msg.pSender->GetName() == "show_btn")
      GetPaintManager().FindControl("overlay")->SetVisible(true);
    if (msg.sType == "click" && msg.pSender->GetName() == "overlay_btn")
      ++overlay_clicks;
  }
  std::vector<int> scrolled_at_frame;
  int overlay_clicks = 0;
};

// Input as the system delivers it: SendInput puts it in the window's input queue as the mouse
// driver does, to the window under the pointer, the wheel's WM_MOUSEWHEEL with the pointer in
// screen coordinates and 120 a notch. The window sits away from the screen's corner, so a point
// taken for a window point would miss. Each burst is queued whole before the window takes any
// of it, as when the system is busy.
class Win32WindowHostInputTest : public OpenedHostTest<InputWindow> {
 protected:
  Win32WindowHostInputTest() : OpenedHostTest("input test") {}
  void SetUp() override {
    OpenedHostTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    ::SetWindowPos(host_.hwnd(), HWND_TOPMOST, 300, 240, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    bool drawn = false;
    host_.SetOnFirstFrame([&] { drawn = true; });
    host_.Show();
    ASSERT_TRUE(PumpUntil([&] { return drawn; }, 30));
    window_.scrolled_at_frame.clear();
  }

  // The centre of a control on the screen.
  POINT ScreenCentre(std::string_view name) {
    const Rect at = host_.ContentToScreen(window_.GetPaintManager().FindControl(name)->GetPos());
    return {(at.left + at.right) / 2, (at.top + at.bottom) / 2};
  }
  // The pointer moved to `to`, as a mouse reports a place on the screen (0 to 65535 across).
  static INPUT MoveTo(POINT to) {
    INPUT move{};
    move.type = INPUT_MOUSE;
    move.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    move.mi.dx = (to.x * 65535 + ::GetSystemMetrics(SM_CXSCREEN) / 2) /
                 (::GetSystemMetrics(SM_CXSCREEN) - 1);
    move.mi.dy = (to.y * 65535 + ::GetSystemMetrics(SM_CYSCREEN) / 2) /
                 (::GetSystemMetrics(SM_CYSCREEN) - 1);
    return move;
  }
  static INPUT Mouse(DWORD flags, DWORD data = 0) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    input.mi.mouseData = data;
    return input;
  }
  CContainerUI* rows() {
    return static_cast<CContainerUI*>(window_.GetPaintManager().FindControl("rows"));
  }
};

TEST_F(Win32WindowHostInputTest, AWheelTurnedNotchByNotchScrollsByEachAndMakesOneFrame) {
  // Five notches towards the user (down).
  std::vector<INPUT> burst{MoveTo(ScreenCentre("rows"))};
  for (int i = 0; i < 5; ++i)
    burst.push_back(Mouse(MOUSEEVENTF_WHEEL, static_cast<DWORD>(-WHEEL_DELTA)));
  ASSERT_EQ(::SendInput(static_cast<UINT>(burst.size()), burst.data(), sizeof(INPUT)),
            burst.size());
  ASSERT_TRUE(PumpUntil([&] { return !window_.scrolled_at_frame.empty(); }, 30))
      << "no frame after the wheel turned";
  // A line is the default font's height and 8.
  const int line = window_.GetPaintManager().GetDefaultFont().size + 8;
  EXPECT_EQ(rows()->GetScrollPos().cy, 5 * line);
  // The frame after the burst shows all of it, not the first notch.
  EXPECT_EQ(window_.scrolled_at_frame.front(), 5 * line);
}

TEST_F(Win32WindowHostInputTest, AClickReachesTheOverlayTheClickBeforeShowed) {
  // The overlay's button lies in the middle of the window, over the rows, once it shows.
  const POINT show = ScreenCentre("show_btn");
  const Rect middle = host_.ContentToScreen({150, 100, 151, 101});
  const POINT ok{middle.left, middle.top};
  std::vector<INPUT> burst{MoveTo(show), Mouse(MOUSEEVENTF_LEFTDOWN), Mouse(MOUSEEVENTF_LEFTUP),
                           MoveTo(ok),   Mouse(MOUSEEVENTF_LEFTDOWN), Mouse(MOUSEEVENTF_LEFTUP)};
  ASSERT_EQ(::SendInput(static_cast<UINT>(burst.size()), burst.data(), sizeof(INPUT)),
            burst.size());
  EXPECT_TRUE(PumpUntil([&] { return window_.overlay_clicks == 1; }, 10))
      << "the second click missed the overlay's button";
}

class MissingLayoutWindow : public WindowImplBase {
 public:
  std::string GetWindowClassName() const override { return "MissingLayoutWindow"; }
  std::string GetSkinFile() override { return "no_such_layout.xml"; }
};

// Reports the message box titled "Duilib" with its text on standard error once it shows, and
// closes it with its OK button.
void CloseTheMessageBoxOnceShown() {
  std::thread([] {
    for (int i = 0; i < 600; ++i) {
      if (HWND box = ::FindWindowW(L"#32770", L"Duilib")) {
        wchar_t text[256] = {};
        ::GetDlgItemTextW(box, 0xFFFF, text, 256);  // the box's text control
        const std::string utf8 = base::PathToUTF8(std::filesystem::path(text));
        std::fprintf(stderr, "message box shown: %s\n", utf8.c_str());
        std::fflush(stderr);
        ::PostMessageW(box, WM_COMMAND, IDOK, 0);
        return;
      }
      ::Sleep(100);
    }
  }).detach();
}

TEST(Win32WindowHostDeathTest, LayoutFailureShowsTheMessageBoxThenEndsWithCode1) {
  if (!test_support::HasWindowSystem())
    GTEST_SKIP() << "no window system (Wine without a display)";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        CResourceManager::GetInstance().SetResourcePath(QUILLOR_UI_FIXTURES);
        CloseTheMessageBoxOnceShown();
        MissingLayoutWindow window;
        Win32WindowHost host;
        host.OpenOrExit(&window, nullptr, "missing");
      },
      ::testing::ExitedWithCode(1),
      "message box shown: Failed to load resource file.*no_such_layout");
}

}  // namespace
}  // namespace ui
