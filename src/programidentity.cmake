# The program's identity (programidentity.h): the one place the build's edition becomes a compile
# definition. Every target that includes the header links this one.
if(NOT QUILLOR_EDITION MATCHES "^[01]$")
  message(FATAL_ERROR "QUILLOR_EDITION must be 1 (Global) or 0 (China), not '${QUILLOR_EDITION}'")
endif()
add_library(quillor_identity INTERFACE)
target_include_directories(quillor_identity INTERFACE ${PROJECT_SOURCE_DIR}/src)
target_compile_definitions(quillor_identity INTERFACE QUILLOR_EDITION=${QUILLOR_EDITION}
  QUILLOR_VERSION="${PROJECT_VERSION}")
