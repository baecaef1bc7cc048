# The panel read and used through AT-SPI by an independent client, on Xvfb with its own session
# and accessibility buses.
if(TARGET quillor-sandbox)
  add_test(NAME e2e_accessibility_test
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/accessibility_test.sh ${CMAKE_BINARY_DIR}
      ${CMAKE_BINARY_DIR}/e2e-screenshots/accessibility)
  set_tests_properties(e2e_accessibility_test PROPERTIES LABELS "e2e" TIMEOUT 180)
endif()
