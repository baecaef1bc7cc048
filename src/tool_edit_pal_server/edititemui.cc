#include "tool_edit_pal_server/edititemui.h"

#include <cctype>
#include <charconv>
#include <string>
#include <system_error>
#include <vector>

#include "base/stringutil.h"
#include "custom_control/viewbuilder.h"
#include "tool_edit_pal_server/editpalmodel.h"
#include "ui/button.h"
#include "ui/combo.h"
#include "ui/label.h"
#include "ui/list.h"
#include "ui/resourcemanager.h"
#include "ui/richedit.h"
#include "ui/uiutil.h"

namespace {

constexpr int kRowWidth = 492;
constexpr int kRowHeight = 44;
constexpr int kRowChildPadding = 4;
constexpr int kRowSideInset = 14;
constexpr int kEditHeight = 16;
constexpr int kRangeLabelWidth = 130;
constexpr int kRangeLabelFont = 100;
constexpr int kDropItemHeight = 40;
constexpr int kDropItemWidth = 247;
constexpr char kRowBorderColor[] = "#FFFFFF 14%";
constexpr char kRowBkColor[] = "#FFFFFF 6%";
constexpr gfx::Color kValueTextColor = 0xFFFFFFFF;
// Text colours of the form given as plain RGB (or with a faint alpha byte): the form's text is
// meant to be drawn solid, so they are drawn opaque.
constexpr gfx::Color kNameTextColor = 0x0FFFFFFF;
constexpr gfx::Color kRangeTextColor = 0x8A8A8A;

bool IsPasswordRow(const EditItemModel& item) {
  return item.key == "AdminPassword" || item.key == "ServerPassword";
}

// The stored value as the entry shows it: a text setting without its double quotes.
std::string EntryText(const EditItemModel& item) {
  std::string text = item.default_value;
  if (item.is_string)
    std::erase(text, '"');
  return text;
}

std::string_view TrimAscii(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  return text;
}

// A bound of the allowed range: leading blanks skipped, read as far as it is a number, else 0.
double ReadBound(std::string_view piece) {
  piece = TrimAscii(piece);
  if (!piece.empty() && piece.front() == '+')
    piece.remove_prefix(1);
  double value = 0;
  std::from_chars(piece.data(), piece.data() + piece.size(), value);
  return value;
}

// The whole text as one decimal number: optional sign, digits with an optional point, optional
// exponent; nothing else (no blanks, no "inf" or hexadecimal), and within the range of a double.
bool ReadStrictNumber(std::string_view text, double* value) {
  size_t i = 0;
  auto digits = [&] {
    size_t start = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
      ++i;
    return i - start;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    ++i;
  size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0)
    return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
      ++i;
    if (digits() == 0)
      return false;
  }
  if (i != text.size())
    return false;
  // from_chars takes no leading plus.
  std::string_view number = text.front() == '+' ? text.substr(1) : text;
  auto result = std::from_chars(number.data(), number.data() + number.size(), *value);
  return result.ec == std::errc() && result.ptr == number.data() + number.size();
}

std::vector<std::string_view> SplitAt(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  while (true) {
    size_t end = text.find(separator, start);
    pieces.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos)
      return pieces;
    start = end + 1;
  }
}

std::string FormatRangeText(std::string_view allowed_range) {
  std::string text = ui::CResourceManager::GetInstance().GetText("res_range");
  size_t at = text.find("%ls");
  if (at != std::string::npos)
    text.replace(at, 3, allowed_range);
  return text;
}

}  // namespace

bool IsNumberInAllowedRange(std::string_view allowed_range, std::string_view text) {
  std::vector<std::string_view> pieces = SplitAt(allowed_range, '-');
  double lower = ReadBound(pieces[0]);
  double upper = pieces.size() > 1 ? ReadBound(pieces[1]) : 0;
  double value = 0;
  return ReadStrictNumber(text, &value) && lower <= value && value <= upper;
}

EditItemUI::EditItemUI(const EditItemModel* item) : item_(item) {
  name_label_ = static_cast<ui::CLabelUI*>(Label(item->name).control);
  name_label_->SetResourceText(false);
  name_label_->SetTextColor(gfx::ColorWithAlpha(kNameTextColor, 0xFF));
  // Labels span the row's height so that their text is centred in it.
  name_label_->SetFixedHeight(kRowHeight);
  Add(name_label_);

  switch (item->type) {
    case EditItemModel::kTypeEdit:
      Add(CreateTextEntry());
      break;
    case EditItemModel::kTypeSwitch:
      Add(CreateSwitch());
      break;
    case EditItemModel::kTypeDropDown:
      Add(CreateDropDown());
      break;
    default:
      break;
  }

  SetFixedWidth(kRowWidth);
  SetFixedHeight(kRowHeight);
  SetBorderSize(1);
  SetBorderColor(ui::ParseColor(kRowBorderColor));
  SetChildPadding(kRowChildPadding);
  SetInset({kRowSideInset, 0, kRowSideInset, 0});
  SetBkColor(ui::ParseColor(kRowBkColor));
}

