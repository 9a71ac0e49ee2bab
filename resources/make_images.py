#!/usr/bin/env python3
"""Draws the placeholder artwork of the program's resources.

The icon theme's glyphs (single-colour shapes on a transparent ground: PNG in
32x32 and 64x64, SVG with a 512 by 512 view box), the product pictures of the
device tiles (256x256), the picture of a device the program has none for
(256x256), the product pictures of the About dialog and the start page, and
the edge shadows of the scrolling pages, all written into resources/. Placeholders: simple shapes that are told apart at a glance,
until the real artwork arrives. Python's standard library only; the output is
the same at every run. The files are committed: run this after changing a
drawing and commit what it writes.

Usage: make_images.py
"""
import array
import math
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
THEME = os.path.join(HERE, "icons", "oscillarium")
IMAGES = os.path.join(HERE, "images")

BLACK = (0, 0, 0, 255)

# ---- shapes -----------------------------------------------------------------
# Each shape tells the part of a pixel it covers; a drawing is a list of
# (shape, colour) painted in order.


class Rect:
    def __init__(self, x0, y0, x1, y1):
        self.box = (x0, y0, x1, y1)

    def scaled(self, f):
        return Rect(*(v * f for v in self.box))

    def bounds(self):
        return self.box

    def coverage(self, px, py):
        x0, y0, x1, y1 = self.box
        w = max(0.0, min(px + 1, x1) - max(px, x0))
        h = max(0.0, min(py + 1, y1) - max(py, y0))
        return w * h

    def svg(self):
        x0, y0, x1, y1 = self.box
        return '<rect x="%s" y="%s" width="%s" height="%s"/>' % (num(x0), num(y0), num(x1 - x0), num(y1 - y0))


class Circle:
    def __init__(self, cx, cy, r, inner=0.0):
        self.cx, self.cy, self.r, self.inner = cx, cy, r, inner

    def scaled(self, f):
        return Circle(self.cx * f, self.cy * f, self.r * f, self.inner * f)

    def bounds(self):
        return (self.cx - self.r, self.cy - self.r, self.cx + self.r, self.cy + self.r)

    def inside(self, x, y):
        d2 = (x - self.cx) ** 2 + (y - self.cy) ** 2
        return d2 <= self.r * self.r and d2 >= self.inner * self.inner

    def coverage(self, px, py):
        # Whole pixels far from both edges are decided at once.
        d = math.hypot(px + 0.5 - self.cx, py + 0.5 - self.cy)
        if d + 0.75 < self.r and d - 0.75 > self.inner:
            return 1.0
        if d - 0.75 > self.r or d + 0.75 < self.inner:
            return 0.0
        return sampled(self.inside, px, py)

    def svg(self):
        if self.inner <= 0:
            return '<circle cx="%s" cy="%s" r="%s"/>' % (num(self.cx), num(self.cy), num(self.r))
        return Path([circle_points(self.cx, self.cy, self.r), circle_points(self.cx, self.cy, self.inner)]).svg()


class Path:
    """Closed polygons filled by the even-odd rule: inner ones are holes."""

    def __init__(self, polygons):
        self.polygons = polygons

    def scaled(self, f):
        return Path([[(x * f, y * f) for x, y in p] for p in self.polygons])

    def bounds(self):
        xs = [x for p in self.polygons for x, _ in p]
        ys = [y for p in self.polygons for _, y in p]
        return (min(xs), min(ys), max(xs), max(ys))

    def inside(self, x, y):
        crossings = 0
        for p in self.polygons:
            for i in range(len(p)):
                (x0, y0), (x1, y1) = p[i], p[(i + 1) % len(p)]
                if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
                    crossings += 1
        return crossings % 2 == 1

    def coverage(self, px, py):
        return sampled(self.inside, px, py)

    def svg(self):
        d = " ".join("M" + " L".join("%s %s" % (num(x), num(y)) for x, y in p) + " Z" for p in self.polygons)
        return '<path fill-rule="evenodd" d="%s"/>' % d


def num(v):
    return ("%.2f" % v).rstrip("0").rstrip(".")


def sampled(inside, px, py, n=4):
    hits = 0
    for i in range(n):
        for j in range(n):
            if inside(px + (i + 0.5) / n, py + (j + 0.5) / n):
                hits += 1
    return hits / (n * n)


