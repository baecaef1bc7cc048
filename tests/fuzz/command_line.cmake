# The panel's command line and switch rules, and the stand-in service's command line.
quillor_add_fuzz_target(NAME command_line
  SOURCES command_line_fuzzer.cc
          ${QUILLOR_SOURCE_DIR}/src/base/commandline.cc
          ${QUILLOR_SOURCE_DIR}/src/base/commandline_posix.cc
          ${QUILLOR_SOURCE_DIR}/src/entrance/switchrules.cc
          ${QUILLOR_SOURCE_DIR}/tools/sandbox/sandboxoptions.cc
  DICT command_line.dict)
if(QUILLOR_FUZZ_STANDALONE)
  target_include_directories(command_line PRIVATE ${QUILLOR_SOURCE_DIR}/tools/sandbox)
endif()
