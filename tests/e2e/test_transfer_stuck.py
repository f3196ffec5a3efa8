"""Servers that get stuck in the middle of a transfer: one that stops reading an upload, one that
never opens the active data connection it promised, one that refuses it after its 150. Each wait
must end (by the stall rule or the accept time-out) in a failure, never a hang.

The tiny server here does just enough FTP for that; the scripted server covers the rest.
"""
import os
import socket
import subprocess
import sys
import threading
import time

import pytest

from conftest import BUILD_DIR

DRIVER = os.path.join(BUILD_DIR, "tests", "xfer_driver")


class StuckServer:
    """Logs anyone in; RETR and STOR get a 150 and then `behaviour`."""

    def __init__(self, behaviour):
        self.behaviour = behaviour
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(4)
        self.port = self.sock.getsockname()[1]
        self.held = []
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                c, _ = self.sock.accept()
            except OSError:
                return
            threading.Thread(target=self.session, args=(c,), daemon=True).start()

    def session(self, c):
        f = c.makefile("rb")
        say = lambda text: c.sendall((text + "\r\n").encode())  # noqa: E731
        say("220 stuck server")
        pasv = None
        for raw in f:
            word = raw.decode("latin-1").strip().split(" ")[0].upper()
            if word == "USER":
                say("331 Password please.")
            elif word == "PASS":
                say("230 Logged in.")
            elif word == "PASV":
                pasv = socket.socket()
                pasv.bind(("127.0.0.1", 0))
                pasv.listen(1)
                p = pasv.getsockname()[1]
                say("227 Entering Passive Mode (127,0,0,1,%d,%d)" % (p // 256, p % 256))
            elif word in ("PORT", "TYPE", "CWD"):
                say("200 OK.")
            elif word == "SYST":
                say("215 UNIX Type: L8")
            elif word in ("RETR", "STOR"):
                say("150 Here it comes.")
                if self.behaviour == "no-read" and pasv:
                    d, _ = pasv.accept()
                    d.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
                    self.held.append(d)  # accepted, never read
                elif self.behaviour == "refuse":
                    say("425 Cannot open data connection.")
                # "no-connect": the active connection never comes
            else:
                say("502 No.")

    def stop(self):
        self.sock.close()
        for d in self.held:
            d.close()


def run(port, *args, timeout=60):
    start = time.monotonic()
    p = subprocess.run([DRIVER, "--port", str(port), "--timeout", "1", "--max-restarts", "0",
                        *args], capture_output=True, text=True, timeout=timeout, errors="replace")
    rc = int(p.stdout.split()[-1]) if p.stdout.startswith("result") else None
    return rc, p.stderr, time.monotonic() - start


@pytest.mark.parametrize("behaviour,mode,command,bound", [
    ("no-read", "--passive", "put", 30),    # stall rule: 5 x network-timeout without REST
    ("no-connect", "--active", "get", 10),  # the accept waits network-timeout, not for ever
    ("refuse", "--active", "get", 10),      # the 425 ends the wait at once
])
def test_stuck_transfer_fails_in_bounded_time(tmp_path, behaviour, mode, command, bound):
    srv = StuckServer(behaviour)
    try:
        local = tmp_path / "file"
        if command == "put":
            local.write_bytes(os.urandom(32 << 20))  # far more than the socket buffers hold
            args = ["put", str(local), "/up"]
        else:
            args = ["get", "/file", str(local)]
        rc, log, secs = run(srv.port, mode, *args)
        assert rc == 2, log
        assert secs < bound, log
        if command == "get":
            assert not local.exists()
    finally:
        srv.stop()


def test_skip_key_works_while_an_upload_is_blocked(tmp_path):
    # The server stops reading: "s" is still seen between bounded writes. It sends no closing
    # reply either, so the wait for one (10 s) ends the control connection.
    srv = StuckServer("no-read")
    try:
        local = tmp_path / "file"
        local.write_bytes(os.urandom(32 << 20))
        rc, log, secs = run(srv.port, "--timeout", "60", "--key-after", "0:s", "put", str(local),
                            "/up")
        assert rc == 3, log
        assert secs < 20, log
    finally:
        srv.stop()