def circle_points(cx, cy, r, steps=64):
    return [(cx + r * math.cos(2 * math.pi * k / steps), cy + r * math.sin(2 * math.pi * k / steps))
            for k in range(steps)]


def bar(x0, y0, x1, y1, width):
    """A straight bar of that width from one point to the other."""
    dx, dy = x1 - x0, y1 - y0
    length = math.hypot(dx, dy)
    nx, ny = -dy / length * width / 2, dx / length * width / 2
    return [(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)]


def box(x0, y0, x1, y1):
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]


def frame(x0, y0, x1, y1, width):
    """The outline of a rectangle, drawn inwards."""
    return Path([box(x0, y0, x1, y1), box(x0 + width, y0 + width, x1 - width, y1 - width)])


def star(cx, cy, outer, inner):
    points = []
    for k in range(10):
        r = outer if k % 2 == 0 else inner
        a = -math.pi / 2 + k * math.pi / 5
        points.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return points


def shackle(cx, cy, outer, inner, left_bottom, right_bottom):
    """A padlock's shackle: an arch about (cx, cy) on two legs down to the given heights."""
    top = [(cx - outer * math.cos(math.pi * k / 32), cy - outer * math.sin(math.pi * k / 32)) for k in range(33)]
    under = [(cx + inner * math.cos(math.pi * k / 32), cy - inner * math.sin(math.pi * k / 32)) for k in range(33)]
    return ([(cx - outer, left_bottom)] + top + [(cx + outer, right_bottom), (cx + inner, right_bottom)] + under +
            [(cx - inner, left_bottom)])


# ---- raster -------------------------------------------------------------------


def render(width, height, drawing, background=(0, 0, 0, 0)):
    """The drawing painted shape by shape with source-over: a flat list of
    RGBA values, row by row."""
    pixels = array.array("d", list(background) * (width * height))
    for shape, colour in drawing:
        x0, y0, x1, y1 = shape.bounds()
        for py in range(max(0, int(math.floor(y0))), min(height, int(math.ceil(y1)) + 1)):
            for px in range(max(0, int(math.floor(x0))), min(width, int(math.ceil(x1)) + 1)):
                c = shape.coverage(px, py)
                if c > 0:
                    over(pixels, (py * width + px) * 4, colour, c)
    return width, height, pixels


def over(pixels, at, colour, coverage):
    sa = colour[3] / 255.0 * coverage
    da = pixels[at + 3] / 255.0
    out = sa + da * (1 - sa)
    if out <= 0:
        return
    for i in range(3):
        pixels[at + i] = (colour[i] * sa + pixels[at + i] * da * (1 - sa)) / out
    pixels[at + 3] = out * 255.0


def write_png(path, image):
    width, height, pixels = image
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        row = pixels[y * width * 4:(y + 1) * width * 4]
        raw.extend(max(0, min(255, int(round(v)))) for v in row)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png)


def write_svg(path, drawing):
    body = "\n".join("  " + shape.svg() for shape, _ in drawing)
    text = ('<svg xmlns="http://www.w3.org/2000/svg" width="512" height="512" viewBox="0 0 512 512">\n'
            '<g fill="#000000">\n%s\n</g>\n</svg>\n' % body)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def glyph(*shapes):
    return [(s, BLACK) for s in shapes]


# ---- the icon theme's glyphs, on a 512 by 512 square ---------------------------------

