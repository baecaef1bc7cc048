#!/usr/bin/env bash
# quillor.exe under Wine at 150 percent: a fresh prefix whose system DPI (LogPixels) is 144, the
# panel on a private Xvfb display. The window's content must be the 596 x 700 layout at 150
# percent (894 x 1050, the shadow band around it) and be drawn at that scale, not a 100 percent
# picture scaled up: edges that are one unit wide in the layout lie where the window's own
# --dump-layout=150 puts them and are one or two pixels of full colour (check_display_scale.py).
# The screen and the content stay in OUT_DIR (screen-150.png, signin-150.png) with the dump.
#   display_scale_test.sh PANEL_EXE WINE_RUN WINE_PREFIX OUT_DIR
# WINE_PREFIX is made afresh for this test alone. Every step waits for what the panel shows, never
# for a fixed time; the limits are generous.
set -euo pipefail

panel=$1 wine_run=$2 prefix=$3
out=$(mkdir -p "$4" && realpath "$4")
here=$(dirname "$0")
# shellcheck source-path=SCRIPTDIR source=../../scripts/xvfb-steps.sh
source "$here/../../scripts/xvfb-steps.sh"

rm -f "$out"/{screen-150,signin-150}.png "$out/layout-150.txt"

# Room for the 150 percent window with its shadow (922 x 1078).
start_display 1600x1200
start_prefix
# Wine has one system DPI; it reads it from here (before the older place under HKLM's
# Hardware Profiles\Current\Software\Fonts, which a new prefix sets to 96).
"$wine_run" "$prefix" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f \
  >/dev/null || fail "LogPixels could not be set"

cp "$panel" "$work/quillor.exe"
# Where each named control sits at 150 percent, as the panel itself lays it out.
"$wine_run" "$prefix" "$work/quillor.exe" --dump-layout=150 >"$out/layout-150.txt" 2>"$work/dump.out" ||
  fail "the layout could not be dumped"
# The sign-in page sends nothing until a token is typed: the test host is a closed port.
export QUILLOR_REPORT_FIRST_FRAME=1 QUILLOR_TEST_HOST="https://127.0.0.1:9/"
"$wine_run" "$prefix" "$work/quillor.exe" --enable-test-environment >"$work/panel.out" 2>&1 &
pids+=($!)
wait_for_line "$work/panel.out" 'quillor: first frame' || fail "the panel drew no frame"

retry_until find_panel_window 894 1050 ||
  fail "no shown panel window of the 150 percent size ($(xdotool search --name '^Palworld control panel$' getwindowgeometry 2>&1))"
echo "window $WIDTH x $HEIGHT at $X,$Y"

still_shot "$out/screen-150.png"
python3 "$here/check_display_scale.py" "$out/screen-150.png" "$X" "$Y" "$WIDTH" "$HEIGHT" \
  "$out/layout-150.txt" "$out/signin-150.png"
