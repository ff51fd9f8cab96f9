#!/usr/bin/python3
"""Draws Quorvane's built-in pictures and writes them as XPM data into src/resources/.

Run by hand after changing a picture; the generated sources are checked in, so the build
needs neither Python nor PIL:

    tools/images/make_images.py [--sheet build/images-sheet.png]

The test area for the pictures lays out what the program really decodes on one sheet:

    QUORV_CONTACT_SHEET=$PWD/build/contact.png ctest --test-dir build/test -R ContactSheet

Everything is drawn here from simple shapes (and text set in Liberation Sans), at four times
the final size and then averaged down, so edges are smooth.  Each picture is reduced to a small
palette so that every pixel is one character of XPM.
"""

import argparse
import colorsys
import math
import os
import sys

from PIL import Image, ImageDraw, ImageFont

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
OUT_DIR = os.path.join(ROOT, "src", "resources")
FONT_DIR = "/usr/share/fonts/truetype/liberation"
FONTS = {
    "bold": "LiberationSans-Bold.ttf",
    "regular": "LiberationSans-Regular.ttf",
    "narrow": "LiberationSansNarrow-Bold.ttf",
}

SS = 4  # supersampling factor

# The program's palette: the window colours and one set of signal colours for every picture.
BLUE = (0, 105, 180)
NAVY = (0, 71, 111)
PALE = (210, 228, 246)
WHITE = (255, 255, 255)
INK = (45, 55, 72)
LBLUE = (120, 180, 230)
GREEN = (34, 160, 70)
RED = (210, 35, 45)
ORANGE = (240, 130, 20)
YELLOW = (250, 205, 40)
GOLD = (232, 172, 24)
GREY = (130, 138, 146)
SLATE = (100, 125, 145)
SILVER = (200, 206, 212)


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def dark(c, t=0.35):
    return mix(c, (0, 0, 0), t)


def light(c, t=0.5):
    return mix(c, WHITE, t)


# ---------------------------------------------------------------------------------------------
# Drawing surface


class Pic:
    """A picture drawn at SS times its size; coordinates are in final pixels (floats)."""

    def __init__(self, w, h, matte=WHITE):
        self.w, self.h, self.matte = w, h, matte
        self.img = Image.new("RGBA", (w * SS, h * SS), (0, 0, 0, 0))
        self.draw = ImageDraw.Draw(self.img)
        self.crisp_texts = []

    @staticmethod
    def _c(color):
        return None if color is None else tuple(color) + ((255,) if len(color) == 3 else ())

    @staticmethod
    def _p(pts):
        return [(x * SS, y * SS) for x, y in pts]

    def rect(self, x0, y0, x1, y1, fill=None, outline=None, width=1.0, r=0.0):
        box = [x0 * SS, y0 * SS, x1 * SS - 1, y1 * SS - 1]
        w = max(1, int(round(width * SS))) if outline else 0
        if r > 0:
            self.draw.rounded_rectangle(box, radius=r * SS, fill=self._c(fill),
                                        outline=self._c(outline), width=w)
        else:
            self.draw.rectangle(box, fill=self._c(fill), outline=self._c(outline), width=w)

    def ellipse(self, cx, cy, rx, ry=None, fill=None, outline=None, width=1.0):
        ry = rx if ry is None else ry
        box = [(cx - rx) * SS, (cy - ry) * SS, (cx + rx) * SS - 1, (cy + ry) * SS - 1]
        w = max(1, int(round(width * SS))) if outline else 0
        self.draw.ellipse(box, fill=self._c(fill), outline=self._c(outline), width=w)

    def poly(self, pts, fill=None, outline=None, width=1.0):
        if fill is not None:
            self.draw.polygon(self._p(pts), fill=self._c(fill))
        if outline is not None:
            self.line(list(pts) + [pts[0]], outline, width)

    def line(self, pts, color, width=1.0, caps=True):
        w = max(1, int(round(width * SS)))
        self.draw.line(self._p(pts), fill=self._c(color), width=w, joint="curve")
        if caps:
            for x, y in (pts[0], pts[-1]):
                self.ellipse(x, y, width / 2, fill=color)

    def arc(self, cx, cy, r, a0, a1, color, width=1.0):
        """Arc from angle a0 to a1 (degrees, clockwise from three o'clock)."""
        box = [(cx - r - width / 2) * SS, (cy - r - width / 2) * SS,
               (cx + r + width / 2) * SS - 1, (cy + r + width / 2) * SS - 1]
        self.draw.arc(box, a0, a1, fill=self._c(color), width=max(1, int(round(width * SS))))

    def text(self, cx, cy, s, size, color, font="bold", crisp=False, anchor="mm"):
        """Text centred on (cx, cy); crisp text is set at the final size with hinting."""
        if crisp:
            self.crisp_texts.append((cx, cy, s, size, color, font, anchor))
            return
        _composite_text(self.img, cx * SS, cy * SS, s, size * SS, color, font, anchor)

    def result(self):
        small = self.img.convert("RGBa").resize((self.w, self.h), Image.BOX).convert("RGBA")
        for cx, cy, s, size, color, font, anchor in self.crisp_texts:
            _composite_text(small, cx, cy, s, size, color, font, anchor)
        return small


_font_cache = {}


def font(kind, size):
    key = (kind, int(round(size)))
    if key not in _font_cache:
        _font_cache[key] = ImageFont.truetype(os.path.join(FONT_DIR, FONTS[kind]), key[1])
    return _font_cache[key]


def _composite_text(img, cx, cy, s, size, color, kind, anchor):
    mask = Image.new("L", img.size, 0)
    ImageDraw.Draw(mask).text((cx, cy), s, fill=255, font=font(kind, size), anchor=anchor)
    layer = Image.new("RGBA", img.size, tuple(color) + (255,))
    layer.putalpha(mask)
    img.alpha_composite(layer)


def text_width(s, size, kind="bold"):
    box = font(kind, size).getbbox(s)
    return box[2] - box[0]


def fit_size(s, max_width, start, kind="bold"):
    size = start
    while size > 6 and text_width(s, size, kind) > max_width:
        size -= 1
    return size


