#!/usr/bin/python3
"""Draws Murla and writes every picture and sound of the program.

The figure is drawn in code: each frame is a stack of named parts (hair,
face, eyes, mouth, blouse, cone ...), each part a shape evaluated at the
pixel centres, painted in layer order with a fill colour, an optional shadow
tone and an optional line colour along its inner edge.  A pose names the
variant of the head, the face and the cone hand for one frame.

Usage:  /usr/bin/python3 art/generate.py [--out DIR] [--no-docs]

DIR defaults to the repository root; the script writes DIR/resources/... and
DIR/docs/...  Output is deterministic: same input, same bytes.
Needs only Python 3 and numpy (Debian: python3-numpy).
"""

import argparse
import math
import os
import struct
import zlib

import numpy as np

ZLEVEL = 9
FRAME_W, FRAME_H = 61, 200

# --------------------------------------------------------------------------
# Palette.  No colour may be (255, 0, 255): that is the window's key colour.

OUTLINE = (40, 24, 34)
SKIN, SKIN_SH, SKIN_LN = (255, 228, 208), (242, 186, 170), (160, 88, 78)
BLUSH = (255, 160, 160)
HAIR, HAIR_SH, HAIR_HI, HAIR_LN = (118, 72, 58), (84, 48, 44), (170, 112, 88), (52, 28, 32)
IRIS, IRIS_DK, PUPIL, EYE_HI = (66, 160, 156), (34, 88, 104), (24, 34, 52), (255, 255, 255)
LASH = (40, 22, 30)
SCLERA = (255, 255, 255)
MOUTH, MOUTH_LN, TONGUE = (150, 40, 52), (110, 34, 40), (246, 120, 128)
WHITE, WHITE_SH, WHITE_LN = (250, 250, 252), (200, 208, 230), (96, 100, 136)
NAVY, NAVY_SH, NAVY_LN = (56, 72, 134), (38, 50, 98), (22, 26, 58)
RED, RED_SH, RED_LN = (230, 56, 64), (172, 32, 50), (100, 20, 30)
SHOE, SHOE_SH, SHOE_LN = (124, 58, 46), (88, 38, 34), (50, 22, 22)
CONE, CONE_SH, CONE_GRID, CONE_LN = (240, 178, 88), (206, 132, 58), (186, 108, 46), (120, 62, 30)
SCOOP, SCOOP_SH, SCOOP_LN = (255, 176, 200), (236, 124, 164), (164, 62, 100)
FLASH, FLASH_LN = (255, 230, 40), (176, 112, 0)

# --------------------------------------------------------------------------
# Shapes: functions (X, Y) -> boolean array.


def ellipse(cx, cy, rx, ry):
    return lambda X, Y: ((X - cx) / rx) ** 2 + ((Y - cy) / ry) ** 2 <= 1.0


def circle(cx, cy, r):
    return ellipse(cx, cy, r, r)


def polygon(pts):
    pts = [(float(a), float(b)) for a, b in pts]

    def f(X, Y):
        inside = np.zeros(X.shape, bool)
        n = len(pts)
        for i in range(n):
            x1, y1 = pts[i]
            x2, y2 = pts[(i + 1) % n]
            if y1 == y2:
                continue
            cond = (y1 > Y) != (y2 > Y)
            xc = x1 + (Y - y1) * (x2 - x1) / (y2 - y1)
            inside ^= cond & (X < xc)
        return inside
    return f


def _seg_dist2(X, Y, a, b):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    ll = dx * dx + dy * dy
    if ll == 0:
        t = np.zeros(X.shape)
    else:
        t = np.clip(((X - ax) * dx + (Y - ay) * dy) / ll, 0.0, 1.0)
    px = ax + t * dx - X
    py = ay + t * dy - Y
    return px * px + py * py, t


def stroke(pts, r0, r1=None):
    """A polyline of half-width r0 (tapering linearly to r1 at its end)."""
    if r1 is None:
        r1 = r0
    lens = [math.hypot(pts[i + 1][0] - pts[i][0], pts[i + 1][1] - pts[i][1]) for i in range(len(pts) - 1)]
    total = sum(lens) or 1.0

    def f(X, Y):
        out = np.zeros(X.shape, bool)
        acc = 0.0
        for i in range(len(pts) - 1):
            d2, t = _seg_dist2(X, Y, pts[i], pts[i + 1])
            s = (acc + t * lens[i]) / total
            r = r0 + (r1 - r0) * s
            out |= d2 <= r * r
            acc += lens[i]
        return out
    return f


def bezier(p0, p1, p2, n=12):
    out = []
    for i in range(n + 1):
        t = i / n
        out.append(((1 - t) ** 2 * p0[0] + 2 * (1 - t) * t * p1[0] + t * t * p2[0],
                    (1 - t) ** 2 * p0[1] + 2 * (1 - t) * t * p1[1] + t * t * p2[1]))
    return out


def union(*fs):
    def f(X, Y):
        m = fs[0](X, Y)
        for g in fs[1:]:
            m = m | g(X, Y)
        return m
    return f


def inter(*fs):
    def f(X, Y):
        m = fs[0](X, Y)
        for g in fs[1:]:
            m = m & g(X, Y)
        return m
    return f


def minus(a, b):
    return lambda X, Y: a(X, Y) & ~b(X, Y)


def moved(f, dx, dy):
    return lambda X, Y: f(X - dx, Y - dy)


def below(y0):
    return lambda X, Y: Y >= y0


def above(y0):
    return lambda X, Y: Y < y0


def left_of(x0):
    return lambda X, Y: X < x0


def _erode_shape(f, d=1.2):
    """The shape shrunk by d on every side (tested at four neighbours)."""
    return lambda X, Y: f(X, Y) & f(X - d, Y) & f(X + d, Y) & f(X, Y - d) & f(X, Y + d)


def transformed(f, fn):
    return lambda X, Y: f(*fn(X, Y))


def mirror(pts, axis=30.5):
    return [(2 * axis - x, y) for x, y in pts]


class Part:
    def __init__(self, name, shape, fill, line=None, shade=None, shade_col=None, hi=None, hi_col=None):
        self.name = name
        self.shape = shape
        self.fill = fill
        self.line = line
        self.shade = shade          # shape: where the shadow tone goes (within the part)
        self.shade_col = shade_col
        self.hi = hi                # shape: highlight (within the part)
        self.hi_col = hi_col


def rim(shape, dx, dy):
    """The rim of `shape` on the side that (dx, dy) points to."""
    return lambda X, Y: ~shape(X + dx, Y + dy)


# --------------------------------------------------------------------------
# The figure.

class Pose:
    def __init__(self, eyes='open', mouth='smile', turn=0.0, tip=0.0, lean=0.0,
                 cone=(21.6, 47.4, 8.0), hand='cone', flash=False):
        self.eyes = eyes        # open half closed wide narrow strokes startled
        self.mouth = mouth      # smile closed small open less wide lick
        self.turn = turn        # head turned towards the viewer's left, px of feature shift
        self.tip = tip          # head tipped down, px
        self.lean = lean        # head leaning to the viewer's right, degrees
        self.cone = cone        # (x, y) of the top centre of the cone, tilt in degrees
        self.hand = hand        # 'cone' or 'finger'
        self.flash = flash


HEAD_PIVOT = (30.5, 52.0)


def head_transform(pose):
    a = math.radians(pose.lean)
    c, s = math.cos(a), math.sin(a)
    px, py = HEAD_PIVOT

    def fn(X, Y):
        x = X - px
        y = Y - py - pose.tip
        # inverse rotation: the head turns clockwise on screen for lean > 0
        return px + c * x + s * y, py - s * x + c * y
    return fn


