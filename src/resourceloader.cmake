# The skin package and the working folder's clean-up.
add_library(quillor_resourceloader STATIC ${PROJECT_SOURCE_DIR}/src/resourceloader.cc)
target_link_libraries(quillor_resourceloader PUBLIC quillor_ui_resources quillor_threads quillor_base)
target_include_directories(quillor_resourceloader PUBLIC ${PROJECT_SOURCE_DIR}/src)

# The skin folder packed into a ZIP and linked in as bytes; the executable links quillor_skin
# and calls LoadSkinPackage(). The folders are inputs too: removing a file changes only them.
file(GLOB_RECURSE QUILLOR_SKIN_FILES CONFIGURE_DEPENDS LIST_DIRECTORIES true
     ${PROJECT_SOURCE_DIR}/skin/*)
set(QUILLOR_SKIN_ZIP ${CMAKE_BINARY_DIR}/skin/skin.zip)
set(QUILLOR_SKIN_CC ${CMAKE_BINARY_DIR}/skin/skinpackagedata.cc)
add_custom_command(
  OUTPUT ${QUILLOR_SKIN_CC}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/skin
  COMMAND ${CMAKE_COMMAND} -DSKIN_DIR=${PROJECT_SOURCE_DIR}/skin -DZIP=${QUILLOR_SKIN_ZIP}
          -DOUT_CC=${QUILLOR_SKIN_CC} -P ${PROJECT_SOURCE_DIR}/cmake/QuillorPackSkin.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/skin ${QUILLOR_SKIN_FILES}
          ${PROJECT_SOURCE_DIR}/cmake/QuillorPackSkin.cmake
  COMMENT "Packing the skin folder"
  VERBATIM)
add_library(quillor_skin STATIC ${PROJECT_SOURCE_DIR}/src/loadskinpackage.cc ${QUILLOR_SKIN_CC})
target_link_libraries(quillor_skin PUBLIC quillor_resourceloader)
