#pragma once

#include <memory>

#include "ui/list.h"

namespace ui {

// A drop-down: shows the selected item's text; a click opens its drop box (a list of the items,
// drawn above the window's content), choosing an item closes it and sends "itemselect" (wParam
// the new index, lParam the old). The items are list elements added to the combo.
class CComboUI : public CContainerUI, public IListOwnerUI {
 public:
  CComboUI();
  ~CComboUI() override;
  std::string_view GetClass() const override { return "ComboUI"; }
  void* GetInterface(std::string_view name) override;
  uint32_t GetControlFlags() const override { return IsEnabled() ? UIFLAG_TABSTOP : 0; }

  // The items live in the drop box.
  bool Add(CControlUI* control) override;
  bool AddAt(CControlUI* control, int index) override;
  bool Remove(CControlUI* control, bool do_not_destroy = false) override;
  bool RemoveAt(int index, bool do_not_destroy = false) override;
  void RemoveAll() override;
  CControlUI* GetItem(int index) const;
  int GetItemCount() const;

  TListInfoUI* GetListInfo() override { return &info_; }
  int GetCurSel() const override { return cur_sel_; }
  bool SelectItem(int index, bool take_focus = false) override;
  bool Activate() override;  // opens the drop box
  bool IsDropped() const { return dropped_; }
  // Hot while the mouse is over it, pushed while a press on it lasts.
  uint32_t GetButtonState() const { return button_state_; }
  void CloseDropBox();
  CVerticalLayoutUI* GetDropBox() const { return drop_.get(); }
  Size GetDropBoxSize() const;  // scaled
  void SetDropBoxSize(Size size);

  std::string GetText() const override;
  // The label beside it, else the chosen item's text.
  std::string GetAccessibleName() const override;
  uint32_t GetAccessibleStates() const override;
  std::string_view GetAccessibleAction() const override { return "open"; }
  // The drop box, a list of the items.
  std::vector<CControlUI*> GetAccessibleChildren() const override { return {drop_.get()}; }
  void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
  void SetEnabled(bool enabled = true) override;
  CControlUI* FindControl(FindControlProc proc, void* data, uint32_t flags) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(std::string_view name, std::string_view value) override;
  void PaintStatusImage(gfx::Canvas& canvas) override;
  void PaintText(gfx::Canvas& canvas) override;

 protected:
  AccessibleRole DefaultAccessibleRole() const override { return AccessibleRole::kComboBox; }

 private:
  TListInfoUI info_;
  std::unique_ptr<CVerticalLayoutUI> drop_;
  int cur_sel_ = -1;
  bool dropped_ = false;
  uint32_t button_state_ = 0;
  Size drop_size_{0, 150};
  Rect text_padding_;
  int font_ = -1;
  gfx::Color text_color_ = 0;
  gfx::Color disabled_text_color_ = 0;
  bool show_text_ = true;
  std::string normal_image_, hot_image_, pushed_image_, disabled_image_;
};

}  // namespace ui
