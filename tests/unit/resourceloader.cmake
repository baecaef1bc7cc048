# The skin package, skin files and the working folder's clean-up.
quillor_add_test(NAME resourceloader_test
  SOURCES ${PROJECT_SOURCE_DIR}/tests/unit/resourceloader_test.cc
  LIBS quillor_skin quillor_test_support)
