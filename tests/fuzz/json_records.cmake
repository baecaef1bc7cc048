# ParseFromJson into every record the service answers with and into the settings schema.
quillor_add_fuzz_target(NAME json_records
  SOURCES json_records_fuzzer.cc
          ${QUILLOR_SOURCE_DIR}/src/json/fieldregistry.cc
          ${QUILLOR_SOURCE_DIR}/src/json/object.cc
          ${QUILLOR_SOURCE_DIR}/src/json/valuetree.cc
          ${QUILLOR_SOURCE_DIR}/src/tool_edit_pal_server/editpalmodel.cc
          ${QUILLOR_SOURCE_DIR}/src/tool_edit_pal_server/errorcommon.cc
          ${QUILLOR_SOURCE_DIR}/src/tool_edit_pal_server/memoryresponse.cc
          ${QUILLOR_SOURCE_DIR}/src/tool_edit_pal_server/savedgameresponse.cc
          ${QUILLOR_SOURCE_DIR}/src/tool_edit_pal_server/uploadresponse.cc
  LIBS quillor_fuzz_base
  DICT json_records.dict)
