# The GTK window host under a private Xvfb display, driven by xdotool.
quillor_add_test(NAME ui_gtk_host_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_gtk_host_test.cc
  LIBS quillor_ui_gtk quillor_test_support
  LABELS integration
  TIMEOUT 120)
target_compile_definitions(ui_gtk_host_test PRIVATE
  QUILLOR_UI_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures/ui")
