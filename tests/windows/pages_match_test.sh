#!/usr/bin/env bash
# The Windows panel draws the sign-in and control pages as the Linux panel does: both sign in
# against their own stand-in service on Xvfb, and their screenshots are compared outside text
# pixel by pixel and inside text by where the ink sits (compare_pages.py).
#   pages_match_test.sh LINUX_BUILD_DIR QUILLOR_EXE OUT_DIR
set -euo pipefail
linux_build=$1
windows_exe=$2
out=$3
here=$(dirname "$0")
rm -rf "$out"
mkdir -p "$out"
"$here/../../scripts/signin-on-xvfb" "$linux_build" "$out/linux" >/dev/null
"$here/../../scripts/signin-on-xvfb" "$linux_build" "$out/windows" --windows "$windows_exe" >/dev/null
"$linux_build/src/entrance/quillor" --dump-layout >"$out/layout.txt"
python3 "$here/compare_pages.py" "$out/linux/signin.png" "$out/windows/signin.png" "$out/layout.txt" page0
python3 "$here/compare_pages.py" "$out/linux/control.png" "$out/windows/control.png" "$out/layout.txt" page1
