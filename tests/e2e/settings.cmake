# The world settings saved through the real programs on Xvfb; the screenshots stay in
# build/e2e-screenshots/settings/.
quillor_add_e2e_script(e2e_settings_test settings_test.sh settings 240)
