#!/usr/bin/env bash
# The real panel against the real stand-in service on Xvfb, used with key presses only (xdotool):
# sign in, choose Casual, save and confirm the pop-up; Escape closes the pop-up. Checks what the
# sandbox received and a few pixels of the screenshots: the focus ring, the pop-up and its close.
set -euo pipefail
build=$1
out=$2
# Further arguments go to signin-on-xvfb (--windows QUILLOR_EXE runs the Windows panel).
shift 2
source_dir=$(dirname "$0")/../..
"$source_dir/scripts/signin-on-xvfb" "$build" "$out" "$@" --keyboard

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
cmp -s "$out/keyboard-sent.ini" "$source_dir/skin/PalWorldSettings2.ini" ||
  fail "the sandbox does not hold the Casual preset sent by keyboard"
echo "ok: Casual preset saved and confirmed with keys only"

# "R G B" of the pixel at x,y of a screenshot.
pixel() {
  convert "$1" -format "%[fx:int(255*p{$2}.r)] %[fx:int(255*p{$2}.g)] %[fx:int(255*p{$2}.b)]" info:
}
# Passes when every channel is within 12 of the expected one (or, with "not", when one is off).
expect_pixel() {
  local file=$1 at=$2 what=$3 expected=$4 negate=${5:-}
  read -r r g b <<<"$(pixel "$out/$file" "$at")"
  read -r er eg eb <<<"$expected"
  local near=1
  for pair in "$r $er" "$g $eg" "$b $eb"; do
    set -- $pair
    if (($1 - $2 > 12 || $2 - $1 > 12)); then near=; fi
  done
  if [[ -n "$negate" && -n "$near" ]] || [[ -z "$negate" && -z "$near" ]]; then
    fail "$what: $at of $file is $r $g $b, expected ${negate:+not }about $expected"
  fi
  echo "ok: $what"
}

ring="140 187 255"  # the focus ring's colour
blue="63 141 248"   # the pop-up's OK button
expect_pixel keyboard_token.png 124,308 "focus ring around the token field's frame" "$ring"
expect_pixel keyboard_login.png 298,497 "focus ring above Login" "$ring"
expect_pixel keyboard_casual.png 174,162 "focus ring left of Casual Mode after the arrow key" "$ring"
expect_pixel keyboard_popup.png 320,396 "pop-up shown by Enter on Save" "$blue"
expect_pixel keyboard_escaped.png 320,396 "pop-up closed by Escape" "$blue" not
expect_pixel keyboard_confirm.png 306,408 "focus ring left of the pop-up's OK" "$ring"
