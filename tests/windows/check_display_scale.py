#!/usr/bin/env python3
"""Checks a screenshot of the panel's window at 150 percent against the layout at 150 percent.

    check_display_scale.py SCREEN.png X Y WIDTH HEIGHT LAYOUT_DUMP CONTENT_OUT.png

X, Y, WIDTH, HEIGHT are the window's X geometry (the content with the shadow band around it).
The content (what is not the black screen behind the shadow) must be the 596 x 700 layout at 150
percent, centred in the window. Edges that are one unit wide in the layout (the token field's
and the Purchase button's borders) must lie where the dump puts the controls and be sharp: the
pixel on the edge stands out from both sides, the pixels outside it are untouched, and the line
ends within two pixels. A 100 percent picture scaled up would smear the line over its
neighbours and move it off the 150 percent rectangle. Writes the content to CONTENT_OUT.png.
"""
import json
import subprocess
import sys

CONTENT = (894, 1050)  # 596 x 700 at 150 percent
SAME = 3               # channel difference within which two pixels are alike
EDGE_CONTRAST = 15     # how far the edge pixel must stand out from both sides


def read_rgb(path):
    size = subprocess.run(["identify", "-format", "%w %h", path], check=True,
                          capture_output=True, text=True).stdout.split()
    width, height = int(size[0]), int(size[1])
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True,
                         capture_output=True).stdout
    return width, height, raw


def difference(a, b):
    return max(abs(p - q) for p, q in zip(a, b))


def main():
    screen, x, y, w, h, dump_path, content_out = sys.argv[1:8]
    x, y, w, h = int(x), int(y), int(w), int(h)
    sw, _, raw = read_rgb(screen)

    def pixel(px, py):
        i = (py * sw + px) * 3
        return tuple(raw[i:i + 3])

    failures = []
    # The content's extent along the window's middle row and column: the shadow over the black
    # screen stays black.
    row = [px for px in range(x, x + w) if pixel(px, y + h // 2) != (0, 0, 0)]
    column = [py for py in range(y, y + h) if pixel(x + w // 2, py) != (0, 0, 0)]
    if not row or not column:
        sys.exit("FAIL: the window shows nothing")
    left, top = row[0], column[0]
    size = (row[-1] - left + 1, column[-1] - top + 1)
    print(f"window {w} x {h}; content {size[0]} x {size[1]} at {left - x},{top - y} in it")
    if size != CONTENT:
        failures.append(f"the content is {size[0]} x {size[1]}, not {CONTENT[0]} x {CONTENT[1]}")
    if (left - x, top - y) != ((w - size[0]) // 2, (h - size[1]) // 2):
        failures.append("the content is not centred in the shadow band")
    subprocess.run(["convert", screen, "-crop", f"{size[0]}x{size[1]}+{left}+{top}", "+repage",
                    content_out], check=True)

    boxes = {}
    for line in open(dump_path, encoding="utf-8"):
        c = json.loads(line)
        if c["view"] == "page0" and c["visible"]:
            boxes[c["name"]] = c

    def edge(name, side):
        """Checks the edge `side` of control `name`: the line across it through its middle."""
        c = boxes[name]
        if side in ("left", "right"):
            fixed = top + c["y"] + c["height"] // 2
            at = c["x"] if side == "left" else c["x"] + c["width"] - 1
            step = 1 if side == "left" else -1
            sample = lambda d: pixel(left + at + d * step, fixed)
        else:
            fixed = left + c["x"] + c["width"] // 2
            at = c["y"] if side == "top" else c["y"] + c["height"] - 1
            step = 1 if side == "top" else -1
            sample = lambda d: pixel(fixed, top + at + d * step)
        far_out, out, on, next_in, past, far_in = (sample(d) for d in (-3, -1, 0, 1, 2, 4))
        profile = " ".join(str(sample(d)[2]) for d in range(-3, 5))
        problems = []
        if difference(out, far_out) > SAME:
            problems.append("the line spills outside the rectangle")
        if difference(on, out) < EDGE_CONTRAST or difference(on, far_in) < EDGE_CONTRAST:
            problems.append("no line on the rectangle's edge")
        if difference(past, far_in) > SAME:
            problems.append("the line is wider than two pixels")
        if not all(min(a, b) - SAME <= m <= max(a, b) + SAME
                   for a, m, b in zip(on, next_in, far_in)):
            problems.append("the second pixel is no partial cover of the line")
        what = f"{name} {side} edge at {at} (blue across it: {profile})"
        if problems:
            failures.append(f"{what}: {', '.join(problems)}")
        else:
            print(f"ok: {what}")

    for name in ("token_box", "charge_button"):
        for side in ("left", "right", "top", "bottom"):
            edge(name, side)
    for f in failures:
        print("FAIL: " + f)
    if failures:
        sys.exit(1)
    print("ok: drawn at 150 percent")


main()
