#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 The Tallomir developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""Draws Tallomir's pictures from code and writes them as PNG (and the main icon as SVG).

    make_artwork.py [REPO]      REPO defaults to the checkout this script lies in

Writes src/window/resources/{start,stop,folder,bullet,mainicon,tray}.png, the tray picture's
larger drawings src/window/resources/tray-{22,24,32,48}.png (for trays that draw it larger) and
packaging/icons/tallomir-{16,32,48,256}.png, packaging/icons/tallomir.svg.
Only the standard library is used; the output is the same on every run.
"""
import math
import os
import struct
import sys
import zlib

TRANSPARENT = (0, 0, 0, 0)


def rgba(c, a=255):
    return (c[0], c[1], c[2], a)


class Canvas:
    def __init__(self, w, h, fill=TRANSPARENT):
        self.w, self.h = w, h
        self.px = [[fill for _ in range(w)] for _ in range(h)]

    def get(self, x, y):
        return self.px[y][x]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c if len(c) == 4 else rgba(c)

    def blit(self, other, ox, oy):
        for y in range(other.h):
            for x in range(other.w):
                self.set(ox + x, oy + y, other.get(x, y))

    def write_png(self, path):
        raw = bytearray()
        for row in self.px:
            raw.append(0)  # no filter
            for r, g, b, a in row:
                raw += bytes((r, g, b, a))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        png = b"\x89PNG\r\n\x1a\n"
        png += chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
        png += chunk(b"IEND", b"")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(png)


# --- pixel masks -------------------------------------------------------------------------------

def inside_polygon(px, py, poly):
    """Even-odd test of the point (px, py) against a polygon of (x, y) corners."""
    hit = False
    n = len(poly)
    for i in range(n):
        x1, y1 = poly[i]
        x2, y2 = poly[(i + 1) % n]
        if (y1 > py) != (y2 > py):
            if px < x1 + (py - y1) * (x2 - x1) / (y2 - y1):
                hit = not hit
    return hit


def polygon_mask(w, h, poly):
    """The pixels whose centres lie inside the polygon."""
    return {(x, y) for y in range(h) for x in range(w) if inside_polygon(x + 0.5, y + 0.5, poly)}


def edges(mask, dirs):
    return {(x, y) for (x, y) in mask if any((x + dx, y + dy) not in mask for dx, dy in dirs)}


UPPER_LEFT = [(-1, 0), (0, -1), (-1, -1)]
LOWER_RIGHT = [(1, 0), (0, 1), (1, 1)]
ALL_SIDES = [(-1, 0), (1, 0), (0, -1), (0, 1)]


def shaded_face(mask, fill, light, dark):
    """A glyph face: fill, light edge on the upper left, dark edge on the lower right."""
    face = Canvas(18, 18)
    for x, y in mask:
        face.set(x, y, fill)
    for x, y in edges(mask, LOWER_RIGHT):
        face.set(x, y, dark)
    for x, y in edges(mask, UPPER_LEFT):
        face.set(x, y, light)
    return face


def embossed_face(mask, w, h):
    """The disabled face of a glyph: its outline in grey over the same outline in white,
    one pixel lower right."""
    face = Canvas(w, h)
    outline = edges(mask, ALL_SIDES)
    for x, y in outline:
        face.set(x + 1, y + 1, (255, 255, 255))
    for x, y in outline:
        face.set(x, y, (128, 128, 128))
    return face


def two_faces(normal, disabled):
    both = Canvas(normal.w * 2, normal.h)
    both.blit(normal, 0, 0)
    both.blit(disabled, normal.w, 0)
    return both


# --- glyphs ------------------------------------------------------------------------------------

def start_glyph():
    tick = [(1.5, 9.5), (4.5, 6.5), (7.5, 9.5), (14.5, 2.5), (17.0, 5.0), (7.5, 15.5)]
    mask = polygon_mask(18, 18, tick)
    normal = shaded_face(mask, (0, 128, 0), (0, 255, 0), (0, 0, 128))
    return two_faces(normal, embossed_face(mask, 18, 18))


def stop_glyph():
    # Two diagonal bars, five pixels wide.
    mask = {(x, y) for x in range(2, 16) for y in range(2, 16)
            if abs(x - y) <= 2 or abs(x + y - 17) <= 2}
    normal = shaded_face(mask, (128, 0, 0), (255, 0, 0), (128, 128, 128))
    return two_faces(normal, embossed_face(mask, 18, 18))


def folder_glyph():
    w, h = 18, 14
    back = {(x, y) for x in range(1, 13) for y in range(3, 13)}
    back |= {(x, y) for x in range(2, 7) for y in range(1, 3)}
    flap_poly = [(4.5, 6.0), (17.5, 6.0), (14.0, 13.0), (1.0, 13.0)]
    flap = polygon_mask(w, h, flap_poly)
    yellow, white, silver, black = (255, 255, 0), (255, 255, 255), (192, 192, 192), (0, 0, 0)

    normal = Canvas(w, h)
    for x, y in back:
        normal.set(x, y, yellow if (x + y) % 2 == 0 else white)
    for x, y in edges(back, ALL_SIDES):
        normal.set(x, y, black)
    for x, y in flap:
        normal.set(x, y, yellow if (x + y) % 2 == 0 else silver)
    for x, y in edges(flap, ALL_SIDES):
        normal.set(x, y, black)

    disabled = Canvas(w, h)
    shape = back | flap
    outline = edges(back, ALL_SIDES) - flap | edges(flap, ALL_SIDES)
    for x, y in shape:
        disabled.set(x, y, silver)
    for x, y in outline:
        if (x + 1, y + 1) not in outline:
            disabled.set(x + 1, y + 1, white)
    for x, y in outline:
        disabled.set(x, y, (128, 128, 128))
    return two_faces(normal, disabled)


def bullet_picture():
    pic = Canvas(10, 11, rgba((192, 192, 192)))
    tri = polygon_mask(10, 11, [(2.0, 0.5), (2.0, 10.5), (8.5, 5.5)])
    light, dark = (255, 120, 120), (128, 0, 0)
    for x, y in tri:
        t = min(1.0, max(0.0, (x - 2 + y) / 13.0))
        pic.set(x, y, tuple(round(light[i] + (dark[i] - light[i]) * t) for i in range(3)))
    return pic


# --- the stop sign with the raised hand --------------------------------------------------------
# Geometry in units of a 32 x 32 icon; other sizes scale it.

def octagon_inside(x, y, c, apothem):
    dx, dy = abs(x - c), abs(y - c)
    return dx <= apothem and dy <= apothem and dx + dy <= apothem * math.sqrt(2)


def octagon_points(c, apothem):
    s = apothem * math.tan(math.pi / 8)
    return [(c - s, c - apothem), (c + s, c - apothem), (c + apothem, c - s),
            (c + apothem, c + s), (c + s, c + apothem), (c - s, c + apothem),
            (c - apothem, c + s), (c - apothem, c - s)]


# Fingers and thumb as capsules (start, end, radius); the palm as a rounded rectangle.
FINGERS = [((11.2, 15.0), (11.2, 8.6), 1.55), ((14.6, 14.0), (14.6, 6.8), 1.6),
           ((18.0, 14.0), (18.0, 7.4), 1.6), ((21.2, 15.0), (21.2, 9.8), 1.45)]
THUMB = ((11.2, 21.5), (7.8, 16.4), 1.7)
PALM = (9.6, 13.0, 22.8, 25.0, 3.2)  # left, top, right, bottom, corner radius
OUTLINE = 0.95


def capsule_distance(x, y, capsule):
    (ax, ay), (bx, by), r = capsule
    vx, vy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy)))
    return math.hypot(x - ax - t * vx, y - ay - t * vy) - r


def palm_distance(x, y):
    left, top, right, bottom, r = PALM
    qx = max(left + r - x, x - (right - r), 0.0)
    qy = max(top + r - y, y - (bottom - r), 0.0)
    inner = min(max(left + r - x, x - (right - r), top + r - y, y - (bottom - r)), 0.0)
    return math.hypot(qx, qy) + inner - r


def hand_distance(x, y):
    d = palm_distance(x, y)
    for capsule in FINGERS + [THUMB]:
        d = min(d, capsule_distance(x, y, capsule))
    return d


def sign_colour(x, y, palette):
    """Colour and coverage of the sign at the point (x, y) of the 32-unit square."""
    c = 16.0
    if not octagon_inside(x, y, c, 15.6):
        return None
    if not octagon_inside(x, y, c, 14.2):
        return palette["rim"]
    if not octagon_inside(x, y, c, 13.3) and palette.get("ring"):
        return palette["ring"]
    d = hand_distance(x, y)
    if d > 0:
        return palette["red"]
    if d > -OUTLINE:
        return palette["outline"]
    # Light from the upper left: the skin darkens toward the lower right.
    t = max(0.0, min(1.0, (x - 8 + y - 6) / 36.0))
    a, b = palette["skin"], palette["shade"]
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


ICON_PALETTE = {"rim": (120, 0, 0), "ring": (214, 214, 214), "red": (218, 16, 16),
                "outline": (110, 60, 20), "skin": (255, 220, 185), "shade": (226, 168, 120)}
TRAY_PALETTE = {"rim": (110, 30, 20), "ring": None, "red": (222, 20, 20),
                "outline": (176, 80, 16), "skin": (255, 214, 170), "shade": (248, 160, 80)}


def render_sign(size, palette, samples=6):
    """The sign at any size, its edges smoothed by supersampling."""
    pic = Canvas(size, size)
    scale = 32.0 / size
    for py in range(size):
        for px in range(size):
            acc, hits = [0.0, 0.0, 0.0], 0
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) * scale
                    y = (py + (sy + 0.5) / samples) * scale
                    col = sign_colour(x, y, palette)
                    if col is not None:
                        hits += 1
                        for i in range(3):
                            acc[i] += col[i]
            if hits:
                pic.set(px, py, (round(acc[0] / hits), round(acc[1] / hits),
                                 round(acc[2] / hits), round(255 * hits / samples ** 2)))
    return pic


# The sizes at which trays draw their icons beside the 16-pixel picture (KDE Plasma 22 and up,
# GNOME's AppIndicator extension and others scaled to the panel).
TRAY_SIZES = (22, 24, 32, 48)


def tray_picture():
    """The sign at 16 x 16 with a hard mask: the stepped corners (3, 2 and 1 pixels at each
    end of the top and bottom three rows) are transparent, every other pixel opaque."""
    pic = render_sign(16, TRAY_PALETTE)
    steps = {0: 3, 1: 2, 2: 1, 13: 1, 14: 2, 15: 3}
    mask = set()
    for y in range(16):
        cut = steps.get(y, 0)
        for x in range(16):
            if cut <= x < 16 - cut:
                mask.add((x, y))
    for y in range(16):
        for x in range(16):
            if (x, y) not in mask:
                pic.set(x, y, TRANSPARENT)
            else:
                r, g, b, a = pic.get(x, y)
                # Where the smoothed edge left the pixel part-covered, the rim shows.
                if a < 255:
                    r, g, b = TRAY_PALETTE["rim"]
                pic.set(x, y, (r, g, b, 255))
    for x, y in edges(mask, ALL_SIDES) | {(x, y) for x, y in mask if x in (0, 15) or y in (0, 15)}:
        pic.set(x, y, TRAY_PALETTE["rim"])
    return pic


def sign_svg():
    def hexc(c):
        return "#%02x%02x%02x" % tuple(round(v) for v in c)

    def poly(points, colour):
        pts = " ".join("%.3f,%.3f" % p for p in points)
        return '  <polygon points="%s" fill="%s"/>\n' % (pts, hexc(colour))

    def hand(grow, colour):
        out = ""
        left, top, right, bottom, r = PALM
        out += ('  <rect x="%.3f" y="%.3f" width="%.3f" height="%.3f" rx="%.3f" fill="%s"/>\n'
                % (left - grow, top - grow, right - left + 2 * grow, bottom - top + 2 * grow,
                   r + grow, hexc(colour)))
        for (ax, ay), (bx, by), cr in FINGERS + [THUMB]:
            out += ('  <line x1="%.3f" y1="%.3f" x2="%.3f" y2="%.3f" stroke="%s" '
                    'stroke-width="%.3f" stroke-linecap="round"/>\n'
                    % (ax, ay, bx, by, hexc(colour), 2 * (cr + grow)))
        return out

    p = ICON_PALETTE
    body = poly(octagon_points(16, 15.6), p["rim"])
    body += poly(octagon_points(16, 14.2), p["ring"])
    body += poly(octagon_points(16, 13.3), p["red"])
    body += hand(0.0, p["outline"])
    skin = tuple((a + b) / 2 for a, b in zip(p["skin"], p["shade"]))
    body += hand(-OUTLINE, skin)
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" '
            'viewBox="0 0 32 32">\n' + body + "</svg>\n")


def main():
    repo = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(
        os.path.abspath(__file__)), "..", "..")
    res = os.path.join(repo, "src", "window", "resources")
    icons = os.path.join(repo, "packaging", "icons")
    start_glyph().write_png(os.path.join(res, "start.png"))
    stop_glyph().write_png(os.path.join(res, "stop.png"))
    folder_glyph().write_png(os.path.join(res, "folder.png"))
    bullet_picture().write_png(os.path.join(res, "bullet.png"))
    icon32 = render_sign(32, ICON_PALETTE)
    icon32.write_png(os.path.join(res, "mainicon.png"))
    tray = tray_picture()
    tray.write_png(os.path.join(res, "tray.png"))
    # The same sign in the tray's colours, drawn afresh at each size rather than scaled up.
    for size in TRAY_SIZES:
        render_sign(size, TRAY_PALETTE).write_png(os.path.join(res, "tray-%d.png" % size))
    tray.write_png(os.path.join(icons, "tallomir-16.png"))
    icon32.write_png(os.path.join(icons, "tallomir-32.png"))
    render_sign(48, ICON_PALETTE).write_png(os.path.join(icons, "tallomir-48.png"))
    render_sign(256, ICON_PALETTE, samples=2).write_png(os.path.join(icons, "tallomir-256.png"))
    with open(os.path.join(icons, "tallomir.svg"), "w") as f:
        f.write(sign_svg())


if __name__ == "__main__":
    main()
