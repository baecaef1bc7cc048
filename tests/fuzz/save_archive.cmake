# The save archive: a tree of files packed by ZipSaveFolder and read back with libzip.
if(QUILLOR_FUZZ_STANDALONE)
  find_package(PkgConfig REQUIRED)
  find_package(ZLIB REQUIRED)
  pkg_check_modules(QUILLOR_FUZZ_ZIP REQUIRED IMPORTED_TARGET libzip)
endif()
quillor_add_fuzz_target(NAME save_archive
  SOURCES save_archive_fuzzer.cc
          ${QUILLOR_SOURCE_DIR}/src/base/threadname_posix.cc
          ${QUILLOR_SOURCE_DIR}/src/base/workerpool.cc
          ${QUILLOR_SOURCE_DIR}/src/tool_edit_pal_server/fileinfo_posix.cc
          ${QUILLOR_SOURCE_DIR}/src/tool_edit_pal_server/openfolder_posix.cc
          ${QUILLOR_SOURCE_DIR}/src/tool_edit_pal_server/savearchive.cc
          ${QUILLOR_SOURCE_DIR}/src/tool_edit_pal_server/zipwriter.cc
  LIBS quillor_fuzz_base quillor_fuzz_support PkgConfig::QUILLOR_FUZZ_ZIP ZLIB::ZLIB)
