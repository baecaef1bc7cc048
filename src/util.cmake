# Small desktop helpers: URL escaping, executable and data folders, opening a web address.
if(WIN32)
  add_library(quillor_util STATIC ${PROJECT_SOURCE_DIR}/src/util.cc
    ${PROJECT_SOURCE_DIR}/src/util_win.cc)
  # Known folders (and the memory they come in), ShellExecuteW, PathFileExistsW.
  target_link_libraries(quillor_util PUBLIC quillor_base PRIVATE ole32 shell32 shlwapi uuid)
else()
  add_library(quillor_util STATIC ${PROJECT_SOURCE_DIR}/src/util.cc
    ${PROJECT_SOURCE_DIR}/src/util_posix.cc)
  target_link_libraries(quillor_util PUBLIC quillor_base PkgConfig::GLIB)
endif()
