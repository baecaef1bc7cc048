#pragma once

#include "ui/button.h"
#include "ui/layouts.h"

namespace ui {

// How the items of a list or combo look, set on their owner.
struct TListInfoUI {
  int nFont = -1;
  unsigned uTextStyle = 0x4 | 0x20 | 0x800;  // vcenter, single line, no prefix
  Rect rcTextPadding;
  gfx::Color dwTextColor = 0;
  gfx::Color dwBkColor = 0;
  gfx::Color dwSelectedTextColor = 0;
  gfx::Color dwSelectedBkColor = 0;
  gfx::Color dwHotTextColor = 0;
  gfx::Color dwHotBkColor = 0;
  gfx::Color dwDisabledTextColor = 0;
  std::string sBkImage, sSelectedImage, sHotImage;
};

// The owner of list items: a list or a combo.
class IListOwnerUI {
 public:
  virtual TListInfoUI* GetListInfo() = 0;
  virtual int GetCurSel() const = 0;
  virtual bool SelectItem(int index, bool take_focus = false) = 0;
  virtual void DoEvent(TEventUI& event) = 0;

 protected:
  ~IListOwnerUI() = default;
};

// What list items share: an index in the owner, selected and hot states.
class IListItemUI {
 public:
  virtual int GetIndex() const = 0;
  virtual void SetIndex(int index) = 0;
  virtual IListOwnerUI* GetOwner() = 0;
  virtual void SetOwner(IListOwnerUI* owner) = 0;
  virtual bool IsSelected() const = 0;
  virtual bool Select(bool select = true) = 0;

 protected:
  ~IListItemUI() = default;
};

// Puts `owner` and the indexes into the list items among `items`.
void AssignListItems(CContainerUI* items, IListOwnerUI* owner, int first_index = 0);

// A text item of a list or combo.
class CListLabelElementUI : public CLabelUI, public IListItemUI {
 public:
  std::string_view GetClass() const override { return "ListLabelElementUI"; }
  void* GetInterface(std::string_view name) override;
  int GetIndex() const override { return index_; }
  void SetIndex(int index) override { index_ = index; }
  IListOwnerUI* GetOwner() override { return owner_; }
  void SetOwner(IListOwnerUI* owner) override { owner_ = owner; }
  bool IsSelected() const override { return selected_; }
  bool Select(bool select = true) override;
  // Selects the item through its owner, as a press does.
  bool Activate() override;
  std::string_view GetAccessibleAction() const override { return "click"; }
  uint32_t GetAccessibleStates() const override;
  Size EstimateSize(Size available) override;
  void DoEvent(TEventUI& event) override;
  void PaintBkColor(gfx::Canvas& canvas) override;
  void PaintText(gfx::Canvas& canvas) override;

 protected:
  AccessibleRole DefaultAccessibleRole() const override { return AccessibleRole::kListItem; }

 private:
  int index_ = -1;
  IListOwnerUI* owner_ = nullptr;
  bool selected_ = false;
  bool hot_ = false;
};

// A list item that holds other controls.
class CListContainerElementUI : public CHorizontalLayoutUI, public IListItemUI {
 public:
  std::string_view GetClass() const override { return "ListContainerElementUI"; }
  void* GetInterface(std::string_view name) override;
  int GetIndex() const override { return index_; }
  void SetIndex(int index) override { index_ = index; }
  IListOwnerUI* GetOwner() override { return owner_; }
  void SetOwner(IListOwnerUI* owner) override { owner_ = owner; }
  bool IsSelected() const override { return selected_; }
  bool Select(bool select = true) override;
  bool Activate() override;
  std::string_view GetAccessibleAction() const override { return "click"; }
  uint32_t GetAccessibleStates() const override;
  // Hot while the mouse is over it, selected while chosen.
  uint32_t GetButtonState() const {
    return (hot_ ? UISTATE_HOT : 0) | (selected_ ? UISTATE_SELECTED : 0);
  }
  void DoEvent(TEventUI& event) override;
  void PaintBkColor(gfx::Canvas& canvas) override;

 protected:
  AccessibleRole DefaultAccessibleRole() const override { return AccessibleRole::kListItem; }

 private:
  int index_ = -1;
  IListOwnerUI* owner_ = nullptr;
  bool selected_ = false;
  bool hot_ = false;
};

// A column title of a list header.
class CListHeaderItemUI : public CButtonUI {
 public:
  std::string_view GetClass() const override { return "ListHeaderItemUI"; }
  void* GetInterface(std::string_view name) override;
};

// The header row of a list.
class CListHeaderUI : public CHorizontalLayoutUI {
 public:
  std::string_view GetClass() const override { return "ListHeaderUI"; }
  void* GetInterface(std::string_view name) override;
  Size EstimateSize(Size available) override;
};

// A vertical list of items with one selection ("itemselect" when it changes); a header, when
// added, stays first.
class CListUI : public CVerticalLayoutUI, public IListOwnerUI {
 public:
  CListUI();
  std::string_view GetClass() const override { return "ListUI"; }
  void* GetInterface(std::string_view name) override;

  bool Add(CControlUI* control) override;
  bool AddAt(CControlUI* control, int index) override;
  bool Remove(CControlUI* control, bool do_not_destroy = false) override;
  bool RemoveAt(int index, bool do_not_destroy = false) override;
  void RemoveAll() override;
  CListHeaderUI* GetHeader() const { return header_; }

  TListInfoUI* GetListInfo() override { return &info_; }
  int GetCurSel() const override { return cur_sel_; }
  bool SelectItem(int index, bool take_focus = false) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(std::string_view name, std::string_view value) override;

 protected:
  AccessibleRole DefaultAccessibleRole() const override { return AccessibleRole::kList; }

 private:
  // Item index (without the header) to child index.
  int ChildIndex(int item) const { return item + (header_ ? 1 : 0); }
  int ItemCount() const { return GetCount() - (header_ ? 1 : 0); }
  void Reindex();

  TListInfoUI info_;
  CListHeaderUI* header_ = nullptr;
  int cur_sel_ = -1;
};

// Applies the "item..." attributes shared by lists and combos; false for other names.
bool SetListInfoAttribute(TListInfoUI* info, std::string_view name, std::string_view value);

}  // namespace ui
