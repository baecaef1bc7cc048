# Instance lock and raise message, stuck-instance rule.
set(desktop_sources instancemessenger.cc)
if(WIN32)
  list(APPEND desktop_sources instancelock_win.cc instancemessenger_win.cc stuckinstance_win.cc)
else()
  list(APPEND desktop_sources instancelock_posix.cc instancemessenger_posix.cc
    stuckinstance_posix.cc)
endif()
list(TRANSFORM desktop_sources PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
add_library(quillor_platform_desktop STATIC ${desktop_sources})
target_link_libraries(quillor_platform_desktop PUBLIC quillor_base quillor_platform_localdata)
if(NOT WIN32)
  target_link_libraries(quillor_platform_desktop PUBLIC PkgConfig::GTK3)
endif()
