#!/usr/bin/env python3
"""Draws the product logo into data/logo.rgba: 64 x 64 pixels, 4 bytes each
(red, green, blue, alpha; sRGB, unmultiplied alpha), rows top to bottom, no
header.

The picture is an isometric view of a load floor with its bulkhead wall and
three cases standing on it: white faces, two shades for the sides, black
edges, transparent around. It is drawn 8 times larger and averaged down, so
the edges come out smooth. Run it from anywhere; it writes next to itself in
../data.
"""

import math
import os

SIZE = 64
SUPER = 8  # samples per pixel along each axis
EDGE = 1.15  # edge width in output pixels

# Boxes in world units: (x0, y0, z0, x1, y1, z1). X runs to the right and
# down the screen, Y to the left and down, Z up.
FLOOR = (0.0, 0.0, -0.7, 10.0, 10.0, 0.0)
WALL = (0.0, 0.0, 0.0, 0.8, 10.0, 5.2)
CASES = [
    (1.4, 0.9, 0.0, 4.6, 4.4, 3.9),   # tall case against the wall
    (1.4, 5.4, 0.0, 4.4, 8.9, 2.6),   # lower case beside it
    (5.6, 2.2, 0.0, 8.8, 5.8, 2.0),   # flat case in front
]

# Shades of the three visible faces: top, the face looking along +X, the
# face looking along +Y.
TOP, FRONT_X, FRONT_Y = 255, 206, 160
EDGE_COLOUR = 0

COS30 = math.cos(math.radians(30.0))


def project(p):
    x, y, z = p
    return ((x - y) * COS30, (x + y) * 0.5 - z)


def box_faces(box):
    x0, y0, z0, x1, y1, z1 = box
    top = [(x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1)]
    fx = [(x1, y0, z0), (x1, y1, z0), (x1, y1, z1), (x1, y0, z1)]
    fy = [(x0, y1, z0), (x1, y1, z0), (x1, y1, z1), (x0, y1, z1)]
    return [(top, TOP), (fx, FRONT_X), (fy, FRONT_Y)]


def scene():
    """The boxes back to front: a box nearer the viewer (larger x + y) is
    drawn later."""
    boxes = [FLOOR, WALL] + sorted(CASES, key=lambda b: b[3] + b[4])
    return boxes


def fit(boxes):
    """Scale and offset that centre the projected scene in the picture with
    a margin of two pixels."""
    pts = []
    for b in boxes:
        for face, _ in box_faces(b):
            pts += [project(p) for p in face]
    min_x = min(p[0] for p in pts)
    max_x = max(p[0] for p in pts)
    min_y = min(p[1] for p in pts)
    max_y = max(p[1] for p in pts)
    margin = 2.0
    scale = min((SIZE - 2 * margin) / (max_x - min_x), (SIZE - 2 * margin) / (max_y - min_y))
    off_x = (SIZE - (max_x - min_x) * scale) / 2 - min_x * scale
    off_y = (SIZE - (max_y - min_y) * scale) / 2 - min_y * scale
    return scale, off_x, off_y


def inside(poly, x, y):
    hit = False
    n = len(poly)
    for i in range(n):
        ax, ay = poly[i]
        bx, by = poly[(i + 1) % n]
        if (ay > y) != (by > y):
            cross_x = ax + (y - ay) * (bx - ax) / (by - ay)
            if x < cross_x:
                hit = not hit
    return hit


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length2))
    cx, cy = ax + t * dx, ay + t * dy
    return math.hypot(px - cx, py - cy)


def render():
    n = SIZE * SUPER
    grey = [None] * (n * n)  # None: nothing drawn there yet
    boxes = scene()
    scale, off_x, off_y = fit(boxes)

    def to_samples(p):
        sx, sy = project(p)
        return ((sx * scale + off_x) * SUPER, (sy * scale + off_y) * SUPER)

    half_edge = EDGE * SUPER / 2
    for b in boxes:
        for face, shade in box_faces(b):
            poly = [to_samples(p) for p in face]
            x_lo = max(0, int(min(p[0] for p in poly)) - SUPER)
            x_hi = min(n, int(max(p[0] for p in poly)) + SUPER + 1)
            y_lo = max(0, int(min(p[1] for p in poly)) - SUPER)
            y_hi = min(n, int(max(p[1] for p in poly)) + SUPER + 1)
            edges = [(poly[i], poly[(i + 1) % 4]) for i in range(4)]
            for y in range(y_lo, y_hi):
                for x in range(x_lo, x_hi):
                    cx, cy = x + 0.5, y + 0.5
                    on_edge = any(segment_distance(cx, cy, a[0], a[1], c[0], c[1]) <= half_edge
                                  for a, c in edges)
                    if on_edge:
                        grey[y * n + x] = EDGE_COLOUR
                    elif inside(poly, cx, cy):
                        grey[y * n + x] = shade

    out = bytearray()
    for py in range(SIZE):
        for px in range(SIZE):
            covered = 0
            total = 0
            for sy in range(SUPER):
                row = (py * SUPER + sy) * n + px * SUPER
                for sx in range(SUPER):
                    g = grey[row + sx]
                    if g is not None:
                        covered += 1
                        total += g
            if covered == 0:
                out += bytes((0, 0, 0, 0))
                continue
            # Unmultiplied colour: the average over the covered samples only.
            g = round(total / covered)
            a = round(255 * covered / (SUPER * SUPER))
            out += bytes((g, g, g, a))
    return bytes(out)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = os.path.join(here, os.pardir, "data", "logo.rgba")
    data = render()
    assert len(data) == SIZE * SIZE * 4
    with open(target, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