GLYPHS = {
    # A diagonal cross over about two thirds of the square.
    "x-small": glyph(Path([bar(100, 100, 412, 412, 64)]), Path([bar(412, 100, 100, 412, 64)])),
    # Three squares in a row, the first two filled and the third outlined.
    "bits": glyph(Rect(32, 192, 160, 320), Rect(192, 192, 320, 320), frame(352, 192, 480, 320, 28)),
    # A short thick bar across the lower part.
    "minimize": glyph(Rect(136, 352, 376, 424)),
    # A warning triangle with an exclamation mark cut out of it.
    "warning2": glyph(Path([[(256, 36), (492, 460), (20, 460)], box(230, 170, 282, 330),
                            circle_points(256, 392, 30)])),
    # An opened folder: the back with its tab, the front flap tilted open.
    "open": glyph(Path([[(32, 96), (192, 96), (224, 136), (416, 136), (416, 200), (96, 200), (32, 400)]]),
                  Path([[(112, 232), (488, 232), (408, 432), (32, 432)]])),
    # A tray with an arrow out of it (up) or into it (down).
    "tray-up": glyph(Path([[(48, 288), (96, 288), (96, 400), (416, 400), (416, 288), (464, 288), (464, 448),
                            (48, 448)]]),
                     Path([[(256, 48), (368, 176), (288, 176), (288, 336), (224, 336), (224, 176), (144, 176)]])),
    "tray-down": glyph(Path([[(48, 288), (96, 288), (96, 400), (416, 400), (416, 288), (464, 288), (464, 448),
                              (48, 448)]]),
                       Path([[(256, 352), (144, 224), (224, 224), (224, 48), (288, 48), (288, 224), (368, 224)]])),
    # A ring with a diagonal cross in it.
    "cancel": glyph(Circle(256, 256, 232, 184), Path([bar(168, 168, 344, 344, 56)]),
                    Path([bar(344, 168, 168, 344, 56)])),
    "play": glyph(Path([[(128, 64), (448, 256), (128, 448)]])),
    # A tray lying on its side with an arrow into it from the right (left)
    # or out of it to the right (right): the side pane going and coming.
    "tray-left": glyph(Path([[(224, 48), (224, 96), (112, 96), (112, 416), (224, 416), (224, 464), (64, 464),
                              (64, 48)]]),
                       Path([[(160, 256), (288, 144), (288, 224), (464, 224), (464, 288), (288, 288), (288, 368)]])),
    "tray-right": glyph(Path([[(224, 48), (224, 96), (112, 96), (112, 416), (224, 416), (224, 464), (64, 464),
                               (64, 48)]]),
                        Path([[(464, 256), (336, 144), (336, 224), (160, 224), (160, 288), (336, 288), (336, 368)]])),
    # Solid triangles pointing down (open) and right (closed).
    "triangle-down": glyph(Path([[(96, 160), (416, 160), (256, 384)]])),
    "triangle-right": glyph(Path([[(160, 96), (384, 256), (160, 416)]])),
    "pause": glyph(Rect(120, 80, 224, 432), Rect(288, 80, 392, 432)),
    "eject": glyph(Path([[(256, 80), (448, 304), (64, 304)]]), Rect(64, 352, 448, 432)),
    # A terminal window with a play triangle in it.
    "terminal-play": glyph(frame(32, 64, 480, 448, 32), Rect(32, 64, 480, 128),
                           Path([[(192, 176), (352, 288), (192, 400)]])),
    # A floppy disk: the body with a cut corner, the shutter and the label.
    "save": glyph(Path([[(48, 48), (384, 48), (464, 128), (464, 464), (48, 464)],
                        box(144, 96, 336, 192), box(112, 272, 400, 416)])),
    # Three dots in a row: more of something than is shown.
    "more": glyph(Circle(96, 256, 48), Circle(256, 256, 48), Circle(416, 256, 48)),
    "star-full": glyph(Path([star(256, 272, 240, 100)])),
    "star-empty": glyph(Path([star(256, 272, 240, 100), star(256, 272, 170, 62)])),
    # An arrow leaving a box at its upper right corner.
    "linkto": glyph(Path([[(64, 96), (224, 96), (224, 152), (120, 152), (120, 392), (360, 392), (360, 288),
                           (416, 288), (416, 448), (64, 448)]]),
                    Path([[(288, 64), (448, 64), (448, 224), (392, 168), (264, 296), (216, 248), (344, 120)]])),
    # A text cursor: an upright bar with a cross bar at each end.
    "text-cursor": glyph(Rect(232, 96, 280, 416), Rect(160, 64, 352, 112), Rect(160, 400, 352, 448)),
    # A closed book with its spine.
    "book": glyph(Path([box(96, 48, 432, 464), box(160, 96, 384, 416)]), Rect(96, 48, 144, 464),
                  Rect(192, 160, 352, 192)),
    # A globe: a ring with its equator and a meridian.
    "url": glyph(Circle(256, 256, 224, 192), Rect(48, 240, 464, 272),
                 Path([[(256 + 96 * math.cos(a), 256 + 220 * math.sin(a)) for a in
                        [2 * math.pi * k / 64 for k in range(64)]],
                       [(256 + 64 * math.cos(a), 256 + 192 * math.sin(a)) for a in
                        [2 * math.pi * k / 64 for k in range(64)]]])),
    # A stopwatch: a ring with a hand at twelve and the crown on top.
    "stopwatch": glyph(Circle(256, 288, 208, 168), Rect(216, 32, 296, 72), Rect(240, 72, 272, 88),
                       Path([bar(256, 288, 256, 160, 36)]), Circle(256, 288, 32)),
    # A factory: a saw-tooth roof over three windows, and a chimney.
    "factory": glyph(Path([[(32, 464), (32, 224), (176, 304), (176, 224), (320, 304), (320, 224), (480, 304),
                            (480, 464)],
                           box(80, 360, 144, 416), box(224, 360, 288, 416), box(368, 360, 432, 416)]),
                     Rect(56, 64, 120, 300)),
    # A person: the head over the shoulders.
    "customer": glyph(Circle(256, 152, 104),
                      Path([[(256 + 192 * math.cos(math.pi * k / 32), 448 - 176 * math.sin(math.pi * k / 32))
                             for k in range(33)] + [(64, 480), (448, 480)]])),
    # A magnifying glass with a plus sign in it.
    "zoom-in": glyph(Circle(208, 208, 160, 112), Path([bar(320, 320, 464, 464, 64)]), Rect(148, 192, 268, 224),
                     Rect(192, 148, 224, 268)),
    # A magnifying glass with three dots in it.
    "zoom-dots": glyph(Circle(208, 208, 160, 112), Path([bar(320, 320, 464, 464, 64)]), Circle(148, 208, 24),
                       Circle(208, 208, 24), Circle(268, 208, 24)),
    # Two sheets, the front one with three lines of text cut out of it.
    "pages": glyph(Path([[(160, 32), (448, 32), (448, 400), (384, 400), (384, 96), (160, 96)]]),
                   Path([box(64, 128, 352, 480), box(112, 208, 304, 240), box(112, 288, 304, 320),
                         box(112, 368, 256, 400)])),
    # An envelope: its outline and the flap's two edges meeting in the middle.
    "mail": glyph(frame(32, 96, 480, 416, 32), Path([bar(56, 120, 256, 288, 40)]),
                  Path([bar(256, 288, 456, 120, 40)])),
    # A pencil from the upper right down to its tip, with the eraser apart.
    "edit": glyph(Path([bar(368, 144, 176, 336, 96)]), Path([[(210, 370), (142, 302), (96, 416)]]),
                  Path([bar(440, 72, 400, 112, 96)])),
    # A clipboard: the board with its clip and three lines of text.
    "clipboard": glyph(frame(96, 80, 416, 480, 32), Rect(176, 32, 336, 128), Rect(160, 208, 352, 240),
                       Rect(160, 288, 352, 320), Rect(160, 368, 288, 400)),
    # A terminal window with a prompt and a cursor line.
    "terminal": glyph(frame(32, 64, 480, 448, 32), Rect(32, 64, 480, 128),
                      Path([[(112, 192), (224, 272), (112, 352), (112, 304), (160, 272), (112, 240)]]),
                      Rect(256, 336, 384, 368)),
    # A chart: two axes and a rising zigzag line.
    "telemetry": glyph(Rect(48, 48, 88, 464), Rect(48, 424, 464, 464),
                       Path([bar(112, 368, 208, 240, 40)]), Path([bar(208, 240, 304, 320, 40)]),
                       Path([bar(304, 320, 448, 112, 40)])),
    # A broom: the handle and the brush.
    "clean": glyph(Path([bar(416, 48, 272, 272, 40)]),
                   Path([[(224, 240), (336, 320), (256, 464), (48, 464), (48, 432)]])),
    # An arrow that turns back to the left.
    "goback": glyph(Path([[(48, 192), (208, 64), (208, 144), (320, 144), (336, 145), (368, 152), (400, 168),
                           (432, 200), (456, 248), (464, 304), (456, 360), (432, 408), (400, 440), (368, 456),
                           (336, 464), (256, 464), (256, 400), (336, 400), (368, 392), (392, 368), (400, 336),
                           (400, 272), (392, 240), (368, 216), (336, 208), (208, 208), (208, 320)]])),
    # An arrow down to a bar.
    "goto-bottom": glyph(Path([[(224, 48), (288, 48), (288, 256), (384, 256), (256, 384), (128, 256),
                                (224, 256)]]), Rect(96, 416, 416, 464)),
    # A mains plug: the body with its cable and two pins.
    "power": glyph(Rect(144, 176, 368, 336), Rect(192, 64, 224, 176), Rect(288, 64, 320, 176),
                   Path([[(208, 336), (304, 336), (272, 400), (272, 480), (240, 480), (240, 400)]])),
    # A full battery lying down: the case, its terminal and the charge.
    "battery-full": glyph(frame(32, 144, 448, 368, 32), Rect(448, 208, 496, 304), Rect(88, 200, 392, 312)),
    # A padlock, closed (the shackle down in the body) and open (raised, one leg out).
    "locked": glyph(Rect(96, 240, 416, 464), Path([shackle(256, 176, 128, 80, 240, 240)])),
    "unlocked": glyph(Rect(96, 240, 416, 464), Path([shackle(256, 120, 128, 80, 240, 168)])),
    # A camera: its body, the lens ring and the viewfinder bump.
    "snapshot": glyph(Path([[(48, 160), (160, 160), (192, 104), (320, 104), (352, 160), (464, 160), (464, 432),
                             (48, 432)], circle_points(256, 296, 96)]), Circle(256, 296, 56)),
    # A printer: the paper tray on top, the body, the sheet coming out.
    "print": glyph(Rect(144, 48, 368, 176), Path([box(48, 192, 464, 368), box(128, 304, 384, 368)]),
                   Path([box(144, 320, 368, 464), box(176, 352, 336, 432)])),
    # A handle to drag by: two columns of three dots.
    "draggable": glyph(*[Circle(x, y, 40) for x in (192, 320) for y in (128, 256, 384)]),
    # Two arrow heads toward a bar at the right: on to the newest data.
    "forward-track": glyph(Path([[(64, 96), (224, 256), (64, 416)]]), Path([[(224, 96), (384, 256), (224, 416)]]),
                           Rect(400, 96, 448, 416)),
    # A satellite: the body between its two solar panels, and a dish.
    "satellites": glyph(Path([bar(192, 192, 320, 320, 96)]), Path([bar(96, 96, 176, 176, 72)]),
                        Path([bar(336, 336, 416, 416, 72)]), Circle(400, 112, 56, 24), Rect(48, 416, 176, 448)),
    # Two letters Z, a large one low and a small one high: asleep.
    "sleeping": glyph(Rect(32, 224, 288, 272), Path([bar(264, 256, 56, 432, 48)]), Rect(32, 416, 288, 464),
                      Rect(320, 48, 480, 80), Path([bar(464, 64, 336, 176, 32)]), Rect(320, 160, 480, 192)),
    # A heartbeat trace across a screen: the unit examines itself.
    "diagnostics": glyph(frame(32, 64, 480, 448, 32),
                         Path([[(64, 272), (160, 272), (208, 144), (272, 368), (320, 224), (352, 272), (448, 272),
                                (448, 304), (336, 304), (320, 280), (272, 432), (208, 216), (176, 304), (64, 304)]])),
    # A thermometer: the tube with its scale and the bulb at the bottom.
    "thermometer": glyph(Path([box(208, 48, 304, 352), box(232, 72, 280, 352)]), Circle(256, 392, 80),
                         Rect(240, 160, 272, 352), Rect(320, 96, 384, 120), Rect(320, 176, 384, 200),
                         Rect(320, 256, 384, 280)),
}
# The vertical range modes: a double arrow, and beside it what the range
# spans: the visible points, the points with a margin, six, three or one
# sigma marks, or the decades of a logarithmic axis.
RANGE_ARROW = [Path([[(96, 32), (176, 144), (120, 144), (120, 368), (176, 368), (96, 480), (16, 368), (72, 368),
                      (72, 144), (16, 144)]])]
