# The local settings copy: the INI reader and writer, and ParseOptionSettings on what they read.
quillor_add_fuzz_target(NAME world_settings
  SOURCES world_settings_fuzzer.cc
          ${QUILLOR_SOURCE_DIR}/src/platform/privateprofile.cc
          ${QUILLOR_SOURCE_DIR}/src/tool_edit_pal_server/worldsettingsstore.cc
  LIBS quillor_fuzz_base
  DICT world_settings.dict)
