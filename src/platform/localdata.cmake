# Private-profile INI files, the private temp folder, per-user data protection, the Steam root and
# file identity.
find_package(OpenSSL REQUIRED)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)

add_library(quillor_platform_localdata STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/fileidentity.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/privateprofile.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/steamroot.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/userdataprotection.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/usertempfolder.cc
)
# libsecret is loaded on the first use of the keyring (userdataprotection.cc): headers only here.
target_include_directories(quillor_platform_localdata PRIVATE ${LIBSECRET_INCLUDE_DIRS})
target_link_libraries(quillor_platform_localdata
  PUBLIC quillor_base
  PRIVATE OpenSSL::Crypto ${CMAKE_DL_LIBS})
