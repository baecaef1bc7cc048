# Save management through the real programs on Xvfb; the screenshots stay in
# build/e2e-screenshots/saves/.
quillor_add_e2e_script(e2e_saves_test saves_test.sh saves 300)
