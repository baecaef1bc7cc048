#pragma once

#include "ui/container.h"

namespace ui {

// Children top to bottom. A child's fixed height is kept (within its minimum and maximum); those
// without share what is left. A child without a fixed width takes the content width. Padding:
// left moves a child right, right narrows it, top and bottom add space before and after it; the
// child padding goes between children.
class CVerticalLayoutUI : public CContainerUI {
 public:
  std::string_view GetClass() const override { return "VerticalLayoutUI"; }
  void* GetInterface(std::string_view name) override;
  void SetPos(const Rect& rc, bool need_invalidate = true) override;
};

// Children left to right; the same rules across.
class CHorizontalLayoutUI : public CContainerUI {
 public:
  std::string_view GetClass() const override { return "HorizontalLayoutUI"; }
  void* GetInterface(std::string_view name) override;
  void SetPos(const Rect& rc, bool need_invalidate = true) override;
};

// One child (page) visible at a time, over the whole content area.
class CTabLayoutUI : public CContainerUI {
 public:
  std::string_view GetClass() const override { return "TabLayoutUI"; }
  void* GetInterface(std::string_view name) override;

  bool Add(CControlUI* control) override;
  bool AddAt(CControlUI* control, int index) override;
  bool Remove(CControlUI* control, bool do_not_destroy = false) override;
  void RemoveAll() override;
  int GetCurSel() const { return cur_sel_; }
  // Shows page `index` and sends "tabselect" (wParam the new index, lParam the old). False when
  // out of range.
  bool SelectItem(int index);
  bool SelectItem(CControlUI* control) { return SelectItem(GetItemIndex(control)); }
  void SetPos(const Rect& rc, bool need_invalidate = true) override;
  void SetAttribute(std::string_view name, std::string_view value) override;

 protected:
  AccessibleRole DefaultAccessibleRole() const override { return AccessibleRole::kPageTabList; }

 private:
  int cur_sel_ = -1;
};

// Children in rows of `columns` cells (or as many cells of "itemsize" as fit).
class CTileLayoutUI : public CContainerUI {
 public:
  std::string_view GetClass() const override { return "TileLayoutUI"; }
  void* GetInterface(std::string_view name) override;
  int GetColumns() const { return columns_; }
  void SetColumns(int columns);
  Size GetItemSize() const;
  void SetItemSize(Size size);
  void SetPos(const Rect& rc, bool need_invalidate = true) override;
  void SetAttribute(std::string_view name, std::string_view value) override;

 private:
  int columns_ = 1;
  Size item_size_;
};

}  // namespace ui
