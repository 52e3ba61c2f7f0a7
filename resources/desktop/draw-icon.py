#!/usr/bin/env python3
"""Draws the program's icon: a wire-net surface over a base grid with two axes.

Writes resources/icons/qurve-app.svg and, through ImageMagick (which reads the
same drawing as MVG), the 48 and 256 pixel PNG renderings the desktop needs.
Run it again after changing the drawing: the three files are committed.
"""
import math
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ICONS = os.path.join(HERE, "..", "icons")
SIZE = 256
LINES = 7  # net lines each way; more turn to mush at 48 pixels

BACKGROUND = ("#1d2b4f", "#0c142b")
GRID = "#6f7f9f"
WIRE = "#ffd34d"
AXIS = "#f2f2f2"


def project(x, y, z):
    """Oblique view from the front left, x and y in -1..1, z up."""
    sx = 128 + (x - y) * 50
    sy = 146 + (x + y) * 26 - z * 50
    return round(sx, 1), round(sy, 1)


def height(x, y):
    r = math.hypot(x, y) * 3.2
    return 0.95 * math.cos(r) * math.exp(-0.12 * r * r)


def net_lines(z_of):
    steps = [-1 + 2 * i / (LINES - 1) for i in range(LINES)]
    fine = [-1 + 2 * i / 24 for i in range(25)]
    lines = [[project(x, y, z_of(x, y)) for x in fine] for y in steps]
    lines += [[project(x, y, z_of(x, y)) for y in fine] for x in steps]
    return lines


def axes():
    """Two arrowed axes from the near corner of the base grid, as polylines."""
    o = project(-1, 1, 0)
    ends = [project(1.5, 1, 0), project(-1, 1, 1.7)]
    shapes = []
    for end in ends:
        dx, dy = end[0] - o[0], end[1] - o[1]
        n = math.hypot(dx, dy)
        ux, uy = dx / n, dy / n
        head = [(round(end[0] - 16 * ux + s * 8 * uy, 1),
                 round(end[1] - 16 * uy - s * 8 * ux, 1)) for s in (1, -1)]
        shapes.append([o, end])
        shapes.append([head[0], end, head[1]])
    return shapes


def svg(grid, wire, arrows):
    def poly(points, colour, width):
        text = " ".join(f"{x},{y}" for x, y in points)
        return (f'  <polyline points="{text}" fill="none" stroke="{colour}" '
                f'stroke-width="{width}" stroke-linecap="round" '
                'stroke-linejoin="round"/>\n')

    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" '
           f'height="{SIZE}" viewBox="0 0 {SIZE} {SIZE}">\n',
           '  <defs><linearGradient id="bg" x1="0" y1="0" x2="0" y2="1">'
           f'<stop offset="0" stop-color="{BACKGROUND[0]}"/>'
           f'<stop offset="1" stop-color="{BACKGROUND[1]}"/>'
           '</linearGradient></defs>\n',
           '  <rect x="8" y="8" width="240" height="240" rx="40" fill="url(#bg)"/>\n']
    out += [poly(p, GRID, 3) for p in grid]
    out += [poly(p, AXIS, 6) for p in arrows]
    out += [poly(p, WIRE, 5) for p in wire]
    out.append("</svg>\n")
    return "".join(out)


def mvg(grid, wire, arrows):
    def poly(points, colour, width):
        text = " ".join(f"{x},{y}" for x, y in points)
        return (f"push graphic-context\nfill none\nstroke '{colour}'\n"
                f"stroke-width {width}\nstroke-linecap round\n"
                f"stroke-linejoin round\npolyline {text}\npop graphic-context\n")

    out = [f"viewbox 0 0 {SIZE} {SIZE}\n",
           f"fill '{BACKGROUND[0]}'\nstroke none\n"
           "roundrectangle 8,8 248,248 40,40\n"]
    out += [poly(p, GRID, 3) for p in grid]
    out += [poly(p, AXIS, 6) for p in arrows]
    out += [poly(p, WIRE, 5) for p in wire]
    return "".join(out)


def main():
    grid = net_lines(lambda x, y: 0.0)
    wire = net_lines(height)
    arrows = axes()
    with open(os.path.join(ICONS, "qurve-app.svg"), "w") as f:
        f.write(svg(grid, wire, arrows))
    drawing = os.path.join(ICONS, "qurve-app.mvg")
    with open(drawing, "w") as f:
        f.write(mvg(grid, wire, arrows))
    try:
        for size in (48, 256):
            target = os.path.join(ICONS, f"qurve-app-{size}.png")
            subprocess.run(["convert", "-background", "none", f"mvg:{drawing}",
                            "-resize", f"{size}x{size}", "-depth", "8", "-strip",
                            target],
                           check=True)
    finally:
        os.remove(drawing)
    return 0


if __name__ == "__main__":
    sys.exit(main())