RANGE_MARKS = {
    0: [Rect(224, 64, 496, 96), Rect(224, 416, 496, 448), Path([bar(240, 352, 480, 160, 40)])],
    1: [Rect(224, 64, 496, 96), Rect(224, 416, 496, 448), Rect(272, 240, 448, 272), Rect(344, 168, 376, 344)],
    2: [Rect(224, 56 + 80 * k, 496, 88 + 80 * k) for k in range(6)],
    3: [Rect(224, 96 + 136 * k, 496, 128 + 136 * k) for k in range(3)],
    4: [Rect(224, 240, 496, 272)],
    5: [Rect(224, 64, 496, 96), Rect(224, 224, 496, 248), Rect(224, 320, 496, 340), Rect(224, 376, 496, 392),
        Rect(224, 416, 496, 448)],
}
for mode, marks in RANGE_MARKS.items():
    GLYPHS["range-y-mode%d" % mode] = glyph(*(RANGE_ARROW + marks))
# Back to the oldest data: a bar at the left with a triangle pointing at it.
GLYPHS["reverse-track"] = glyph(Rect(64, 96, 128, 416), Path([[(448, 96), (448, 416), (160, 256)]]))
# The X axis units: an axis with a tick mark more for each mode (seconds have
# one, MJD five), and for the logarithmic mode one decade of ticks that crowd
# towards its end.
for _mode in range(5):
    GLYPHS["scale-x-mode%d" % _mode] = glyph(
        Rect(32, 384, 480, 432), *[Rect(x - 20, 160, x + 20, 384) for x in
                                   [256 + (k - _mode / 2.0) * 88 for k in range(_mode + 1)]])
