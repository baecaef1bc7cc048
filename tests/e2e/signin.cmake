# Sign-in with the real programs on Xvfb; the screenshots stay in build/e2e-screenshots/.
quillor_add_e2e_script(e2e_signin_test signin_test.sh "" 240)
