# The world settings store and its files, the save location and the save archive.
find_package(ZLIB REQUIRED)

set(localdata_sources
  localserversettings.cc
  savearchive.cc
  savefolder.cc
  savefoldercheck.cc
  tempfilepath.cc
  uploadprogressmeter.cc
  worldsettingsstore.cc
  zipwriter.cc
)
if(WIN32)
  list(APPEND localdata_sources fileinfo_win.cc openfolder_win.cc savefolder_win.cc)
else()
  list(APPEND localdata_sources fileinfo_posix.cc openfolder_posix.cc savefolder_posix.cc)
endif()
list(TRANSFORM localdata_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
add_library(quillor_localdata STATIC ${localdata_sources})
target_link_libraries(quillor_localdata
  PUBLIC quillor_base quillor_gamepath quillor_platform_localdata
  PRIVATE quillor_identity ZLIB::ZLIB Threads::Threads)
