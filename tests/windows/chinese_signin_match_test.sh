#!/usr/bin/env bash
# The China edition's sign-in page (the zh-cn table over the layout) drawn alike on both systems:
# chinese_signin_test of the Linux tree and of the Windows tree (under Wine) each draw it off
# screen and check its Chinese texts; their pictures are then compared outside text pixel by pixel
# and inside text by where the ink sits (compare_pages.py, with the Linux panel's layout dump).
# The pictures stay in OUT_DIR/linux and OUT_DIR/windows (signin-zh-cn.png).
#   chinese_signin_match_test.sh LINUX_BUILD_DIR WINDOWS_TEST_EXE WINE_RUN WINE_PREFIX OUT_DIR
set -euo pipefail
linux_build=$1 windows_test=$2 wine_run=$3 prefix=$4
out=$(mkdir -p "$5" && realpath "$5")
here=$(dirname "$0")
rm -rf "$out"/linux "$out"/windows
QUILLOR_ARTEFACT_DIR="$out/linux" \
  "$linux_build/tests/unit/tool_edit_pal_server/chinese_signin_test" >"$out/linux.log" 2>&1 ||
  { cat "$out/linux.log"; echo "FAIL: the Linux drawing" >&2; exit 1; }
# Under Wine the test's process now and then hangs at its exit after it has passed (seen only with
# the CJK face loaded): once it has said so and written its picture, a hang at exit is cut short.
status=0
QUILLOR_ARTEFACT_DIR="$out/windows" timeout -s KILL 180 "$wine_run" "$prefix" "$windows_test" \
  >"$out/windows.log" 2>&1 || status=$?
if ((status == 137)) && grep -q '^\[  PASSED  \] ' "$out/windows.log" &&
  [[ -s "$out/windows/signin-zh-cn.png" ]]; then
  echo "note: the Windows test passed, then hung at its exit under Wine and was ended" >&2
elif ((status != 0)); then
  cat "$out/windows.log"
  echo "FAIL: the Windows drawing" >&2
  exit 1
fi
"$linux_build/src/entrance/quillor" --dump-layout >"$out/layout.txt"
python3 "$here/compare_pages.py" "$out/linux/signin-zh-cn.png" "$out/windows/signin-zh-cn.png" \
  "$out/layout.txt" page0
