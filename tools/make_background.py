#!/usr/bin/env python3
"""Draws the instrument editor's background picture (resources/sambabackpan.png).

Standard library only, so the picture can be rebuilt on any machine that has
Python 3; everything random comes from a fixed-seed generator of our own, so
every run writes exactly the same bytes.

The layout below mirrors the pixel rectangles the editor uses for its
controls and captions: when a control moves in the editor, move it here too
and rerun the script.

    python3 tools/make_background.py [output.png] [--outline preview.png]

--outline additionally writes a copy with the control rectangles outlined,
which is only meant for checking the alignment by eye.
"""

import math
import os
import struct
import sys
import zlib

W, H = 720, 480

# ---------------------------------------------------------------------------
# Layout shared with the editor (x, y, width, height)
# ---------------------------------------------------------------------------

STRIP_X0, STRIP_X1, STRIP_Y0, STRIP_Y1 = 50, 454, 90, 460

KEY_X = [73, 123, 173, 225, 276, 327, 378, 428]
LOAD_X = [61, 111, 161, 213, 264, 314, 365, 416]
SLIDER_X = [68, 118, 168, 220, 271, 322, 373, 423]
MUTE_X = [64, 114, 166, 217, 268, 318, 369, 418]
INST_X = [52, 103, 154, 205, 256, 307, 358, 409]
KNOB_X = [50, 102, 152, 202, 253, 304, 354, 404]

KEY_Y, KEY_SIZE = 100, 8
LOAD_Y, LOAD_W, LOAD_H = 117, 30, 20
SLIDER_Y0, SLIDER_Y1, SLIDER_W = 150, 270, 15
MUTE_Y, MUTE_W, MUTE_H = 282, 24, 20
INST_Y, INST_W, INST_H = 320, 45, 20
PITCH_Y, PAN_Y, KNOB_SIZE = 354, 404, 50

MASTER = (596, 10, 65, 65)
FX_KNOBS = [(578, 354, 50, 50), (628, 354, 50, 50), (603, 404, 50, 50)]
KIT_BUTTONS = [(593, 120, 70, 20), (593, 160, 70, 20),
               (593, 230, 70, 20), (593, 270, 70, 20)]
KIT_FIELD = (578, 195, 100, 20)
TRACK_FX_BUTTONS = [(478, 377, 24, 20), (514, 377, 24, 20),
                    (478, 416, 24, 20), (514, 416, 24, 20)]
NAME_LABELS = [(447, 20, 100, 20), (447, 50, 100, 20)]

CAPTIONS = [
    (460, 95, 70, 20), (460, 117, 70, 20), (460, 193, 70, 20),
    (460, 282, 70, 20), (460, 320, 70, 20),
    (217, 346, 70, 20), (217, 400, 70, 20),
    (368, 20, 100, 20), (375, 50, 100, 20),
    (596, 42, 65, 65), (596, 300, 65, 65),
    (584, 388, 70, 20), (634, 388, 70, 20), (610, 436, 70, 20),
    (472, 346, 70, 20),
]


def caption_text_band(rect):
    # Captions are single lines of a ~15 px font vertically centred in their
    # rectangle; only that band has to stay free of engraving.
    x, y, w, h = rect
    cy = y + h / 2.0
    return (x, cy - 8.0, x + w, cy + 8.0)


KEEP_CLEAR = [caption_text_band(c) for c in CAPTIONS]


def in_keep_clear(px, py, margin=1.0):
    for x0, y0, x1, y1 in KEEP_CLEAR:
        if x0 - margin <= px <= x1 + margin and y0 - margin <= py <= y1 + margin:
            return True
    return False


# ---------------------------------------------------------------------------
# Palette
# ---------------------------------------------------------------------------

CHARCOAL_TOP = (37, 33, 30)
CHARCOAL_BOTTOM = (26, 23, 21)
RECESS = (16, 14, 13)
WELL = (12, 11, 10)
DISPLAY = (9, 8, 8)
COPPER = (200, 118, 56)
BRASS = (176, 140, 82)
WALNUT = (58, 36, 22)
WALNUT_DARK = (34, 20, 12)
WALNUT_LIGHT = (86, 56, 34)
HIGHLIGHT = (120, 108, 98)
SHADOW = (0, 0, 0)


# ---------------------------------------------------------------------------
# Deterministic noise
# ---------------------------------------------------------------------------