def eye_parts(name, ex, ey, state, side, squeeze=1.0):
    """side -1 for the eye on the viewer's left, +1 for the right one."""
    w, h = 3.9 * squeeze, 5.0
    parts = []
    inner = ex - side * (w + 0.1)
    outer = ex + side * (w + 0.4)
    if state == 'wide':
        w2, h2 = w + 0.4, h + 0.4
        parts.append(Part(name + '.white', ellipse(ex, ey + 0.2, w2, h2), SCLERA, line=IRIS_DK))
        parts.append(Part(name + '.iris', ellipse(ex, ey + 0.9, 2.5, 2.9), IRIS, shade=above(ey - 0.2), shade_col=IRIS_DK))
        parts.append(Part(name + '.pupil', circle(ex, ey + 1.0, 1.1), PUPIL))
        parts.append(Part(name + '.glint', circle(ex - 1.0, ey - 0.4, 0.8), EYE_HI))
        top = ey - h2 + 1.0
        lid = [(inner - side * 0.3, top + 1.6), (ex - side * 1.5, top), (ex + side * 1.5, top), (outer + side * 0.4, top + 1.4), (outer + side * 1.4, top + 0.6)]
        parts.append(Part(name + '.lash', stroke(lid, 0.8), LASH))
        return parts
    if state in ('open', 'half', 'narrow'):
        top = {'open': ey - h + 1.6, 'half': ey - 0.6, 'narrow': ey + 0.8}[state]
        eye = inter(ellipse(ex, ey + 0.3, w, h), below(top))
        if state == 'narrow':
            eye = inter(eye, above(ey + 3.2))
        parts.append(Part(name + '.iris', eye, IRIS, line=IRIS_DK, shade=above(top + 2.3), shade_col=IRIS_DK))
        if state != 'narrow':
            parts.append(Part(name + '.pupil', inter(ellipse(ex, ey + 1.0, 1.55, 2.4), below(top)), PUPIL))
            gy = ey - 1.4 if state == 'open' else ey + 0.9
            parts.append(Part(name + '.glint', inter(circle(ex - 1.3, gy, 1.25), below(top + 0.5)), EYE_HI))
            parts.append(Part(name + '.glint2', circle(ex + 1.3, ey + 2.9, 0.6), EYE_HI))
        # upper lash line: a thick arch with a small flick at the outer corner
        lid = [(inner, top + 0.9), (ex - side * 1.6, top - 0.2), (ex + side * 1.2, top - 0.1),
               (outer, top + 1.5), (outer + side * 1.2, top + 1.0)]
        parts.append(Part(name + '.lash', stroke(lid, 0.85), LASH))
        if state == 'open':
            parts.append(Part(name + '.lower', stroke([(outer - side * 0.6, ey + h - 1.6), (outer - side * 1.6, ey + h - 0.4)], 0.45), IRIS_DK))
        if state == 'narrow':
            parts.append(Part(name + '.under', stroke([(ex - 2.6, ey + 3.4), (ex + 2.6, ey + 3.4)], 0.5), LASH))
        return parts
    if state == 'closed':
        arc = bezier((inner, ey + 0.6), (ex, ey + 3.6), (outer, ey + 0.6), 10)
        parts.append(Part(name + '.lash', stroke(arc + [(outer + side * 1.2, ey - 0.2)], 0.8), LASH))
        return parts
    if state == 'strokes':
        parts.append(Part(name + '.stroke', stroke([(ex, ey - 2.6), (ex, ey + 2.4)], 0.95), LASH))
        return parts
    if state == 'startled':
        parts.append(Part(name + '.white', circle(ex, ey + 0.4, 4.2), SCLERA, line=LASH))
        parts.append(Part(name + '.dot', circle(ex, ey + 0.4, 1.0), PUPIL))
        return parts
    raise ValueError(state)


def mouth_parts(mx, my, state):
    if state == 'smile':
        return [Part('mouth', stroke([(mx - 1.9, my - 0.4), (mx - 0.3, my + 0.5), (mx + 0.4, my + 0.5), (mx + 1.9, my - 0.4)], 0.55), MOUTH_LN)]
    if state == 'closed':
        return [Part('mouth', stroke([(mx - 1.4, my), (mx + 1.4, my)], 0.55), MOUTH_LN)]
    if state == 'grin':
        m = inter(ellipse(mx, my - 0.2, 2.7, 2.6), below(my - 0.2))
        return [Part('mouth', m, MOUTH, line=MOUTH_LN),
                Part('mouth.tongue', inter(m, ellipse(mx + 0.3, my + 2.4, 1.8, 1.3)), TONGUE)]
    size = {'small': (1.8, 1.4), 'less': (2.5, 1.7), 'open': (2.3, 2.2), 'wide': (3.1, 2.5), 'lick': (1.9, 1.6)}[state]
    cy = my + size[1] * 0.45
    m = ellipse(mx, cy, size[0] + 0.01, size[1] + 0.01)
    parts = [Part('mouth', m, MOUTH, line=MOUTH_LN),
             Part('mouth.tongue', inter(m, below(cy + size[1] * 0.25), ellipse(mx, cy + size[1], size[0] * 0.85, size[1] * 0.95)), TONGUE)]
    if state == 'lick':
        parts.append(Part('mouth.tongue_out', stroke([(mx - 0.6, cy + 0.7), (mx - 3.2, cy + 0.1)], 1.25, 1.05), TONGUE, line=MOUTH_LN))
    return parts


