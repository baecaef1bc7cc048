/*
 * Drives a rich edit control through the off-screen host's simulated keys, mouse, clipboard and
 * input method. It checks text, selection, change notifications, length limits, masking,
 * scrolling, the placeholder and preedit text. SetUp builds the controls fixture, clicks "edit" to
 * focus it, then clears recorded notifications so each test counts only its own. Text is UTF-8,
 * and deletions remove whole characters.
 */
#include "ui/richedit.h"

#include "uitestutil.h"

namespace ui {
namespace {

class RichEditTest : public UiWindowTest {
 protected:
  void SetUp() override {
    UiWindowTest::SetUp();
    Build("layout_controls.xml");
    edit_ = Find<CRichEditUI>("edit");
    host_->ClickControl(edit_);
    notifier_.seen.clear();
  }
  CRichEditUI* edit_ = nullptr;
};

TEST_F(RichEditTest, TypingDeletingAndTextChanged) {
  EXPECT_TRUE(edit_->IsFocused());
  EXPECT_TRUE(host_->ime_enabled_);
  host_->TypeText("abc");
  host_->TypeText("d\xC3\xA9");  // "dé"
  EXPECT_EQ(edit_->GetText(), "abcd\xC3\xA9");
  // Two TypeText calls give two notifications.
  EXPECT_EQ(notifier_.Count("textchanged"), 2);
  host_->Key(VK_BACK);  // removes the whole "é"
  EXPECT_EQ(edit_->GetText(), "abcd");
  host_->Key(VK_HOME);
  host_->Key(VK_DELETE);
  EXPECT_EQ(edit_->GetText(), "bcd");
  host_->Key(VK_RIGHT);
  host_->TypeText("X");
  EXPECT_EQ(edit_->GetText(), "bXcd");
  // Five changes so far: two typings, backspace, delete and the typed "X".
  EXPECT_EQ(notifier_.Count("textchanged"), 5);
  host_->Key(VK_HOME);
  host_->Key(VK_BACK);  // nothing to delete: no change, no notification
  EXPECT_EQ(notifier_.Count("textchanged"), 5);
  edit_->SetText("set");
  EXPECT_EQ(notifier_.Count("textchanged"), 6);
  edit_->SetText("set");
  // Setting the same text again sends no notification.
  EXPECT_EQ(notifier_.Count("textchanged"), 6);
}

TEST_F(RichEditTest, SelectionWithKeysAndMouseThenCopyCutPaste) {
  host_->TypeText("hello world");
  host_->Key(VK_HOME);
  for (int i = 0; i < 5; ++i)
    host_->Key(VK_RIGHT, MK_SHIFT);
  // Five shift-right presses from Home select the first five characters.
  EXPECT_EQ(edit_->GetSelText(), "hello");
  host_->Key(VK_C, MK_CONTROL);
  EXPECT_EQ(host_->clipboard_, "hello");
  host_->Key(VK_X, MK_CONTROL);
  // Cut removes the selection from the text after copying it.
  EXPECT_EQ(edit_->GetText(), " world");
  host_->Key(VK_END);
  host_->Key(VK_V, MK_CONTROL);
  EXPECT_EQ(edit_->GetText(), " worldhello");
  // Line breaks never enter the text.
  host_->clipboard_ = "a\r\nb\nc";
  host_->Key(VK_V, MK_CONTROL);
  // Both CR and LF are dropped from the pasted text.
  EXPECT_EQ(edit_->GetText(), " worldhelloabc");
  host_->Key(VK_A, MK_CONTROL);
  EXPECT_EQ(edit_->GetSelText(), edit_->GetText());
  host_->TypeText("z");
  // Typed text replaces the whole selection.
  EXPECT_EQ(edit_->GetText(), "z");

  // Mouse: press at the left, drag to the right end.
  edit_->SetText("drag me");
  // Renders so that the position read next reflects the current layout.
  manager_->Render();
  const auto& rc = edit_->GetPos();
  int y = rc.top + rc.height() / 2;
  host_->Press(rc.left + 2, y);
  host_->MoveTo(rc.right - 2, y);
  host_->Release(rc.right - 2, y);
  EXPECT_EQ(edit_->GetSelText(), "drag me");
}

TEST_F(RichEditTest, MaximumLengthAndPasswordMasking) {
  auto* pw = Find<CRichEditUI>("password");
  host_->ClickControl(pw);
  host_->TypeText("123456");
  host_->clipboard_ = "7890ab";
  host_->Key(VK_V, MK_CONTROL);
  // Six typed plus six pasted would make 12 characters, so only "78" of the paste fits within the
  // limit of 8.
  EXPECT_EQ(pw->GetText(), "12345678");  // limit of 8 characters
  host_->TypeText("9");
  EXPECT_EQ(pw->GetText(), "12345678");
  // Masked on screen, and never copied.
  host_->Key(VK_A, MK_CONTROL);
  host_->clipboard_.clear();
  host_->Key(VK_C, MK_CONTROL);
  EXPECT_EQ(host_->clipboard_, "");
  pw->SetLimitText(4);
  // Lowering the limit truncates the text already there.
  EXPECT_EQ(pw->GetText(), "1234");
}

TEST_F(RichEditTest, AutoScrollsToKeepTheCaretVisible) {
  host_->TypeText(std::string(60, 'W'));
  // Sixty wide characters run past the control's width, so the view scrolls to keep the caret
  // shown.
  EXPECT_GT(edit_->GetScrollX(), 0);
  host_->Key(VK_HOME);
  EXPECT_EQ(edit_->GetScrollX(), 0);
  EXPECT_EQ(edit_->GetCaret(), 0u);
}

TEST_F(RichEditTest, PlaceholderShowsWhenEmptyAndUnfocused) {
  ASSERT_TRUE(CResourceManager::GetInstance().LoadLanguage("language/en.xml"));
  manager_->SetFocus(nullptr);
  gfx::Image* image = host_->Render();
  const auto& rc = edit_->GetPos();
  int grey = 0;
  // Counts opaque pixels whose red channel is below 0xF0 inside the control, as evidence that
  // placeholder text was drawn.
  for (int y = rc.top; y < rc.bottom; ++y)
    for (int x = rc.left; x < rc.right; ++x)
      if (gfx::ColorA(image->PixelAt(x, y)) == 255 && gfx::ColorR(image->PixelAt(x, y)) < 0xF0)
        ++grey;
  EXPECT_GT(grey, 10);
  host_->ClickControl(edit_);
  host_->TypeText("x");
  EXPECT_EQ(edit_->GetText(), "x");
}

TEST_F(RichEditTest, InputMethodPreeditAndCommit) {
  manager_->OnImePreedit("ni");
  // Preedit text is held apart from the text until it is committed.
  EXPECT_EQ(edit_->GetPreedit(), "ni");
  EXPECT_EQ(edit_->GetText(), "");
  host_->TypeText("\xE4\xBD\xA0");  // the committed "你"
  EXPECT_EQ(edit_->GetPreedit(), "");
  EXPECT_EQ(edit_->GetText(), "\xE4\xBD\xA0");
  // The host must have received a caret rectangle for the input method.
  EXPECT_FALSE(host_->ime_rect_.IsEmpty() && host_->ime_rect_.left == 0);
}

}  // namespace
}  // namespace ui