class XorShift32:
    """Tiny PRNG with a fixed algorithm, so the picture never depends on the
    Python version's random module."""

    def __init__(self, seed):
        self.state = (seed & 0xFFFFFFFF) or 0x9E3779B9

    def next_u32(self):
        s = self.state
        s ^= (s << 13) & 0xFFFFFFFF
        s ^= s >> 17
        s ^= (s << 5) & 0xFFFFFFFF
        self.state = s
        return s

    def uniform(self):
        """Uniform float in [-1, 1)."""
        return self.next_u32() / 2147483648.0 - 1.0


def smooth_noise_1d(rng, length, window):
    """Random walk smoothed by a running mean: long soft streaks."""
    raw = [rng.uniform() for _ in range(length + window)]
    out = []
    acc = sum(raw[:window])
    for i in range(length):
        out.append(acc / window)
        acc += raw[i + window] - raw[i]
    # A mean of `window` uniforms has a spread of about 1/sqrt(3*window);
    # rescale so callers can think in plain amplitudes.
    scale = math.sqrt(3.0 * window)
    return [v * scale for v in out]


# ---------------------------------------------------------------------------
# Canvas and rasteriser
# ---------------------------------------------------------------------------

class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.r = [0.0] * (w * h)
        self.g = [0.0] * (w * h)
        self.b = [0.0] * (w * h)

    def blend(self, i, col, a):
        if a <= 0.0:
            return
        if a >= 1.0:
            self.r[i], self.g[i], self.b[i] = col
            return
        k = 1.0 - a
        self.r[i] = self.r[i] * k + col[0] * a
        self.g[i] = self.g[i] * k + col[1] * a
        self.b[i] = self.b[i] * k + col[2] * a

    def shade(self, bbox, sdf, col, alpha=1.0, spare_captions=False):
        """Fills the shape given by a signed distance function (negative
        inside) with a one-pixel anti-aliased edge. `col` may be a function
        of (x, y) for gradients; `spare_captions` leaves caption text bands
        untouched, for bright details that would fight the lettering."""
        x0, y0, x1, y1 = bbox
        x0 = max(0, int(math.floor(x0)) - 1)
        y0 = max(0, int(math.floor(y0)) - 1)
        x1 = min(self.w, int(math.ceil(x1)) + 1)
        y1 = min(self.h, int(math.ceil(y1)) + 1)
        fixed = not callable(col)
        for y in range(y0, y1):
            py = y + 0.5
            row = y * self.w
            for x in range(x0, x1):
                px = x + 0.5
                cov = 0.5 - sdf(px, py)
                if cov <= 0.0:
                    continue
                if spare_captions and in_keep_clear(px, py, 0.0):
                    continue
                if cov > 1.0:
                    cov = 1.0
                self.blend(row + x, col if fixed else col(px, py), cov * alpha)

    def shade_delta(self, bbox, sdf_a, sdf_b, col, alpha):
        """Paints where shape A covers and shape B does not: used for bevels
        (a shape minus itself shifted by a pixel or two)."""
        x0, y0, x1, y1 = bbox
        x0 = max(0, int(math.floor(x0)) - 2)
        y0 = max(0, int(math.floor(y0)) - 2)
        x1 = min(self.w, int(math.ceil(x1)) + 2)
        y1 = min(self.h, int(math.ceil(y1)) + 2)
        for y in range(y0, y1):
            py = y + 0.5
            row = y * self.w
            for x in range(x0, x1):
                px = x + 0.5
                ca = min(1.0, max(0.0, 0.5 - sdf_a(px, py)))
                if ca <= 0.0:
                    continue
                cb = min(1.0, max(0.0, 0.5 - sdf_b(px, py)))
                d = ca - cb
                if d > 0.0:
                    self.blend(row + x, col, d * alpha)


def sdf_round_rect(x0, y0, x1, y1, r):
    cx, cy = (x0 + x1) / 2.0, (y0 + y1) / 2.0
    hx, hy = (x1 - x0) / 2.0 - r, (y1 - y0) / 2.0 - r

    def f(px, py):
        qx = abs(px - cx) - hx
        qy = abs(py - cy) - hy
        if qx > 0.0 and qy > 0.0:
            return math.sqrt(qx * qx + qy * qy) - r
        return max(qx, qy) - r
    return f


def sdf_circle(cx, cy, r):
    def f(px, py):
        return math.hypot(px - cx, py - cy) - r
    return f


