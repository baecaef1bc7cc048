# The control panel window against the in-process stand-in service, without a display.
if(TARGET quillor_sandbox_lib)
  quillor_add_test(NAME mainwindow_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/mainwindow_test.cc
    LIBS quillor_mainwindow quillor_skin quillor_test_support quillor_sandbox_lib
    LABELS http)
  # The shared request-test helpers live beside the request tests.
  target_include_directories(mainwindow_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/unit)
endif()

# The window's layout as --dump-layout prints it.
quillor_add_test(NAME layoutdump_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/layoutdump_test.cc
  LIBS quillor_mainwindow quillor_skin)
