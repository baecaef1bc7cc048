# Packs the skin folder into a ZIP and writes a C++ source holding its bytes.
#   cmake -DSKIN_DIR=<folder> -DZIP=<zip> -DOUT_CC=<source> -P QuillorPackSkin.cmake
# Entries get a fixed modification time. An empty or missing folder gives no package (zero
# bytes).
if(ENTRIES_ONLY)
  # Second role, run from inside the skin folder: ARCHIVE_CREATE takes relative paths.
  file(ARCHIVE_CREATE OUTPUT ${ZIP} PATHS ${ENTRIES} FORMAT zip MTIME "2024-01-01 00:00:00")
  return()
endif()

file(GLOB entries RELATIVE ${SKIN_DIR} LIST_DIRECTORIES true ${SKIN_DIR}/*)
list(SORT entries)
file(REMOVE ${ZIP})
set(hex "")
if(entries)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DENTRIES_ONLY=ON -DZIP=${ZIP} "-DENTRIES=${entries}"
            -P ${CMAKE_CURRENT_LIST_FILE}
    WORKING_DIRECTORY ${SKIN_DIR}
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR NOT EXISTS ${ZIP})
    message(FATAL_ERROR "packing the skin folder ${SKIN_DIR} failed")
  endif()
  file(READ ${ZIP} hex HEX)
endif()
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Line breaks every 32 bytes keep the source readable for compilers and editors.
string(REPEAT "0x[0-9a-f][0-9a-f]," 32 line_pattern)
string(REGEX REPLACE "(${line_pattern})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUT_CC}.tmp "// Generated from the skin folder by QuillorPackSkin.cmake. Do not edit.
#include <cstddef>
#include <cstdint>

extern const uint8_t kQuillorSkinPackage[];
extern const size_t kQuillorSkinPackageSize;

alignas(16) const uint8_t kQuillorSkinPackage[] = {
${bytes}0};
const size_t kQuillorSkinPackageSize = ${size};
")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUT_CC}.tmp ${OUT_CC})
file(REMOVE ${OUT_CC}.tmp)