def sdf_ring(cx, cy, r, width):
    half = width / 2.0

    def f(px, py):
        return abs(math.hypot(px - cx, py - cy) - r) - half
    return f


def sdf_segment(ax, ay, bx, by, width):
    dx, dy = bx - ax, by - ay
    ll = dx * dx + dy * dy
    half = width / 2.0

    def f(px, py):
        t = ((px - ax) * dx + (py - ay) * dy) / ll
        t = 0.0 if t < 0.0 else (1.0 if t > 1.0 else t)
        ex, ey = px - (ax + t * dx), py - (ay + t * dy)
        return math.sqrt(ex * ex + ey * ey) - half
    return f


def shifted(sdf, dx, dy):
    def f(px, py):
        return sdf(px - dx, py - dy)
    return f


def lerp(a, b, t):
    return a + (b - a) * t


def mix(c0, c1, t):
    return (lerp(c0[0], c1[0], t), lerp(c0[1], c1[1], t), lerp(c0[2], c1[2], t))


# ---------------------------------------------------------------------------
# Higher-level pieces
# ---------------------------------------------------------------------------

def line(cv, ax, ay, bx, by, col, alpha, width=1.0, spare_captions=False):
    pad = width + 1
    cv.shade((min(ax, bx) - pad, min(ay, by) - pad, max(ax, bx) + pad, max(ay, by) + pad),
             sdf_segment(ax, ay, bx, by, width), col, alpha, spare_captions)


def engraved_line(cv, ax, ay, bx, by, alpha=1.0, width=1.0):
    """A cut into the panel: dark groove with a faint lit lip below/right.
    It stops short under captions so no line runs through the lettering."""
    line(cv, ax + 0.8, ay + 0.9, bx + 0.8, by + 0.9, HIGHLIGHT, 0.10 * alpha, width, True)
    line(cv, ax, ay, bx, by, SHADOW, 0.55 * alpha, width, True)


def recess(cv, x0, y0, x1, y1, r, fill=RECESS, fill_alpha=0.82, depth=1.0):
    """A panel sunk into the surface: darker floor, shadowed top/left inner
    edge, a soft inner falloff and a thin lit lip along the bottom/right."""
    base = sdf_round_rect(x0, y0, x1, y1, r)
    bbox = (x0, y0, x1, y1)
    cv.shade(bbox, base, fill, fill_alpha)
    # soft inner falloff keeps the floor from looking like flat paint
    for step, a in ((1.0, 0.22), (2.5, 0.14), (4.5, 0.08)):
        inner = sdf_round_rect(x0 + step, y0 + step, x1 - step, y1 - step, max(0.5, r - step))
        cv.shade_delta(bbox, base, inner, SHADOW, a * depth)
    cv.shade_delta(bbox, base, shifted(base, 1.0, 2.0), SHADOW, 0.55 * depth)
    cv.shade_delta((x0, y0, x1 + 2, y1 + 2), shifted(base, 0.6, 1.0), base, HIGHLIGHT, 0.28 * depth)
    cv.shade_delta((x0 - 2, y0 - 2, x1, y1), shifted(base, -0.6, -1.0), base, SHADOW, 0.30 * depth)


def raised_rim(cv, x0, y0, x1, y1, r, col, alpha):
    """A hairline frame around an area (the warm accent)."""
    outer = sdf_round_rect(x0, y0, x1, y1, r)
    inner = sdf_round_rect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, max(0.5, r - 1))
    cv.shade_delta((x0, y0, x1, y1), outer, inner, col, alpha)


def button_pad(cv, rect, grow=2.0, r=4.0):
    """A shallow bed under a button so it looks seated in the panel."""
    x, y, w, h = rect
    recess(cv, x - grow, y - grow, x + w + grow, y + h + grow, r,
           fill=WELL, fill_alpha=0.55, depth=0.7)


