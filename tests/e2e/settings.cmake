# The world settings saved through the real programs on Xvfb; the screenshots stay in
# build/e2e-screenshots/settings/.
if(TARGET quillor-sandbox)
  add_test(NAME e2e_settings_test
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/settings_test.sh ${CMAKE_BINARY_DIR}
      ${CMAKE_BINARY_DIR}/e2e-screenshots/settings)
  set_tests_properties(e2e_settings_test PROPERTIES LABELS "e2e" TIMEOUT 120)
endif()
