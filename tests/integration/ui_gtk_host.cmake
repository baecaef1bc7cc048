# The GTK window host under a private Xvfb display, driven by xdotool.
quillor_add_test(NAME ui_gtk_host_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_gtk_host_test.cc
  LIBS quillor_ui_desktop quillor_test_support
  LABELS integration
  TIMEOUT 120)
target_compile_definitions(ui_gtk_host_test PRIVATE
  QUILLOR_UI_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures/ui")

# One window shown at a given desktop scale, for the scaling test above.
add_executable(ui_gtk_scale_probe ${CMAKE_CURRENT_LIST_DIR}/ui_gtk_scale_probe.cc)
target_link_libraries(ui_gtk_scale_probe PRIVATE quillor_ui_desktop)
target_compile_definitions(ui_gtk_scale_probe PRIVATE
  QUILLOR_UI_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures/ui")
add_dependencies(ui_gtk_host_test ui_gtk_scale_probe)
target_compile_definitions(ui_gtk_host_test PRIVATE
  QUILLOR_UI_SCALE_PROBE="$<TARGET_FILE:ui_gtk_scale_probe>")
