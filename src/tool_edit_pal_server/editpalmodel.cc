/*
 * Each schema record reports the same name its fields are registered under in the header.
 */
#include "tool_edit_pal_server/editpalmodel.h"

const char* EditDropItem::RecordName() const { return "EditDropItem"; }

const char* EditItemModel::RecordName() const { return "EditItemModel"; }

const char* EditPALModel::RecordName() const { return "EditPALModel"; }
