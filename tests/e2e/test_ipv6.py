"""IPv6 on [::1]: vsftpd and pyftpdlib serving ::1 only; files travel byte-identical over EPSV
and EPRT, and vorn opened with ftp://[::1]:PORT/ lists the directory.
"""
import hashlib
import os
import re
import subprocess
import sys

import pytest

from conftest import BUILD_DIR as BUILD, SOURCE_DIR as SOURCE
sys.path.insert(0, os.path.join(SOURCE, "tests", "servers"))

from launchers import ipv6_problem, start_pyftpdlib, start_vsftpd  # noqa: E402

DRIVER = os.path.join(BUILD, "tests", "xfer_driver")
SIZE = 1024 * 1024 + 3

pytestmark = pytest.mark.skipif(ipv6_problem() is not None, reason=str(ipv6_problem()))


def run(port, *args):
    p = subprocess.run([DRIVER, "--host", "::1", "--port", str(port), "--timeout", "10", *args],
                       capture_output=True, text=True, timeout=120, errors="replace")
    m = re.search(r"^result (\d+)$", p.stdout, re.M)
    return (int(m.group(1)) if m else None), p.stderr


def sha(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


@pytest.fixture(scope="module", params=["vsftpd", "pyftpdlib"])
def server(request, tmp_path_factory):
    root = tmp_path_factory.mktemp(request.param + "6")
    (root / "mid").write_bytes(os.urandom(SIZE))
    (root / "pub").mkdir()
    (root / "pub" / "six.txt").write_bytes(b"6\n")
    os.makedirs(root / "incoming", exist_ok=True)
    start = start_vsftpd if request.param == "vsftpd" else start_pyftpdlib
    srv = start(str(root), host="::1")
    srv.root = root
    yield srv
    srv.stop()


@pytest.mark.parametrize("mode,command", [("--passive", "(-)EPSV"), ("--active", "(-)EPRT |2|::1|")])
def test_files_travel_identical_over_ipv6(server, tmp_path, mode, command):
    local = tmp_path / "mid"
    rc, log = run(server.port, mode, "get", "/mid", str(local), str(SIZE))
    assert rc == 0, log
    assert sha(local) == sha(server.root / "mid")
    assert command in log and "(-)PASV" not in log and "(-)PORT" not in log, log
    rc, log = run(server.port, mode, "put", str(local), "/incoming/back" + mode[2:])
    assert rc == 0, log
    assert sha(server.root / "incoming" / ("back" + mode[2:])) == sha(local)


def test_bracketed_url_lists(server, tmux, program, tmp_path):
    home = tmp_path / "home"
    (home / ".vorn").mkdir(parents=True)
    t = tmux([program("vorn"), "ftp://[::1]:%d/pub/" % server.port], width=100, height=30,
             env={"HOME": str(home)}, cwd=str(home))
    t.wait_for("six.txt", timeout=30)
