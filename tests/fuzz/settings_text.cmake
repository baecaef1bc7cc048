# The default settings file as the settings form reads it (LoadFromSettingsText).
quillor_add_fuzz_target(NAME settings_text
  SOURCES settings_text_fuzzer.cc
          ${QUILLOR_SOURCE_DIR}/src/platform/privateprofile.cc
          ${QUILLOR_SOURCE_DIR}/src/tool_edit_pal_server/worldsettingsstore.cc
  LIBS quillor_fuzz_base
  DICT world_settings.dict)
