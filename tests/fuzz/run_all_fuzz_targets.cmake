# Runs every fuzz target of a build, one after another, each for SECONDS, and prints how many
# inputs each one ran (`make fuzz SECONDS=N`). Fails when any target failed; the others still run.
#   cmake -DLIST=<build>/tests/fuzz/fuzz_targets.txt -DSECONDS=<n> -P run_all_fuzz_targets.cmake
if(NOT EXISTS "${LIST}")
  message(FATAL_ERROR "no fuzz targets listed in ${LIST} (configure with QUILLOR_FUZZ=ON and clang++)")
endif()
file(STRINGS "${LIST}" targets)
set(summary "")
set(failed "")
foreach(target ${targets})
  separate_arguments(arguments UNIX_COMMAND "${target}")
  string(REGEX REPLACE ".*-DFUZZER=([^ ]+).*" "\\1" fuzzer "${target}")
  string(REGEX REPLACE ".*-DWORK=([^ ]+).*" "\\1" work "${target}")
  get_filename_component(name "${fuzzer}" NAME)
  message(STATUS "fuzzing ${name} for ${SECONDS} s")
  file(REMOVE "${work}/stats.txt")
  execute_process(
    COMMAND ${CMAKE_COMMAND} ${arguments} -DSECONDS=${SECONDS}
            -P ${CMAKE_CURRENT_LIST_DIR}/run_fuzz_target.cmake
    RESULT_VARIABLE result)
  set(line "${name} did not run\n")
  if(EXISTS "${work}/stats.txt")
    file(READ "${work}/stats.txt" line)
  endif()
  if(NOT result EQUAL 0)
    string(REPLACE "\n" " -- FAILED, reproducers in ${work}/artifacts\n" line "${line}")
    list(APPEND failed ${name})
  endif()
  string(APPEND summary "  ${line}")
endforeach()
message("Fuzzing, ${SECONDS} s per target:\n${summary}")
if(failed)
  message(FATAL_ERROR "fuzz targets failed: ${failed}")
endif()
