#include "tool_edit_pal_server/tempfilepath.h"

#include <string>

#include "platform/usertempfolder.h"

std::filesystem::path TempFilePath(std::string_view name) {
  std::filesystem::path bare{std::string(name)};
  if (platform::UserTempFolderPath().native().find('\'') != std::string::npos)
    return bare;
  std::filesystem::path folder;
  if (!platform::GetUserTempFolder(&folder))
    return bare;
  return folder / bare;
}
