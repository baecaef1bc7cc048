# Private-profile INI files, the user's temp folder, per-user data protection, the Steam root and
# file identity.
set(localdata_sources fileidentity.cc privateprofile.cc)
if(WIN32)
  list(APPEND localdata_sources fileidentity_win.cc steamroot_win.cc userdataprotection_win.cc
    usertempfolder_win.cc)
else()
  list(APPEND localdata_sources fileidentity_posix.cc steamroot_posix.cc
    userdataprotection_posix.cc usertempfolder_posix.cc)
endif()
list(TRANSFORM localdata_sources PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
add_library(quillor_platform_localdata STATIC ${localdata_sources})
target_link_libraries(quillor_platform_localdata PUBLIC quillor_base)

if(WIN32)
  # DPAPI; the shell's path checks.
  target_link_libraries(quillor_platform_localdata PRIVATE crypt32 shlwapi)
else()
  find_package(OpenSSL REQUIRED)
  pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
  # libsecret is loaded on the first use of the keyring (userdataprotection_posix.cc): headers only
  # here.
  target_include_directories(quillor_platform_localdata PRIVATE ${LIBSECRET_INCLUDE_DIRS})
  target_link_libraries(quillor_platform_localdata PRIVATE OpenSSL::Crypto ${CMAKE_DL_LIBS})
endif()
