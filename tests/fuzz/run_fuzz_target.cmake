# Runs one fuzz target for a bounded time; the test fails on a crash, a time-out, a leak, a
# sanitizer report, or a target that was not built.
#   cmake -DFUZZER=<executable> -DSEEDS=<seed folder> -DWORK=<folder> -DSECONDS=<n> [-DDICT=<file>]
#         -P run_fuzz_target.cmake
if(NOT EXISTS "${FUZZER}")
  message(FATAL_ERROR "fuzz target not built: ${FUZZER} (build the quillor_fuzz target first)")
endif()

# New inputs go to the first folder, never into the seed folder of the source tree.
file(MAKE_DIRECTORY "${WORK}/corpus" "${WORK}/artifacts")
set(args -max_total_time=${SECONDS} -timeout=20 -rss_limit_mb=2048 -print_final_stats=1
         -artifact_prefix=${WORK}/artifacts/)
if(DICT)
  list(APPEND args -dict=${DICT})
endif()

execute_process(
  COMMAND "${FUZZER}" ${args} "${WORK}/corpus" "${SEEDS}"
  WORKING_DIRECTORY "${WORK}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "fuzz target ${FUZZER} failed (${result}); reproducers in ${WORK}/artifacts")
endif()