def arrow_head(p, tip, direction, length, half_width, color):
    """A filled triangular head whose tip is at `tip`, pointing along `direction` (dx, dy)."""
    dx, dy = direction
    n = math.hypot(dx, dy)
    dx, dy = dx / n, dy / n
    bx, by = tip[0] - dx * length, tip[1] - dy * length
    p.poly([tip, (bx - dy * half_width, by + dx * half_width),
            (bx + dy * half_width, by - dx * half_width)], fill=color)


# ---------------------------------------------------------------------------------------------
# Glyphs for the button tiles. A glyph draws into a square box (x0, y0, size) in unit
# coordinates, so the small (24 px) and the large (32 px) button show the same drawing.


class Box:
    def __init__(self, pic, x0, y0, size, bg):
        self.p, self.x0, self.y0, self.s, self.bg = pic, x0, y0, size, bg

    def pt(self, u, v):
        return (self.x0 + u * self.s, self.y0 + v * self.s)

    def pts(self, lst):
        return [self.pt(u, v) for u, v in lst]

    def w(self, t):
        return t * self.s

    def line(self, lst, color, t):
        self.p.line(self.pts(lst), color, self.w(t))

    def poly(self, lst, fill=None, outline=None, t=0.06):
        self.p.poly(self.pts(lst), fill=fill, outline=outline, width=self.w(t))

    def rect(self, u0, v0, u1, v1, fill=None, outline=None, t=0.06, r=0.0):
        (x0, y0), (x1, y1) = self.pt(u0, v0), self.pt(u1, v1)
        self.p.rect(x0, y0, x1, y1, fill=fill, outline=outline, width=self.w(t), r=self.w(r))

    def circle(self, u, v, r, fill=None, outline=None, t=0.06):
        x, y = self.pt(u, v)
        self.p.ellipse(x, y, self.w(r), fill=fill, outline=outline, width=self.w(t))

    def arc(self, u, v, r, a0, a1, color, t):
        x, y = self.pt(u, v)
        self.p.arc(x, y, self.w(r), a0, a1, color, self.w(t))

    def head(self, tip, direction, length, half_width, color):
        arrow_head(self.p, self.pt(*tip), direction, self.w(length), self.w(half_width), color)

    def label(self, u, v, s, rel_size, color, kind="narrow"):
        # Small labels are set crisp at the final size; hinting keeps them readable at 24 px.
        size = max(8, int(round(rel_size * self.s)))
        x, y = self.pt(u, v)
        self.p.text(x, y, s, size, color, font=kind, crisp=True)


def badge(b, sign):
    color = GREEN if sign == "+" else RED
    b.circle(0.76, 0.76, 0.26, fill=color, outline=WHITE, t=0.05)
    b.line([(0.63, 0.76), (0.89, 0.76)], WHITE, 0.1)
    if sign == "+":
        b.line([(0.76, 0.63), (0.76, 0.89)], WHITE, 0.1)


def g_next_type(abbrev):
    def glyph(b):
        b.label(0.5, 0.3, abbrev, 0.5, INK)
        b.poly([(0.22, 0.62), (0.78, 0.62), (0.5, 0.94)], fill=BLUE)
    return glyph


def g_same_type(up):
    def glyph(b):
        for v in (0.12, 0.48):
            if up:
                b.line([(0.15, v + 0.36), (0.5, v), (0.85, v + 0.36)], BLUE, 0.16)
            else:
                b.line([(0.15, v + 0.04), (0.5, v + 0.4), (0.85, v + 0.04)], BLUE, 0.16)
    return glyph


def g_apply(b):
    b.line([(0.1, 0.52), (0.38, 0.8), (0.9, 0.2)], GREEN, 0.2)


def g_cancel(b):
    b.line([(0.15, 0.15), (0.85, 0.85)], RED, 0.2)
    b.line([(0.85, 0.15), (0.15, 0.85)], RED, 0.2)


def list_rows(b, u1, highlight=None):
    for i, v in enumerate((0.14, 0.44, 0.74)):
        color = BLUE if i == highlight else INK
        b.rect(0.04, v, u1, v + 0.14, fill=color, r=0.04)


def g_auto_scroll(b):
    list_rows(b, 0.5)
    b.line([(0.77, 0.06), (0.77, 0.6)], BLUE, 0.14)
    b.head((0.77, 0.86), (0, 1), 0.3, 0.2, BLUE)
    b.line([(0.56, 0.94), (0.98, 0.94)], BLUE, 0.1)


def g_auto_jump(b):
    list_rows(b, 0.56, highlight=2)
    b.arc(0.62, 0.47, 0.3, 270, 75, BLUE, 0.12)
    b.head((0.62, 0.81), (-1, 0.25), 0.24, 0.16, BLUE)


def g_rate(faster):
    def glyph(b):
        b.arc(0.48, 0.6, 0.4, 180, 360, INK, 0.1)
        for a in (200, 240, 270, 300, 340):
            r = math.radians(a)
            b.line([(0.48 + 0.27 * math.cos(r), 0.6 + 0.27 * math.sin(r)),
                    (0.48 + 0.33 * math.cos(r), 0.6 + 0.33 * math.sin(r))], INK, 0.05)
        a = math.radians(325 if faster else 215)
        b.line([(0.48, 0.6), (0.48 + 0.34 * math.cos(a), 0.6 + 0.34 * math.sin(a))], ORANGE, 0.1)
        b.circle(0.48, 0.6, 0.08, fill=INK)
        badge(b, "+" if faster else "-")
    return glyph


def g_colour(b):
    for v, c in ((0.08, (232, 84, 70)), (0.39, (60, 170, 90)), (0.7, (70, 135, 220))):
        b.rect(0.06, v, 0.94, v + 0.22, fill=c, outline=dark(c, 0.3), t=0.05, r=0.05)


def g_filter(b):
    b.poly([(0.06, 0.1), (0.94, 0.1), (0.6, 0.5), (0.6, 0.84), (0.4, 0.96), (0.4, 0.5)],
           fill=BLUE, outline=NAVY, t=0.06)


def gear(b, cu, cv, r_out, r_in, hole, color, teeth=8):
    pts = []
    for i in range(teeth * 4):
        a = 2 * math.pi * i / (teeth * 4) + math.pi / (teeth * 4)
        r = r_out if (i % 4) in (0, 1) else r_in
        pts.append((cu + r * math.cos(a), cv + r * math.sin(a)))
    b.poly(pts, fill=color)
    b.circle(cu, cv, r_in * 0.82, fill=color)
    b.circle(cu, cv, hole, fill=b.bg)


