/*
 * Returns the record name its memory_percent field is registered under.
 */
#include "tool_edit_pal_server/memoryresponse.h"

const char* MemoryResponse::RecordName() const { return "MemoryResponse"; }
