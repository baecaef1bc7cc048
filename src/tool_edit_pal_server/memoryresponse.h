#pragma once

#include <cstdint>

#include "json/object.h"

// The server's memory load.
class MemoryResponse : public json::Object {
 public:
  const char* RecordName() const override;

  // Memory in use, in percent; only a JSON integer fills it.
  int32_t memory_percent =
      json::RegisterIntField("MemoryResponse", "memory_percent", &MemoryResponse::memory_percent);
};