ui::CControlUI* EditItemUI::CreateTextEntry() {
  ui::CControlUI* edit = RichEditEx(EntryText(*item_))
                             .OnTextChanged([this](ui::TNotifyUI&) { ValidateRange(); })
                             .control;
  value_edit_ = static_cast<ui::CRichEditUI*>(edit->GetInterface("RichEdit"));
  value_edit_->SetPasswordMode(IsPasswordRow(*item_));
  value_edit_->SetFixedHeight(kEditHeight);
  // Centred in the row's height, as the switch style centres the switch.
  value_edit_->SetPadding({0, (kRowHeight - kEditHeight) / 2, 0, 0});
  value_edit_->SetTextColor(kValueTextColor);
  value_edit_->SetTipValueColor(ui::ParseColor("#8A8A8A"));
  value_edit_->SetAttribute("textpadding", "0,0,0,0");

  if (item_->allowed_range.empty())
    return edit;
  range_label_ = static_cast<ui::CLabelUI*>(Label(FormatRangeText(item_->allowed_range)).control);
  range_label_->SetResourceText(false);
  range_label_->SetTextColor(gfx::ColorWithAlpha(kRangeTextColor, 0xFF));
  range_label_->SetFont(kRangeLabelFont);
  range_label_->SetFixedWidth(kRangeLabelWidth);
  range_label_->SetFixedHeight(kRowHeight);
  range_label_->SetAttribute("endellipsis", "true");
  range_label_->SetToolTip(range_label_->GetText());
  HorizontalLayout layout;
  layout.AddChildren({edit, range_label_});
  layout.control->SetFixedHeight(kRowHeight);
  auto* container = static_cast<ui::CContainerUI*>(layout.control->GetInterface("Container"));
  container->SetChildPadding(kRowChildPadding);
  return layout.control;
}

ui::CControlUI* EditItemUI::CreateSwitch() {
  ui::CControlUI* control = OptionEx().control;
  switch_ = static_cast<ui::COptionUI*>(control->GetInterface("Option"));
  // Not yet in a window: no notification goes out.
  switch_->Selected(base::EqualsCaseInsensitiveASCII(item_->default_value, "true"));
  switch_->SetAttribute("style", "switch_option");
  return control;
}

ui::CControlUI* EditItemUI::CreateDropDown() {
  ui::CControlUI* control = ComboEx("").control;
  drop_down_ = static_cast<ui::CComboUI*>(control->GetInterface("Combo"));
  drop_down_->SetAttribute("textcolor", "#FFFFFFFF");
  drop_down_->SetAttribute("normalimage", "file='drop_normal.svg' dest='216,15,230,29'");
  drop_down_->SetAttribute("pushedimage", "file='drop_select.svg' dest='216,15,230,29'");
  int selected = -1;
  for (const EditDropItem& choice : item_->drop_values) {
    auto* entry = new ui::CListLabelElementUI;
    entry->SetResourceText(false);
    entry->SetFixedHeight(kDropItemHeight);
    entry->SetFixedWidth(kDropItemWidth);
    entry->SetText(choice.name);
    entry->SetUserData(choice.value);
    drop_down_->Add(entry);
    if (choice.value == item_->default_value)
      selected = drop_down_->GetItemCount() - 1;
  }
  // The row is not yet in a window, so choosing sends no selection notification.
  if (selected >= 0)
    drop_down_->SelectItem(selected);
  drop_down_->SetAttribute("style", "dropdown_style");
  drop_down_->SetAttribute("dropbox", "bkcolor='#FF292E36' bordersize='0'");
  return control;
}

ui::CControlUI* EditItemUI::value_control() const {
  if (value_edit_)
    return value_edit_;
  if (switch_)
    return switch_;
  return drop_down_;
}

void EditItemUI::ValidateRange() {
  if (!value_edit_)
    return;
  // The settings text has no escapes: a value it cannot carry would break the whole text.
  bool carried = WorldSettingsStore::CanCarryValue(GetKeyValue().value);
  bool in_range = item_->allowed_range.empty() ||
                  IsNumberInAllowedRange(item_->allowed_range, value_edit_->GetText());
  if (password_asked_for_ && !value_edit_->GetText().empty())
    password_asked_for_ = false;
  bool valid = carried && in_range && !password_asked_for_;
  SetBorderColor(valid ? ui::ParseColor(kRowBorderColor) : kErrorColor);
  value_edit_->SetTextColor(valid ? kValueTextColor : kErrorColor);
  // The entry shows its text as typed, never as a text id: the tooltip is given resolved.
  const char* tip = !carried              ? "res_setting_chars_not_allowed"
                    : password_asked_for_ ? "res_password_enter_again"
                                          : nullptr;
  value_edit_->SetToolTip(tip ? ui::CResourceManager::GetInstance().GetText(tip) : "");
  if (change_handler_)
    change_handler_(valid);
}

void EditItemUI::AskForPasswordAgain() {
  if (!value_edit_)
    return;
  password_asked_for_ = true;
  value_edit_->SetText("");
  ValidateRange();
}

WorldSettingsStore::Pair EditItemUI::GetKeyValue() const {
  WorldSettingsStore::Pair pair{item_->key, {}};
  if (value_edit_) {
    pair.value = value_edit_->GetText();
    if (item_->is_string)
      pair.value = "\"" + pair.value + "\"";
  } else if (switch_) {
    pair.value = switch_->IsSelected() ? "True" : "False";
  } else if (drop_down_) {
    int selected = drop_down_->GetCurSel();
    pair.value =
        selected >= 0 ? drop_down_->GetItem(selected)->GetUserData() : item_->default_value;
  }
  return pair;
}
