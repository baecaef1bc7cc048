#!/usr/bin/env bash
# quillor.exe's printing switches under Wine, beside the Linux quillor: --help and --version print
# to a redirected standard output, and --dump-layout (100 percent) and --dump-layout=150 print the
# same lines as on Linux (Windows ends them with CR LF).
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

for scale in "" "=150"; do
  "$linux_panel" "--dump-layout$scale" >"$work/linux$scale" || fail "Linux --dump-layout$scale"
  windows "--dump-layout$scale" >"$work/windows$scale" || fail "Windows --dump-layout$scale"
  [[ -s "$work/linux$scale" ]] || fail "Linux --dump-layout$scale printed nothing"
  # Line for line the same: DirectWrite measures the texts whose width the layout follows (the
  # server load label) as Pango does, to the pixel.
  diff "$work/linux$scale" "$work/windows$scale" >"$work/diff$scale" ||
    fail "--dump-layout$scale differs: $(head -20 "$work/diff$scale")"
  echo "ok: --dump-layout$scale, $(wc -l <"$work/linux$scale") lines the same"
done
