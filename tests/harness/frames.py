"""The figure's frames as the tests see them on the screen."""

import os

import png_reader
from checker import Failure

FRAMES = ["MURLA_A_%d" % i for i in range(1, 4)] + ["MURLA_B_%d" % i for i in range(1, 12)]


def body_pixel(source_dir, rows=range(80, 125), centre=(30, 100)):
    """A frame pixel below the head (or in the given rows), away from any
    edge, that is opaque in every frame, so that the cursor there is on the
    figure whatever frame is up."""
    frames = [png_reader.read_rgba(os.path.join(source_dir, "resources", "frames", name + ".png"))
              for name in FRAMES]

    def opaque(x, y):
        return all(rgba[(y * width + x) * 4 + 3] == 255 for width, _, rgba in frames)

    candidates = [(x, y) for y in rows for x in range(3, 58)
                  if all(opaque(x + dx, y + dy) for dx in (-2, 0, 2) for dy in (-2, 0, 2))]
    if not candidates:
        raise Failure("no pixel of those rows is opaque in every frame")
    return min(candidates, key=lambda p: (p[0] - centre[0]) ** 2 + (p[1] - centre[1]) ** 2)


def frame_on_black(source_dir, name, rows):
    """What the screen shows of a frame's top `rows` rows over a black
    desktop: opaque pixels as they are, transparent ones keyed out (black),
    partly transparent ones composed over the key colour."""
    width, _, rgba = png_reader.read_rgba(os.path.join(source_dir, "resources", "frames", name + ".png"))
    out = bytearray()
    for i in range(0, width * rows * 4, 4):
        r, g, b, a = rgba[i:i + 4]
        if a == 0:
            out += b"\0\0\0"
        elif a == 255:
            out += bytes((r, g, b))
        else:
            out += bytes(((s * a + (255 - a) * d + 255) >> 8) for s, d in ((r, 255), (g, 0), (b, 255)))
    return bytes(out)
