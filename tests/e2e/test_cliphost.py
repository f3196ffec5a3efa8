"""cliphost serves the clipboard to several client processes of the user.

The clients are the unit-test program in its client mode (ClipTool.Run with
VORN_CLIP_TOOL set). Every test runs its servers under a tag of its own
(VORN_CLIP_TAG), so it never meets the user's own cliphost.
"""

import glob
import itertools
import os
import signal
import struct
import subprocess
import tempfile
import time

import pytest

from conftest import program_path
from harness import wait_until

# The head of the control block: magic (written last, once the server is ready), the
# server's process id, then the request word and the number of the last request done.
CONTROL = struct.Struct("<IIQQ")
MAGIC = 0x564f4350


@pytest.fixture
def clip(request):
    """Starts servers and runs clients under one private tag; cleans up after the test."""
    tag = "e2e%d%s" % (os.getpid(), request.node.name[-12:].replace("[", "").replace("]", ""))
    tag = "".join(c for c in tag if c.isalnum())[:32]
    env = dict(os.environ, VORN_CLIP_TAG=tag)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    workdir = tempfile.mkdtemp(prefix="vorn-clip-")
    servers = []
    outputs = itertools.count()

    class Clip:
        def server(self, *args):
            p = subprocess.Popen([program_path("cliphost")] + list(args), env=env,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            servers.append(p)
            wait_ready(p)
            return p

        def start_client(self, op, timeout_ms=2000):
            """Starts one client process; .result(proc) reads what it reported."""
            out = os.path.join(workdir, "client%d" % next(outputs))
            cenv = dict(env, VORN_CLIP_TOOL=op, VORN_CLIP_TOOL_OUT=out,
                        VORN_CLIP_TIMEOUT_MS=str(timeout_ms))
            p = subprocess.Popen([program_path("unit_toolkit"), "--gtest_filter=ClipTool.Run"],
                                 env=cenv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            p.out = out
            return p

        def result(self, p, timeout=30):
            p.wait(timeout=timeout)
            assert p.returncode == 0, p.stderr.read().decode(errors="replace")
            with open(p.out) as f:
                return f.read().strip()

        def client(self, op, timeout_ms=2000):
            return self.result(self.start_client(op, timeout_ms))

        def control(self):
            """(magic, server pid, request word, last request done) of the control block,
            or None while there is none. A killed server leaves its block behind."""
            try:
                with open("/dev/shm/vorn.%d.%s.clipctl" % (os.geteuid(), tag), "rb") as f:
                    head = f.read(CONTROL.size)
            except OSError:
                return None
            return CONTROL.unpack(head) if len(head) == CONTROL.size else None

    def wait_ready(p):
        # Ready when the control block is complete and names this server, not one before
        # it; a server that ends at once is the test's to judge.
        def ready():
            ctl = c.control()
            return p.poll() is not None or (ctl is not None and ctl[:2] == (MAGIC, p.pid))

        wait_until(ready, 30, lambda: "cliphost %d to serve; control block %s"
                   % (p.pid, c.control()), interval=0.02)

    c = Clip()
    c.tag = tag
    yield c
    for p in servers:
        if p.poll() is None:
            p.kill()
        p.wait()
    for name in glob.glob("/dev/shm/*vorn.%d.%s.*" % (os.geteuid(), tag)):
        os.unlink(name)
    subprocess.run(["rm", "-rf", workdir])


def test_two_clients_share_a_text_through_one_server(clip):
    server = clip.server()
    assert clip.client("put:ftp://ftp.example.org/pub/ with 'quotes' $(x)") == "ok"
    assert clip.client("get") == "text:ftp://ftp.example.org/pub/ with 'quotes' $(x)"
    assert clip.client("put:") == "ok"
    assert clip.client("get") == "text:"
    # Many clients at once: each exchange completes in turn, none hangs.
    clients = [clip.start_client("loop:25", timeout_ms=10000) for _ in range(8)]
    assert [clip.result(p, timeout=60) for p in clients] == ["ok"] * 8
    # The server never writes clipboard text anywhere.
    server.send_signal(signal.SIGTERM)
    out, err = server.communicate(timeout=10)
    assert server.returncode == 0
    assert b"ftp.example.org" not in out + err and b"p" + b"%d" % clients[0].pid not in out + err
    # An orderly end leaves only the two lock files behind.
    left = sorted(os.path.basename(n).split(".")[-1]
                  for n in glob.glob("/dev/shm/*vorn.%d.%s.*" % (os.geteuid(), clip.tag)))
    assert left == ["cliplock", "clipsyn"]


def test_no_server_returns_at_once(clip):
    # Long time-outs: without a server the clients must not wait for them at all.
    t0 = time.monotonic()
    assert clip.client("get", timeout_ms=8000) == "none"
    assert clip.client("put:x", timeout_ms=8000) == "error 2"  # ENOENT: no server
    assert time.monotonic() - t0 < 6


def test_killed_server_is_replaced(clip):
    first = clip.server()
    assert clip.client("put:before") == "ok"
    first.kill()
    first.wait()
    # Its names are left behind, but nobody holds its lock: no server.
    t0 = time.monotonic()
    assert clip.client("get", timeout_ms=1500) == "none"
    assert time.monotonic() - t0 < 5
    second = clip.server()
    assert second.poll() is None
    assert clip.client("get") == "text:"  # the old memory went with the old server
    assert clip.client("put:after") == "ok"
    assert clip.client("get") == "text:after"


def test_stuck_server_lets_the_client_go_in_time(clip):
    server = clip.server()
    assert clip.client("put:kept") == "ok"
    server.send_signal(signal.SIGSTOP)
    try:
        t0 = time.monotonic()
        assert clip.client("get", timeout_ms=500) == "none"
        assert clip.client("put:lost", timeout_ms=500) == "error 110"  # ETIMEDOUT
        assert time.monotonic() - t0 < 8
    finally:
        server.send_signal(signal.SIGCONT)
    # Requests that were given up do not confuse the ones after them.
    assert clip.client("put:again") == "ok"
    assert clip.client("get") == "text:again"


def test_second_server_exits_1_and_the_first_keeps_serving(clip):
    first = clip.server()
    second = subprocess.run([program_path("cliphost")], env=dict(os.environ, VORN_CLIP_TAG=clip.tag),
                            capture_output=True, timeout=10)
    assert second.returncode == 1
    assert second.stdout == b"" and b"another cliphost is running" in second.stderr
    assert first.poll() is None
    assert clip.client("put:still served") == "ok"
    assert clip.client("get") == "text:still served"


def test_client_killed_mid_exchange_does_not_block_the_next(clip):
    server = clip.server()
    assert clip.client("put:kept") == "ok"
    server.send_signal(signal.SIGSTOP)
    try:
        # This client takes its turn and posts its request, then dies waiting: its request
        # is in the control block and it sleeps (after the request it sleeps only there).
        done = clip.control()[3]
        victim = clip.start_client("get", timeout_ms=10000)

        def waiting():
            with open("/proc/%d/stat" % victim.pid) as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
            return clip.control()[2] >> 8 > done and state == "S"

        wait_until(waiting, 30, lambda: "the client's request; control block %s"
                   % (clip.control(),))
        victim.kill()
        victim.wait()
    finally:
        server.send_signal(signal.SIGCONT)
    t0 = time.monotonic()
    assert clip.client("get", timeout_ms=3000) == "text:kept"
    assert time.monotonic() - t0 < 3
    # The answer nobody took is gone as well.
    assert glob.glob("/dev/shm/vorn.%d.%s.clipdata.*" % (os.geteuid(), clip.tag)) == []
