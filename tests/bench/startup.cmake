# Start-up of the panel against a bare GTK 3 window, on Xvfb: time to the first frame and peak
# memory. Run by hand: `startup_bench`; CTest runs it once as a smoke test.
add_executable(bare_gtk_window ${CMAKE_CURRENT_SOURCE_DIR}/bare_gtk_window.cc)
target_link_libraries(bare_gtk_window PRIVATE PkgConfig::GTK3)
add_executable(startup_bench ${CMAKE_CURRENT_SOURCE_DIR}/startup_bench.cc)
target_link_libraries(startup_bench PRIVATE quillor_test_support PkgConfig::GLIB)
target_compile_definitions(startup_bench PRIVATE QUILLOR_BINARY="$<TARGET_FILE:quillor>"
  BARE_WINDOW_BINARY="$<TARGET_FILE:bare_gtk_window>")
add_dependencies(startup_bench quillor bare_gtk_window)
add_test(NAME startup_bench_smoke COMMAND startup_bench --runs 1)
set_tests_properties(startup_bench_smoke PROPERTIES LABELS bench TIMEOUT 120)
