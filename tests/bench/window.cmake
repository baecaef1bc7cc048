# The control panel's full-frame repaint time, off screen. Run by hand: `window_frame_bench`;
# CTest runs a few frames as a smoke test. The Windows tree includes this file too (the smoke
# test then runs under Wine); `make bench-windows` compares the two systems' figures.
add_executable(window_frame_bench ${CMAKE_CURRENT_LIST_DIR}/window_frame_bench.cc)
target_link_libraries(window_frame_bench PRIVATE quillor_mainwindow quillor_skin)
if(WIN32)
  # A frame takes seconds under Wine: the two pages at 100 percent.
  add_test(NAME window_frame_bench_smoke
    COMMAND window_frame_bench --frames 2 --pages sign-in,control --scales 100)
  set_tests_properties(window_frame_bench_smoke PROPERTIES LABELS bench TIMEOUT 300
    FIXTURES_REQUIRED wine)
else()
  add_test(NAME window_frame_bench_smoke COMMAND window_frame_bench --frames 2)
  set_tests_properties(window_frame_bench_smoke PROPERTIES LABELS bench TIMEOUT 120)
endif()
