/*
 * Maps memory percent to a load level: 60 gives normal, 70 warning, 85 error.
 */
#include "tool_edit_pal_server/serverloadlevel.h"

ServerLoadLevel ServerLoadLevelFor(int percent) {
  if (percent <= 60)
    return {"normal", "state_normal.svg", "res_low_cpu", 0x4A34D178};
  if (percent >= 85)
    return {"error", "state_error.svg", "res_high_cpu", 0x52FF5B5B};
  return {"warning", "state_warning.svg", "res_middle_cpu", 0x47ED9027};
}
