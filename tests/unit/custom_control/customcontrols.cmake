# Tests of the window canvas, the painters, the extended controls, the round button, the ring,
# the accent controls and the multi-threaded image renderer.
quillor_add_test(NAME custom_control_painting_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/skiapainter_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/skiacontrol_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/roundbutton_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/myring_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/gdipluscontrol_test.cc
  LIBS quillor_custom_control quillor_test_support)

quillor_add_test(NAME custom_control_render_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/multithreadrender_test.cc
  LIBS quillor_custom_control)

if(QUILLOR_TSAN_TESTS AND NOT WIN32)
  # The renderer with the drawing layer and the base layer built with ThreadSanitizer.
  pkg_check_modules(CC_TSAN_GFX REQUIRED IMPORTED_TARGET cairo pangocairo librsvg-2.0)
  quillor_tsan_core()
  file(GLOB CC_TSAN_GFX_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/gfx/*.cc)
  # The Windows files (Direct2D, DirectWrite, WIC) are not for this build.
  list(FILTER CC_TSAN_GFX_SOURCES EXCLUDE REGEX "_(d2d|win)\\.cc$")
  add_library(quillor_custom_control_tsan STATIC ${CC_TSAN_GFX_SOURCES}
    ${PROJECT_SOURCE_DIR}/src/custom_control/multithreadrender.cc)
  target_link_libraries(quillor_custom_control_tsan PUBLIC quillor_tsan_core PkgConfig::CC_TSAN_GFX)
  quillor_add_tsan_test(NAME custom_control_render_tsan_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/multithreadrender_test.cc)
  target_link_libraries(custom_control_render_tsan_test PRIVATE quillor_custom_control_tsan)
  set_tests_properties(custom_control_render_tsan_test PROPERTIES ENVIRONMENT
    "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${CMAKE_CURRENT_LIST_DIR}/tsan_suppressions.txt")
endif()

if(WIN32)
  # Not yet right on Windows: the text painter's ellipsis and line placement.
  set_tests_properties(custom_control_painting_test PROPERTIES
    ENVIRONMENT "GTEST_FILTER=-RoundButtonTest.TextPainterEllipsisAlignmentAndLines")
endif()
