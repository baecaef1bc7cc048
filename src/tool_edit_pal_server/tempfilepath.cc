/*
 * Builds the path of a named file in the user's temporary folder, falling back to the bare name.
 */
#include "tool_edit_pal_server/tempfilepath.h"

#include <string>

#include "base/utfconvert.h"
#include "platform/usertempfolder.h"

std::filesystem::path TempFilePath(std::string_view name) {
  std::filesystem::path bare = base::UTF8ToPath(name);
  // The apostrophe check runs before GetUserTempFolder, so such a folder is never used.
  if (platform::UserTempFolderPath().native().find('\'') !=
      std::filesystem::path::string_type::npos)
    return bare;
  std::filesystem::path folder;
  if (!platform::GetUserTempFolder(&folder))
    return bare;
  return folder / bare;
}
