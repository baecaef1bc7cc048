#!/usr/bin/env bash
# The laid-out window is the same on both systems: quillor --dump-layout on Linux and quillor.exe
# --dump-layout under Wine, at 100 and 150 percent, name the same controls in the same order with
# the same class and visibility. Rectangles are equal, except where a control's size follows its
# text: there DirectWrite and Pango may measure a unit or two apart, which is allowed (at most
# kTextSlack) and listed.
#   dump_layout_test.sh LINUX_QUILLOR QUILLOR_EXE WINE_RUN PREFIX   (a prefix made already)
set -euo pipefail
linux_panel=$1
windows_panel=$2
wine_run=$3
prefix=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for percent in 100 150; do
  "$linux_panel" --dump-layout=$percent >"$work/linux-$percent"
  "$wine_run" "$prefix" "$windows_panel" --dump-layout=$percent >"$work/windows-$percent"
  python3 - "$work/linux-$percent" "$work/windows-$percent" "$percent" <<'PY'
import json, sys

TEXT_SLACK = 2  # units a text-sized rectangle may differ by
linux = [json.loads(l) for l in open(sys.argv[1], encoding="utf-8") if l.strip()]
windows = [json.loads(l.replace("\r", "")) for l in open(sys.argv[2], encoding="utf-8") if l.strip()]
percent = sys.argv[3]
if len(linux) != len(windows) or not linux:
    sys.exit(f"FAIL at {percent}%: {len(linux)} controls on Linux, {len(windows)} on Windows")
slack = []
for a, b in zip(linux, windows):
    where = f'{a["view"]}/{a["name"]}'
    for key in ("view", "name", "class", "visible"):
        if a[key] != b[key]:
            sys.exit(f"FAIL at {percent}%: {where}: {key} {a[key]!r} on Linux, {b[key]!r} on Windows")
    moved = {k: b[k] - a[k] for k in ("x", "y", "width", "height") if a[k] != b[k]}
    if any(abs(d) > TEXT_SLACK for d in moved.values()):
        sys.exit(f"FAIL at {percent}%: {where} ({a['class']}) differs by {moved}")
    if moved:
        slack.append(f"  {where} ({a['class']}): {moved}")
print(f"ok: {len(linux)} controls at {percent}%, {len(slack)} within {TEXT_SLACK} units")
print("\n".join(slack)) if slack else None
PY
done
