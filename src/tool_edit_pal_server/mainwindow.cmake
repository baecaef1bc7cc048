# The control panel window: its controller over the skin layout and the display-scaling base.
add_library(quillor_mainwindow STATIC
  ${CMAKE_CURRENT_LIST_DIR}/edititemui.cc
  ${CMAKE_CURRENT_LIST_DIR}/layoutdump.cc
  ${CMAKE_CURRENT_LIST_DIR}/mainwindow.cc
  ${CMAKE_CURRENT_LIST_DIR}/offscreenwindow.cc
  ${CMAKE_CURRENT_LIST_DIR}/vtwindowbase.cc
)
target_include_directories(quillor_mainwindow PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(quillor_mainwindow PUBLIC quillor_endpoints quillor_localdata quillor_restartguard
  quillor_custom_control quillor_resourceloader quillor_ui quillor_base)
