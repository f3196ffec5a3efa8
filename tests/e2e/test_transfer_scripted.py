"""Data transfers against the scripted server: what no real server does on request.

Each test drives the transfer driver (one login, one transfer) and checks the result, the
local file and the commands the server received.
"""
import os
import subprocess
import sys
import time

import pytest

from conftest import BUILD_DIR as BUILD, SOURCE_DIR as SOURCE
from harness import wait_until
sys.path.insert(0, os.path.join(SOURCE, "tests", "servers"))

from scripted_ftp import ScriptedServer  # noqa: E402

DRIVER = os.path.join(BUILD, "tests", "xfer_driver")
DATA = "".join(chr(i % 251) for i in range(5000))  # binary-looking, latin-1 safe


def run(port, *args, timeout=60):
    p = subprocess.run([DRIVER, "--port", str(port), "--timeout", "1", *args],
                       capture_output=True, text=True, timeout=timeout,
                       encoding="latin-1")
    result = None
    for line in p.stdout.splitlines():
        if line.startswith("result "):
            result = int(line.split()[1])
    return result, p.stderr


@pytest.fixture
def server():
    servers = []

    def start(**script):
        script.setdefault("tree", {"/pub": None, "/pub/data.bin": DATA})
        srv = ScriptedServer(script).start()
        servers.append(srv)
        return srv

    yield start
    for s in servers:
        s.stop()


def commands(srv, word):
    return [c for c in srv.commands if c.split(" ")[0] == word]


def test_pasv_naming_another_host_still_goes_to_the_control_peer(server, tmp_path):
    # The server listens on 127.0.0.1 only, so a connection to 127.0.0.2 would fail.
    srv = server(pasv_host="127,0,0,2")
    out = tmp_path / "data.bin"
    rc, log = run(srv.port, "get", "/pub/data.bin", str(out), str(len(DATA)))
    assert rc == 0, log
    assert out.read_bytes() == DATA.encode("latin-1")
    assert "127.0.0.2" in log  # the differing address is reported


@pytest.mark.parametrize("reply", [
    "227 Entering Passive Mode (300,0,0,1,4,1)",
    "227 Entering Passive Mode (127,0,0,1,4)",
])
def test_unusable_pasv_reply_fails_and_leaves_no_file(server, tmp_path, reply):
    srv = server(pasv_reply=reply)
    out = tmp_path / "data.bin"
    rc, log = run(srv.port, "get", "/pub/data.bin", str(out))
    assert rc == 2, log
    assert not commands(srv, "RETR")
    assert not out.exists()  # created for this transfer, nothing arrived


@pytest.mark.parametrize("mode", ["--passive", "--active"])
def test_partial_file_resumes_with_rest(server, tmp_path, mode):
    srv = server()
    out = tmp_path / "data.bin"
    out.write_bytes(DATA[:4500].encode("latin-1"))
    rc, log = run(srv.port, mode, "get", "/pub/data.bin", str(out), str(len(DATA)))
    assert rc == 0, log
    # The restart comes 4 KiB before the local end, and those bytes are compared first.
    assert commands(srv, "REST") == ["REST 404"]
    assert out.read_bytes() == DATA.encode("latin-1")


def test_refused_rest_rewrites_from_zero(server, tmp_path):
    srv = server(rest=False)
    out = tmp_path / "data.bin"
    out.write_bytes(b"x" * 1000)  # not even a prefix of the file: it must all go
    rc, log = run(srv.port, "get", "/pub/data.bin", str(out), str(len(DATA)))
    assert rc == 0, log
    assert out.read_bytes() == DATA.encode("latin-1")


def test_refused_download_leaves_the_local_file_untouched(server, tmp_path):
    srv = server()
    out = tmp_path / "keep.txt"
    out.write_bytes(b"precious contents")
    rc, log = run(srv.port, "--from-zero", "get", "/pub/missing", str(out))
    assert rc == 3, log
    assert out.read_bytes() == b"precious contents"


