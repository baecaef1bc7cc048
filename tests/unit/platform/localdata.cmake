# Private-profile INI files, per-user data protection, the private temp folder, the Steam root and
# file identity.
quillor_add_test(NAME platform_privateprofile_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/privateprofile_test.cc
  LIBS quillor_platform_localdata quillor_test_support)
quillor_add_test(NAME platform_userdataprotection_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/userdataprotection_test.cc
  LIBS quillor_platform_localdata quillor_test_support)
quillor_add_test(NAME platform_localfiles_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/localfiles_test.cc
  LIBS quillor_platform_localdata quillor_test_support)