def g_prefs(b):
    gear(b, 0.5, 0.5, 0.48, 0.35, 0.14, SLATE)


def key(b, u, v, scale, color):
    b.circle(u, v, 0.17 * scale, outline=color, t=0.1 * scale)
    b.line([(u + 0.16 * scale, v), (u + 0.66 * scale, v)], color, 0.11 * scale)
    b.line([(u + 0.5 * scale, v), (u + 0.5 * scale, v + 0.16 * scale)], color, 0.09 * scale)
    b.line([(u + 0.64 * scale, v), (u + 0.64 * scale, v + 0.2 * scale)], color, 0.09 * scale)


def g_import_key(b):
    key(b, 0.2, 0.22, 1.1, GOLD)
    b.line([(0.5, 0.48), (0.5, 0.7)], GREEN, 0.13)
    b.head((0.5, 0.86), (0, 1), 0.22, 0.18, GREEN)
    b.line([(0.14, 0.74), (0.14, 0.95), (0.86, 0.95), (0.86, 0.74)], INK, 0.08)


def g_pause(b):
    b.rect(0.2, 0.12, 0.42, 0.88, fill=BLUE, r=0.04)
    b.rect(0.58, 0.12, 0.8, 0.88, fill=BLUE, r=0.04)


def g_play(b):
    b.poly([(0.24, 0.1), (0.9, 0.5), (0.24, 0.9)], fill=GREEN, outline=dark(GREEN, 0.2), t=0.04)


def monitor(b, u0, v0, u1, v1, screen):
    b.rect(u0, v0, u1, v1, fill=screen, outline=INK, t=0.07, r=0.03)
    mid = (u0 + u1) / 2
    b.line([(mid, v1), (mid, v1 + 0.1)], INK, 0.08)
    b.line([(mid - 0.12, v1 + 0.12), (mid + 0.12, v1 + 0.12)], INK, 0.08)


def g_second_screen(b):
    monitor(b, 0.36, 0.04, 0.98, 0.48, LBLUE)
    monitor(b, 0.02, 0.3, 0.64, 0.74, BLUE)


def g_reset(b):
    b.arc(0.5, 0.54, 0.34, 325, 245, BLUE, 0.14)
    a = math.radians(245)
    end = (0.5 + 0.34 * math.cos(a), 0.54 + 0.34 * math.sin(a))
    b.head((end[0] + 0.2, end[1] - 0.02), (1, 0.05), 0.28, 0.2, BLUE)


def g_save(b):
    b.poly([(0.08, 0.08), (0.78, 0.08), (0.92, 0.22), (0.92, 0.92), (0.08, 0.92)],
           fill=BLUE, outline=NAVY, t=0.05)
    b.rect(0.26, 0.08, 0.7, 0.36, fill=SILVER)
    b.rect(0.56, 0.13, 0.64, 0.31, fill=NAVY)
    b.rect(0.2, 0.52, 0.8, 0.92, fill=WHITE)
    for v in (0.64, 0.76):
        b.line([(0.3, v), (0.7, v)], LBLUE, 0.05)


def crown(b, u0, v0, u1, v1, color):
    w, h = u1 - u0, v1 - v0
    b.poly([(u0, v1), (u0, v0 + 0.25 * h), (u0 + 0.27 * w, v0 + 0.58 * h), (u0 + 0.5 * w, v0),
            (u0 + 0.73 * w, v0 + 0.58 * h), (u1, v0 + 0.25 * h), (u1, v1)], fill=color)


def g_master_monitor(b):
    b.rect(0.02, 0.06, 0.98, 0.94, fill=WHITE, outline=INK, t=0.07, r=0.04)
    b.rect(0.02, 0.06, 0.98, 0.26, fill=NAVY, r=0.04)
    crown(b, 0.22, 0.36, 0.78, 0.82, GOLD)


def trash(b, u0, scale, color):
    def x(u):
        return u0 + u * scale
    b.line([(x(0.1), 0.2), (x(0.9), 0.2)], color, 0.1)
    b.line([(x(0.38), 0.12), (x(0.62), 0.12)], color, 0.08)
    b.poly([(x(0.18), 0.28), (x(0.82), 0.28), (x(0.74), 0.95), (x(0.26), 0.95)], fill=color)
    for u in (0.36, 0.5, 0.64):
        b.line([(x(u), 0.4), (x(u), 0.82)], b.bg, 0.05)


def g_delete(b):
    trash(b, 0.06, 0.88, SLATE)
    b.line([(0.62, 0.5), (0.94, 0.82)], RED, 0.1)
    b.line([(0.94, 0.5), (0.62, 0.82)], RED, 0.1)


def clock_face(b, u, v, r, ring=INK, face=WHITE, hand=INK, t=0.07):
    b.circle(u, v, r, fill=face, outline=ring, t=t)
    b.line([(u, v), (u, v - r * 0.62)], hand, t)
    b.line([(u, v), (u + r * 0.48, v)], hand, t)


def g_auto_delete(b):
    trash(b, 0.0, 0.8, SLATE)
    clock_face(b, 0.72, 0.72, 0.25, ring=BLUE, hand=BLUE)


def g_edit(b):
    # A pencil from the lower left (tip) to the upper right (eraser).
    t = (0.12, 0.88)
    d = (0.7071, -0.7071)
    n = (0.7071, 0.7071)
    hw = 0.12

    def at(s, o):
        return (t[0] + d[0] * s + n[0] * o, t[1] + d[1] * s + n[1] * o)
    b.poly([at(0.26, -hw), at(0.82, -hw), at(0.82, hw), at(0.26, hw)], fill=ORANGE)
    b.poly([at(0.82, -hw), at(0.98, -hw), at(0.98, hw), at(0.82, hw)], fill=(230, 120, 140))
    b.poly([at(0, 0), at(0.26, -hw), at(0.26, hw)], fill=(240, 210, 160))
    b.poly([at(0, 0), at(0.1, -hw * 0.38), at(0.1, hw * 0.38)], fill=INK)
    b.poly([at(0.26, -hw), at(0.98, -hw), at(0.98, hw), at(0.26, hw), at(0, 0)],
           outline=dark(ORANGE, 0.45), t=0.04)


