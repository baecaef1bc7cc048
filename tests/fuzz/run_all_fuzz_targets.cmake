# Runs every fuzz target of a build, one after another, each for SECONDS, and prints how many
# inputs each one ran (`make fuzz SECONDS=N [FUZZ_TARGETS="a b"]`). Each run resumes from the
# target's corpus in the tree and merges what it found back into it. Fails when any target failed;
# the others still run.
#   cmake -DLIST=<build>/tests/fuzz/fuzz_targets.txt -DSECONDS=<n> [-DONLY="<name> <name>"]
#         -P run_all_fuzz_targets.cmake
# The executions of the runs without failure go to <build>/tests/fuzz/last_run.txt, one
# "<target> <executions>" a line, for add_fuzz_executions.py to add to the table in README.md.
cmake_minimum_required(VERSION 3.25)
if(NOT EXISTS "${LIST}")
  message(FATAL_ERROR "no fuzz targets listed in ${LIST} (configure with QUILLOR_FUZZ=ON and clang++)")
endif()
get_filename_component(list_dir "${LIST}" DIRECTORY)
set(results "${list_dir}/last_run.txt")
file(WRITE "${results}" "")
string(REPLACE " " ";" ONLY "${ONLY}")
file(STRINGS "${LIST}" targets)
set(summary "")
set(failed "")
foreach(target ${targets})
  separate_arguments(arguments UNIX_COMMAND "${target}")
  string(REGEX REPLACE ".*-DFUZZER=([^ ]+).*" "\\1" fuzzer "${target}")
  string(REGEX REPLACE ".*-DWORK=([^ ]+).*" "\\1" work "${target}")
  get_filename_component(name "${fuzzer}" NAME)
  if(ONLY AND NOT name IN_LIST ONLY)
    continue()
  endif()
  message(STATUS "fuzzing ${name} for ${SECONDS} s")
  file(REMOVE "${work}/stats.txt")
  execute_process(
    COMMAND ${CMAKE_COMMAND} ${arguments} -DSECONDS=${SECONDS} -DMERGE=ON
            -P ${CMAKE_CURRENT_LIST_DIR}/run_fuzz_target.cmake
    RESULT_VARIABLE result)
  set(line "${name} did not run\n")
  if(EXISTS "${work}/stats.txt")
    file(READ "${work}/stats.txt" line)
  endif()
  if(NOT result EQUAL 0)
    string(REPLACE "\n" " -- FAILED, reproducers in ${work}/artifacts\n" line "${line}")
    list(APPEND failed ${name})
  elseif(line MATCHES "^[^ ]+ ([0-9]+) executions")
    file(APPEND "${results}" "${name} ${CMAKE_MATCH_1}\n")
  endif()
  string(APPEND summary "  ${line}")
endforeach()
message("Fuzzing, ${SECONDS} s per target:\n${summary}")
if(failed)
  message(FATAL_ERROR "fuzz targets failed: ${failed}")
endif()
