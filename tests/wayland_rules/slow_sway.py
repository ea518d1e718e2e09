"""A stand-in for sway's IPC socket whose answers can be held back, as a
busy or stopped sway holds them: it answers SUBSCRIBE, GET_CONFIG (an empty
configuration), RUN_COMMAND (every command succeeds) and GET_TREE (one
floating window, at the place the test gives).

    slow_sway.py SOCKET

Prints "ready" once it listens. Commands on standard input, one a line:
    move X Y    the window's frame's top-left corner from now on
    hold S      the next GET_TREE is answered only S seconds after it came
Reports on standard output, one a line:
    tree N      the Nth GET_TREE was answered
    run TEXT    a RUN_COMMAND, as sent
    held N      the Nth GET_TREE came and is held back
"""

import json
import os
import socket
import struct
import sys
import threading
import time

MAGIC = b"i3-ipc"
RUN_COMMAND, SUBSCRIBE, GET_TREE, GET_CONFIG = 0, 2, 4, 9

lock = threading.Lock()
state = {"x": 100, "y": 100, "trees": 0, "hold": 0.0}


def say(line):
    with lock:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


def rect(x, y, w, h):
    return {"x": x, "y": y, "width": w, "height": h}


def tree(x, y):
    # The reader needs a root, an output with its current workspace, and a
    # view (a container with a pid and no children).
    view = {"id": 10, "type": "floating_con", "pid": 4242, "name": "Perch", "focused": True, "visible": True,
            "fullscreen_mode": 0, "rect": rect(x, y + 25, 400, 300), "deco_rect": rect(0, 0, 400, 25),
            "nodes": [], "floating_nodes": []}
    workspace = {"id": 3, "type": "workspace", "name": "1", "rect": rect(0, 0, 1280, 1024), "nodes": [],
                 "floating_nodes": [view]}
    output = {"id": 2, "type": "output", "name": "HEADLESS-1", "current_workspace": "1",
              "rect": rect(0, 0, 1280, 1024), "nodes": [workspace], "floating_nodes": []}
    return {"id": 1, "type": "root", "name": "root", "rect": rect(0, 0, 1280, 1024), "nodes": [output],
            "floating_nodes": []}


def read_exact(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


def send(conn, kind, payload):
    body = json.dumps(payload).encode()
    conn.sendall(MAGIC + struct.pack("=II", len(body), kind) + body)


def serve(conn):
    try:
        while True:
            header = read_exact(conn, 14)
            if header[:6] != MAGIC:
                return
            size, kind = struct.unpack("=II", header[6:])
            payload = read_exact(conn, size).decode()
            if kind == GET_TREE:
                with lock:
                    state["trees"] += 1
                    number, hold = state["trees"], state["hold"]
                    state["hold"] = 0.0
                if hold:
                    say("held %d" % number)
                    time.sleep(hold)
                with lock:
                    x, y = state["x"], state["y"]
                send(conn, GET_TREE, tree(x, y))
                say("tree %d" % number)
            elif kind == SUBSCRIBE:
                send(conn, SUBSCRIBE, {"success": True})
            elif kind == GET_CONFIG:
                send(conn, GET_CONFIG, {"config": ""})
            elif kind == RUN_COMMAND:
                say("run %s" % payload)
                send(conn, RUN_COMMAND, [{"success": True}])
            else:
                send(conn, kind, {"success": False})
    except (EOFError, OSError):
        pass
    finally:
        conn.close()


def commands():
    for line in sys.stdin:
        words = line.split()
        with lock:
            if words[:1] == ["move"]:
                state["x"], state["y"] = int(words[1]), int(words[2])
            elif words[:1] == ["hold"]:
                state["hold"] = float(words[1])
    os._exit(0)


def main():
    path = sys.argv[1]
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path)
    server.listen(16)
    threading.Thread(target=commands, daemon=True).start()
    say("ready")
    while True:
        conn, _ = server.accept()
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    main()
