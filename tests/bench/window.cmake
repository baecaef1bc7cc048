# The control panel's full-frame repaint time, off screen. Run by hand: `window_frame_bench`;
# CTest runs a few frames as a smoke test.
add_executable(window_frame_bench ${CMAKE_CURRENT_SOURCE_DIR}/window_frame_bench.cc)
target_link_libraries(window_frame_bench PRIVATE quillor_mainwindow quillor_skin)
add_test(NAME window_frame_bench_smoke COMMAND window_frame_bench --frames 2)
set_tests_properties(window_frame_bench_smoke PROPERTIES LABELS bench TIMEOUT 120)
