# EasyHttpRequest against real local HTTPS servers and the in-process stand-in service.
if(TARGET quillor_sandbox_lib)
  quillor_add_test(NAME easyhttprequest_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/easyhttprequest_test.cc
    LIBS quillor_easyhttprequest quillor_records quillor_test_support quillor_sandbox_lib
    LABELS http)
  target_include_directories(easyhttprequest_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
endif()