def g_hourglass(longer):
    def glyph(b):
        b.line([(0.14, 0.06), (0.7, 0.06)], INK, 0.09)
        b.line([(0.14, 0.94), (0.7, 0.94)], INK, 0.09)
        b.poly([(0.2, 0.1), (0.64, 0.1), (0.42, 0.5), (0.64, 0.9), (0.2, 0.9), (0.42, 0.5)],
               fill=light(LBLUE, 0.5), outline=INK, t=0.05)
        b.poly([(0.28, 0.2), (0.56, 0.2), (0.42, 0.46)], fill=GOLD)
        b.poly([(0.42, 0.62), (0.6, 0.86), (0.24, 0.86)], fill=GOLD)
        badge(b, "+" if longer else "-")
    return glyph


def window(b, u0, v0, u1, v1):
    b.rect(u0, v0, u1, v1, fill=WHITE, outline=INK, t=0.07, r=0.03)
    b.rect(u0, v0, u1, v0 + (v1 - v0) * 0.24, fill=NAVY, r=0.03)


def g_hide(b):
    window(b, 0.04, 0.08, 0.96, 0.92)
    b.line([(0.32, 0.42), (0.68, 0.78)], INK, 0.1)
    b.line([(0.68, 0.42), (0.32, 0.78)], INK, 0.1)


def g_detach(b):
    window(b, 0.02, 0.4, 0.6, 0.98)
    b.line([(0.36, 0.64), (0.78, 0.22)], BLUE, 0.12)
    b.head((0.96, 0.04), (1, -1), 0.3, 0.18, BLUE)


def g_embed(b):
    window(b, 0.02, 0.06, 0.98, 0.98)
    b.rect(0.14, 0.52, 0.52, 0.88, fill=LBLUE, r=0.02)
    b.line([(0.9, 0.34), (0.56, 0.68)], BLUE, 0.12)
    b.head((0.38, 0.86), (-1, 1), 0.3, 0.18, BLUE)


# Button runs: the first number of each run, its glyph and whether it is an on/off switch
# (which has a fourth picture, shown while on). Normal n, pressed n + 1, hover n + 2, on n + 3.
BUTTONS = [
    (15, "next announce", g_next_type("ANN"), False),
    (18, "apply", g_apply, False),
    (21, "auto jump", g_auto_jump, True),
    (25, "next of same type", g_same_type(False), False),
    (28, "previous of same type", g_same_type(True), False),
    (31, "discard", g_cancel, False),
    (34, "next response", g_next_type("RES"), False),
    (37, "next follow up", g_next_type("FUP"), False),
    (40, "filter", g_filter, False),
    (43, "preferences", g_prefs, False),
    (46, "import key file", g_import_key, False),
    (49, "auto scroll", g_auto_scroll, True),
    (53, "colour rules", g_colour, False),
    (56, "pause", g_pause, False),
    (59, "resume", g_play, False),
    (62, "second screen", g_second_screen, False),
    (65, "next request", g_next_type("REQ"), False),
    (68, "master monitor", g_master_monitor, False),
    (71, "slower update rate", g_rate(False), False),
    (74, "faster update rate", g_rate(True), False),
    (77, "clear capture", g_reset, False),
    (80, "next sync", g_next_type("SYN"), False),
    (83, "save", g_save, False),
    (86, "delete device", g_delete, False),
    (89, "edit device", g_edit, False),
    (92, "auto delete", g_auto_delete, True),
    (96, "shorter inactivity", g_hourglass(False), False),
    (99, "longer inactivity", g_hourglass(True), False),
    (102, "hide / close", g_hide, False),
    (105, "detach", g_detach, False),
    (108, "embed", g_embed, False),
]

LOOKS = {
    # tile fill, tile border, glyph offset in pixels
    "normal": (WHITE, (160, 172, 184), 0),
    "pressed": ((192, 198, 205), (104, 112, 122), 1),
    "hover": ((255, 243, 180), (214, 168, 36), 0),
    "on": ((190, 222, 248), BLUE, 0),
}

HEADER_MATTE = mix(NAVY, BLUE, 0.5)  # the button bars are dark blue of either shade


def button(size, glyph, look):
    fill, border, shift = LOOKS[look]
    p = Pic(size, size, matte=HEADER_MATTE)
    radius = 4 if size >= 32 else 3
    p.rect(0, 0, size, size, fill=fill, outline=border, width=1.0 if look != "on" else 1.6,
           r=radius)
    inset = 4 if size >= 32 else 3
    glyph(Box(p, inset + shift, inset + shift, size - 2 * inset, fill))
    return p


# ---------------------------------------------------------------------------------------------
# 16 x 16 icons


def lamp(p, cx, cy, r, color):
    """A lit, round lamp with a soft highlight to the upper left."""
    p.ellipse(cx, cy, r, fill=dark(color, 0.3))
    steps = 10
    for i in range(steps):
        t = i / (steps - 1)
        rr = (r - 0.8) * (1 - 0.72 * t)
        off = 0.28 * r * t
        p.ellipse(cx - off, cy - off, rr, fill=mix(color, WHITE, 0.62 * t * t))


def icon_state(color):
    def draw():
        p = Pic(16, 16)
        lamp(p, 8, 8, 7, color)
        return p
    return draw


def icon_reset_filter():
    p = Pic(16, 16)
    p.poly([(0.8, 1.5), (13.2, 1.5), (8.4, 7.5), (8.4, 12.5), (5.6, 14.5), (5.6, 7.5)],
           fill=BLUE, outline=NAVY, width=0.9)
    p.ellipse(11.5, 11.5, 4.5, fill=RED)
    p.line([(10, 10), (13, 13)], WHITE, 1.3)
    p.line([(13, 10), (10, 13)], WHITE, 1.3)
    return p


def indicator(glyph):
    """Master monitor warnings: an orange tile with a white sign."""
    def draw():
        p = Pic(16, 16)
        p.rect(0, 0, 16, 16, fill=ORANGE, outline=dark(ORANGE, 0.25), width=0.8, r=3)
        glyph(p)
        return p
    return draw


def sign_changeover(p):
    p.line([(3, 5.5), (10.5, 5.5)], WHITE, 1.5)
    arrow_head(p, (13.5, 5.5), (1, 0), 3.5, 2.6, WHITE)
    p.line([(5.5, 10.5), (13, 10.5)], WHITE, 1.5)
    arrow_head(p, (2.5, 10.5), (-1, 0), 3.5, 2.6, WHITE)