GLYPHS["scale-x-mode5"] = glyph(
    Rect(32, 384, 480, 432), *[Rect(x - 8, 160, x + 8, 384) for x in
                               [int(56 + 400 * math.log10(k)) for k in (1, 2, 3, 4, 6, 10)]])
# Those the program shows as small fixed-size bitmaps; the others are scalable.
PNG_GLYPHS = ["x-small", "bits", "minimize"]
# Scalable glyphs that pages also load as a 64 by 64 picture by its path.
ALSO_PNG_GLYPHS = ["draggable"]


# ---- product pictures of the device tiles, 256x256, in their own colours ------------


def device(body, accent, board=None, band=None, rack=False):
    drawing = []
    if board:
        drawing.append((Rect(16, 40, 240, 216), board))
        drawing += [(Circle(x, y, 8), (200, 170, 60, 255)) for x in (36, 220) for y in (60, 196)]
    if rack:
        drawing += [(Rect(8, 76, 248, 180), body), (Rect(24, 96, 136, 128), (30, 36, 40, 255)),
                    (Rect(32, 104, 104, 120), accent), (Circle(176, 128, 18), (60, 64, 70, 255)),
                    (Circle(224, 128, 12), (60, 64, 70, 255)), (Rect(24, 148, 232, 156), (90, 94, 100, 255))]
        return drawing
    drawing += [(Rect(64, 64, 192, 192), body), (Rect(80, 80, 176, 120), (30, 36, 40, 255)),
                (Rect(88, 88, 136, 112), accent)]
    drawing += [(Rect(x, 192, x + 8, 208), (180, 180, 180, 255)) for x in range(76, 184, 16)]
    if band:
        drawing.append((Rect(64, 160, 192, 176), band))
    return drawing


