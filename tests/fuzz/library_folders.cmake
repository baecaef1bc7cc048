# The line rules of Steam's libraryfolders.vdf.
quillor_add_fuzz_target(NAME library_folders
  SOURCES library_folders_fuzzer.cc
          ${QUILLOR_SOURCE_DIR}/src/gamepath.cc
          ${QUILLOR_SOURCE_DIR}/src/gamepath_posix.cc
          ${QUILLOR_SOURCE_DIR}/src/platform/fileidentity.cc
          ${QUILLOR_SOURCE_DIR}/src/platform/steamroot.cc
  LIBS quillor_fuzz_base)
