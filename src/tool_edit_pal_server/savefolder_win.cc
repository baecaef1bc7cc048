#include "tool_edit_pal_server/savefolder.h"

std::string SampleSaveFolderText() {
  // Text breaks lines at blanks, never between backslashes: the line ends after "common\",
  // where both lines fit the hint box.
  return "C:\\Program Files (x86)\\Steam\\steamapps\\common\\\n"
         "PalServer\\Pal\\Saved\\SaveGames\\0\\*****\\";
}