def head_parts(pose):
    t = pose.turn
    cx = 30.5
    tf = head_transform(pose)
    cap = ellipse(cx + 0.15 * t, 27.0, 21.4, 22.0)
    face_c = cx - 0.3 * t
    face = union(ellipse(face_c, 33.0, 17.0, 15.2),
                 polygon([(face_c - 16.6, 35), (face_c + 16.6, 35), (face_c + 9.5, 46.0), (face_c, 49.8), (face_c - 9.5, 46.0)]))
    # bangs: rounded strands ending in points over the forehead
    b = -0.55 * t
    strands = [(9.5, 18.5, 12.0, 41.0), (14.5, 23.5, 18.5, 30.0), (20.5, 29.0, 24.0, 31.5), (26.5, 34.5, 30.2, 28.5),
               (32.0, 40.5, 36.5, 31.5), (37.5, 46.5, 42.5, 30.0), (42.5, 51.5, 49.0, 41.0)]
    shapes = [above(21.0)]
    for x0, x1, tx, ty in strands:
        pts = bezier((x0 + b, 17.0), (x0 + b + (tx - x0) * 0.15, ty - 5.0), (tx + b, ty), 8)
        pts += bezier((tx + b, ty), (x1 + b - (x1 - tx) * 0.15, ty - 5.0), (x1 + b, 17.0), 8)
        shapes.append(polygon(pts))
    bangs = inter(cap, union(*shapes))
    lock = bezier((10.0, 22), (8.6, 48), (12.8, 66), 10) + bezier((12.8, 66), (14.4, 50), (15.6, 30), 8)
    lock_l = moved(polygon(lock), -0.35 * t, 0)
    lock_r = moved(polygon(mirror(lock)), 0.1 * t, 0)
    ahoge = stroke(bezier((31.0 + 0.1 * t, 7.0), (31.5, 1.8), (36.5, 2.6), 8), 1.0, 0.55)
    shine = inter(cap, union(stroke([(15.5, 17.5), (19.5, 13.5)], 0.8), stroke([(24.0, 11.4), (28.5, 10.6)], 0.8),
                             stroke([(33.0, 10.6), (37.0, 11.4)], 0.8), stroke([(41.5, 13.5), (45.0, 16.5)], 0.8)))
    shine = moved(shine, 0.15 * t, 0)
    # a few strands drawn from the crown into the bangs
    crown = (30.5 + 0.15 * t, 5.5)
    strands_lines = union(*[stroke(bezier(crown, (crown[0] + dx * 0.45, 12.0), (crown[0] + dx + b, ey_), 6), 0.42)
                            for dx, ey_ in ((-13.5, 25.0), (-6.5, 26.0), (1.0, 24.5), (8.0, 26.0), (14.5, 25.0))])

    parts = [
        Part('hair.back', cap, HAIR_SH, line=HAIR_LN),
        Part('face', face, SKIN, line=SKIN_LN,
             shade=union(moved(bangs, 0, 1.7), rim(face, 1.6, 0.6)), shade_col=SKIN_SH),
        Part('blush.l', ellipse(face_c - 9.6 - 0.35 * t, 42.3, 2.6, 1.1), BLUSH),
        Part('blush.r', ellipse(face_c + 9.6 - 0.35 * t, 42.3, 2.6, 1.1), BLUSH),
    ]
    eyl = 23.6 - 1.15 * t
    eyr = 37.4 - 0.85 * t
    ey = 36.0
    parts += eye_parts('eye.l', eyl, ey, pose.eyes, -1, 1.0 - 0.04 * t)
    parts += eye_parts('eye.r', eyr, ey, pose.eyes, +1, 1.0 + 0.01 * t)
    parts.append(Part('nose', stroke([(cx - 1.0 * t + 0.2, 42.2), (cx - 1.0 * t + 0.6, 42.6)], 0.5), SKIN_LN))
    mx, my = cx - 1.05 * t, 45.3 + 0.3 * pose.tip
    parts += mouth_parts(mx, my, pose.mouth)
    parts += [
        Part('hair.lock.l', lock_l, HAIR, line=HAIR_LN, shade=rim(lock_l, 1.5, 0), shade_col=HAIR_SH),
        Part('hair.lock.r', lock_r, HAIR, line=HAIR_LN, shade=rim(lock_r, 1.5, 0), shade_col=HAIR_SH),
        Part('hair.bangs', bangs, HAIR, line=HAIR_LN, shade=rim(bangs, 2.0, 1.0), shade_col=HAIR_SH, hi=shine, hi_col=HAIR_HI),
        Part('hair.strands', inter(_erode_shape(bangs), strands_lines, below(10.0)), HAIR_SH),
        Part('hair.ahoge', ahoge, HAIR, line=HAIR_LN),
    ]
    for p in parts:
        p.shape = transformed(p.shape, tf)
        if p.shade is not None:
            p.shade = transformed(p.shade, tf)
        if p.hi is not None:
            p.hi = transformed(p.hi, tf)
    return parts


LEG_L = [(17.6, 124), (29.0, 124), (28.8, 138), (27.8, 156), (27.0, 178), (20.6, 178), (19.6, 158), (18.0, 140)]


def body_parts():
    parts = []
    hair_long = polygon([(11, 34), (50, 34), (53.5, 62), (53.0, 88), (50.5, 98), (46.5, 94), (42, 100), (30.5, 96),
                         (19, 100), (14.5, 94), (10.5, 98), (8.0, 88), (7.5, 62)])
    parts.append(Part('hair.long', hair_long, HAIR_SH, line=HAIR_LN))
    for side, pts in (('l', LEG_L), ('r', mirror(LEG_L))):
        cxk = (pts[0][0] + pts[1][0]) / 2
        leg = union(polygon(pts), ellipse(cxk, 133.0, 5.9, 4.4))
        parts.append(Part('leg.' + side, leg, SKIN, line=SKIN_LN, shade=union(rim(leg, 2.0, 0), above(131.6)), shade_col=SKIN_SH))
        sock = inter(leg, below(150))
        parts.append(Part('knee.' + side, stroke(bezier((cxk - 2.6, 136.6), (cxk, 138.4), (cxk + 2.6, 136.6), 6), 0.45), SKIN_SH))
        parts.append(Part('sock.' + side, sock, WHITE, line=WHITE_LN, shade=rim(leg, 2.2, 0), shade_col=WHITE_SH))
        parts.append(Part('sock.band.' + side, inter(leg, below(150), above(153)), NAVY))
        cx = sum(p[0] for p in pts[4:6]) / 2
        shoe = union(ellipse(cx, 189.6, 6.6, 8.3), polygon([(cx - 3.6, 177.5), (cx + 3.6, 177.5), (cx + 5.5, 186), (cx - 5.5, 186)]))
        parts.append(Part('shoe.' + side, shoe, SHOE, line=SHOE_LN,
                          shade=union(rim(shoe, 2.0, 1.0), below(195.5)), shade_col=SHOE_SH,
                          hi=ellipse(cx - 2.2, 190.5, 1.2, 2.0), hi_col=(176, 100, 84)))
        parts.append(Part('shoe.strap.' + side, stroke([(cx - 4.2, 182.2), (cx + 4.2, 182.2)], 0.8), SHOE_SH))
        parts.append(Part('shoe.opening.' + side, ellipse(cx, 179.6, 3.0, 1.6), WHITE_SH))
    skirt = polygon([(18.5, 96), (42.5, 96), (50.5, 114), (54.2, 126.0), (52.2, 130.6), (46.4, 129.4), (41.0, 132.2), (35.6, 130.0),
                     (30.5, 132.8), (25.4, 130.0), (20.0, 132.2), (14.6, 129.4), (8.8, 130.6), (6.8, 126.0), (10.5, 114)])
    pleats = union(stroke([(25.5, 104), (23.0, 130)], 0.45), stroke([(35.5, 104), (38.0, 130)], 0.45),
                   stroke([(21.0, 103), (14.6, 129)], 0.45), stroke([(40.0, 103), (46.4, 129)], 0.45))
    parts.append(Part('skirt', skirt, NAVY, line=NAVY_LN, shade=union(rim(skirt, 3.0, 0), below(125.5)), shade_col=NAVY_SH))
    parts.append(Part('skirt.pleats', inter(skirt, pleats), NAVY_LN))
    torso = polygon([(19, 56.5), (42, 56.5), (46.5, 63), (45, 78), (42.5, 99.5), (18.5, 99.5), (16, 78), (14.5, 63)])
    parts.append(Part('blouse', torso, WHITE, line=WHITE_LN, shade=union(rim(torso, 4.0, 0), below(94)), shade_col=WHITE_SH))
    parts.append(Part('waistband', inter(torso, below(96.5)), NAVY, line=NAVY_LN))
    collar = polygon([(16.5, 58.5), (23.5, 55.5), (30.5, 68.5), (37.5, 55.5), (44.5, 58.5), (46.0, 63.5), (30.5, 82.5), (15.0, 63.5)])
    parts.append(Part('collar', collar, NAVY, line=NAVY_LN, shade=rim(collar, 2.0, 1.5), shade_col=NAVY_SH))
    parts.append(Part('collar.stripe', inter(collar, union(stroke([(17.2, 63.4), (30.5, 79.6), (43.8, 63.4)], 0.5))), WHITE))
    bow = union(polygon([(30.5, 79.5), (24.0, 76.0), (23.5, 83.0)]), polygon([(30.5, 79.5), (37.0, 76.0), (37.5, 83.0)]))
    tails = union(polygon([(30.5, 80), (27.0, 91.5), (29.4, 90.4), (30.5, 82.5)]), polygon([(30.5, 80), (34.0, 91.5), (31.6, 90.4), (30.5, 82.5)]))
    parts.append(Part('ribbon.tails', tails, RED, line=RED_LN))
    parts.append(Part('ribbon.bow', bow, RED, line=RED_LN, shade=rim(bow, 1.5, 1.5), shade_col=RED_SH))
    parts.append(Part('ribbon.knot', ellipse(30.5, 79.6, 1.8, 1.9), RED_SH, line=RED_LN))
    # the arm on the viewer's right rests its hand on the lap
    arm = stroke([(45.8, 68), (47.9, 90), (42.0, 113.0)], 3.1, 2.7)
    parts.append(Part('arm.r', arm, SKIN, line=SKIN_LN, shade=rim(arm, 1.8, 0), shade_col=SKIN_SH))
    parts.append(Part('sleeve.r', ellipse(44.8, 64.0, 5.6, 6.2), WHITE, line=WHITE_LN, shade=rim(ellipse(44.8, 64.0, 5.6, 6.2), 2.0, 1.5), shade_col=WHITE_SH))
    parts.append(Part('sleeve.r.cuff', inter(ellipse(44.8, 64.0, 5.6, 6.2), below(68.3)), NAVY))
    hand = ellipse(39.8, 116.4, 3.6, 3.2)
    parts.append(Part('hand.r', hand, SKIN, line=SKIN_LN, shade=rim(hand, 1.3, 1.0), shade_col=SKIN_SH))
    parts.append(Part('neck', polygon([(26.5, 44), (34.5, 44), (34.2, 58.5), (26.8, 58.5)]), SKIN, line=SKIN_LN,
                      shade=above(53.5), shade_col=SKIN_SH))
    return parts


