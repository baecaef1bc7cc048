# The panel read and used through AT-SPI by an independent client, on Xvfb with its own session
# and accessibility buses.
quillor_add_e2e_script(e2e_accessibility_test accessibility_test.sh accessibility 240)
