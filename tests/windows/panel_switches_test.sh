#!/usr/bin/env bash
# quillor.exe's printing switches under Wine, beside the Linux quillor: --help and --version print
# to a redirected standard output, and --dump-layout (100 percent) and --dump-layout=150 print the
# same window as on Linux. Text-dependent widths may differ by a pixel or two between Pango and
# DirectWrite: only the controls listed in `text_sized` may, and only their width (and the x of
# what follows them on their row).
#   panel_switches_test.sh LINUX_PANEL PANEL_EXE WINE_RUN WINE_PREFIX
set -euo pipefail

linux_panel=$1 panel=$2 wine_run=$3 prefix=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

windows() { "$wine_run" "$prefix" "$panel" "$@" | tr -d '\r'; }

windows --help >"$work/help"
grep -q -- '--dump-layout\[=PERCENT\]' "$work/help" || fail "--help printed: $(cat "$work/help")"
windows --version >"$work/version"
grep -q '^quillor [0-9]' "$work/version" || fail "--version printed: $(cat "$work/version")"
echo "ok: --help and --version"

# Labels whose width follows their text (the server load label), and the button placed after it.
text_sized='"server_status_label"|"refresh_memory_button"'
for scale in "" "=150"; do
  "$linux_panel" "--dump-layout$scale" >"$work/linux$scale" || fail "Linux --dump-layout$scale"
  windows "--dump-layout$scale" >"$work/windows$scale" || fail "Windows --dump-layout$scale"
  [[ -s "$work/linux$scale" ]] || fail "Linux --dump-layout$scale printed nothing"
  python3 - "$work/linux$scale" "$work/windows$scale" "$text_sized" <<'EOF' ||
import json, re, sys
linux = [json.loads(l) for l in open(sys.argv[1])]
windows = [json.loads(l) for l in open(sys.argv[2])]
text_sized = re.compile(sys.argv[3])
if len(linux) != len(windows):
    sys.exit(f"{len(linux)} lines from Linux, {len(windows)} from Windows")
allowed = 0
for a, b in zip(linux, windows):
    if a == b:
        continue
    keys = {k for k in a if a[k] != b.get(k)}
    if text_sized.search(json.dumps(a["name"])) and keys <= {"x", "width"} and all(
            abs(a[k] - b[k]) <= 2 for k in keys):
        allowed += 1
        continue
    sys.exit(f"differs:\n  Linux:   {json.dumps(a)}\n  Windows: {json.dumps(b)}")
print(f"{len(linux)} lines, {allowed} within the text-width allowance")
EOF
    fail "--dump-layout$scale differs"
  echo "ok: --dump-layout$scale"
done