DEVICES = {
    "device-nimb": device((70, 90, 110, 255), (80, 200, 120, 255)),
    "device-nimbln": device((70, 90, 110, 255), (80, 200, 120, 255), band=(40, 170, 90, 255)),
    "device-nimbb": device((70, 90, 110, 255), (80, 200, 120, 255), board=(30, 110, 60, 255)),
    "device-nimbbln": device((70, 90, 110, 255), (80, 200, 120, 255), board=(30, 110, 60, 255),
                             band=(40, 170, 90, 255)),
    "device-orle": device((214, 110, 30, 255), (250, 230, 120, 255)),
    "device-tarn": device((150, 156, 164, 255), (240, 80, 60, 255), rack=True),
}


def arc(cx, cy, r, inner, a0, a1, steps=48):
    """A thick arc from angle a0 to a1 (degrees, clockwise on screen)."""
    outer = [(cx + r * math.cos(math.radians(a0 + (a1 - a0) * k / steps)),
              cy + r * math.sin(math.radians(a0 + (a1 - a0) * k / steps))) for k in range(steps + 1)]
    back = [(cx + inner * math.cos(math.radians(a1 - (a1 - a0) * k / steps)),
             cy + inner * math.sin(math.radians(a1 - (a1 - a0) * k / steps))) for k in range(steps + 1)]
    return outer + back


