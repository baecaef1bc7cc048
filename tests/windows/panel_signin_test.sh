#!/usr/bin/env bash
# quillor.exe under Wine on a private Xvfb display against the Linux stand-in service: the panel
# starts in the test environment, the demo token is typed with xdotool into the token field,
# Login is clicked, and the control page shows; a second start only raises it, and the close
# button ends it in order.
# Screenshots of the window before and after the sign-in stay in OUT_DIR (signin.png,
# control.png), with the whole screen (screen.png) and the window's X properties.
#   panel_signin_test.sh SANDBOX PANEL_EXE WINE_RUN WINE_PREFIX OUT_DIR
# WINE_PREFIX is made afresh for this test alone. Every step waits for what the programs show or
# record, never for a fixed time; the limits are generous.
set -euo pipefail

sandbox=$1 panel=$2 wine_run=$3 prefix=$4
out=$(mkdir -p "$5" && realpath "$5")
# shellcheck source-path=SCRIPTDIR source=../../scripts/xvfb-steps.sh
source "$(dirname "$0")/../../scripts/xvfb-steps.sh"

rm -f "$out"/{signin,control,screen}.png "$out/window-properties.txt"

"$sandbox" --port 0 --data-dir "$work/sandbox" >"$work/sandbox.out" 2>&1 &
pids+=($!)
wait_for_line "$work/sandbox.out" 'Demo token' || fail "the sandbox did not start"
address=$(sed -n 's/^quillor-sandbox listening on //p' "$work/sandbox.out")
token=$(sed -n 's/^Demo token[^:]*: //p' "$work/sandbox.out")

start_display 1280x1024
start_prefix

# The panel's log goes beside the executable: a copy of its own in the work folder.
cp "$panel" "$work/quillor.exe"
export QUILLOR_REPORT_FIRST_FRAME=1 QUILLOR_TEST_HOST="$address"
export QUILLOR_EXTRA_CA="Z:${work//\//\\}\\sandbox\\ca.pem"
"$wine_run" "$prefix" "$work/quillor.exe" --enable-test-environment >"$work/panel.out" 2>&1 &
panel_pid=$!
pids+=("$panel_pid")
wait_for_line "$work/panel.out" 'quillor: first frame' || fail "the panel drew no frame"

find_layout
echo "window $WIDTH x $HEIGHT at $X,$Y; content at $left,$top"

# The sign-in page: the window's background, the Login button, no Save button.
wait_until_shown 20 650 "32 34 38" "the window background"
wait_until_shown 298 522 "47 69 112" "the Login button"
wait_until_shown 298 615 "32 34 38" "no Save button on the sign-in page"
shot signin.png
xprop -id "$window" >"$out/window-properties.txt"
grep -q '^_NET_WM_ICON(CARDINAL)' "$out/window-properties.txt" || fail "the window has no icon"
echo "ok: window icon"

# Keys go to the window under the pointer (no window manager): the token field is clicked first.
click_at 298 308
xdotool type --delay 20 "$token"
click_at 298 522
wait_for_line "$work/sandbox.out" 'server/memory -> ' || fail "the panel did not sign in"
wait_until_shown 298 615 "73 133 247" "the control page's Save button"
# The server's load, once its answer is in: the green dot of a low load.
wait_until_shown 74 21 "52 209 120" "the server load"
shot control.png
import -display "$DISPLAY" -window root "$out/screen.png"

# A second start finds the running panel by its window class and title, sends it the raise
# message and ends with 0 at once; the running panel hears it.
status=0
"$wine_run" "$prefix" "$work/quillor.exe" --enable-test-environment >"$work/second.out" 2>&1 ||
  status=$?
[[ $status == 0 ]] || fail "a second start ended with status $status"
grep -q 'message 1136 from another instance' "$work/uitool.log" ||
  fail "the running panel did not hear the second start"
kill -0 "$panel_pid" 2>/dev/null || fail "the running panel ended on a second start"
echo "ok: a second start raised the running panel and ended"

# The close button ends the panel in order: exit status 0 and "stop" last in its log.
click_at 570 26
status=0
retry_until bash -c "! kill -0 $panel_pid 2>/dev/null" || fail "the panel did not end when closed"
wait "$panel_pid" || status=$?
[[ $status == 0 ]] || fail "the panel ended with status $status"
log=$(tr -d '\r' <"$work/uitool.log")
[[ "$(tail -1 <<<"$log")" == *"] stop" ]] || fail "the log does not end with the stop: $(tail -3 <<<"$log")"
echo "ok: closed in order"
echo "$out/signin.png"
echo "$out/control.png"
