# Packing a world save: our archive against Info-ZIP's `zip -8`, throughput and peak memory.
# Run by hand: `savearchive_bench` (about 200 MB); CTest runs it once on a small save as a smoke test.
add_executable(savearchive_bench ${CMAKE_CURRENT_SOURCE_DIR}/savearchive_bench.cc)
target_link_libraries(savearchive_bench PRIVATE quillor_localdata quillor_test_support)
add_test(NAME savearchive_bench_smoke COMMAND savearchive_bench --size-mb 8 --runs 1)
set_tests_properties(savearchive_bench_smoke PROPERTIES LABELS bench TIMEOUT 120)
