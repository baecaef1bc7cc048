# Steam libraries and game folders.
quillor_add_test(NAME gamepath_test
  SOURCES ${PROJECT_SOURCE_DIR}/tests/unit/gamepath_test.cc
  LIBS quillor_gamepath quillor_test_support)
