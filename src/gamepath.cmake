# Steam libraries and game folders on this machine.
add_library(quillor_gamepath STATIC ${PROJECT_SOURCE_DIR}/src/gamepath.cc)
target_include_directories(quillor_gamepath PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(quillor_gamepath PUBLIC quillor_base PRIVATE quillor_platform_localdata)