def sign_multiple_masters(p):
    # Two crowns of the master monitor's pointed shape, one behind the other; the band sits on
    # whole pixels so that it stays sharp at 16 px.
    def pixel_crown(x, y, color, grow=0.0):
        g = grow
        p.rect(x - g, y + 4 - g, x + 9 + g, y + 7 + g, fill=color)
        p.poly([(x - g, y + 4.2), (x - g, y + 1 - g), (x + 3, y + 4.2)], fill=color)
        p.poly([(x + 2, y + 4.2), (x + 4.5, y - g), (x + 7, y + 4.2)], fill=color)
        p.poly([(x + 6, y + 4.2), (x + 9 + g, y + 1 - g), (x + 9 + g, y + 4.2)], fill=color)
    pixel_crown(6, 2, (255, 208, 160))
    pixel_crown(2, 7, ORANGE, grow=1.0)  # a rim of the tile's colour parts the two crowns
    pixel_crown(2, 7, WHITE)


def sign_intervals(p):
    for x in (2, 5, 11):
        p.rect(x, 3, x + 2, 12, fill=WHITE)
    p.rect(1, 12, 15, 13, fill=WHITE)


def sign_not_equal(p):
    p.rect(3, 5, 13, 7, fill=WHITE)
    p.rect(3, 9, 13, 11, fill=WHITE)
    p.line([(10.5, 2.5), (5.5, 13.5)], WHITE, 1.3, caps=False)


def icon_list_limit():
    p = Pic(16, 16, matte=NAVY)
    p.poly([(8, 0.8), (15.4, 14.6), (0.6, 14.6)], fill=YELLOW, outline=dark(YELLOW, 0.45),
           width=0.9)
    p.line([(8, 5.5), (8, 10)], INK, 1.8)
    p.ellipse(8, 12.5, 1.1, fill=INK)
    return p


def icon_layout(kind):
    """Main window pane switches: where the divider between the two halves goes."""
    def draw():
        p = Pic(16, 16, matte=PALE)
        p.rect(0.5, 2, 15.5, 14, fill=WHITE, outline=NAVY, width=1.0, r=1.5)
        if kind == "even":
            p.rect(2, 3.5, 7.4, 12.5, fill=LBLUE)
            p.rect(8.6, 3.5, 14, 12.5, fill=LBLUE)
            p.line([(8, 3), (8, 13)], NAVY, 1.2, caps=False)
        elif kind == "right":
            p.rect(3.5, 3.5, 14, 12.5, fill=BLUE)
            p.line([(2.5, 3), (2.5, 13)], NAVY, 1.2, caps=False)
            arrow_head(p, (5, 8), (-1, 0), 3.5, 2.8, WHITE)
            p.line([(7.5, 8), (11.5, 8)], WHITE, 1.2)
        else:
            p.rect(2, 3.5, 12.5, 12.5, fill=BLUE)
            p.line([(13.5, 3), (13.5, 13)], NAVY, 1.2, caps=False)
            arrow_head(p, (11, 8), (1, 0), 3.5, 2.8, WHITE)
            p.line([(4.5, 8), (8.5, 8)], WHITE, 1.2)
        return p
    return draw


# ---------------------------------------------------------------------------------------------
# Status-area and window pictures


def envelope(p, x0, y0, x1, y1, fill=WHITE, line=NAVY, width=1.0):
    p.rect(x0, y0, x1, y1, fill=fill, outline=line, width=width, r=width)
    mx = (x0 + x1) / 2
    my = y0 + (y1 - y0) * 0.55
    p.line([(x0 + width, y0 + width), (mx, my), (x1 - width, y0 + width)], line, width)


def pic_messages(size):
    def draw():
        p = Pic(size, size, matte=PALE)
        s = size / 32
        envelope(p, 9 * s, 4 * s, 31 * s, 20 * s, fill=LBLUE, width=1.3 * s)
        envelope(p, 1 * s, 11 * s, 25 * s, 28 * s, width=1.4 * s)
        return p
    return draw


def device(p, x0, y0, x1, y1, dashed=False):
    """A PTP clock: a box with a clock face, status lights and network ports."""
    w, h = x1 - x0, y1 - y0
    s = w / 28.0
    if dashed:
        # Square-ended dashes with clear gaps, one starting at every corner.
        color = (150, 160, 172)
        dash, gap, width = 3.0 * s, 2.0 * s, 1.0 * s
        pts = [(x0, y0), (x1, y0), (x1, y1), (x0, y1), (x0, y0)]
        for (ax, ay), (bx, by) in zip(pts, pts[1:]):
            length = math.hypot(bx - ax, by - ay)
            count = max(2, int(round((length + gap) / (dash + gap))))
            step = (length - dash) / (count - 1)
            for i in range(count):
                t0, t1 = i * step / length, (i * step + dash) / length
                p.line([(ax + (bx - ax) * t0, ay + (by - ay) * t0),
                        (ax + (bx - ax) * t1, ay + (by - ay) * t1)], color, width, caps=False)
        return
    p.rect(x0, y0, x1, y1, fill=(226, 231, 236), outline=(86, 96, 108), width=max(1.0, 1.1 * s),
           r=2.5 * s)
    p.rect(x0 + 1.5 * s, y0 + 1.5 * s, x1 - 1.5 * s, y0 + 3.5 * s, fill=(200, 208, 216))
    cx, cy, r = x0 + 0.3 * w, y0 + 0.56 * h, min(0.22 * w, 0.36 * h)
    p.ellipse(cx, cy, r, fill=WHITE, outline=BLUE, width=max(1.0, 1.4 * s))
    for i in range(12):
        a = math.radians(i * 30)
        p.line([(cx + 0.72 * r * math.cos(a), cy + 0.72 * r * math.sin(a)),
                (cx + 0.86 * r * math.cos(a), cy + 0.86 * r * math.sin(a))], INK,
               max(0.5, 0.45 * s), caps=False)
    p.line([(cx, cy), (cx, cy - 0.6 * r)], INK, max(0.8, 0.9 * s))
    p.line([(cx, cy), (cx + 0.45 * r, cy + 0.1 * r)], INK, max(0.8, 0.9 * s))
    p.line([(cx, cy), (cx - 0.3 * r, cy + 0.62 * r)], RED, max(0.6, 0.5 * s))
    for i, c in enumerate((GREEN, GREEN, ORANGE)):
        p.ellipse(x0 + (0.6 + 0.1 * i) * w, y0 + 0.36 * h, 0.035 * w, fill=c)
    for i in range(3):
        px0 = x0 + (0.56 + 0.12 * i) * w
        p.rect(px0, y0 + 0.55 * h, px0 + 0.09 * w, y0 + 0.8 * h, fill=(60, 66, 74),
               outline=(40, 44, 50), width=max(0.5, 0.4 * s))


