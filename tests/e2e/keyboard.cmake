# The panel used with key presses only, on Xvfb; the screenshots stay in
# build/e2e-screenshots/keyboard/.
if(TARGET quillor-sandbox)
  add_test(NAME e2e_keyboard_test
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/keyboard_test.sh ${CMAKE_BINARY_DIR}
      ${CMAKE_BINARY_DIR}/e2e-screenshots/keyboard)
  set_tests_properties(e2e_keyboard_test PROPERTIES LABELS "e2e" TIMEOUT 120)
endif()
