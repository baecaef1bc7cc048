# Large images painted split across the render workers against drawn directly, full window at 100
# and 200 percent. Run by hand: `customcontrols_bench`; CTest runs a few frames as a smoke test.
add_executable(customcontrols_bench ${CMAKE_CURRENT_SOURCE_DIR}/customcontrols_bench.cc)
target_link_libraries(customcontrols_bench PRIVATE quillor_custom_control)
add_test(NAME customcontrols_bench_smoke COMMAND customcontrols_bench --frames 2)
set_tests_properties(customcontrols_bench_smoke PROPERTIES LABELS bench TIMEOUT 120)
