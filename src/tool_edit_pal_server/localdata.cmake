# The world settings store and its files, the save location and the save archive.
find_package(ZLIB REQUIRED)

add_library(quillor_localdata STATIC
  ${CMAKE_CURRENT_LIST_DIR}/localserversettings.cc
  ${CMAKE_CURRENT_LIST_DIR}/savearchive.cc
  ${CMAKE_CURRENT_LIST_DIR}/savefolder.cc
  ${CMAKE_CURRENT_LIST_DIR}/savefoldercheck.cc
  ${CMAKE_CURRENT_LIST_DIR}/tempfilepath.cc
  ${CMAKE_CURRENT_LIST_DIR}/uploadprogressmeter.cc
  ${CMAKE_CURRENT_LIST_DIR}/worldsettingsstore.cc
  ${CMAKE_CURRENT_LIST_DIR}/zipwriter.cc
)
target_link_libraries(quillor_localdata
  PUBLIC quillor_base quillor_gamepath
  PRIVATE quillor_identity quillor_platform_localdata ZLIB::ZLIB Threads::Threads)
