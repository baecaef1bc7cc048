#!/usr/bin/env bash
# The real panel against the real stand-in service on Xvfb: the demo token typed with xdotool,
# Login clicked, the control page shown. Keeps both screenshots in the build folder and checks a
# few known pixels of each.
set -euo pipefail
build=$1
out=$2
# Further arguments go to signin-on-xvfb (--windows QUILLOR_EXE runs the Windows panel).
shift 2
source_dir=$(dirname "$0")/../..
rm -f "$out/signin.png" "$out/control.png"
"$source_dir/scripts/signin-on-xvfb" "$build" "$out" "$@"

# "R G B" of the pixel at x,y of a screenshot.
pixel() {
  convert "$1" -format "%[fx:int(255*p{$2}.r)] %[fx:int(255*p{$2}.g)] %[fx:int(255*p{$2}.b)]" info:
}
# Passes when every channel is within 12 of the expected one.
expect_pixel() {
  local file=$1 at=$2 what=$3
  read -r r g b <<<"$(pixel "$file" "$at")"
  read -r er eg eb <<<"$4"
  for pair in "$r $er" "$g $eg" "$b $eb"; do
    set -- $pair
    if (( $1 - $2 > 12 || $2 - $1 > 12 )); then
      echo "FAIL: $what at $at of $(basename "$file") is $r $g $b, expected about $er $eg $eb" >&2
      exit 1
    fi
  done
  echo "ok: $what"
}

expect_pixel "$out/signin.png" 20,650 "window background" "32 34 38"
expect_pixel "$out/signin.png" 298,522 "Login button" "47 69 112"
expect_pixel "$out/signin.png" 298,615 "no Save button on the sign-in page" "32 34 38"
expect_pixel "$out/control.png" 298,615 "Save button (blue)" "73 133 247"
expect_pixel "$out/control.png" 20,650 "window background" "32 34 38"

# The window carries the program's icon for the desktop's task bar.
if ! grep -q '^_NET_WM_ICON(CARDINAL)' "$out/window-properties.txt"; then
  echo "FAIL: the window has no icon" >&2
  exit 1
fi
echo "ok: window icon"
