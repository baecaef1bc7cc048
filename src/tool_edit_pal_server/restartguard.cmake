# The restart guard, shared by the window and the command line.
add_library(quillor_restartguard STATIC ${CMAKE_CURRENT_LIST_DIR}/restartguard.cc)
target_include_directories(quillor_restartguard PUBLIC ${PROJECT_SOURCE_DIR}/src)
