#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "json/object.h"

// The settings schema (the skin's pal.json): every world setting the settings form offers.

// One choice of a drop-down setting.
class EditDropItem : public json::Object {
 public:
  const char* RecordName() const override;

  // The text shown in the drop-down.
  std::string name = json::RegisterWStringField("EditDropItem", "name", &EditDropItem::name);
  // The value written into the settings when this choice is selected.
  std::string value = json::RegisterWStringField("EditDropItem", "value", &EditDropItem::value);
};

// One editable world setting.
class EditItemModel : public json::Object {
 public:
  // Values of `type`.
  static constexpr int32_t kTypeEdit = 0;
  static constexpr int32_t kTypeSwitch = 1;  // values True and False
  static constexpr int32_t kTypeDropDown = 2;

  const char* RecordName() const override;

  // Label of the setting's row.
  std::string name = json::RegisterWStringField("EditItemModel", "name", &EditItemModel::name);
  // The setting's key in the OptionSettings line.
  std::string key = json::RegisterWStringField("EditItemModel", "key", &EditItemModel::key);
  // Empty, or minimum and maximum joined by a hyphen ("0.100000-5.000000").
  std::string allowed_range =
      json::RegisterWStringField("EditItemModel", "allowed_range", &EditItemModel::allowed_range);
  // The value used when the settings hold none, in the settings file's own text form.
  std::string default_value =
      json::RegisterWStringField("EditItemModel", "default_value", &EditItemModel::default_value);
  // The row's control: kTypeEdit, kTypeSwitch or kTypeDropDown.
  int32_t type = json::RegisterIntField("EditItemModel", "type", &EditItemModel::type);
  // A free-text setting, written in double quotes.
  bool is_string = json::RegisterBoolField("EditItemModel", "is_string", &EditItemModel::is_string);
  // The choices of a drop-down, in display order.
  std::list<EditDropItem> drop_values = json::RegisterRecordListField<EditDropItem>(
      "EditItemModel", "drop_values", &EditItemModel::drop_values);
};

// The schema document.
class EditPALModel : public json::Object {
 public:
  const char* RecordName() const override;

  // The settings in form order.
  std::list<EditItemModel> configs = json::RegisterRecordListField<EditItemModel>(
      "EditPALModel", "configs", &EditPALModel::configs);
};