def pic_devices(size):
    def draw():
        p = Pic(size, size, matte=PALE)
        s = size / 32
        device(p, 1 * s, 7 * s, 31 * s, 25 * s)
        return p
    return draw


def pic_chip(size):
    def draw():
        p = Pic(size, size, matte=BLUE)
        s = size / 32
        for i in range(5):
            y = (7.5 + i * 4.25) * s
            p.rect(1 * s, y - 1 * s, 31 * s, y + 1 * s, fill=SILVER)
        p.rect(5 * s, 4 * s, 27 * s, 28 * s, fill=(44, 48, 54), outline=(20, 22, 26), width=s,
               r=1.5 * s)
        p.ellipse(9 * s, 8 * s, 1.5 * s, fill=(100, 106, 114))
        p.rect(9 * s, 14 * s, 23 * s, 18 * s, fill=(70, 76, 84))
        return p
    return draw


def pic_traffic(size, lit):
    def draw():
        p = Pic(size, size, matte=BLUE)
        s = size / 32
        p.rect(9 * s, 0.5 * s, 23 * s, 31.5 * s, fill=(40, 44, 50), outline=(16, 18, 22),
               width=s, r=3 * s)
        for i, c in enumerate((RED, YELLOW, GREEN)):
            cy = (6 + i * 10) * s
            if i == lit:
                lamp(p, 16 * s, cy, 4.3 * s, c)
            else:
                p.ellipse(16 * s, cy, 4.3 * s, fill=mix(c, (40, 44, 50), 0.72))
        return p
    return draw


def shield(p, s, color):
    pts = [(16 * s, 1 * s), (29 * s, 5 * s), (29 * s, 14 * s)]
    for i in range(1, 9):
        t = i / 8
        pts.append((29 * s - 13 * s * t, 14 * s + 17 * s * math.sin(t * math.pi / 2)))
    for x, y in reversed(pts[1:-1]):
        pts.append((32 * s - x, y))
    p.poly(pts, fill=color, outline=dark(color, 0.35), width=1.2 * s)


def pic_verdict(kind):
    def draw():
        p = Pic(32, 32)
        if kind == "valid":
            shield(p, 1, GREEN)
            p.line([(9.5, 15.5), (14, 20), (22.5, 10)], WHITE, 3)
        elif kind == "invalid":
            shield(p, 1, RED)
            p.line([(11, 10), (21, 20)], WHITE, 3)
            p.line([(21, 10), (11, 20)], WHITE, 3)
        else:
            shield(p, 1, YELLOW)
            p.text(16, 15, "?", 18, INK, font="bold")
        return p
    return draw


def product_icon(p, x0, y0, size, background=True):
    """The program's own mark: a clock whose ring runs out into the tail of a Q."""
    s = size / 64.0
    if background:
        p.rect(x0 + 1 * s, y0 + 1 * s, x0 + 63 * s, y0 + 63 * s, fill=BLUE, outline=NAVY,
               width=max(1.0, 1.5 * s), r=12 * s)
        p.rect(x0 + 3 * s, y0 + 3 * s, x0 + 61 * s, y0 + 22 * s, fill=mix(BLUE, WHITE, 0.12),
               r=10 * s)
    cx, cy, r = x0 + 30 * s, y0 + 30 * s, 19 * s
    p.line([(cx + 10 * s, cy + 10 * s), (x0 + 54 * s, y0 + 54 * s)], ORANGE, 7 * s)
    p.ellipse(cx, cy, r + 3.5 * s, fill=WHITE)
    p.ellipse(cx, cy, r - 3 * s, fill=mix(WHITE, PALE, 0.5))
    for i in range(12):
        a = math.radians(i * 30)
        p.line([(cx + (r - 8 * s) * math.cos(a), cy + (r - 8 * s) * math.sin(a)),
                (cx + (r - 5 * s) * math.cos(a), cy + (r - 5 * s) * math.sin(a))], NAVY,
               max(0.6, 1.6 * s), caps=False)
    p.line([(cx, cy), (cx, cy - 11 * s)], NAVY, max(1.0, 3 * s))
    p.line([(cx, cy), (cx + 8 * s, cy + 3 * s)], NAVY, max(1.0, 3 * s))
    p.ellipse(cx, cy, 2.6 * s, fill=ORANGE)


def pic_icon(size):
    def draw():
        p = Pic(size, size, matte=BLUE)
        product_icon(p, 0, 0, size)
        return p
    return draw


def pic_about():
    p = Pic(256, 256)
    p.ellipse(128, 104, 100, fill=PALE)
    product_icon(p, 48, 24, 160)
    p.text(128, 222, "Quorvane", 38, NAVY, font="bold")
    return p


def pic_banner(w, h):
    def draw():
        p = Pic(w, h, matte=BLUE)
        p.rect(0, 0, w, h, fill=BLUE)
        m = h / 16.0
        product_icon(p, 1 * m, 1 * m, h - 2 * m, background=True)
        x = h + 3 * m
        size = 0.7 * h
        p.text(x, h * 0.5, "Quorvane", size, WHITE, font="bold", anchor="lm")
        x += text_width("Quorvane", size * SS) / SS + 4 * m
        p.rect(x, 3 * m, x + max(1, 0.2 * m), h - 3 * m, fill=PALE)
        p.text(x + 4 * m, h * 0.5, "Precision Time Protocol Monitor", 0.36 * h,
               PALE, font="regular", anchor="lm")
        return p
    return draw


def pic_device(dashed):
    def draw():
        p = Pic(128, 128)
        if dashed:
            device(p, 8, 28, 120, 100, dashed=True)
            p.text(64, 64, "?", 56, (150, 160, 172), font="bold")
        else:
            device(p, 8, 28, 120, 100)
        return p
    return draw


# ---------------------------------------------------------------------------------------------
# Vendor tiles: the vendor's name on a tile of its own colour, never the vendor's mark.

