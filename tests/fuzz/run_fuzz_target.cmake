# Runs one fuzz target for a bounded time; the test fails on a crash, a time-out, a leak, a
# sanitizer report, or a target that was not built.
#   cmake -DFUZZER=<executable> -DSEEDS=<seed folder> -DWORK=<folder> -DSECONDS=<n> [-DDICT=<file>]
#         [-DMERGE=ON] -P run_fuzz_target.cmake
# The target's output goes to <WORK>/fuzz.log, its executions and time to <WORK>/stats.txt.
# With MERGE (`make fuzz`), a run without failure ends by merging what it found into the seed
# folder, minimised: the next run starts from there.

# Merges a fuzz run's new inputs into the target's corpus in the tree, minimised with libFuzzer's
# -merge=1: only inputs that reach code no other one reaches stay (edges; hit counts would keep
# five times as many), so the folder stays small. Inputs with a name of
# their own (seeds written by hand, crash_* reproducers of fixed faults) always stay; the merge
# names the others by the SHA-1 of their bytes.
function(merge_fuzz_corpus)
  set(merged "${WORK}/merged")
  file(REMOVE_RECURSE "${merged}")
  file(MAKE_DIRECTORY "${merged}")
  file(GLOB old_inputs "${SEEDS}/*")
  set(named "")
  foreach(input ${old_inputs})
    get_filename_component(name "${input}" NAME)
    string(LENGTH "${name}" length)
    if(NOT name MATCHES "^[0-9a-f]+$" OR NOT length EQUAL 40)
      list(APPEND named "${input}")
    endif()
  endforeach()
  # The first folder of a merge is kept whole.
  if(named)
    file(COPY ${named} DESTINATION "${merged}")
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${temp_dir} ASAN_OPTIONS=${asan_options}
            "${FUZZER}" -merge=1 -use_counters=0 -timeout=20 -rss_limit_mb=2048 "${merged}" "${SEEDS}"
            "${WORK}/corpus"
    WORKING_DIRECTORY "${WORK}"
    RESULT_VARIABLE merge_result
    OUTPUT_FILE "${WORK}/merge.log"
    ERROR_FILE "${WORK}/merge.log")
  if(NOT merge_result EQUAL 0)
    message(WARNING "merging into ${SEEDS} failed (${merge_result}), see ${WORK}/merge.log; "
                    "the folder is left as it was")
    return()
  endif()

  file(GLOB new_inputs "${merged}/*")
  list(LENGTH new_inputs count)
  file(REMOVE ${old_inputs})
  file(COPY ${new_inputs} DESTINATION "${SEEDS}")
  file(REMOVE_RECURSE "${merged}" "${WORK}/corpus")
  file(MAKE_DIRECTORY "${WORK}/corpus")
  get_filename_component(target "${FUZZER}" NAME)
  message(STATUS "${target}: corpus merged into ${SEEDS}, ${count} inputs")
endfunction()

cmake_minimum_required(VERSION 3.25)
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
# Targets that write files (the stand-in's state, save folders) do so in the temporary folder;
# a memory-backed one keeps the disk out of their speed.
set(temp_dir "$ENV{TMPDIR}")
if(IS_DIRECTORY /dev/shm)
  set(temp_dir /dev/shm)
endif()

# A quarantine of freed memory far above what one input frees still finds every use after free,
# where the default 256 MB makes the heap grow to 500 MB, and touching new memory cost the targets
# that allocate much (JSON, the stand-in's state) up to half their time. Options the caller sets
# come after, and win.
set(asan_options "quarantine_size_mb=32:$ENV{ASAN_OPTIONS}")

get_filename_component(name "${FUZZER}" NAME)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${temp_dir} ASAN_OPTIONS=${asan_options}
          "${FUZZER}" ${args} "${WORK}/corpus" "${SEEDS}"
  WORKING_DIRECTORY "${WORK}"
  RESULT_VARIABLE result
  OUTPUT_FILE "${WORK}/fuzz.log"
  ERROR_FILE "${WORK}/fuzz.log")

file(STRINGS "${WORK}/fuzz.log" runs REGEX "^stat::number_of_executed_units: ")
file(STRINGS "${WORK}/fuzz.log" times REGEX "^Done [0-9]+ runs in [0-9]+ second")
string(REGEX REPLACE ".*: " "" runs "${runs}")
string(REGEX REPLACE "^Done [0-9]+ runs in ([0-9]+) second.*" "\\1" seconds_run "${times}")
if(runs STREQUAL "")
  set(runs "?")
endif()
if(seconds_run STREQUAL "")
  set(seconds_run "?")
endif()
file(WRITE "${WORK}/stats.txt" "${name} ${runs} executions in ${seconds_run} s\n")
message(STATUS "${name}: ${runs} executions in ${seconds_run} s")

if(result EQUAL 0 AND MERGE)
  merge_fuzz_corpus()
endif()

if(NOT result EQUAL 0)
  file(READ "${WORK}/fuzz.log" log)
  string(LENGTH "${log}" length)
  if(length GREATER 20000)
    math(EXPR start "${length} - 20000")
    string(SUBSTRING "${log}" ${start} -1 log)
  endif()
  message("${log}")
  message(FATAL_ERROR "fuzz target ${FUZZER} failed (${result}); reproducers in ${WORK}/artifacts")
endif()