def cone_arm_parts(pose):
    tx, ty, tilt = pose.cone
    a = math.radians(tilt)
    ux, uy = -math.sin(a), math.cos(a)      # along the cone, towards its tip
    vx, vy = uy, -ux                         # across it
    L, W = 15.0, 4.5
    tip = (tx + ux * L, ty + uy * L)
    p1 = (tx - vx * W, ty - vy * W)
    p2 = (tx + vx * W, ty + vy * W)
    cone = polygon([p1, p2, tip])

    def grid(X, Y):
        u = (X - tx) * ux + (Y - ty) * uy
        v = (X - tx) * vx + (Y - ty) * vy
        return (np.mod(u + v, 3.2) < 0.75) | (np.mod(u - v, 3.2) < 0.75)

    sc = (tx - ux * 2.6, ty - uy * 2.6)
    scoop = union(circle(sc[0], sc[1], 4.9),
                  circle(tx - vx * 3.6 + ux * 0.4, ty - vy * 3.6 + uy * 0.4, 1.9),
                  circle(tx + ux * 1.1, ty + uy * 1.1, 1.7),
                  circle(tx + vx * 3.4 + ux * 0.5, ty + vy * 3.4 + uy * 0.5, 1.8))
    # the hand grips the cone from the viewer's left, a little below its middle
    hx, hy = tx + ux * 9.6 - vx * 1.2, ty + uy * 9.6 - vy * 1.2
    elbow = (12.2, 86.0)
    wrist = (hx - 2.2, hy + 3.4)
    upper = stroke([(15.0, 66.0), elbow], 3.2, 3.0)
    # the forearm bends at a fixed point below the face, so that only the
    # hand and the cone differ between frames
    fore = stroke([elbow, (14.2, 72.5), wrist], 3.0, 2.6)
    parts = [
        Part('arm.l.upper', upper, SKIN, line=SKIN_LN, shade=rim(upper, 1.6, 0), shade_col=SKIN_SH),
        Part('sleeve.l', ellipse(16.2, 64.0, 5.6, 6.2), WHITE, line=WHITE_LN, shade=rim(ellipse(16.2, 64.0, 5.6, 6.2), 2.0, 1.5), shade_col=WHITE_SH),
        Part('sleeve.l.cuff', inter(ellipse(16.2, 64.0, 5.6, 6.2), below(68.3)), NAVY),
        Part('arm.l.fore', fore, SKIN, line=SKIN_LN, shade=rim(fore, 1.6, 0.6), shade_col=SKIN_SH),
    ]
    if pose.hand == 'finger':
        fist = ellipse(hx, hy, 3.6, 3.4)
        finger = stroke([(hx + 0.9, hy - 2.0), (hx + 1.6, hy - 10.5)], 1.2)
        parts += [Part('hand.l', fist, SKIN, line=SKIN_LN, shade=rim(fist, 1.3, 1.0), shade_col=SKIN_SH),
                  Part('finger', finger, SKIN, line=SKIN_LN)]
        return parts
    fist = ellipse(hx, hy, 3.7, 3.2)
    parts += [
        Part('cone', cone, CONE, line=CONE_LN, shade=union(grid, rim(cone, 1.6, 0)), shade_col=CONE_GRID),
        Part('scoop', scoop, SCOOP, line=SCOOP_LN, shade=rim(scoop, 1.6, 1.6), shade_col=SCOOP_SH,
             hi=circle(sc[0] - 2.0, sc[1] - 2.2, 1.1), hi_col=(255, 236, 242)),
        Part('hand.l', fist, SKIN, line=SKIN_LN, shade=rim(fist, 1.2, 1.2), shade_col=SKIN_SH),
        Part('hand.l.fingers', inter(fist, union(stroke([(hx + 0.4, hy - 1.0), (hx + 3.0, hy - 1.0)], 0.4),
                                                  stroke([(hx + 0.4, hy + 1.1), (hx + 3.0, hy + 1.1)], 0.4))), SKIN_LN),
    ]
    return parts


def flash_parts():
    bolt = polygon([(51.6, 1.2), (60.8, 1.2), (57.0, 5.8), (60.6, 5.8), (50.6, 15.6), (53.6, 8.8), (49.8, 8.8)])
    return [Part('flash', bolt, FLASH, line=FLASH_LN)]


def figure(pose):
    parts = body_parts()
    parts += head_parts(pose)
    parts += cone_arm_parts(pose)
    # a tongue that licks the ice cream goes in front of it
    parts = [p for p in parts if p.name != 'mouth.tongue_out'] + [p for p in parts if p.name == 'mouth.tongue_out']
    if pose.flash:
        parts += flash_parts()
    return parts


# --------------------------------------------------------------------------
# Rendering


def _erode(mask, r):
    """Points of mask whose whole disc of radius r (in samples) lies in it."""
    if r <= 1.01:
        offs = [(1, 0), (-1, 0), (0, 1), (0, -1)]
    else:
        ri = int(math.ceil(r))
        offs = [(dx, dy) for dy in range(-ri, ri + 1) for dx in range(-ri, ri + 1)
                if 0 < dx * dx + dy * dy <= r * r]
    h, w = mask.shape
    p = np.zeros((h + 2 * 8, w + 2 * 8), bool)
    p[8:8 + h, 8:8 + w] = mask
    out = mask.copy()
    for dx, dy in offs:
        out &= p[8 + dy:8 + dy + h, 8 + dx:8 + dx + w]
    return out


def render(parts, X, Y, line_r=1.0, silhouette=True, allowed=None):
    h, w = X.shape
    rgb = np.zeros((h, w, 3), np.uint8)
    alpha = np.zeros((h, w), bool)
    for p in parts:
        m = p.shape(X, Y)
        if not m.any():
            continue
        rgb[m] = p.fill
        if p.shade is not None:
            rgb[m & p.shade(X, Y)] = p.shade_col
        if p.hi is not None:
            rgb[m & p.hi(X, Y)] = p.hi_col
        if p.line is not None:
            rgb[m & ~_erode(m, line_r)] = p.line
        alpha |= m
    if allowed is not None:
        alpha &= allowed
    if silhouette:
        rgb[alpha & ~_erode(alpha, line_r)] = OUTLINE
    return rgb, alpha


