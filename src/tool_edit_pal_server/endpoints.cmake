# The control service's endpoints: base address, headers, paths, parameters, the upload and the
# meaning of the answers (the server's load levels among them).
add_library(quillor_endpoints STATIC ${CMAKE_CURRENT_LIST_DIR}/serviceendpoints.cc
  ${CMAKE_CURRENT_LIST_DIR}/serverloadlevel.cc)
target_include_directories(quillor_endpoints PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(quillor_endpoints PUBLIC quillor_identity quillor_easyhttprequest quillor_records
  quillor_serviceaddresses quillor_util quillor_http quillor_base)