VENDORS = [
    "ABB", "ADVA", "ALBEDO", "ARISTA", "ATOP", "BECKHOFF", "CERN", "CISCO", "ERICSSON",
    "FLEXIBILIS", "GENERAL", "HIRSCHMANN", "IBA", "KYLAND", "TAVRENIC", "MICROCHIP",
    "MICROSEMI", "MOSER-BAER", "NOKIA", "OMICRON", "OREGANO", "OSCILLOQUARTZ", "QULSAR",
    "ROCKWELL", "SIEMENS", "SPECTRACOM", "SYMMETRICOM", "TEXAS", "TRIMBLE",
]


def vendor_colour(i):
    h = (i * 0.618034) % 1.0
    r, g, b = colorsys.hsv_to_rgb(h, 0.7, 0.62)
    return (int(r * 255), int(g * 255), int(b * 255))


def pic_vendor(i):
    def draw():
        name = VENDORS[i]
        c = vendor_colour(i)
        p = Pic(128, 128)
        p.rect(4, 4, 124, 124, fill=WHITE, outline=c, width=3, r=14)
        p.rect(4, 4, 124, 48, fill=c, r=14)
        p.rect(4, 30, 124, 48, fill=c)
        device(p, 44, 12, 84, 40)
        # Long names take the narrow face rather than a break inside the word.
        kind = "bold"
        size = fit_size(name, 108, 30, kind)
        if size < 20:
            kind = "narrow"
            size = fit_size(name, 108, 30, kind)
        p.text(64, 86, name, size, dark(c, 0.25), font=kind)
        return p
    return draw


# ---------------------------------------------------------------------------------------------
# The table of all pictures: number -> (group, role, width, height, draw)


def build_table():
    table = {}

    def put(n, group, role, size, draw):
        assert n not in table, n
        table[n] = (group, role, size[0], size[1], draw)

    state_colours = [(84, 128, 172), GREEN, (158, 160, 162), ORANGE, RED, YELLOW]
    state_roles = ["state: monitor active", "state: active", "state: unknown",
                   "state: temporarily disabled", "state: disabled / illegal master",
                   "state: passive"]
    for n in range(6):
        put(n, "icons", state_roles[n], (16, 16), icon_state(state_colours[n]))
    put(6, "icons", "reset filter", (16, 16), icon_reset_filter)
    put(7, "icons", "diverse delay mechanisms", (16, 16), indicator(sign_not_equal))
    put(8, "icons", "master changeover", (16, 16), indicator(sign_changeover))
    put(9, "icons", "list limit reached", (16, 16), icon_list_limit)
    put(10, "icons", "multiple masters", (16, 16), indicator(sign_multiple_masters))
    put(11, "icons", "split panes evenly", (16, 16), icon_layout("even"))
    put(12, "icons", "widen the right pane", (16, 16), icon_layout("right"))
    put(13, "icons", "widen the left pane", (16, 16), icon_layout("left"))
    put(14, "icons", "diverse announce intervals", (16, 16), indicator(sign_intervals))

    for first, role, glyph, toggle in BUTTONS:
        looks = ["normal", "pressed", "hover"] + (["on"] if toggle else [])
        for k, look in enumerate(looks):
            n = first + k
            for size, group, num in ((24, "buttons_small", n), (32, "buttons_large", n + 97)):
                put(num, group, "%s (%s)" % (role, look), (size, size),
                    (lambda s=size, g=glyph, lk=look: button(s, g, lk)))

    put(111, "status", "messages", (32, 32), pic_messages(32))
    put(208, "status", "window icon", (32, 32), pic_icon(32))
    put(209, "status", "authentication valid", (32, 32), pic_verdict("valid"))
    put(210, "status", "authentication invalid", (32, 32), pic_verdict("invalid"))
    put(211, "status", "authentication unknown key", (32, 32), pic_verdict("unknown"))
    put(212, "status", "memory chip", (32, 32), pic_chip(32))
    put(213, "status", "devices", (32, 32), pic_devices(32))
    put(214, "status", "memory light green", (32, 32), pic_traffic(32, 2))
    put(215, "status", "memory light red", (32, 32), pic_traffic(32, 0))
    put(216, "status", "memory light yellow", (32, 32), pic_traffic(32, 1))
    put(217, "status", "messages", (48, 48), pic_messages(48))
    put(218, "status", "memory chip", (48, 48), pic_chip(48))
    put(219, "status", "devices", (48, 48), pic_devices(48))
    put(220, "status", "memory light green", (48, 48), pic_traffic(48, 2))
    put(221, "status", "memory light red", (48, 48), pic_traffic(48, 0))
    put(222, "status", "memory light yellow", (48, 48), pic_traffic(48, 1))
    put(223, "status", "product icon", (64, 64), pic_icon(64))

    for i in range(len(VENDORS)):
        put(224 + i, "logos", "vendor tile %s" % VENDORS[i], (128, 128), pic_vendor(i))
    put(253, "pictures", "default device", (128, 128), pic_device(False))
    put(254, "pictures", "no device selected", (128, 128), pic_device(True))
    put(255, "pictures", "about box", (256, 256), pic_about)
    put(256, "pictures", "banner, narrow window", (400, 32), pic_banner(400, 32))
    put(257, "pictures", "banner, wide window", (600, 48), pic_banner(600, 48))
    assert sorted(table) == list(range(258)), "every number needs a picture"
    return table


# ---------------------------------------------------------------------------------------------
# XPM output

# Printable characters usable inside a C string without escapes ('?' left out against trigraphs).
CODES = [chr(c) for c in range(0x21, 0x7F) if chr(c) not in '"\\?']
MAX_COLOURS = len(CODES)  # a blank stands for transparent


def flatten(img, matte):
    """Binary transparency as XPM knows it; kept edge pixels are blended into the matte."""
    out = Image.new("RGB", img.size)
    mask = Image.new("1", img.size, 0)
    src, dst, m = img.load(), out.load(), mask.load()
    for y in range(img.size[1]):
        for x in range(img.size[0]):
            r, g, b, a = src[x, y]
            if a >= 128:
                t = a / 255.0
                dst[x, y] = tuple(int(round(c * t + mc * (1 - t))) for c, mc in zip((r, g, b), matte))
                m[x, y] = 1
            else:
                dst[x, y] = matte
    return out, mask


