# The records the control service answers with, and the settings schema's records.
add_library(quillor_records STATIC
  ${CMAKE_CURRENT_LIST_DIR}/editpalmodel.cc
  ${CMAKE_CURRENT_LIST_DIR}/errorcommon.cc
  ${CMAKE_CURRENT_LIST_DIR}/memoryresponse.cc
  ${CMAKE_CURRENT_LIST_DIR}/savedgameresponse.cc
  ${CMAKE_CURRENT_LIST_DIR}/uploadresponse.cc
)
target_link_libraries(quillor_records PUBLIC quillor_json)
