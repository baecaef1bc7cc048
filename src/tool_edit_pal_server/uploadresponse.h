#pragma once

#include <cstdint>

#include "json/object.h"

// The result of a save upload.
class UploadResponse : public json::Object {
 public:
  const char* RecordName() const override;

  // Non-zero when the service accepted the upload. Only a JSON integer fills it: `true` leaves 0.
  int32_t success = json::RegisterIntField("UploadResponse", "success", &UploadResponse::success);
};
