/*
 * The record names match the names their fields are registered under.
 */
#include "tool_edit_pal_server/savedgameresponse.h"

const char* SavedGameInfo::RecordName() const { return "SavedGameInfo"; }

const char* SavedGameResponse::RecordName() const { return "SavedGameResponse"; }
