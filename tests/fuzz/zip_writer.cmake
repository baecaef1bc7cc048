# The archive writer alone, in memory: entries written into a string and read back with libzip.
if(QUILLOR_FUZZ_STANDALONE)
  find_package(PkgConfig REQUIRED)
  find_package(ZLIB REQUIRED)
  pkg_check_modules(QUILLOR_FUZZ_ZIP REQUIRED IMPORTED_TARGET libzip)
endif()
quillor_add_fuzz_target(NAME zip_writer
  SOURCES zip_writer_fuzzer.cc
          ${QUILLOR_SOURCE_DIR}/src/base/threadname_posix.cc
          ${QUILLOR_SOURCE_DIR}/src/base/workerpool.cc
          ${QUILLOR_SOURCE_DIR}/src/tool_edit_pal_server/fileinfo_posix.cc
          ${QUILLOR_SOURCE_DIR}/src/tool_edit_pal_server/zipwriter.cc
  LIBS quillor_fuzz_base PkgConfig::QUILLOR_FUZZ_ZIP ZLIB::ZLIB)
