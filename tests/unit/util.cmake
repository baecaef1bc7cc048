quillor_add_test(NAME util_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/util_test.cc LIBS quillor_util quillor_test_support)