def knob_well(cv, cx, cy, radius):
    """A dished recess under a rotary control. The editor's rotary sliders
    draw only their arcs and thumb, so the well gives them a body."""
    bbox = (cx - radius - 2, cy - radius - 2, cx + radius + 2, cy + radius + 2)

    def floor(px, py):
        # lit from the top-left: the far (bottom-right) wall of the dish
        # catches a little light, the near wall stays in shadow
        dx, dy = (px - cx) / radius, (py - cy) / radius
        t = (dx * 0.6 + dy * 0.8) * 0.5 + 0.5
        t = 0.0 if t < 0.0 else (1.0 if t > 1.0 else t)
        return mix((7, 6, 6), (24, 21, 19), t * t)

    disc = sdf_circle(cx, cy, radius)
    cv.shade(bbox, disc, floor, 0.92)
    cv.shade_delta(bbox, disc, shifted(disc, 0.8, 1.4), SHADOW, 0.6)
    cv.shade_delta(bbox, shifted(disc, 0.5, 0.9), disc, HIGHLIGHT, 0.30)
    cv.shade(bbox, sdf_ring(cx, cy, radius - 3.0, 0.8), (60, 54, 50), 0.18)


def knob_ticks(cv, cx, cy, r_in, r_out, count, major_every, accent=False):
    """Scale marks over the sweep the editor's rotary sliders use
    (from 1.2*pi to 2.8*pi, clockwise from twelve o'clock)."""
    start, end = math.pi * 1.2, math.pi * 2.8
    for k in range(count):
        a = start + (end - start) * k / (count - 1)
        sx, sy = math.sin(a), -math.cos(a)
        major = (k % major_every == 0)
        ri = r_in - (1.2 if major else 0.0)
        ax, ay = cx + sx * ri, cy + sy * ri
        bx, by = cx + sx * r_out, cy + sy * r_out
        if in_keep_clear(ax, ay) or in_keep_clear(bx, by):
            continue
        col = COPPER if (accent and major) else (150, 138, 126)
        alpha = 0.55 if major else 0.30
        line(cv, ax + 0.6, ay + 0.8, bx + 0.6, by + 0.8, SHADOW, 0.5, 1.0)
        line(cv, ax, ay, bx, by, col, alpha, 1.0 if major else 0.8)


def screw(cv, cx, cy, r, angle):
    bbox = (cx - r - 2, cy - r - 2, cx + r + 2, cy + r + 2)
    cv.shade(bbox, sdf_circle(cx + 0.6, cy + 1.0, r + 0.6), SHADOW, 0.6)

    def head(px, py):
        t = ((px - cx) * -0.5 + (py - cy) * -0.8) / r * 0.5 + 0.5
        t = 0.0 if t < 0.0 else (1.0 if t > 1.0 else t)
        return mix((52, 40, 26), BRASS, t)
    cv.shade(bbox, sdf_circle(cx, cy, r), head, 0.9)
    sx, sy = math.cos(angle) * (r - 1.2), math.sin(angle) * (r - 1.2)
    line(cv, cx - sx, cy - sy, cx + sx, cy + sy, (20, 14, 8), 0.85, 1.2)


# ---------------------------------------------------------------------------
# The picture
# ---------------------------------------------------------------------------

LEFT_CHEEK = 40      # walnut side piece, x < 40
RIGHT_CHEEK = 704    # walnut side piece, x >= 704
BOTTOM_RAIL = 470    # frame rail along the bottom edge, y >= 470


def paint_base(cv):
    """Brushed charcoal: a vertical gradient, horizontal brush streaks and a
    faint grain that doubles as dither against banding."""
    rng = XorShift32(0x5A3B1C2D)
    for y in range(H):
        t = y / (H - 1.0)
        base = mix(CHARCOAL_TOP, CHARCOAL_BOTTOM, t)
        streak = smooth_noise_1d(rng, W, 48)
        row_tone = rng.uniform() * 0.9
        row = y * W
        for x in range(W):
            # vignette: edges a touch darker so the eye stays on the controls
            dx = (x - W * 0.5) / (W * 0.5)
            dy = (y - H * 0.45) / (H * 0.55)
            v = 1.0 - 0.10 * (dx * dx + dy * dy)
            n = streak[x] * 0.9 + row_tone + rng.uniform() * 0.6
            i = row + x
            cv.r[i] = base[0] * v + n
            cv.g[i] = base[1] * v + n * 0.95
            cv.b[i] = base[2] * v + n * 0.9