def unknown_device():
    """The picture of a device the program has none for: a blank unit with
    a question mark."""
    mark = (90, 96, 104, 255)
    drawing = [(Rect(64, 64, 192, 192), (208, 210, 214, 255)), (frame(64, 64, 192, 192, 6), (150, 154, 160, 255))]
    drawing += [(Rect(x, 192, x + 8, 208), (180, 180, 180, 255)) for x in range(76, 184, 16)]
    drawing += [(Path([arc(128, 108, 30, 16, 190, 450)]), mark), (Rect(121, 130, 135, 152), mark),
                (Circle(128, 166, 8), mark)]
    return drawing


# ---- the product pictures: the logo square and the name lines --------------------------


def product(width, height, square, disc, lines):
    """The logo square at the left, the disc in it, the name lines beside it."""
    s = height * 0.8
    x0, y0 = height * 0.1, height * 0.1
    drawing = [(Rect(x0, y0, x0 + s, y0 + s), square), (Circle(x0 + s / 2, y0 + s / 2, s * 0.36), disc)]
    left = x0 + s + height * 0.12
    for top, bottom, end in ((0.22, 0.42, 0.96), (0.52, 0.64, 0.8), (0.72, 0.8, 0.6)):
        drawing.append((Rect(left, height * top, left + (width - left) * end, height * bottom), lines))
    return drawing


BLUE = (27, 94, 168, 255)
WHITE = (255, 255, 255, 255)
ORANGE = (243, 171, 0, 255)


def color_picture(width, height):
    return render(width, height, [(Rect(0, 0, width, height), BLUE)] +
                  product(width, height, WHITE, ORANGE, WHITE))


def grey_picture(width, height):
    return render(width, height, product(width, height, (150, 150, 150, 255), (205, 205, 205, 255),
                                         (150, 150, 150, 255)))


# ---- the edge shadows: 16 by 6 of black, alpha by row from the edge inwards ---------------

SHADOW_ALPHAS = [20, 15, 10, 6, 3, 1]


def shadow(from_top):
    alphas = SHADOW_ALPHAS if from_top else list(reversed(SHADOW_ALPHAS))
    return 16, 6, array.array("d", [v for a in alphas for _ in range(16) for v in (0, 0, 0, a)])


def main(argv):
    if argv[1:]:
        print(__doc__.strip().splitlines()[-1])
        return 2
    for name, drawing in GLYPHS.items():
        if name in PNG_GLYPHS:
            for size in (32, 64):
                scaled = [(shape.scaled(size / 512.0), colour) for shape, colour in drawing]
                write_png(os.path.join(THEME, "%dx%d" % (size, size), name + ".png"), render(size, size, scaled))
        else:
            write_svg(os.path.join(THEME, "scalable", name + ".svg"), drawing)
        if name in ALSO_PNG_GLYPHS:
            scaled = [(shape.scaled(64 / 512.0), colour) for shape, colour in drawing]
            write_png(os.path.join(THEME, "64x64", name + ".png"), render(64, 64, scaled))
    for name, drawing in DEVICES.items():
        write_png(os.path.join(THEME, "256x256", name + ".png"), render(256, 256, drawing))
    write_png(os.path.join(IMAGES, "devices", "device-unknown-256.png"), render(256, 256, unknown_device()))
    write_png(os.path.join(IMAGES, "oscillarium-color-800.png"), color_picture(800, 372))
    write_png(os.path.join(IMAGES, "oscillarium-color-800@2x.png"), color_picture(1600, 743))
    write_png(os.path.join(IMAGES, "oscillarium-grey-2100.png"), grey_picture(2100, 976))
    write_png(os.path.join(IMAGES, "list-shadow-6.png"), shadow(True))
    write_png(os.path.join(IMAGES, "list-shadow-bottom-6.png"), shadow(False))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
