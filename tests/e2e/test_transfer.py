"""Data transfers against real servers (vsftpd and pyftpdlib on loopback): files of every small
size travel byte-identical both ways over passive and active connections, a partial download
resumes with REST, ASCII transfers convert line ends, and finished files reach the transfer log.
Large files are the benchmark's business (bench/transfer_bench.py).
"""
import hashlib
import os
import re
import subprocess
import sys

import pytest

from conftest import BUILD_DIR as BUILD, SOURCE_DIR as SOURCE
sys.path.insert(0, os.path.join(SOURCE, "tests", "servers"))

from launchers import start_pyftpdlib, start_vsftpd  # noqa: E402

DRIVER = os.path.join(BUILD, "tests", "xfer_driver")
SIZES = {"zero": 0, "one": 1, "mid": 3 * 1024 * 1024 + 17}


def run(port, *args, timeout=120):
    p = subprocess.run([DRIVER, "--port", str(port), "--timeout", "10", *args],
                       capture_output=True, text=True, timeout=timeout, errors="replace")
    m = re.search(r"^result (\d+)$", p.stdout, re.M)
    return (int(m.group(1)) if m else None), p.stderr


def sha(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


@pytest.fixture(scope="module", params=["vsftpd", "pyftpdlib"])
def server(request, tmp_path_factory):
    root = tmp_path_factory.mktemp(request.param)
    for name, size in SIZES.items():
        (root / name).write_bytes(os.urandom(size))
    (root / "text.txt").write_bytes(b"first line\nsecond\n\nlast\n")
    os.makedirs(root / "incoming", exist_ok=True)
    # pyftpdlib's anonymous user may set file times ("T"), for MFMT.
    srv = start_vsftpd(str(root)) if request.param == "vsftpd" else \
        start_pyftpdlib(str(root), anonymous_perm="elradfmwT")
    srv.root = root
    yield srv
    srv.stop()


# --sendfile: uploads through sendfile (off by default, the benchmark compares both).
@pytest.mark.parametrize("mode", ["--passive", "--active", "--sendfile"])
def test_files_travel_identical_both_ways(server, tmp_path, mode):
    for name in SIZES:
        local = tmp_path / name
        rc, log = run(server.port, mode, "get", "/" + name, str(local), str(SIZES[name]))
        assert rc == 0, log
        assert sha(local) == sha(server.root / name), name
        target = "%s%s" % (name, mode.replace("-", "_"))
        rc, log = run(server.port, mode, "put", str(local), "/incoming/" + target)
        assert rc == 0, log
        assert sha(server.root / "incoming" / target) == sha(local), name


def test_partial_download_resumes_with_rest(server, tmp_path):
    local = tmp_path / "mid"
    whole = (server.root / "mid").read_bytes()
    local.write_bytes(whole[:1048576])
    rc, log = run(server.port, "get", "/mid", str(local), str(len(whole)))
    assert rc == 0, log
    # The restart comes 4 KiB before the local end: those bytes are compared first.
    assert "(-)REST %d" % (1048576 - 4096) in log
    assert sha(local) == sha(server.root / "mid")


def test_ascii_mode_keeps_unix_line_ends_and_never_resumes(server, tmp_path):
    local = tmp_path / "text.txt"
    local.write_bytes(b"first")  # a partial copy: offsets mean nothing in ASCII mode
    rc, log = run(server.port, "--ascii", "get", "/text.txt", str(local))
    assert rc == 0, log
    assert "(-)REST" not in log
    assert local.read_bytes() == (server.root / "text.txt").read_bytes()
    rc, log = run(server.port, "--ascii", "put", str(local), "/incoming/text-back.txt")
    assert rc == 0, log
    # The wire carries CR LF: vsftpd (ascii_upload_enable off) stores it as sent, pyftpdlib
    # converts back to LF.
    sent = local.read_bytes()
    stored = sent.replace(b"\n", b"\r\n") if server.name == "vsftpd" else sent
    assert (server.root / "incoming" / "text-back.txt").read_bytes() == stored


def test_finished_transfer_is_logged(server, tmp_path):
    log_file = tmp_path / "vorn.fls"
    rc, log = run(server.port, "--log", str(log_file), "get", "/one", str(tmp_path / "one"), "1")
    assert rc == 0, log
    line = log_file.read_text()
    # "20/12/26 03:10        1 (   123 B/s) - 127.0.0.1:/one"
    assert re.fullmatch(r"\d\d/\d\d/\d\d \d\d:\d\d        1 \( *\d+ B/s\) - 127\.0\.0\.1:/one\n",
                        line), line


def test_size_and_time_come_from_the_server(server, tmp_path):
    # SIZE and MDTM where offered (both servers): the exact size and the server's time on the
    # local copy; MFMT after an upload where offered (pyftpdlib only).
    os.utime(server.root / "one", (1000000000, 1000000000))
    local = tmp_path / "one"
    rc, log = run(server.port, "get", "/one", str(local))
    assert rc == 0, log
    assert "(-)SIZE /one" in log and "(-)MDTM /one" in log, log
    assert local.stat().st_mtime == 1000000000
    os.utime(local, (1200000000, 1200000000))
    rc, log = run(server.port, "put", str(local), "/incoming/stamped")
    assert rc == 0, log
    if server.name == "pyftpdlib":
        assert "(-)MFMT 20080110212000 stamped" in log, log
        assert (server.root / "incoming" / "stamped").stat().st_mtime == 1200000000
    else:
        assert "MFMT" not in log