def test_failed_cwd_leaves_no_new_file(server, tmp_path):
    srv = server()
    out = tmp_path / "new.bin"
    rc, log = run(srv.port, "get", "/nodir/data.bin", str(out))
    assert rc == 3, log
    assert not out.exists()


def test_reset_data_connection_fails_keeps_partial_then_resumes(server, tmp_path):
    srv = server(data_reset_after=2000)
    out = tmp_path / "data.bin"
    rc, log = run(srv.port, "get", "/pub/data.bin", str(out), str(len(DATA)))
    assert rc == 2, log
    part = out.read_bytes()
    assert len(part) <= 2000 and DATA.encode("latin-1").startswith(part)
    del srv.script["data_reset_after"]
    rc, log = run(srv.port, "get", "/pub/data.bin", str(out), str(len(DATA)))
    assert rc == 0, log
    assert out.read_bytes() == DATA.encode("latin-1")
    # A partial file of at most 4 KiB is compared whole with a transfer from the start.
    assert commands(srv, "REST") == []


def test_listing_never_resumes_and_replaces_old_content(server, tmp_path):
    srv = server()
    out = tmp_path / "listing"
    out.write_bytes(b"stale line that is longer than the listing itself\r\n" * 40)
    rc, log = run(srv.port, "list", str(out))
    assert rc == 0, log
    assert not commands(srv, "REST")
    text = out.read_bytes().decode("latin-1")
    assert text.endswith(" pub\r\n") and "stale" not in text


def test_upload_arrives_whole(server, tmp_path):
    srv = server()
    src = tmp_path / "up.bin"
    src.write_bytes(DATA.encode("latin-1") * 20)
    rc, log = run(srv.port, "put", str(src), "/pub/up.bin")
    assert rc == 0, log
    assert srv.script["tree"]["/pub/up.bin"] == DATA * 20


def test_missing_upload_source_is_skipped(server, tmp_path):
    srv = server()
    rc, log = run(srv.port, "put", str(tmp_path / "nothing"), "/pub/x")
    assert rc == 3, log
    assert not commands(srv, "STOR")


# A data connection that stays silent: the key is seen between waits.
@pytest.mark.parametrize("key,command,expected", [
    ("s", "get", 3),   # skip
    ("q", "get", 4),   # stop
    ("E", "list", 4),  # Esc stops a listing
])
def test_keys_during_a_silent_transfer(server, tmp_path, key, command, expected):
    srv = server(data_stall=4)
    out = tmp_path / "out"
    args = ["get", "/pub/data.bin", str(out)] if command == "get" else ["list", str(out)]
    rc, log = run(srv.port, "--key-after", "0:" + key, *args)
    assert rc == expected, log


def test_esc_does_not_stop_a_file_transfer(server, tmp_path):
    srv = server(data_stall=3)
    out = tmp_path / "out"
    rc, log = run(srv.port, "--timeout", "10", "--key-after", "0:E",
                  "get", "/pub/data.bin", str(out), str(len(DATA)))
    assert rc == 0, log
    assert out.read_bytes() == DATA.encode("latin-1")


def test_stalled_transfer_reconnects_and_gives_up_when_bounded(server, tmp_path):
    # network-timeout 1 s without REST accepted: the limit is 5 s of silence.
    srv = server(data_stall=30)
    out = tmp_path / "out"
    rc, log = run(srv.port, "--max-restarts", "1", "get", "/pub/data.bin", str(out))
    assert rc == 2, log
    assert srv.commands.count("#connect") == 2  # the stall closed the control connection


