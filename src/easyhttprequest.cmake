# One request to the control service, run on the blocking pool with its answer on the caller's loop.
add_library(quillor_easyhttprequest STATIC ${PROJECT_SOURCE_DIR}/src/easyhttprequest.cc)
target_include_directories(quillor_easyhttprequest PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(quillor_easyhttprequest PUBLIC quillor_threads quillor_json quillor_http)
