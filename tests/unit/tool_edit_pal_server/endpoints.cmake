# The control service's endpoints against the in-process stand-in service.
if(TARGET quillor_sandbox_lib)
  quillor_add_test(NAME serviceendpoints_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/serviceendpoints_test.cc
    LIBS quillor_endpoints quillor_test_support quillor_sandbox_lib
    LABELS http)
  # The shared request-test helpers live beside the request tests.
  target_include_directories(serviceendpoints_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/unit)
endif()
