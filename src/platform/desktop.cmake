# Instance lock and raise message, stuck-instance rule.
add_library(quillor_platform_desktop STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/instancelock.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/instancemessenger.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/stuckinstance.cc
)
target_link_libraries(quillor_platform_desktop PUBLIC quillor_base quillor_platform_localdata PkgConfig::GTK3)
