# The world settings store and its files, the presets, the save location and the save archive.
quillor_add_test(NAME worldsettingsstore_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/worldsettingsstore_test.cc
  LIBS quillor_localdata quillor_platform_localdata quillor_test_support)
target_compile_definitions(worldsettingsstore_test PRIVATE
  QUILLOR_SKIN_DIR="${PROJECT_SOURCE_DIR}/skin")

quillor_add_test(NAME savefolder_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/savefolder_test.cc
  LIBS quillor_localdata quillor_test_support)

# The archives are read back with libzip too, as the stand-in service and many readers do.
# Its limits cases use POSIX resource limits, pipes and links; not ported to Windows yet (the
# Windows end-to-end test compares the archives of both systems).
if(NOT WIN32)
  pkg_check_modules(SAVEARCHIVE_TEST_LIBZIP REQUIRED IMPORTED_TARGET libzip)
  quillor_add_test(NAME savearchive_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/savearchive_test.cc
    LIBS quillor_localdata quillor_test_support PkgConfig::SAVEARCHIVE_TEST_LIBZIP)
endif()

# The checks of a world save before it is sent, and the upload's progress.
quillor_add_test(NAME savefoldercheck_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/savefoldercheck_test.cc
          ${CMAKE_CURRENT_LIST_DIR}/uploadprogressmeter_test.cc
  LIBS quillor_localdata quillor_test_support)

# The world settings of a local dedicated server, read from a file written like the game's.
quillor_add_test(NAME localserversettings_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/localserversettings_test.cc
  LIBS quillor_localdata quillor_platform_localdata quillor_test_support)
target_compile_definitions(localserversettings_test PRIVATE
  QUILLOR_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures")
