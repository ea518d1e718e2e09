"""Reads a rectangle of an X screen quickly (XGetImage through ctypes), for
watching the mascot's frames change on the screen."""

import ctypes
import ctypes.util


class _XImage(ctypes.Structure):
    _fields_ = [
        ("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
        ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
        ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
        ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong),
    ]


class NoLibrary(OSError):
    """libX11 is not installed."""


_ZPIXMAP = 2
_ALL_PLANES = 0xFFFFFFFFFFFFFFFF


class Screen:
    def __init__(self, display):
        name = ctypes.util.find_library("X11")
        if name is None:
            raise NoLibrary("libX11 not found (Debian: libx11-6)")
        self.x = ctypes.CDLL(name)
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XGetImage.restype = ctypes.POINTER(_XImage)
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                     ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XFree.argtypes = [ctypes.c_void_p]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.x.XOpenDisplay(display.encode())
        if not self.display:
            raise OSError("cannot open display " + display)
        self.root = self.x.XDefaultRootWindow(self.display)

    def grab(self, left, top, width, height):
        """The rectangle's pixels as RGB bytes, rows top-down."""
        image = self.x.XGetImage(self.display, self.root, left, top, width, height, _ALL_PLANES, _ZPIXMAP)
        if not image:
            raise OSError("XGetImage failed")
        img = image.contents
        if img.bits_per_pixel != 32:
            raise OSError("only 32-bit pixels are read")
        row_bytes = img.bytes_per_line
        raw = ctypes.string_at(img.data, row_bytes * height)
        self.x.XFree(img.data)
        self.x.XFree(image)
        out = bytearray(width * height * 3)
        for y in range(height):
            line = raw[y * row_bytes:y * row_bytes + width * 4]
            out[y * width * 3:(y + 1) * width * 3:3] = line[2::4]  # red
            out[y * width * 3 + 1:(y + 1) * width * 3:3] = line[1::4]  # green
            out[y * width * 3 + 2:(y + 1) * width * 3:3] = line[0::4]  # blue
        return bytes(out)

    def close(self):
        if self.display:
            self.x.XCloseDisplay(self.display)
            self.display = None
