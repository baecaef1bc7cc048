#!/usr/bin/env bash
# The world settings saved through the real panel against the real stand-in service on Xvfb:
# Casual sends the preset file byte for byte; Custom, with one value typed, sends the settings
# text with that value; then the server is restarted through its confirmation. Keeps the
# screenshots (pop-up, custom form at the top and scrolled, the restart's confirmation and its
# busy strip).
set -euo pipefail
build=$1
out=$2
# Further arguments go to signin-on-xvfb (--windows QUILLOR_EXE runs the Windows panel).
shift 2
source_dir=$(dirname "$0")/../..
"$source_dir/scripts/signin-on-xvfb" "$build" "$out" "$@" --settings >/dev/null

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
cmp -s "$out/casual-sent.ini" "$source_dir/skin/PalWorldSettings2.ini" ||
  fail "the sandbox does not hold the Casual preset unchanged"
echo "ok: Casual preset sent unchanged"

sent=$(cat "$out/custom-sent.ini")
[[ "$sent" == $'[/Script/Pal.PalGameWorldSettings]\r\nOptionSettings=('*')' ]] ||
  fail "the custom settings text is not one section and one OptionSettings line: $sent"
[[ "$sent" == *',DayTimeSpeedRate=2.5,'* ]] || fail "the typed value is not in the sent text"
[[ "$sent" == *'ServerName="Default Palworld Server"'* ]] || fail "the server name is not quoted"
echo "ok: custom settings sent with the typed value"

for shot in popup custom_top custom_scrolled restart_popup restart_busy; do
  [[ -s "$out/$shot.png" ]] || fail "no screenshot $shot.png"
done
echo "ok: screenshots"
