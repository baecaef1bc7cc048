# The control panel window against the in-process stand-in service, without a display.
if(TARGET quillor_sandbox_lib)
  quillor_add_test(NAME mainwindow_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/mainwindow_test.cc ${CMAKE_CURRENT_LIST_DIR}/savemanagement_test.cc
    LIBS quillor_mainwindow quillor_skin quillor_test_support quillor_sandbox_lib
    LABELS http)
  # The shared request-test helpers live beside the request tests.
  target_include_directories(mainwindow_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/unit)
  # Pictures of the settings form go beside the layout's previews.
  target_compile_definitions(mainwindow_test PRIVATE
    QUILLOR_SKIN_PREVIEW_DIR="${CMAKE_BINARY_DIR}/skin-preview"
    QUILLOR_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures")
endif()

# The window's flows against a failing service (real HTTPS servers, a proxy that is down) and a
# failing disk (small tmpfs mounts; those tests skip when mounting is not allowed).
if(TARGET quillor_sandbox_lib)
  quillor_add_test(NAME mainwindow_faults_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/servicefaults_test.cc
      ${CMAKE_CURRENT_LIST_DIR}/diskfaults_test.cc
    LIBS quillor_mainwindow quillor_skin quillor_test_support quillor_sandbox_lib
    LABELS http TIMEOUT 300)
  target_include_directories(mainwindow_faults_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/unit)
endif()

# The window's layout as --dump-layout prints it.
quillor_add_test(NAME layoutdump_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/layoutdump_test.cc
  LIBS quillor_mainwindow quillor_skin)

# The window's own code under AddressSanitizer (the layers below stay as they are; the sanitizer's
# allocator still sees every block): an answer that comes back after the window closed must not
# touch the freed window, and a rebuilt rollback list must not touch its removed options. (A tree
# built whole under the sanitizers runs mainwindow_test itself that way.)
if(TARGET quillor_sandbox_lib AND NOT QUILLOR_SANITIZE)
  add_executable(mainwindow_asan_test ${CMAKE_CURRENT_LIST_DIR}/mainwindow_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/savemanagement_test.cc
    ${PROJECT_SOURCE_DIR}/src/tool_edit_pal_server/edititemui.cc
    ${PROJECT_SOURCE_DIR}/src/tool_edit_pal_server/mainwindow.cc
    ${PROJECT_SOURCE_DIR}/src/tool_edit_pal_server/restartguard.cc
    ${PROJECT_SOURCE_DIR}/src/tool_edit_pal_server/vtwindowbase.cc)
  target_compile_options(mainwindow_asan_test PRIVATE -fsanitize=address -fno-omit-frame-pointer)
  target_compile_definitions(mainwindow_asan_test PRIVATE
    QUILLOR_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures")
  target_link_options(mainwindow_asan_test PRIVATE -fsanitize=address)
  target_include_directories(mainwindow_asan_test PRIVATE ${PROJECT_SOURCE_DIR}/tests
    ${PROJECT_SOURCE_DIR}/tests/unit)
  target_link_libraries(mainwindow_asan_test PRIVATE quillor_endpoints quillor_localdata
    quillor_custom_control quillor_resourceloader quillor_ui quillor_skin quillor_test_support
    quillor_sandbox_lib GTest::gtest GTest::gtest_main)
  add_test(NAME mainwindow_asan_test COMMAND mainwindow_asan_test
    --gtest_filter=*AnAnswerAfterTheWindowClosedIsDropped*:*RestartThroughThePopup*:*ClosingDuring*:*TheListOpenedTwice*)
  set_tests_properties(mainwindow_asan_test PROPERTIES LABELS "unit;asan" TIMEOUT 120
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0:halt_on_error=1")
endif()

# The China edition's sign-in texts drawn with a Chinese face (the zh-cn table over the layout),
# on both systems; the picture goes to the build tree's test-artefacts/zh-cn/.
quillor_add_test(NAME chinese_signin_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/chinesesignin_test.cc
  LIBS quillor_mainwindow quillor_skin)
target_compile_definitions(chinese_signin_test PRIVATE
  QUILLOR_ARTEFACT_DIR="${CMAKE_BINARY_DIR}/test-artefacts/zh-cn")
if(WIN32)
  # Under Wine it runs inside windows_chinese_signin_match_test, beside the Linux drawing.
  set_tests_properties(chinese_signin_test PROPERTIES DISABLED TRUE)
endif()
