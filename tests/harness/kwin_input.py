"""Keys and pointer on headless KWin through its fake-input protocol
(org_kde_kwin_fake_input), spoken directly on the Wayland socket: KWin 5.27
has no virtual-keyboard protocol, so wtype cannot type there. KWin offers it
to every client only when started with KWIN_WAYLAND_NO_PERMISSION_CHECKS=1:
compositors.start_kwin(open_restricted=True).

    with FakeInput(desk.client_env()) as fake:
        fake.keys_down(KEY_LEFTCTRL, KEY_LEFTSHIFT, KEY_F12)
        fake.keys_up(KEY_F12, KEY_LEFTSHIFT, KEY_LEFTCTRL)
"""

import os
import socket
import struct

# Linux input event codes.
KEY_LEFTCTRL, KEY_LEFTSHIFT, KEY_F12 = 29, 42, 88
BTN_LEFT, BTN_RIGHT = 0x110, 0x111

_DISPLAY, _REGISTRY = 1, 2
_INTERFACE = "org_kde_kwin_fake_input"
# Its requests, by opcode.
_AUTHENTICATE, _BUTTON, _MOTION_ABSOLUTE, _KEYBOARD_KEY = 0, 2, 9, 10


def _string(text):
    data = text.encode() + b"\0"
    return struct.pack("=I", len(data)) + data + b"\0" * (-len(data) % 4)


def _fixed(value):
    return struct.pack("=i", int(round(value * 256)))


class FakeInput:
    def __init__(self, env):
        path = env["WAYLAND_DISPLAY"]
        if not path.startswith("/"):
            path = os.path.join(env["XDG_RUNTIME_DIR"], path)
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(30)
        self.sock.connect(path)
        self.buffer = b""
        self.next_id = 3
        self._send(_DISPLAY, 1, struct.pack("=I", _REGISTRY))  # wl_display.get_registry
        found = None
        for sender, opcode, body in self._until_synced():
            if sender == _REGISTRY and opcode == 0:  # wl_registry.global
                name, size = struct.unpack_from("=II", body)
                interface = body[8:8 + size - 1].decode()
                version = struct.unpack_from("=I", body, 8 + size + (-size % 4))[0]
                if interface == _INTERFACE:
                    found = (name, min(version, 4))
        if found is None or found[1] < 4:
            raise RuntimeError("KWin offers no %s (version 4, with keys)" % _INTERFACE)
        self.fake = self._new_id()
        self._send(_REGISTRY, 0, struct.pack("=I", found[0]) + _string(_INTERFACE) +
                   struct.pack("=II", found[1], self.fake))  # wl_registry.bind
        self._send(self.fake, _AUTHENTICATE, _string("murla tests") + _string("the tests' input"))
        self.sync()

    def _new_id(self):
        self.next_id += 1
        return self.next_id - 1

    def _send(self, target, opcode, body):
        self.sock.sendall(struct.pack("=II", target, ((8 + len(body)) << 16) | opcode) + body)

    def _events(self):
        while True:
            while len(self.buffer) < 8 or len(self.buffer) < (struct.unpack_from("=I", self.buffer, 4)[0] >> 16):
                chunk = self.sock.recv(65536)
                if not chunk:
                    raise RuntimeError("KWin closed the Wayland connection")
                self.buffer += chunk
            sender, word = struct.unpack_from("=II", self.buffer)
            size, opcode = word >> 16, word & 0xFFFF
            body, self.buffer = self.buffer[8:size], self.buffer[size:]
            if sender == _DISPLAY and opcode == 0:  # wl_display.error
                raise RuntimeError("Wayland error: %r" % body)
            yield sender, opcode, body

    def _until_synced(self):
        callback = self._new_id()
        self._send(_DISPLAY, 0, struct.pack("=I", callback))  # wl_display.sync
        for sender, opcode, body in self._events():
            if sender == callback:
                return
            yield sender, opcode, body

    def sync(self):
        """Returns once KWin has handled everything sent so far."""
        for _ in self._until_synced():
            pass

    def keys_down(self, *codes):
        for code in codes:
            self._send(self.fake, _KEYBOARD_KEY, struct.pack("=II", code, 1))
        self.sync()

    def keys_up(self, *codes):
        for code in codes:
            self._send(self.fake, _KEYBOARD_KEY, struct.pack("=II", code, 0))
        self.sync()

    def move_to(self, x, y):
        self._send(self.fake, _MOTION_ABSOLUTE, _fixed(x) + _fixed(y))
        self.sync()

    def click(self, button=BTN_LEFT):
        for state in (1, 0):
            self._send(self.fake, _BUTTON, struct.pack("=II", button, state))
        self.sync()

    def close(self):
        self.sock.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False