def paint_walnut(cv, x0, x1, seed):
    """Side cheeks in dark walnut, grain running vertically."""
    rng = XorShift32(seed)
    phases = [rng.uniform() * math.pi for _ in range(6)]
    fleck = smooth_noise_1d(rng, (x1 - x0) * H, 3)
    for y in range(H):
        row = y * W
        for x in range(x0, x1):
            # grain lines bend with slow waves along the board
            u = (x - x0) + 2.2 * math.sin(y * 0.011 + phases[0]) \
                + 1.1 * math.sin(y * 0.037 + phases[1]) \
                + 0.5 * math.sin(y * 0.09 + x * 0.3 + phases[2])
            g = 0.5 + 0.5 * math.sin(u * 1.15 + phases[3])
            g2 = 0.5 + 0.5 * math.sin(u * 0.31 + phases[4] + 0.6 * math.sin(y * 0.005))
            t = 0.55 * g * g + 0.45 * g2
            col = mix(WALNUT_DARK, WALNUT, t)
            col = mix(col, WALNUT_LIGHT, 0.25 * g2 * g2 * g2)
            n = fleck[(x - x0) * H + y] * 0.8
            i = row + x
            cv.r[i] = col[0] + n
            cv.g[i] = col[1] + n * 0.8
            cv.b[i] = col[2] + n * 0.6


def paint_frame(cv):
    paint_walnut(cv, 0, LEFT_CHEEK, 0x1234ABCD)
    paint_walnut(cv, RIGHT_CHEEK, W, 0x0BADF00D)
    # the cheeks are rounded off where they meet the metal: a shadow on the
    # metal and a lit edge on the wood
    for x, col, a in ((LEFT_CHEEK - 2, HIGHLIGHT, 0.10), (LEFT_CHEEK - 1, SHADOW, 0.35),
                      (LEFT_CHEEK, SHADOW, 0.55), (LEFT_CHEEK + 1, SHADOW, 0.25),
                      (LEFT_CHEEK + 2, SHADOW, 0.10),
                      (RIGHT_CHEEK - 3, SHADOW, 0.10), (RIGHT_CHEEK - 2, SHADOW, 0.25),
                      (RIGHT_CHEEK - 1, SHADOW, 0.55), (RIGHT_CHEEK, SHADOW, 0.35),
                      (RIGHT_CHEEK + 1, HIGHLIGHT, 0.10)):
        for y in range(H):
            cv.blend(y * W + x, col, a)
    # outermost pixel ring: dark edge so the picture sits in the window
    for x in range(W):
        cv.blend(x, SHADOW, 0.6)
        cv.blend((H - 1) * W + x, SHADOW, 0.7)
    for y in range(H):
        cv.blend(y * W, SHADOW, 0.6)
        cv.blend(y * W + W - 1, SHADOW, 0.6)
    for x in range(1, W - 1):
        cv.blend(W + x, HIGHLIGHT, 0.08)

    # bottom rail: a slightly darker band with an engraved seam and a warm
    # hairline above it
    for y in range(BOTTOM_RAIL, H - 1):
        for x in range(LEFT_CHEEK + 1, RIGHT_CHEEK - 1):
            cv.blend(y * W + x, SHADOW, 0.22)
    engraved_line(cv, LEFT_CHEEK + 2, BOTTOM_RAIL - 0.5, RIGHT_CHEEK - 3, BOTTOM_RAIL - 0.5, 0.9)
    line(cv, LEFT_CHEEK + 8, BOTTOM_RAIL + 4.5, RIGHT_CHEEK - 9, BOTTOM_RAIL + 4.5, COPPER, 0.22, 0.8)

    for cx, cy in ((20, 22), (20, H - 22)):
        screw(cv, cx, cy, 5.0, 0.6 if cy < 100 else 2.1)
    for cx, cy in ((712, 22), (712, H - 22)):
        screw(cv, cx, cy, 3.6, 1.1 if cy < 100 else -0.4)


