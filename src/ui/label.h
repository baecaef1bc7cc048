#pragma once

#include "ui/control.h"

namespace ui {

// A control that shows a text: font by id, colours, alignment, text padding, end ellipsis, word
// break, and "autocalcwidth" (the width follows the text).
class CLabelUI : public CControlUI {
 public:
  CLabelUI();
  std::string_view GetClass() const override { return "LabelUI"; }
  void* GetInterface(std::string_view name) override;

  void SetText(std::string_view text) override;
  unsigned GetTextStyle() const { return text_style_; }
  void SetTextStyle(unsigned style);
  gfx::Color GetTextColor() const { return text_color_; }
  void SetTextColor(gfx::Color c);
  gfx::Color GetDisabledTextColor() const { return disabled_text_color_; }
  void SetDisabledTextColor(gfx::Color c);
  int GetFont() const { return font_; }
  void SetFont(int id);
  Rect GetTextPadding() const;  // scaled
  void SetTextPadding(const Rect& padding);
  bool IsAutoCalcWidth() const { return auto_calc_width_; }
  void SetAutoCalcWidth(bool on);

  Size EstimateSize(Size available) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(std::string_view name, std::string_view value) override;
  void PaintText(gfx::Canvas& canvas) override;

 protected:
  AccessibleRole DefaultAccessibleRole() const override { return AccessibleRole::kLabel; }
  // The colour the text is drawn with in the current state.
  virtual gfx::Color CurrentTextColor() const;
  virtual int CurrentFont() const { return font_; }

  unsigned text_style_;
  gfx::Color text_color_ = 0;
  gfx::Color disabled_text_color_ = 0;
  int font_ = -1;
  Rect text_padding_;
  bool auto_calc_width_ = false;
};

// A label whose text breaks into lines.
class CTextUI : public CLabelUI {
 public:
  CTextUI();
  std::string_view GetClass() const override { return "TextUI"; }
  void* GetInterface(std::string_view name) override;
};

// A bar that fills from its minimum to its value.
class CProgressUI : public CLabelUI {
 public:
  std::string_view GetClass() const override { return "ProgressUI"; }
  void* GetInterface(std::string_view name) override;
  int GetMinValue() const { return min_; }
  int GetMaxValue() const { return max_; }
  int GetValue() const { return value_; }
  void SetMinValue(int v);
  void SetMaxValue(int v);
  void SetValue(int v);
  bool IsHorizontal() const { return horizontal_; }
  void SetHorizontal(bool on);
  void SetAttribute(std::string_view name, std::string_view value) override;
  void PaintForeColor(gfx::Canvas& canvas) override;
  void PaintForeImage(gfx::Canvas& canvas) override;

 private:
  Rect FilledRect() const;
  int min_ = 0;
  int max_ = 100;
  int value_ = 0;
  bool horizontal_ = true;
};

}  // namespace ui
