#!/usr/bin/env python3
"""Compares a page of the window as the Linux and the Windows panel drew it.

    compare_pages.py LINUX.png WINDOWS.png LAYOUT_DUMP VIEW

Both pictures are the window's 596 x 700 content. Controls that carry text (labels, buttons,
options, edits) are text zones, taken from the Linux panel's --dump-layout lines of VIEW. Outside
them every pixel must match within a small tolerance, allowing for antialiased edges. Inside each
zone the text's ink (what differs from the zone's most common colour) must sit at the same place
within a unit. Prints what it checked and every zone where the ink moved; exits 1 on a mismatch.
"""
import json
import subprocess
import sys
from collections import Counter

CHANNEL_TOLERANCE = 24       # per channel, outside text
EDGE_PIXELS_ALLOWED = 0.004  # share of pixels outside text allowed past the tolerance (edges)
INK_SLACK = 1                # units the ink's left and top edges may move
INK_SIZE_SLACK = 3           # units its right and bottom edges may move (measuring differs)
TEXT_CLASSES = {"LabelUI", "ButtonUI", "OptionUI", "RichEditUI"}


def read_rgb(path):
    """(width, height, rows of (r, g, b)) of a picture, through ImageMagick."""
    size = subprocess.run(["identify", "-format", "%w %h", path], check=True,
                          capture_output=True, text=True).stdout.split()
    width, height = int(size[0]), int(size[1])
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True,
                         capture_output=True).stdout
    rows = [[tuple(raw[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)]
            for y in range(height)]
    return width, height, rows


def ink_box(rows, zone):
    left, top, right, bottom = zone
    counts = Counter(rows[y][x] for y in range(top, bottom) for x in range(left, right))
    if not counts:
        return None
    ground = counts.most_common(1)[0][0]
    box = None
    for y in range(top, bottom):
        for x in range(left, right):
            if max(abs(a - b) for a, b in zip(rows[y][x], ground)) > 60:
                box = (x, y, x, y) if box is None else (
                    min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y))
    return box


def main():
    linux_path, windows_path, dump_path, view = sys.argv[1:5]
    lw, lh, linux = read_rgb(linux_path)
    ww, wh, windows = read_rgb(windows_path)
    if (lw, lh) != (ww, wh):
        sys.exit(f"FAIL: sizes differ: {lw}x{lh} on Linux, {ww}x{wh} on Windows")
    zones = []
    for line in open(dump_path, encoding="utf-8"):
        c = json.loads(line)
        if c["view"] == view and c["visible"] and c["class"] in TEXT_CLASSES and c["width"] > 0:
            zones.append((c["name"], (max(0, c["x"]), max(0, c["y"]),
                                      min(lw, c["x"] + c["width"]), min(lh, c["y"] + c["height"]))))
    in_text = [[False] * lw for _ in range(lh)]
    for _, (l, t, r, b) in zones:
        for y in range(t, b):
            for x in range(l, r):
                in_text[y][x] = True
    outside = off = 0
    worst = 0
    for y in range(lh):
        for x in range(lw):
            if in_text[y][x]:
                continue
            outside += 1
            d = max(abs(a - b) for a, b in zip(linux[y][x], windows[y][x]))
            worst = max(worst, d)
            if d > CHANNEL_TOLERANCE:
                off += 1
    share = off / max(outside, 1)
    print(f"outside text: {outside} pixels, {off} past {CHANNEL_TOLERANCE} ({share:.3%}), "
          f"worst channel difference {worst}")
    failed = share > EDGE_PIXELS_ALLOWED
    moved = []
    for name, zone in zones:
        a, b = ink_box(linux, zone), ink_box(windows, zone)
        if a is None and b is None:
            continue
        if (a is None) != (b is None):
            moved.append(f"{name}: ink on one system only ({a} / {b})")
            failed = True
            continue
        d = [b[i] - a[i] for i in range(4)]
        if d != [0, 0, 0, 0]:
            moved.append(f"{name}: ink edges moved by {d} (left, top, right, bottom)")
        if abs(d[0]) > INK_SLACK or abs(d[1]) > INK_SLACK or \
                abs(d[2]) > INK_SIZE_SLACK or abs(d[3]) > INK_SIZE_SLACK:
            failed = True
    print(f"text zones: {len(zones)}, ink moved in {len(moved)}")
    for m in moved:
        print("  " + m)
    if failed:
        sys.exit(f"FAIL: {view} differs between Linux and Windows")
    print(f"ok: {view} matches")


main()