def paint_wave_plaque(cv):
    """The top-left field carries the wavy stripes of a seaside promenade
    pavement, a nod to samba's home, kept quiet enough to read as texture:
    alternate bands are faintly tinted and every boundary is engraved."""
    x0, y0, x1, y1 = 54, 14, 350, 76
    recess(cv, x0, y0, x1, y1, 6, fill=(22, 19, 17), fill_alpha=0.45, depth=0.55)
    raised_rim(cv, x0 + 3, y0 + 3, x1 - 3, y1 - 3, 4, COPPER, 0.12)
    fx0, fy0, fx1, fy1 = x0 + 6, y0 + 6, x1 - 6, y1 - 6
    wavelength, amp, pitch = 58.0, 6.5, 11.0
    k = 2.0 * math.pi / wavelength
    first = fy0 - pitch

    def boundary(px, n):
        # pavement waves are lopsided: a sharper crest and a flatter trough
        arg = k * (px - fx0)
        return first + n * pitch + amp * (math.sin(arg) + 0.18 * math.sin(2.0 * arg))

    def slope(px):
        arg = k * (px - fx0)
        return amp * k * (math.cos(arg) + 0.36 * math.cos(2.0 * arg))

    inner = sdf_round_rect(fx0, fy0, fx1, fy1, 3)
    for y in range(fy0, fy1):
        py = y + 0.5
        row = y * W
        for x in range(fx0, fx1):
            px = x + 0.5
            edge = min(1.0, max(0.0, 0.5 - inner(px, py)))
            if edge <= 0.0:
                continue
            # fade towards both ends so the pattern has no hard stop
            u = (px - fx0) / (fx1 - fx0)
            fade = math.sin(math.pi * u) ** 0.7
            s = slope(px)
            norm = math.sqrt(1.0 + s * s)
            n = int(math.floor((py - boundary(px, 0)) / pitch))
            d0 = (py - boundary(px, n)) / norm
            d1 = (boundary(px, n + 1) - py) / norm
            i = row + x
            if n % 2 == 0:
                cv.blend(i, (46, 36, 28), 0.45 * edge * fade)
            # engraved boundary, lit lip just below it
            groove = min(1.0, max(0.0, 1.0 - min(d0, d1)))
            lip = min(1.0, max(0.0, 1.0 - abs(d0 - 1.4)))
            cv.blend(i, SHADOW, 0.45 * groove * edge * fade)
            cv.blend(i, HIGHLIGHT, 0.07 * lip * edge * fade)


def paint_strips(cv):
    # the recessed tray holding the eight track strips
    tx0, ty0, tx1, ty1 = STRIP_X0 - 5, STRIP_Y0 - 4, STRIP_X1 + 4, STRIP_Y1 + 5
    recess(cv, tx0, ty0, tx1, ty1, 7)
    raised_rim(cv, tx0 - 3, ty0 - 3, tx1 + 3, ty1 + 3, 9, COPPER, 0.26)

    centres = [x + KNOB_SIZE / 2.0 for x in KNOB_X]
    # faint separators between the columns
    # faint separators between the columns, broken where the instrument
    # buttons nearly touch each other
    gap_top, gap_bottom = INST_Y - 5, INST_Y + INST_H + 5
    for a, b in zip(centres, centres[1:]):
        sx = round((a + b) / 2.0) + 0.5
        engraved_line(cv, sx, ty0 + 8, sx, gap_top, 0.55)
        engraved_line(cv, sx, gap_bottom, sx, ty1 - 8, 0.55)

    for col in range(8):
        # key socket
        kx, ky = KEY_X[col] + KEY_SIZE / 2.0, KEY_Y + KEY_SIZE / 2.0
        bbox = (kx - 9, ky - 9, kx + 9, ky + 9)
        cv.shade(bbox, sdf_circle(kx, ky, 7.0), WELL, 0.8)
        cv.shade(bbox, sdf_ring(kx, ky, 7.0, 1.0), (70, 62, 56), 0.35)
        cv.shade_delta(bbox, sdf_circle(kx, ky, 7.0), shifted(sdf_circle(kx, ky, 7.0), 0.6, 1.0),
                       SHADOW, 0.5)

        button_pad(cv, (LOAD_X[col], LOAD_Y, LOAD_W, LOAD_H))
        button_pad(cv, (MUTE_X[col], MUTE_Y, MUTE_W, MUTE_H))
        button_pad(cv, (INST_X[col], INST_Y, INST_W, INST_H))

        # fader slot with a scale on either side
        sx = SLIDER_X[col] + SLIDER_W / 2.0
        slot = sdf_round_rect(sx - 2.5, SLIDER_Y0 + 2, sx + 2.5, SLIDER_Y1 - 2, 2.5)
        sbb = (sx - 4, SLIDER_Y0, sx + 4, SLIDER_Y1)
        cv.shade(sbb, slot, (4, 4, 4), 0.92)
        cv.shade_delta(sbb, slot, shifted(slot, 0.7, 1.2), SHADOW, 0.6)
        cv.shade_delta((sx - 4, SLIDER_Y0, sx + 5, SLIDER_Y1 + 2), shifted(slot, 0.6, 1.0), slot,
                       HIGHLIGHT, 0.25)
        top, bottom = SLIDER_Y0 + 7.5, SLIDER_Y1 - 7.5
        for k in range(11):
            ty = round(lerp(bottom, top, k / 10.0)) + 0.5
            major = k in (0, 5, 10)
            ln = 5.0 if major else 3.0
            xl = SLIDER_X[col] - 2.0
            xr = SLIDER_X[col] + SLIDER_W + 2.0
            a = 0.5 if major else 0.3
            c = COPPER if k == 10 else (150, 138, 126)
            line(cv, xl - ln, ty, xl, ty, c, a, 0.9)
            line(cv, xr, ty, xr + ln, ty, c, a, 0.9)

        for ky in (PITCH_Y, PAN_Y):
            cx, cy = KNOB_X[col] + KNOB_SIZE / 2.0, ky + KNOB_SIZE / 2.0
            knob_well(cv, cx, cy, 19.5)
            knob_ticks(cv, cx, cy, 21.5, 24.0, 11, 5)


