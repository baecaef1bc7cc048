/*
 * Gives the sample save path for the default Steam library on POSIX systems.
 */
#include "tool_edit_pal_server/savefolder.h"

std::string SampleSaveFolderText() {
  return "~/.steam/steam/steamapps/common/PalServer/Pal/Saved/SaveGames/0/*****/";
}
