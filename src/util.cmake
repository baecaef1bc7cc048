# Small desktop helpers: URL escaping, executable and data folders, opening a web address.
add_library(quillor_util STATIC ${PROJECT_SOURCE_DIR}/src/util.cc)
target_link_libraries(quillor_util PUBLIC quillor_base PkgConfig::GLIB)
