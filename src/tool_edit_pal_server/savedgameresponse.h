#pragma once

#include <list>
#include <string>

#include "json/object.h"

// One save backup stored on the server.
class SavedGameInfo : public json::Object {
 public:
  const char* RecordName() const override;

  // The backup's display name.
  std::string saved_game_name = json::RegisterWStringField("SavedGameInfo", "saved_game_name",
                                                           &SavedGameInfo::saved_game_name);
  // The backup's identifier; a rollback sends it as its saved_game_pwd parameter.
  std::string saved_game_pwd =
      json::RegisterWStringField("SavedGameInfo", "saved_game_pwd", &SavedGameInfo::saved_game_pwd);
};

// The stored backups, in the service's order.
class SavedGameResponse : public json::Object {
 public:
  const char* RecordName() const override;

  std::list<SavedGameInfo> saved_game_list = json::RegisterRecordListField<SavedGameInfo>(
      "SavedGameResponse", "saved_game_list", &SavedGameResponse::saved_game_list);
};
