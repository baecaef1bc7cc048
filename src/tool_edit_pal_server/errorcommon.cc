/*
 * The error record reports the same name its fields are registered under.
 */
#include "tool_edit_pal_server/errorcommon.h"

const char* ErrorCommon::RecordName() const { return "ErrorCommon"; }
