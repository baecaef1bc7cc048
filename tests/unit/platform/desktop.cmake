quillor_add_test(NAME platform_instance_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/instance_test.cc
  LIBS quillor_platform_desktop quillor_test_support)
