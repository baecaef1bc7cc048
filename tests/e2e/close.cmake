# Closing the real panel on Xvfb while a request, a count-down and a save upload are out: it ends
# by itself, in order, each time (the script checks; its notes stay in build/e2e-screenshots/close/).
quillor_add_e2e_script(e2e_close_test ../../scripts/signin-on-xvfb close 300 --close)