def to_xpm_rows(img, matte, max_colours):
    rgb, mask = flatten(img, matte)
    colours = rgb.getcolors(1 << 16)
    if colours is None or len(colours) > max_colours:
        quant = rgb.quantize(colors=max_colours, method=Image.Quantize.MEDIANCUT,
                             dither=Image.Dither.NONE)
        rgb = quant.convert("RGB")
    px, mk = rgb.load(), mask.load()
    palette = {}
    rows = []
    for y in range(img.size[1]):
        row = []
        for x in range(img.size[0]):
            if not mk[x, y]:
                row.append(" ")
                continue
            c = px[x, y]
            if c not in palette:
                palette[c] = CODES[len(palette)]
            row.append(palette[c])
        rows.append("".join(row))
    transparent = any(" " in r for r in rows)
    header = '"%d %d %d 1"' % (img.size[0], img.size[1], len(palette) + (1 if transparent else 0))
    lines = [header]
    if transparent:
        lines.append('"  c None"')
    for c, code in sorted(palette.items(), key=lambda kv: CODES.index(kv[1])):
        lines.append('"%s c #%02X%02X%02X"' % (code, c[0], c[1], c[2]))
    lines.extend('"%s"' % r for r in rows)
    return lines, rgb, mask


GROUP_FILES = {
    "icons": ("xpm_icons.cpp", "16 x 16 icons: device states, indicators, pane switches"),
    "buttons_small": ("xpm_buttons_small.cpp", "24 x 24 button pictures"),
    "buttons_large": ("xpm_buttons_large.cpp", "32 x 32 button pictures"),
    "status": ("xpm_status.cpp", "status-area pictures, verdict marks and window icons"),
    "logos": ("xpm_logos.cpp", "vendor name tiles"),
    "pictures": ("xpm_pictures.cpp", "device pictures, about box picture and banners"),
}

GENERATED = ("// Generated by tools/images/make_images.py; edit the generator, not this file.\n"
             "// clang-format off\n")


def write_sources(results):
    by_group = {}
    for n, (group, role, lines) in sorted(results.items()):
        by_group.setdefault(group, []).append((n, role, lines))
    for group, (fname, what) in GROUP_FILES.items():
        out = [GENERATED, "// %s\n" % what, '#include "resources/xpm_table.h"\n\n',
               "namespace quorv_xpm {\n"]
        for n, role, lines in by_group[group]:
            out.append("\n// %d: %s\n" % (n, role))
            out.append("const char* const kXpm%03d[] = {\n" % n)
            out.append(",\n".join(lines))
            out.append("\n};\n")
        out.append("\n}  // namespace quorv_xpm\n")
        with open(os.path.join(OUT_DIR, fname), "w") as f:
            f.write("".join(out))

    hdr = [GENERATED, "#pragma once\n\n", "namespace quorv_xpm {\n\n"]
    for n in range(258):
        hdr.append("extern const char* const kXpm%03d[];\n" % n)
    hdr.append("\n// Every built-in picture by its number.\n")
    hdr.append("extern const char* const* const kTable[258];\n")
    hdr.append("\n}  // namespace quorv_xpm\n")
    with open(os.path.join(OUT_DIR, "xpm_table.h"), "w") as f:
        f.write("".join(hdr))

    tbl = [GENERATED, '#include "resources/xpm_table.h"\n\n', "namespace quorv_xpm {\n\n",
           "const char* const* const kTable[258] = {\n"]
    for n in range(258):
        tbl.append("    kXpm%03d,\n" % n)
    tbl.append("};\n\n}  // namespace quorv_xpm\n")
    with open(os.path.join(OUT_DIR, "xpm_table.cpp"), "w") as f:
        f.write("".join(tbl))


def contact_sheet(previews, path):
    cols = 12
    cell_w, cell_h = 140, 150
    big = [n for n in previews if previews[n].size[0] > 128]
    small = [n for n in sorted(previews) if n not in big]
    rows = (len(small) + cols - 1) // cols
    height = rows * cell_h + sum(previews[n].size[1] + 30 for n in big) + 20
    sheet = Image.new("RGB", (cols * cell_w, height), (232, 236, 240))
    d = ImageDraw.Draw(sheet)
    for i, n in enumerate(small):
        x, y = (i % cols) * cell_w, (i // cols) * cell_h
        img = previews[n]
        bg = Image.new("RGB", (132, 132), (180, 188, 196))
        scale = 1 if img.size[0] > 48 else (2 if img.size[0] > 16 else 4)
        im = img.resize((img.size[0] * scale, img.size[1] * scale), Image.NEAREST)
        bg.paste(im, ((132 - im.size[0]) // 2, (132 - im.size[1]) // 2), im)
        sheet.paste(bg, (x + 4, y + 4))
        d.text((x + 6, y + 136), "%d (%dx%d)" % (n, img.size[0], img.size[1]), fill=(0, 0, 0),
               font=font("regular", 11))
    y = rows * cell_h + 10
    for n in big:
        img = previews[n]
        sheet.paste(img, (10, y), img)
        d.text((img.size[0] + 20, y), "%d (%dx%d)" % (n, img.size[0], img.size[1]),
               fill=(0, 0, 0), font=font("regular", 11))
        y += img.size[1] + 30
    sheet.save(path)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--sheet", help="also write a contact sheet PNG of every picture")
    ap.add_argument("--only", type=int, nargs="*", help="draw only these numbers (no sources)")
    args = ap.parse_args()

    table = build_table()
    numbers = args.only if args.only else sorted(table)
    results, previews = {}, {}
    for n in numbers:
        group, role, w, h, draw = table[n]
        pic = draw()
        img = pic.result()
        assert img.size == (w, h), (n, img.size, (w, h))
        lines, rgb, mask = to_xpm_rows(img, pic.matte, MAX_COLOURS)
        results[n] = (group, role, lines)
        preview = rgb.convert("RGBA")
        preview.putalpha(mask.convert("L"))
        previews[n] = preview
    if not args.only:
        write_sources(results)
        total = sum(os.path.getsize(os.path.join(OUT_DIR, f)) for f, _ in GROUP_FILES.values())
        print("wrote %d pictures, %d bytes of XPM source" % (len(results), total))
    if args.sheet:
        contact_sheet(previews, args.sheet)
        print("contact sheet:", args.sheet)


if __name__ == "__main__":
    sys.exit(main())
