# The Windows edition, cross-built with cmake/mingw-w64-x86_64.cmake (`make windows`). It grows
# folder by folder: a folder joins here once its Windows files exist, and a folder's own
# CMakeLists.txt names the files that are not built for Windows yet.
find_package(Threads REQUIRED)
# libzip's and libcurl's CMake packages name zlib's target without looking for it.
find_package(ZLIB REQUIRED)
# The static libcrypto uses Winsock and the certificate store: they must follow it on the link line.
find_package(OpenSSL REQUIRED)
set_property(TARGET OpenSSL::Crypto APPEND PROPERTY INTERFACE_LINK_LIBRARIES ws2_32 crypt32)
enable_testing()
# quillor.exe's manifest and icon and the skin package are resources (windres).
enable_language(RC)

# windows.h, which only *_win.cc files include, without its rarely used parts and without the
# min and max macros that break std::min and std::max.
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX)
# mingw-w64's time.h then offers localtime_r and gmtime_r, so shared code keeps calling them.
add_compile_definitions(_POSIX_THREAD_SAFE_FUNCTIONS=200112L)

# Tests run under Wine, all in one private prefix that a run makes fresh first and whose
# wineserver it ends last (the fixture "wine" below, which quillor_add_test requires).
set(QUILLOR_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/wine-run ${QUILLOR_WINE_PREFIX})

# googletest from Debian's source copy, built with the cross compiler.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

# The build-time edition, as on Linux: Global = 1 (shipped), China = 0.
set(QUILLOR_EDITION 1 CACHE STRING "Edition: 1 = Global, 0 = China")

# Gives a program a version resource (VERSIONINFO) with the project's version, configured from
# packaging/windows/versioninfo.rc.in and linked in beside the program's other resources.
#   quillor_add_version_resource(TARGET DESCRIPTION "what the program is")
function(quillor_add_version_resource target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DESCRIPTION" "")
  set(QUILLOR_VI_DESCRIPTION "${arg_DESCRIPTION}")
  set(QUILLOR_VI_INTERNAL_NAME ${target})
  set(QUILLOR_VI_FILE_NAME ${target}${CMAKE_EXECUTABLE_SUFFIX})
  # Four numbers, the missing ones 0.
  set(numbers)
  foreach(part MAJOR MINOR PATCH TWEAK)
    if("${PROJECT_VERSION_${part}}" STREQUAL "")
      list(APPEND numbers 0)
    else()
      list(APPEND numbers ${PROJECT_VERSION_${part}})
    endif()
  endforeach()
  list(JOIN numbers "," QUILLOR_VI_VERSION_COMMAS)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_versioninfo.rc)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/versioninfo.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

add_subdirectory(src/base)
add_subdirectory(src/json)
add_subdirectory(src/publicmodel)
add_subdirectory(src/http)
add_subdirectory(src/platform)
add_subdirectory(src/gfx)
add_subdirectory(src/ui)
include(src/programidentity.cmake)
include(src/serviceaddresses.cmake)
include(src/easyhttprequest.cmake)
include(src/util.cmake)
include(src/gamepath.cmake)
include(src/tool_edit_pal_server/records.cmake)
include(src/tool_edit_pal_server/endpoints.cmake)
include(src/tool_edit_pal_server/restartguard.cmake)
include(src/resourceloader.cmake)
include(src/tool_edit_pal_server/localdata.cmake)
add_subdirectory(src/custom_control)
include(src/tool_edit_pal_server/mainwindow.cmake)
add_subdirectory(src/cli)
add_subdirectory(src/entrance)
add_subdirectory(packaging/windows)

add_subdirectory(tests/support)
add_subdirectory(tests/unit/base)
add_subdirectory(tests/unit/json)
add_subdirectory(tests/unit/platform)
add_subdirectory(tests/unit/gfx)
include(tests/unit/tool_edit_pal_server/records.cmake)
include(tests/unit/tool_edit_pal_server/localdata.cmake)
include(tests/unit/gamepath.cmake)
add_subdirectory(tests/unit/cli)
add_subdirectory(tests/unit/ui)
add_subdirectory(tests/unit/custom_control)
include(tests/unit/tool_edit_pal_server/mainwindow.cmake)
add_subdirectory(tests/windows)
add_subdirectory(tests/installer)
# Of the benchmarks, the window's frame time alone (the others measure Linux facilities).
include(tests/bench/window.cmake)

add_test(NAME wine_prefix_setup
         COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-run --new-prefix ${QUILLOR_WINE_PREFIX})
add_test(NAME wine_prefix_cleanup
         COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-run --stop ${QUILLOR_WINE_PREFIX})
set_tests_properties(wine_prefix_setup PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
set_tests_properties(wine_prefix_cleanup PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60)

# Tests that write the Steam key of the prefix's registry, which all tests of a run share (so does
# platform_localdata_win_test).
set_tests_properties(gamepath_test savefolder_test localserversettings_test
  PROPERTIES RESOURCE_LOCK steam_registry)
