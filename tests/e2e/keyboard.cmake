# The panel used with key presses only, on Xvfb; the screenshots stay in
# build/e2e-screenshots/keyboard/.
quillor_add_e2e_script(e2e_keyboard_test keyboard_test.sh keyboard 240)
