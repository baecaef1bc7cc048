# Sending a save archive to the stand-in service: our upload against curl -F, throughput and
# memory. Run by hand: `upload_bench` (1 GB); CTest runs it once on a small archive.
if(TARGET quillor_sandbox_lib)
  add_executable(upload_bench ${CMAKE_CURRENT_SOURCE_DIR}/upload_bench.cc)
  target_link_libraries(upload_bench PRIVATE quillor_endpoints quillor_localdata
    quillor_sandbox_lib quillor_test_support)
  add_test(NAME upload_bench_smoke COMMAND upload_bench --size-mb 16 --runs 1)
  set_tests_properties(upload_bench_smoke PROPERTIES LABELS bench TIMEOUT 120)
endif()
