quillor_add_test(NAME serviceaddresses_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/serviceaddresses_test.cc
  LIBS quillor_serviceaddresses quillor_test_support)