def paint_name_display(cv):
    """Inset display window behind the kit and track names."""
    x0, y0, x1, y1 = 362, 14, 553, 76
    recess(cv, x0, y0, x1, y1, 6, fill=DISPLAY, fill_alpha=0.9, depth=1.1)
    raised_rim(cv, x0 - 3, y0 - 3, x1 + 3, y1 + 3, 8, COPPER, 0.18)
    # the two name labels sit in their own slightly deeper fields
    for x, y, w, h in NAME_LABELS:
        recess(cv, x - 2, y - 1, x + w + 1, y + h + 1, 3, fill=(3, 3, 3), fill_alpha=0.6, depth=0.6)
    engraved_line(cv, x0 + 8, 45.5, x1 - 8, 45.5, 0.45)


def paint_master(cv):
    x, y, w, h = MASTER
    cx, cy = x + w / 2.0, y + h / 2.0
    # a broad bezel around the well so the master reads as the main control
    bezel = sdf_circle(cx, cy, 31.0)
    bbox = (cx - 34, cy - 34, cx + 34, cy + 34)
    cv.shade(bbox, bezel, (30, 27, 25), 0.6)
    cv.shade(bbox, sdf_ring(cx, cy, 31.0, 1.0), COPPER, 0.30, spare_captions=True)
    knob_well(cv, cx, cy, 28.0)
    knob_ticks(cv, cx, cy, 29.5, 32.5, 21, 5, accent=True)


def paint_kit_browser(cv):
    x0, y0, x1, y1 = 570, 110, 686, 298
    recess(cv, x0, y0, x1, y1, 7)
    raised_rim(cv, x0 - 3, y0 - 3, x1 + 3, y1 + 3, 9, COPPER, 0.26)
    for rect in KIT_BUTTONS:
        button_pad(cv, rect)
    # the kit list area between the two button pairs
    fx, fy, fw, fh = KIT_FIELD
    recess(cv, fx + 2, fy - 3, fx + fw - 2, fy + fh + 3, 4, fill=DISPLAY, fill_alpha=0.6, depth=0.6)
    engraved_line(cv, x0 + 10, 151.5, x1 - 10, 151.5, 0.4)
    engraved_line(cv, x0 + 10, 259.5, x1 - 10, 259.5, 0.4)


def paint_effects(cv):
    # per-track effect switches
    x0, y0, x1, y1 = 466, 341, 548, 445
    recess(cv, x0, y0, x1, y1, 7)
    raised_rim(cv, x0 - 3, y0 - 3, x1 + 3, y1 + 3, 9, COPPER, 0.26)
    for rect in TRACK_FX_BUTTONS:
        button_pad(cv, rect)

    # master effects
    x0, y0, x1, y1 = 566, 310, 690, 464
    recess(cv, x0, y0, x1, y1, 7)
    raised_rim(cv, x0 - 3, y0 - 3, x1 + 3, y1 + 3, 9, COPPER, 0.26)
    for x, y, w, h in FX_KNOBS:
        cx, cy = x + w / 2.0, y + h / 2.0
        knob_well(cv, cx, cy, 19.5)
        knob_ticks(cv, cx, cy, 21.5, 24.0, 11, 5)


def draw():
    cv = Canvas(W, H)
    paint_base(cv)
    paint_frame(cv)
    paint_wave_plaque(cv)
    paint_strips(cv)
    paint_name_display(cv)
    paint_master(cv)
    paint_kit_browser(cv)
    paint_effects(cv)
    return cv


