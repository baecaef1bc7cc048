# Steam libraries and game folders on this machine.
if(WIN32)
  add_library(quillor_gamepath STATIC ${PROJECT_SOURCE_DIR}/src/gamepath.cc
    ${PROJECT_SOURCE_DIR}/src/gamepath_win.cc)
  target_link_libraries(quillor_gamepath PRIVATE shlwapi)
else()
  add_library(quillor_gamepath STATIC ${PROJECT_SOURCE_DIR}/src/gamepath.cc
    ${PROJECT_SOURCE_DIR}/src/gamepath_posix.cc)
endif()
target_include_directories(quillor_gamepath PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(quillor_gamepath PUBLIC quillor_base PRIVATE quillor_platform_localdata)
