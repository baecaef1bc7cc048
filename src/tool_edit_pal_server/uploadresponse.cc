/*
 * Gives the JSON record its name, UploadResponse.
 */
#include "tool_edit_pal_server/uploadresponse.h"

const char* UploadResponse::RecordName() const { return "UploadResponse"; }
