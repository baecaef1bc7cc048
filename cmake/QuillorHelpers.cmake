# Small helpers shared by the folders' CMakeLists.txt files.

# Adds every direct child folder of DIR that holds a CMakeLists.txt (except those added by hand).
function(quillor_add_subdirectories dir)
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${dir}/*)
  list(SORT children)
  foreach(child ${children})
    get_filename_component(name ${child} NAME)
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt AND NOT name STREQUAL "entrance")
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# Includes every *.cmake fragment of the current folder (folders shared by several libraries).
macro(quillor_include_fragments)
  file(GLOB _fragments CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cmake)
  list(SORT _fragments)
  foreach(_fragment ${_fragments})
    include(${_fragment})
  endforeach()
endmacro()

# quillor_add_test(NAME name SOURCES ... LIBS ... [LABELS ...] [TIMEOUT seconds])
# A GoogleTest executable registered with CTest as one test per suite.
function(quillor_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # Header-only test helpers ("support/...") need no library of their own.
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  if(NOT T_TIMEOUT AND WIN32)
    # Under Wine, beside another Wine test on a busy machine, frames drawn through Wine's
    # Direct2D take several times as long.
    set(T_TIMEOUT 300)
  elseif(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "unit;${T_LABELS}")
  if(WIN32)
    set_tests_properties(${T_NAME} PROPERTIES FIXTURES_REQUIRED wine)
    target_sources(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/endonceresultsareout_win.cc)
  endif()
endfunction()

# The base layer, the named threads and the main loop compiled with ThreadSanitizer, once, for
# every tsan test.
function(quillor_tsan_core)
  if(TARGET quillor_tsan_core)
    return()
  endif()
  add_library(quillor_tsan_core STATIC ${QUILLOR_BASE_SOURCES} ${QUILLOR_THREADS_SOURCES}
    ${PROJECT_SOURCE_DIR}/src/entrance/vantormainloop.cc
    ${PROJECT_SOURCE_DIR}/src/entrance/vantormainloop_glib.cc)
  target_include_directories(quillor_tsan_core PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(quillor_tsan_core PUBLIC -fsanitize=thread -g -O1)
  target_link_options(quillor_tsan_core PUBLIC -fsanitize=thread)
  target_link_libraries(quillor_tsan_core PUBLIC Threads::Threads PkgConfig::GLIB)
endfunction()

# quillor_add_tsan_test(NAME name SOURCES ...): a test built against quillor_tsan_core,
# labelled "tsan"; any report fails it.
function(quillor_add_tsan_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES" ${ARGN})
  quillor_tsan_core()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE quillor_tsan_core GTest::gtest GTest::gmock
    GTest::gtest_main)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT 300 LABELS "tsan"
    ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1")
endfunction()
