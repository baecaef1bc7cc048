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
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  "$wine_run" --stop "$prefix" || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.out; do echo "--- $f" >&2; cat "$f" >&2; done
  exit 1
}

step_limit=120
retry_until() {
  local deadline=$((SECONDS + step_limit))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}
wait_for_line() { retry_until grep -q "$2" "$1" 2>/dev/null; }

rm -f "$out"/{screen-150,signin-150}.png "$out/layout-150.txt"

# Room for the 150 percent window with its shadow (922 x 1078).
exec {display_fd}< <(Xvfb -displayfd 1 -nolock -noreset -nolisten tcp -screen 0 1600x1200x24 2>/dev/null & echo "pid $!")
read -r _ xvfb_pid <&"$display_fd"
pids+=("$xvfb_pid")
read -r display_number <&"$display_fd"
export DISPLAY=":$display_number"

"$wine_run" --new-prefix "$prefix"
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

find_panel_window() {
  local id
  for id in $(xdotool search --onlyvisible --name '^Palworld control panel$' 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || continue
    if ((WIDTH >= 894 && HEIGHT >= 1050)); then
      return 0
    fi
  done
  return 1
}
retry_until find_panel_window ||
  fail "no shown panel window of the 150 percent size ($(xdotool search --name '^Palworld control panel$' getwindowgeometry 2>&1))"
echo "window $WIDTH x $HEIGHT at $X,$Y"

# A picture of the screen once two in a row are the same (no frame caught half drawn).
previous=
for _ in $(seq 40); do
  import -display "$DISPLAY" -window root "$out/screen-150.png"
  current=$(identify -format '%#' "$out/screen-150.png")
  [[ "$current" == "$previous" ]] && break
  previous=$current
  sleep 0.1
done
python3 "$here/check_display_scale.py" "$out/screen-150.png" "$X" "$Y" "$WIDTH" "$HEIGHT" \
  "$out/layout-150.txt" "$out/signin-150.png"
