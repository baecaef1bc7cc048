#pragma once

#include <string>

#include "json/object.h"

// The error body the control service sends with a failed request.
class ErrorCommon : public json::Object {
 public:
  const char* RecordName() const override;

  // The service's error code, when sent as a JSON string (a numeric code leaves it empty).
  std::string error_code =
      json::RegisterWStringField("ErrorCommon", "error_code", &ErrorCommon::error_code);
  // A message in the user's language, shown unchanged.
  std::string error_msg =
      json::RegisterWStringField("ErrorCommon", "error_msg", &ErrorCommon::error_msg);
};