FRAMES = [
    ('MURLA_A_1', Pose()),
    ('MURLA_A_2', Pose(eyes='half')),
    ('MURLA_A_3', Pose(eyes='closed')),
    ('MURLA_B_1', Pose(turn=2.5, cone=(21.0, 46.8, 14.0))),
    ('MURLA_B_2', Pose(turn=5.0, tip=2.0, mouth='lick', cone=(19.4, 46.6, 20.0))),
    ('MURLA_B_3', Pose(lean=6.0, mouth='closed', cone=(22.6, 52.0, 10.0))),
    ('MURLA_B_4', Pose(lean=11.0, mouth='smile', cone=(25.4, 47.6, 16.0))),
    ('MURLA_B_5', Pose(eyes='wide', mouth='wide', cone=(22.0, 56.0, 6.0))),
    ('MURLA_B_6', Pose(eyes='open', mouth='small', cone=(22.0, 56.0, 6.0))),
    ('MURLA_B_7', Pose(eyes='narrow', mouth='wide')),
    ('MURLA_B_8', Pose(eyes='strokes', mouth='open')),
    ('MURLA_B_9', Pose(eyes='narrow', mouth='less')),
    ('MURLA_B_10', Pose(eyes='startled', mouth='open')),
    ('MURLA_B_11', Pose(eyes='startled', mouth='open', flash=True)),
]


def render_frame(pose):
    Y, X = np.mgrid[0:FRAME_H, 0:FRAME_W].astype(float)
    # placement: figure pixels only in columns 1..58 (59 for the flash) and rows 1..198
    allowed = np.zeros((FRAME_H, FRAME_W), bool)
    allowed[1:199, 1:59] = True
    if pose.flash:
        allowed[1:199, 59] = True
    rgb, alpha = render(figure(pose), X + 0.5, Y + 0.5, allowed=allowed)
    rgb[~alpha] = 0
    rgba = np.dstack([rgb, (alpha * 255).astype(np.uint8)])
    key = (rgba[..., 0] == 255) & (rgba[..., 1] == 0) & (rgba[..., 2] == 255) & alpha
    assert not key.any(), 'key colour in frame'
    return rgba


def render_view(parts, size, x0, y0, scale, ss=4):
    """Renders figure coordinates [x0, x0+size/scale) x [y0, ...) to size x size, anti-aliased."""
    n = size * ss
    Y, X = np.mgrid[0:n, 0:n].astype(float)
    X = x0 + (X + 0.5) / (scale * ss)
    Y = y0 + (Y + 0.5) / (scale * ss)
    rgb, alpha = render(parts, X, Y, line_r=scale * ss * 0.9)
    a = alpha.astype(float).reshape(size, ss, size, ss).mean(axis=(1, 3))
    c = (rgb.astype(float) * alpha[..., None]).reshape(size, ss, size, ss, 3).sum(axis=(1, 3))
    cnt = alpha.reshape(size, ss, size, ss).sum(axis=(1, 3))[..., None]
    c = np.where(cnt > 0, c / np.maximum(cnt, 1), 0)
    out = np.zeros((size, size, 4), np.uint8)
    out[..., :3] = np.floor(c + 0.5).astype(np.uint8)
    out[..., 3] = np.floor(a * 255 + 0.5).astype(np.uint8)
    out[out[..., 3] == 0, :3] = 0
    return out


# --------------------------------------------------------------------------
# File writers


def png_bytes(rgba, phys=True, gama=True):
    h, w, _ = rgba.shape

    def chunk(t, data):
        return struct.pack('>I', len(data)) + t + data + struct.pack('>I', zlib.crc32(t + data) & 0xffffffff)
    raw = b''.join(b'\x00' + rgba[y].tobytes() for y in range(h))
    out = b'\x89PNG\r\n\x1a\n'
    out += chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
    if gama:
        out += chunk(b'gAMA', struct.pack('>I', 45454))
    if phys:
        out += chunk(b'pHYs', struct.pack('>IIB', 2835, 2835, 1))
    out += chunk(b'IDAT', zlib.compress(raw, ZLEVEL))
    out += chunk(b'IEND', b'')
    return out


def png_rgb_bytes(rgb):
    h, w, _ = rgb.shape

    def chunk(t, data):
        return struct.pack('>I', len(data)) + t + data + struct.pack('>I', zlib.crc32(t + data) & 0xffffffff)
    raw = b''.join(b'\x00' + rgb[y].tobytes() for y in range(h))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw, ZLEVEL)) + chunk(b'IEND', b''))