# ---------------------------------------------------------------------------
# PNG output
# ---------------------------------------------------------------------------

def to_rgba_rows(cv):
    rows = []
    for y in range(H):
        row = bytearray(W * 4)
        base = y * W
        for x in range(W):
            i = base + x
            j = x * 4
            for c, ch in enumerate((cv.r, cv.g, cv.b)):
                v = int(ch[i] + 0.5)
                row[j + c] = 0 if v < 0 else (255 if v > 255 else v)
            row[j + 3] = 255
        rows.append(bytes(row))
    return rows


def filter_row(ftype, row, prev, bpp=4):
    n = len(row)
    out = bytearray(n)
    if ftype == 0:
        return bytes(row)
    if ftype == 1:
        for i in range(n):
            a = row[i - bpp] if i >= bpp else 0
            out[i] = (row[i] - a) & 0xFF
    elif ftype == 2:
        for i in range(n):
            out[i] = (row[i] - prev[i]) & 0xFF
    elif ftype == 3:
        for i in range(n):
            a = row[i - bpp] if i >= bpp else 0
            out[i] = (row[i] - ((a + prev[i]) >> 1)) & 0xFF
    else:
        for i in range(n):
            a = row[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            if pa <= pb and pa <= pc:
                pred = a
            elif pb <= pc:
                pred = b
            else:
                pred = c
            out[i] = (row[i] - pred) & 0xFF
    return bytes(out)


def encode_png(rows):
    # Pick each row's filter by the usual minimum-sum-of-absolute-differences
    # rule; it keeps the noisy brushed texture compressible.
    prev = bytes(W * 4)
    raw = bytearray()
    for row in rows:
        best = None
        for ftype in range(5):
            f = filter_row(ftype, row, prev)
            score = sum(v if v < 128 else 256 - v for v in f)
            if best is None or score < best[0]:
                best = (score, ftype, f)
        raw.append(best[1])
        raw += best[2]
        prev = row

    def chunk(tag, data):
        c = struct.pack(">I", len(data)) + tag + data
        return c + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    ihdr = struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def outline_controls(cv):
    """Marks every control and caption rectangle, for checking the layout."""
    def rect(x, y, w, h, col):
        for xx in range(x, x + w):
            for yy in (y, y + h - 1):
                if 0 <= xx < W and 0 <= yy < H:
                    cv.blend(yy * W + xx, col, 0.9)
        for yy in range(y, y + h):
            for xx in (x, x + w - 1):
                if 0 <= xx < W and 0 <= yy < H:
                    cv.blend(yy * W + xx, col, 0.9)

    ctl = (0, 255, 255)
    cap = (255, 0, 255)
    for c in range(8):
        rect(KEY_X[c], KEY_Y, KEY_SIZE, KEY_SIZE, ctl)
        rect(LOAD_X[c], LOAD_Y, LOAD_W, LOAD_H, ctl)
        rect(SLIDER_X[c], SLIDER_Y0, SLIDER_W, SLIDER_Y1 - SLIDER_Y0, ctl)
        rect(MUTE_X[c], MUTE_Y, MUTE_W, MUTE_H, ctl)
        rect(INST_X[c], INST_Y, INST_W, INST_H, ctl)
        rect(KNOB_X[c], PITCH_Y, KNOB_SIZE, KNOB_SIZE, ctl)
        rect(KNOB_X[c], PAN_Y, KNOB_SIZE, KNOB_SIZE, ctl)
    for r in [MASTER] + FX_KNOBS + KIT_BUTTONS + TRACK_FX_BUTTONS + NAME_LABELS + [KIT_FIELD]:
        rect(*r, ctl)
    for r in CAPTIONS:
        rect(*r, cap)


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    out = os.path.join(here, os.pardir, "resources", "sambabackpan.png")
    preview = None
    args = list(argv)
    if "--outline" in args:
        i = args.index("--outline")
        preview = args[i + 1]
        del args[i:i + 2]
    if args:
        out = args[0]

    cv = draw()
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    with open(out, "wb") as f:
        f.write(encode_png(to_rgba_rows(cv)))
    if preview:
        outline_controls(cv)
        with open(preview, "wb") as f:
            f.write(encode_png(to_rgba_rows(cv)))


if __name__ == "__main__":
    main(sys.argv[1:])