def test_active_mode_turns_away_a_stranger(server, tmp_path):
    # A slow server gives a stranger on 127.0.0.2 time to connect to our PORT address first.
    import socket
    import threading

    srv = server(slow=0.3)
    stranger = {}

    def intrude():
        ports = wait_until(lambda: [c for c in srv.commands if c.startswith("PORT ")], 20,
                           "a PORT command", interval=0.01)
        nums = [int(x) for x in ports[0][5:].split(",")]
        s = socket.socket()
        s.bind(("127.0.0.2", 0))
        try:
            s.connect(("127.0.0.1", nums[4] * 256 + nums[5]))
            s.sendall(b"EVIL" * 1000)
            stranger["connected"] = True
        except OSError:
            pass
        stranger["sock"] = s

    t = threading.Thread(target=intrude)
    t.start()
    out = tmp_path / "data.bin"
    rc, log = run(srv.port, "--active", "get", "/pub/data.bin", str(out), str(len(DATA)))
    t.join()
    assert stranger.get("connected"), "the stranger did not get in line"
    assert rc == 0, log
    assert out.read_bytes() == DATA.encode("latin-1")


def test_short_file_with_226_is_done_only_when_its_size_was_an_estimate(server, tmp_path):
    # A listed size is an estimate (VMS blocks, a file that shrank): 226 at the end of the
    # data makes it done, without a retry.
    srv = server()
    out = tmp_path / "data.bin"
    rc, log = run(srv.port, "--max-restarts", "1", "get", "/pub/data.bin", str(out),
                  str(len(DATA) + 100))
    assert rc == 0, log
    assert commands(srv, "REST") == [] and len(commands(srv, "RETR")) == 1
    assert out.read_bytes() == DATA.encode("latin-1")
    # An exact size that the data does not reach: the transfer resumes (REST near what
    # arrived), gets nothing more, and gives up as a failure.
    out.unlink()
    rc, log = run(srv.port, "--max-restarts", "1", "--exact-size", "get", "/pub/data.bin",
                  str(out), str(len(DATA) + 100))
    assert rc == 2, log
    assert "REST %d" % (len(DATA) - 4096) in commands(srv, "REST")
    assert out.read_bytes() == DATA.encode("latin-1")  # what did arrive stays


def test_a_transfer_that_gets_no_answer_ends_in_bounded_time_in_all(server, tmp_path):
    # RETR gets neither a data connection nor a reply, on every new session: the restarts
    # end within a few network time-outs in all, not a few per attempt.
    srv = server(silent=["RETR"])
    out = tmp_path / "data.bin"
    start = time.monotonic()
    rc, log = run(srv.port, "get", "/pub/data.bin", str(out), str(len(DATA)))
    secs = time.monotonic() - start
    assert rc in (1, 2), log
    assert secs < 25, log  # two reply waits (5 s each) and the time-outs between; 6 took 35 s
    assert len(commands(srv, "RETR")) < 4, log


def test_a_size_reply_makes_the_size_exact(server, tmp_path):
    # The listing's estimate is the data's length, but SIZE says 100 bytes more: the exact
    # size wins, the data stops short of it, and the transfer is not done.
    srv = server(feat=["SIZE"], size_extra=100)
    out = tmp_path / "data.bin"
    rc, log = run(srv.port, "--max-restarts", "1", "get", "/pub/data.bin", str(out),
                  str(len(DATA)))
    assert rc == 2, log
    assert commands(srv, "SIZE") != []


# The control connection goes away in the middle of setting a transfer up: the send-and-read
# operation logs in again and repeats the command. A repeated PASV is all it takes; after a
# repeated REST the new session knows nothing of our data connection, so the transfer drops it
# and sets up again on a third connection. RETR is never repeated on a new session: the
# transfer sets up again there at once.
@pytest.mark.parametrize("script,connects", [
    ({"reply_421_at": {"PASV": 1}}, 2),
    ({"drop_at": {"RETR": 1}}, 2),
    ({"drop_at": {"REST": 1}}, 3),
])
def test_lost_control_connection_during_set_up(server, tmp_path, script, connects):
    srv = server(**script)
    out = tmp_path / "data.bin"
    out.write_bytes(DATA[:4500].encode("latin-1"))  # long enough for a REST
    rc, log = run(srv.port, "get", "/pub/data.bin", str(out), str(len(DATA)))
    assert rc == 0, log
    assert out.read_bytes() == DATA.encode("latin-1")
    assert srv.commands.count("#connect") == connects
