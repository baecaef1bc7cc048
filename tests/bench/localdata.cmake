# Packing a world save (game-shaped and mixed): our archive against zip -8, pigz -8 and zip -0.
# Run by hand: `savearchive_bench` (two saves of about 300 MB); CTest runs it once on small saves.
add_executable(savearchive_bench ${CMAKE_CURRENT_SOURCE_DIR}/savearchive_bench.cc)
target_link_libraries(savearchive_bench PRIVATE quillor_localdata quillor_test_support)
add_test(NAME savearchive_bench_smoke COMMAND savearchive_bench --size-mb 8 --runs 1)
set_tests_properties(savearchive_bench_smoke PROPERTIES LABELS bench TIMEOUT 120)
