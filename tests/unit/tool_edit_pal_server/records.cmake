quillor_add_test(NAME records_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/records_test.cc ${CMAKE_CURRENT_LIST_DIR}/editpalmodel_test.cc
  LIBS quillor_records)
target_compile_definitions(records_test PRIVATE
  QUILLOR_SKIN_DIR="${PROJECT_SOURCE_DIR}/skin")
