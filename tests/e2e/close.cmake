# Closing the real panel on Xvfb while a request, a count-down and a save upload are out: it ends
# by itself, in order, each time (the script checks; its notes stay in build/e2e-screenshots/close/).
if(TARGET quillor-sandbox)
  add_test(NAME e2e_close_test
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/signin-on-xvfb ${CMAKE_BINARY_DIR}
      ${CMAKE_BINARY_DIR}/e2e-screenshots/close --close)
  set_tests_properties(e2e_close_test PROPERTIES LABELS "e2e" TIMEOUT 180)
endif()