def ico_bytes(rgba):
    h, w, _ = rgba.shape
    bgra = rgba[::-1][..., [2, 1, 0, 3]].tobytes()
    mask_row = ((w + 31) // 32) * 4
    andmask = bytearray(mask_row * h)
    for y in range(h):
        row = rgba[h - 1 - y, :, 3]
        for x in range(w):
            if row[x] == 0:
                andmask[y * mask_row + x // 8] |= 0x80 >> (x % 8)
    dib = struct.pack('<IiiHHIIiiII', 40, w, 2 * h, 1, 32, 0, len(bgra) + len(andmask), 0, 0, 0, 0) + bgra + bytes(andmask)
    head = struct.pack('<HHH', 0, 1, 1)
    entry = struct.pack('<BBBBHHII', w % 256, h % 256, 0, 0, 1, 32, len(dib), 6 + 16)
    return head + entry + dib


def bmp24_bytes(rgb):
    h, w, _ = rgb.shape
    stride = (w * 3 + 3) & ~3
    pixels = b''.join(rgb[y][:, ::-1].tobytes() + b'\x00' * (stride - w * 3) for y in range(h - 1, -1, -1))
    size = 54 + len(pixels)
    return (struct.pack('<2sIHHI', b'BM', size, 0, 0, 54)
            + struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0) + pixels)


def wav_bytes(samples, digit):
    """samples: int16 array (n, 2)."""
    data = samples.astype('<i2').tobytes()
    info = b'INFO' + b'IART' + struct.pack('<I', 2) + (str(digit).encode() + b'\x00')
    body = (b'WAVE' + b'fmt ' + struct.pack('<IHHIIHH', 16, 1, 2, 44100, 176400, 4, 16)
            + b'data' + struct.pack('<I', len(data)) + data + b'LIST' + struct.pack('<I', len(info)) + info)
    return b'RIFF' + struct.pack('<I', len(body)) + body


# --------------------------------------------------------------------------
# Menu glyphs: 25 x 25, a red speech bubble on the transparent colour.

GLYPH_BG = (12, 0, 255)


def glyph(kind):
    Y, X = np.mgrid[0:25, 0:25].astype(float) + 0.5
    rgb = np.zeros((25, 25, 3), np.uint8)
    rgb[:] = GLYPH_BG
    disc = circle(12.0, 11.2, 10.6)
    tail = polygon([(15.0, 15.0), (24.9, 24.9), (10.5, 20.0)])
    bubble = union(disc, tail)(X, Y)
    rgb[bubble] = (208, 24, 32)
    inner = _erode(bubble, 1.0)
    rgb[inner] = (232, 48, 48)
    rgb[inner & ~circle(11.2, 10.4, 9.3)(X, Y)] = (196, 28, 36)
    white = (255, 255, 255)
    if kind == 'fade':
        sq = inter(lambda X, Y: (X >= 6) & (X < 18) & (Y >= 5.0) & (Y < 17.0))(X, Y)
        frame = sq & ~_erode(sq, 1.0)
        t = np.clip((X - 7) / 10.0, 0, 1)
        col = np.stack([np.floor(t * 255 + 0.5), np.zeros_like(t), np.zeros_like(t)], -1).astype(np.uint8)
        rgb[sq] = col[sq]
        rgb[frame] = white
    elif kind == 'sounds':
        body = polygon([(5, 9), (8, 9), (12.5, 5), (12.5, 17.5), (8, 13.5), (5, 13.5)])(X, Y)
        rgb[body] = white
        for r in (3.6, 6.4):
            ring = (np.hypot(X - 12.0, Y - 11.25) <= r + 0.75) & (np.hypot(X - 12.0, Y - 11.25) >= r - 0.75)
            ring &= (X > 13.6) & (np.abs(Y - 11.25) < (X - 12.0) * 1.25)
            rgb[ring] = white
    elif kind == 'about':
        ring = (np.hypot(X - 12.0, Y - 8.4) <= 4.6) & (np.hypot(X - 12.0, Y - 8.4) >= 2.3)
        ring &= ~((X < 12.0) & (Y > 8.4))
        stem = stroke([(12.0, 12.5), (12.0, 14.6)], 1.15)(X, Y)
        dot = circle(12.0, 17.8, 1.35)(X, Y)
        rgb[ring | stem | dot] = white
    elif kind == 'autostart':
        # the power symbol: a ring open at the top, a stem through the gap
        r = np.hypot(X - 12.0, Y - 11.6)
        ring = (r <= 6.2) & (r >= 4.0) & ~((Y < 11.6) & (np.abs(X - 12.0) < (11.6 - Y) * 0.75))
        stem = stroke([(12.0, 4.2), (12.0, 10.6)], 1.1)(X, Y)
        rgb[ring | stem] = white
    elif kind == 'close':
        x = union(stroke([(7.5, 6.5), (16.5, 15.5)], 1.45), stroke([(16.5, 6.5), (7.5, 15.5)], 1.45))(X, Y)
        rgb[x] = white
    assert tuple(rgb[24, 0]) == GLYPH_BG
    return rgb


# --------------------------------------------------------------------------
# Sounds: a small additive voice and some filtered noise.

SR = 44100
LENGTHS = {1: 43739, 2: 43437, 3: 58283, 4: 21128, 5: 99914, 6: 38829, 7: 36850}

VOWELS = {  # formant frequencies (Hz) of a small, bright voice
    'a': (1000, 1550, 3100), 'i': (420, 2750, 3600), 'u': (420, 1050, 2900),
    'e': (620, 2300, 3200), 'o': (620, 1050, 2950), 'm': (300, 1300, 2600), 'n': (320, 1700, 2700),
}


def interp_track(n, keys):
    """keys: list of (time s, value or tuple); linear interpolation per sample."""
    t = np.arange(n) / SR
    times = [k[0] for k in keys]
    vals = np.array([np.atleast_1d(np.asarray(k[1], float)) for k in keys])
    out = np.stack([np.interp(t, times, vals[:, j]) for j in range(vals.shape[1])], -1)
    return out[:, 0] if out.shape[1] == 1 else out


def smooth_env(n, keys):
    """Piecewise envelope with raised-cosine segments between (time, level) keys."""
    t = np.arange(n) / SR
    out = np.zeros(n)
    for (t0, v0), (t1, v1) in zip(keys[:-1], keys[1:]):
        m = (t >= t0) & (t < t1)
        s = (t[m] - t0) / max(t1 - t0, 1e-9)
        out[m] = v0 + (v1 - v0) * (0.5 - 0.5 * np.cos(np.pi * s))
    out[t >= keys[-1][0]] = keys[-1][1]
    return out


def voice(n, f0, formants, nasal=0.0, vib=(5.5, 0.012)):
    t = np.arange(n) / SR
    # a slow, small wander of the pitch keeps the voice from sounding machine-made
    m = 1 << (n - 1).bit_length()
    rs = np.random.RandomState(int(f0[0]) * 7 + n)
    spectrum = np.fft.rfft(rs.standard_normal(m))
    spectrum *= np.exp(-0.5 * (np.fft.rfftfreq(m, 1.0 / SR) / 6.0) ** 2)
    wander = np.fft.irfft(spectrum, m)[:n]
    wander *= 0.004 / max(np.abs(wander).max(), 1e-12)
    f = f0 * (1.0 + vib[1] * np.sin(2 * np.pi * vib[0] * t) + wander)
    phase = 2 * np.pi * np.cumsum(f) / SR
    sig = np.zeros(n)
    bws = (110.0, 160.0, 260.0)
    gains = (1.0, 0.55, 0.25)
    for k in range(1, 40):
        fk = k * f
        amp = np.zeros(n)
        for j in range(3):
            amp += gains[j] * np.exp(-0.5 * ((fk - formants[:, j]) / (bws[j] + 0.12 * formants[:, j])) ** 2)
        amp = (amp * (1.0 - nasal * 0.6) + 0.015) / k ** 0.8
        amp *= np.exp(-((fk / 7000.0) ** 2))   # a soft, smooth top end
        if amp.max() < 1e-5:
            continue
        sig += amp * np.sin(k * phase)
    return sig


def noise_band(n, lo, hi, seed):
    m = 1 << (n - 1).bit_length()      # a power of two keeps the FFT quick
    rs = np.random.RandomState(seed)
    x = rs.standard_normal(m)
    spectrum = np.fft.rfft(x)
    fr = np.fft.rfftfreq(m, 1.0 / SR)
    spectrum *= np.exp(-0.5 * ((fr - (lo + hi) / 2) / ((hi - lo) / 2)) ** 2)
    return np.fft.irfft(spectrum, m)[:n]


def syllable(n, t0, t1, f0keys, vkeys, env_keys, nasal=0.0, vib=(5.5, 0.012)):
    f0 = interp_track(n, f0keys)
    fm = interp_track(n, [(t, VOWELS[v]) for t, v in vkeys])
    env = smooth_env(n, env_keys)
    breath = noise_band(n, 700, 4200, int(t0 * 1000) + 97) * (0.25 * (1.0 - nasal))
    return (voice(n, f0, fm, nasal, vib) + breath) * env


def sound(cue):
    n = LENGTHS[cue]
    # Cues 1 and 6 come as the eyes narrow, and the startle's cue 4 always
    # cuts them just over 100 ms later (the sound output stops the playing
    # clip up to 20 ms before the new one sounds): each is one short sound
    # that is over by 60 ms, so that it is heard whole and the cut falls on
    # silence (a cut through a sounding clip clicks).
    if cue == 1:    # "hm?" - a quick hum that turns up like a question
        s = syllable(n, 0, 0.06, [(0, 300), (0.02, 300), (0.055, 420)], [(0, 'm'), (0.035, 'm'), (0.055, 'n')],
                     [(0, 0), (0.003, 0), (0.014, 0.9), (0.035, 0.7), (0.05, 0.35), (0.06, 0)], nasal=0.6)
        s += 0.12 * noise_band(n, 600, 2600, 11) * smooth_env(n, [(0, 0), (0.002, 0), (0.008, 1), (0.022, 0)])
    elif cue == 2:  # a lick: two wet slurps, then a pleased "mm"
        s = np.zeros(n)
        for i, t0 in enumerate((0.03, 0.2)):
            # a wet slurp: noise whose band sweeps upwards, over a soft tongue click
            centres = (900, 1400, 2100, 3000)
            for j, fc in enumerate(centres):
                a0 = t0 + 0.025 * j
                env = smooth_env(n, [(0, 0), (a0, 0), (a0 + 0.02, 1), (a0 + 0.045, 0.35), (a0 + 0.07, 0)])
                s += (0.9 - 0.12 * j) * noise_band(n, fc * 0.8, fc * 1.25, 20 + 4 * i + j) * env
            env = smooth_env(n, [(0, 0), (t0, 0), (t0 + 0.01, 1), (t0 + 0.06, 0)])
            s += 0.25 * np.sin(2 * np.pi * np.cumsum(interp_track(n, [(0, 700), (t0, 700), (t0 + 0.06, 1300)])) / SR) * env
        s += 0.8 * syllable(n, 0.4, 0.95, [(0, 420), (0.42, 420), (0.65, 460), (0.95, 360)], [(0, 'm'), (0.95, 'm')],
                            [(0, 0), (0.42, 0), (0.5, 0.7), (0.8, 0.5), (0.96, 0)], nasal=0.7)
    elif cue == 3:  # a yawn: "haa-aa-ahm"
        s = syllable(n, 0, 1.3, [(0, 330), (0.35, 420), (0.7, 380), (1.1, 260), (1.3, 240)],
                     [(0, 'a'), (0.5, 'a'), (0.85, 'o'), (1.05, 'u'), (1.15, 'm'), (1.32, 'm')],
                     [(0, 0), (0.05, 0), (0.25, 0.7), (0.6, 1.0), (0.95, 0.6), (1.12, 0.45), (1.3, 0)], vib=(4.5, 0.02))
        s += 0.35 * noise_band(n, 500, 3500, 31) * smooth_env(n, [(0, 0), (0.02, 0), (0.12, 1), (0.5, 0.5), (0.9, 0.2), (1.1, 0)])
    elif cue == 4:  # startled "hya!"
        s = syllable(n, 0, 0.45, [(0, 620), (0.06, 760), (0.2, 700), (0.4, 520)], [(0, 'i'), (0.05, 'a'), (0.45, 'a')],
                     [(0, 0), (0.025, 0), (0.05, 1.0), (0.16, 0.8), (0.42, 0), (0.48, 0)], vib=(7, 0.01))
        s += 0.5 * noise_band(n, 1500, 5000, 41) * smooth_env(n, [(0, 0), (0.005, 0), (0.03, 1), (0.06, 0)])
    elif cue == 5:  # a contented hum, three soft notes
        s = syllable(n, 0, 2.25, [(0, 392), (0.45, 392), (0.55, 440), (1.0, 440), (1.1, 523), (1.7, 523), (2.1, 494), (2.25, 494)],
                     [(0, 'm'), (2.27, 'm')],
                     [(0, 0), (0.05, 0), (0.2, 0.8), (0.45, 0.65), (0.52, 0.35), (0.62, 0.8), (1.0, 0.6), (1.07, 0.35),
                      (1.2, 0.85), (1.8, 0.6), (2.2, 0)], nasal=0.7, vib=(5.0, 0.018))
    elif cue == 6:  # a giggle: one quick "hi"
        t0 = 0.004
        s = syllable(n, t0, t0 + 0.056, [(0, 680), (t0, 680), (t0 + 0.025, 740), (t0 + 0.056, 660)],
                     [(0, 'i'), (t0 + 0.02, 'e'), (1, 'e')],
                     [(0, 0), (t0, 0), (t0 + 0.01, 1.0), (t0 + 0.035, 0.4), (t0 + 0.056, 0)], vib=(0.1, 0.0))
        s += 0.4 * noise_band(n, 2000, 6000, 60) * smooth_env(n, [(0, 0), (t0 - 0.003, 0), (t0 + 0.003, 1), (t0 + 0.015, 0)])
    elif cue == 7:  # "ah!" - delighted
        s = syllable(n, 0, 0.6, [(0, 460), (0.08, 600), (0.25, 560), (0.55, 420)], [(0, 'a'), (0.6, 'a')],
                     [(0, 0), (0.03, 0), (0.07, 1.0), (0.25, 0.75), (0.6, 0), (0.84, 0)], vib=(6, 0.015))
        s += 0.3 * noise_band(n, 800, 3500, 71) * smooth_env(n, [(0, 0), (0.02, 0), (0.05, 1), (0.09, 0)])
    else:
        raise ValueError(cue)
    # loudness: the same RMS over the loud part of each clip, peaks at most -1.5 dBFS
    frame = 1024
    rms = np.array([np.sqrt(np.mean(s[i:i + frame] ** 2)) for i in range(0, n - frame, frame)])
    loud = rms[rms > rms.max() * 0.25]
    s *= 0.11 / np.sqrt(np.mean(loud ** 2))
    if cue in (1, 6):
        # The ear sums loudness over about 200 ms: a sound of 60 ms sounds
        # softer than a longer one at the same level, so these two go up by
        # 2.5 dB (as far as keeps every clip's level within 3 dB of the rest).
        s *= 10 ** (2.5 / 20)
    peak = np.max(np.abs(s))
    if peak > 0.84:
        s *= 0.84 / peak
    # fades against clicks, and exact silence at both ends
    fade = int(0.006 * SR)
    ramp = 0.5 - 0.5 * np.cos(np.pi * np.arange(fade) / fade)
    s[:fade] *= ramp
    s[-fade:] *= ramp[::-1]
    s[:8] = 0
    s[-8:] = 0
    q = np.clip(np.floor(s * 32767 + 0.5), -32767, 32767).astype(np.int16)
    return np.stack([q, q], -1)


# --------------------------------------------------------------------------
# Icon and portrait


def head_only(parts):
    return [p for p in parts if p.name.startswith(('hair.back', 'face', 'blush', 'eye', 'nose', 'mouth', 'hair.lock', 'hair.bangs', 'hair.ahoge'))]


def icon_image():
    pose = Pose(eyes='open', mouth='grin')
    parts = [Part('neck', polygon([(26.5, 44), (34.5, 44), (34.2, 58.5), (26.8, 58.5)]), SKIN, line=SKIN_LN)]
    parts += head_only(head_parts(pose))
    return render_view(parts, 64, 0.5, 0.0, 64 / 60.0)


def portrait_image():
    pose = Pose(eyes='open', mouth='grin', hand='finger', cone=(18.5, 40.5, 0.0))
    parts = body_parts() + head_parts(pose) + cone_arm_parts(pose)
    parts = [p for p in parts if not p.name.startswith(('leg', 'sock', 'shoe', 'skirt', 'hand.r', 'arm.r'))]
    parts.append(Part('badge', circle(54.6, 7.4, 4.3), RED, line=RED_LN, hi=circle(53.3, 6.1, 1.2), hi_col=(255, 196, 196)))
    return render_view(parts, 64, 2.0, 1.0, 64 / 57.0)


# --------------------------------------------------------------------------
# Docs: contact sheet and animated preview (own tiny font and GIF writer)

FONT = {  # 5 rows, mostly 3 columns
    'A': ['010', '101', '111', '101', '101'], 'B': ['110', '101', '110', '101', '110'],
    '_': ['000', '000', '000', '000', '111'], '0': ['111', '101', '101', '101', '111'],
    '1': ['010', '110', '010', '010', '111'], '2': ['110', '001', '010', '100', '111'],
    '3': ['111', '001', '011', '001', '111'], '4': ['101', '101', '111', '001', '001'],
    '5': ['111', '100', '111', '001', '111'], '6': ['111', '100', '111', '101', '111'],
    '7': ['111', '001', '010', '010', '010'], '8': ['111', '101', '111', '101', '111'],
    '9': ['111', '101', '111', '001', '111'], 'M': ['10001', '11011', '10101', '10001', '10001'],
    'U': ['101', '101', '101', '101', '111'], 'R': ['110', '101', '110', '101', '101'],
    'L': ['100', '100', '100', '100', '111'],
}


def draw_text(img, x, y, text, col, k=3):
    for ch in text:
        g = FONT[ch]
        for r in range(5):
            for c in range(len(g[r])):
                if g[r][c] == '1':
                    img[y + r * k:y + (r + 1) * k, x + c * k:x + (c + 1) * k] = col
        x += (len(g[0]) + 1) * k


def over(bg, rgba, x, y, k):
    big = rgba.repeat(k, 0).repeat(k, 1)
    h, w, _ = big.shape
    a = big[..., 3:4].astype(np.uint16)
    region = bg[y:y + h, x:x + w].astype(np.uint16)
    bg[y:y + h, x:x + w] = ((big[..., :3] * a + region * (255 - a) + 127) // 255).astype(np.uint8)


def contact_sheet(frames):
    k, gap, lab = 3, 10, 24
    cw, ch = FRAME_W * k, FRAME_H * k
    W = gap + len(frames) * (cw + gap)
    H = 2 * (lab + ch + gap) + gap
    img = np.zeros((H, W, 3), np.uint8)
    for band, (bg, fg) in enumerate((((236, 236, 230), (40, 40, 40)), ((40, 44, 56), (230, 230, 230)))):
        y0 = band * (H // 2)
        img[y0:y0 + H // 2] = bg
        for i, (name, rgba) in enumerate(frames):
            x = gap + i * (cw + gap)
            draw_text(img, x + 2, y0 + gap, name, fg)
            yy = y0 + gap + lab
            # the lap line: row 126 lies on the top edge of the window below
            img[yy + 126 * k:yy + 126 * k + 1, x - gap // 2:x + cw + gap // 2] = (128, 128, 128)
            over(img, rgba, x, yy, k)
    return img


def gif_bytes(images, delays_cs):
    h, w, _ = images[0].shape
    allpix = np.concatenate([im.reshape(-1, 3) for im in images])
    codes = allpix[:, 0].astype(np.uint32) << 16 | allpix[:, 1].astype(np.uint32) << 8 | allpix[:, 2]
    pal = np.unique(codes)
    assert len(pal) <= 256, len(pal)
    palette = np.zeros((256, 3), np.uint8)
    palette[:len(pal), 0] = pal >> 16
    palette[:len(pal), 1] = (pal >> 8) & 255
    palette[:len(pal), 2] = pal & 255
    out = bytearray(b'GIF89a' + struct.pack('<HHBBB', w, h, 0xF7, 0, 0) + palette.tobytes())
    out += b'\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00'
    for im, d in zip(images, delays_cs):
        c = im[..., 0].astype(np.uint32) << 16 | im[..., 1].astype(np.uint32) << 8 | im[..., 2]
        idx = np.searchsorted(pal, c.reshape(-1)).astype(np.uint8)
        out += b'\x21\xF9\x04\x04' + struct.pack('<H', d) + b'\x00\x00'
        out += b'\x2C' + struct.pack('<HHHHB', 0, 0, w, h, 0)
        out += b'\x08' + _lzw(idx.tobytes(), 8)
    out += b'\x3B'
    return bytes(out)


def _lzw(data, min_size):
    clear, eoi = 1 << min_size, (1 << min_size) + 1
    size = min_size + 1
    table = {bytes([i]): i for i in range(clear)}
    nxt = eoi + 1
    bits = 0
    nbits = 0
    out = bytearray()

    def emit(code):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(bits & 255)
            bits >>= 8
            nbits -= 8
    emit(clear)
    w = b''
    for b in data:
        wc = w + bytes([b])
        if wc in table:
            w = wc
            continue
        emit(table[w])
        if nxt < 4096:
            table[wc] = nxt
            nxt += 1
            if nxt > (1 << size) and size < 12:
                size += 1
        else:
            emit(clear)
            table = {bytes([i]): i for i in range(clear)}
            nxt = eoi + 1
            size = min_size + 1
        w = bytes([b])
    if w:
        emit(table[w])
    emit(eoi)
    if nbits:
        out.append(bits & 255)
    blocks = bytearray()
    for i in range(0, len(out), 255):
        blocks.append(len(out[i:i + 255]))
        blocks += out[i:i + 255]
    return bytes(blocks) + b'\x00'


def preview(frames):
    k = 2
    W, H = 110, 216
    fx, fy = 26, 6
    base = np.zeros((H, W, 3), np.uint8)
    base[:] = (88, 140, 156)
    top = fy + 126
    base[top:, 4:W - 4] = (240, 240, 236)
    base[top:top + 12, 4:W - 4] = (64, 96, 170)
    base[top + 3:top + 9, W - 14:W - 8] = (230, 80, 70)
    d = dict(frames)
    seq = [('MURLA_A_1', 150), ('MURLA_A_2', 6), ('MURLA_A_3', 10), ('MURLA_A_1', 150), ('MURLA_A_2', 6), ('MURLA_A_3', 10),
           ('MURLA_A_1', 120), ('MURLA_B_1', 12), ('MURLA_B_2', 200), ('MURLA_B_1', 15), ('MURLA_A_2', 6), ('MURLA_A_3', 10),
           ('MURLA_A_1', 120), ('MURLA_B_6', 6), ('MURLA_B_5', 150), ('MURLA_B_9', 10), ('MURLA_B_10', 10), ('MURLA_B_11', 10),
           ('MURLA_B_10', 10), ('MURLA_B_11', 10), ('MURLA_B_10', 200), ('MURLA_B_7', 6), ('MURLA_B_6', 6), ('MURLA_A_2', 6),
           ('MURLA_A_3', 10)]
    images = []
    for name, _ in seq:
        im = base.copy()
        over(im, d[name], fx, fy, 1)
        images.append(im.repeat(k, 0).repeat(k, 1))
    return gif_bytes(images, [c for _, c in seq])


# --------------------------------------------------------------------------


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--out', default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    ap.add_argument('--no-docs', action='store_true')
    ap.add_argument('--only', default='')
    args = ap.parse_args()
    res = os.path.join(args.out, 'resources')
    frames = []
    for name, pose in FRAMES:
        rgba = render_frame(pose)
        frames.append((name, rgba))
        write(os.path.join(res, 'frames', name + '.png'), png_bytes(rgba))
    if args.only == 'frames':
        return
    for cue in range(1, 8):
        write(os.path.join(res, 'sounds', 'MURLE_SOUND_%d.wav' % cue), wav_bytes(sound(cue), cue))
    write(os.path.join(res, 'icon', 'MAINICON.ico'), ico_bytes(icon_image()))
    write(os.path.join(res, 'about', 'portrait.png'), png_bytes(portrait_image()))
    for kind in ('fade', 'sounds', 'autostart', 'about', 'close'):
        write(os.path.join(res, 'glyphs', kind + '.bmp'), bmp24_bytes(glyph(kind)))
    if not args.no_docs:
        docs = os.path.join(args.out, 'docs')
        write(os.path.join(docs, 'frames-contact-sheet.png'), png_rgb_bytes(contact_sheet(frames)))
        write(os.path.join(docs, 'preview.gif'), preview(frames))


if __name__ == '__main__':
    main()
