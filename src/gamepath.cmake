# Steam libraries and game folders on this machine.
if(WIN32)
  set(gamepath_platform_source gamepath_win.cc)
else()
  set(gamepath_platform_source gamepath_posix.cc)
endif()
add_library(quillor_gamepath STATIC ${CMAKE_CURRENT_LIST_DIR}/gamepath.cc
  ${CMAKE_CURRENT_LIST_DIR}/${gamepath_platform_source})
target_include_directories(quillor_gamepath PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(quillor_gamepath PUBLIC quillor_base PRIVATE quillor_platform_localdata)
