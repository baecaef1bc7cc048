# Per-user data protection (the private-profile files, the temp folder, the Steam root and file
# identity, which run on both systems: CMakeLists.txt).
quillor_add_test(NAME platform_userdataprotection_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/userdataprotection_test.cc
  LIBS quillor_platform_localdata quillor_test_support)
