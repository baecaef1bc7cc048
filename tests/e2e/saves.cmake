# Save management through the real programs on Xvfb; the screenshots stay in
# build/e2e-screenshots/saves/.
if(TARGET quillor-sandbox)
  add_test(NAME e2e_saves_test
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/saves_test.sh ${CMAKE_BINARY_DIR}
      ${CMAKE_BINARY_DIR}/e2e-screenshots/saves)
  set_tests_properties(e2e_saves_test PROPERTIES LABELS "e2e" TIMEOUT 180)
endif()
