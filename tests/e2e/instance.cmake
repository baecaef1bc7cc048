quillor_add_test(NAME e2e_instance_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/instance_test.cc
  LIBS quillor_test_support PkgConfig::GLIB LABELS "e2e" TIMEOUT 240)
target_compile_definitions(e2e_instance_test PRIVATE QUILLOR_BINARY="$<TARGET_FILE:quillor>")
add_dependencies(e2e_instance_test quillor)
