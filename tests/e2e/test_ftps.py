"""FTP over TLS against real servers on loopback: files travel byte-identical over explicit
TLS (vsftpd, pyftpdlib, proftpd, pure-ftpd) and implicit TLS (vsftpd, proftpd) with
protected data connections; a
certificate nobody vouches for is refused in unattended runs, asked about once when
interactive and remembered when trusted always; a changed certificate and one for another
host are refused, and no password is sent without TLS.
"""
import hashlib
import os
import re
import stat
import subprocess
import sys

import pytest

from conftest import BUILD_DIR as BUILD, SOURCE_DIR as SOURCE
sys.path.insert(0, os.path.join(SOURCE, "tests", "servers"))

from launchers import (make_cert, server_problem, start_proftpd, start_pureftpd,  # noqa: E402
                       start_pyftpdlib, start_vsftpd)

DRIVER = os.path.join(BUILD, "tests", "xfer_driver")
SIZE = 3 * 1024 * 1024 + 17


def run(port, *args, ca=None, home=None):
    env = dict(os.environ)
    if ca:
        env["SSL_CERT_FILE"] = ca  # the system's store, as the test makes it
    extra = ["--home", str(home)] if home else []
    p = subprocess.run([DRIVER, "--port", str(port), "--timeout", "10", *extra, *args],
                       capture_output=True, text=True, timeout=120, errors="replace", env=env)
    m = re.search(r"^result (\d+)$", p.stdout, re.M)
    return (int(m.group(1)) if m else None), p.stderr


def sha(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


@pytest.fixture(scope="module")
def certs(tmp_path_factory):
    d = str(tmp_path_factory.mktemp("certs"))
    ca = make_cert(d, "ca", cn="vorn test CA", san="CA")
    return {
        "ca": ca[0],
        "good": make_cert(d, "good", ca=ca),
        "other_host": make_cert(d, "other", cn="other.example", san="DNS:other.example", ca=ca),
        "self": make_cert(d, "self"),
        "self2": make_cert(d, "self2"),
    }


def make_root(tmp_path_factory, name):
    root = tmp_path_factory.mktemp(name)
    (root / "mid").write_bytes(os.urandom(SIZE))
    (root / "pub").mkdir()
    (root / "pub" / "a.txt").write_bytes(b"a\n")
    os.makedirs(root / "incoming", exist_ok=True)
    return root


@pytest.fixture(scope="module", params=["vsftpd", "vsftpd-implicit", "pyftpdlib", "proftpd",
                                        "proftpd-implicit", "pure-ftpd"])
def tls_server(request, certs, tmp_path_factory):
    name = request.param.split("-implicit")[0]
    implicit = request.param.endswith("implicit")
    if name in ("proftpd", "pure-ftpd"):
        problem = server_problem(name)
        if problem:
            pytest.skip(problem)
    root = make_root(tmp_path_factory, request.param)
    if name == "pyftpdlib":
        srv = start_pyftpdlib(str(root), tls=certs["good"])
    elif name == "proftpd":
        srv = start_proftpd(str(root), tls=certs["good"], implicit=implicit)
    elif name == "pure-ftpd":
        srv = start_pureftpd(str(root), tls=certs["good"])
    else:
        srv = start_vsftpd(str(root), tls=certs["good"], implicit=implicit)
    srv.root = root
    srv.scheme = ["--scheme", "ftps"] if request.param.endswith("implicit") else []
    yield srv
    srv.stop()


@pytest.mark.parametrize("mode", ["--passive", "--active"])
def test_files_travel_identical_over_tls(tls_server, certs, tmp_path, mode):
    local = tmp_path / "mid"
    rc, log = run(tls_server.port, mode, *tls_server.scheme, "get", "/mid", str(local), str(SIZE),
                  ca=certs["ca"])
    assert rc == 0, log
    assert sha(local) == sha(tls_server.root / "mid")
    assert "certificate verified" in log and "(-)PROT P" in log, log
    if not tls_server.scheme:
        assert log.index("(-)AUTH TLS") < log.index("(-)USER"), log
    target = "back" + mode.replace("-", "_")
    rc, log = run(tls_server.port, mode, *tls_server.scheme, "put", str(local),
                  "/incoming/" + target, ca=certs["ca"])
    assert rc == 0, log
    assert sha(tls_server.root / "incoming" / target) == sha(local)
    rc, log = run(tls_server.port, mode, *tls_server.scheme, "list", str(tmp_path / "listing"),
                  ca=certs["ca"])
    assert rc == 0, log
    assert "mid" in (tmp_path / "listing").read_text()


def test_uploads_arrive_whole_while_the_server_is_still_busy_with_the_handshake(certs, tmp_path):
    # pyftpdlib finishes its side of a data connection's handshake after vorn has written the
    # whole file into its send buffer; bytes it sends then must not reset the connection, or it
    # takes the cut stream for the whole file and says 226.
    root = tmp_path / "root"
    os.makedirs(root / "incoming")
    local = tmp_path / "up"
    local.write_bytes(os.urandom(SIZE))
    srv = start_pyftpdlib(str(root), tls=certs["good"])
    try:
        for i in range(8):
            rc, log = run(srv.port, "--active", "put", str(local), "/incoming/u%d" % i,
                          ca=certs["ca"])
            assert rc == 0, log
            assert sha(root / "incoming" / ("u%d" % i)) == sha(local), "upload %d" % i
    finally:
        srv.stop()


@pytest.fixture
def self_signed(certs, tmp_path_factory):
    root = make_root(tmp_path_factory, "self")
    srv = start_vsftpd(str(root), tls=certs["self"])
    srv.root = root
    yield srv
    srv.stop()


def test_unknown_certificate_is_asked_once_and_remembered(self_signed, tmp_path):
    home = tmp_path / "home"
    home.mkdir()
    local = str(tmp_path / "mid")
    get = ("get", "/mid", local, str(SIZE))
    # Unattended: only verified or stored certificates; nothing of the login goes out.
    rc, log = run(self_signed.port, *get, home=home)
    assert rc == 2, log
    assert "cannot be verified" in log and "asked:" not in log
    assert "(-)USER" not in log and "(-)PASS" not in log
    fp = re.search(r"SHA-256 fingerprint ([0-9A-F:]{95})", log).group(1)
    # Interactive, "No": refused, nothing stored.
    rc, log = run(self_signed.port, "--answer", "3", *get, home=home)
    assert rc == 2 and log.count("asked:") == 1, log
    assert not (home / "tls-trust").exists()
    # "Always": asked once, the transfer runs, the fingerprint is stored privately.
    rc, log = run(self_signed.port, "--answer", "2", *get, home=home)
    assert rc == 0, log
    assert log.count("asked:") == 1 and fp in log.split("asked:")[1], log
    assert sha(local) == sha(self_signed.root / "mid")
    trust = home / "tls-trust"
    assert stat.S_IMODE(trust.stat().st_mode) == 0o600
    assert trust.read_text() == "127.0.0.1 %d %s\n" % (self_signed.port, fp)
    # Later runs, unattended too, accept it without asking.
    rc, log = run(self_signed.port, *get, home=home)
    assert rc == 0 and "certificate trusted before" in log, log


def test_changed_certificate_is_refused_loudly(self_signed, tmp_path):
    home = tmp_path / "home"
    home.mkdir()
    other = "AB:" * 31 + "AB"
    (home / "tls-trust").write_text("127.0.0.1 %d %s\n" % (self_signed.port, other))
    rc, log = run(self_signed.port, "--answer", "2", "get", "/mid", str(tmp_path / "x"),
                  home=home)
    assert rc == 2, log
    assert "CHANGED" in log and "asked:" not in log and "(-)PASS" not in log, log
    assert (home / "tls-trust").read_text().count(other) == 1


def test_certificate_for_another_host_is_not_verified(certs, tmp_path_factory, tmp_path):
    root = make_root(tmp_path_factory, "other")
    srv = start_vsftpd(str(root), tls=certs["other_host"])
    try:
        rc, log = run(srv.port, "get", "/mid", str(tmp_path / "x"), ca=certs["ca"],
                      home=tmp_path)
        assert rc == 2, log
        assert "cannot be verified" in log and "(-)PASS" not in log, log
    finally:
        srv.stop()


def test_tls_off_and_a_server_that_insists(certs, tmp_path):
    # vsftpd with forced TLS refuses the plain login; vorn does not fall back to anything.
    root = tmp_path / "r"
    root.mkdir()
    srv = start_vsftpd(str(root), tls=certs["good"])
    try:
        rc, log = run(srv.port, "--tls", "off", "list", str(tmp_path / "l"), ca=certs["ca"])
        assert rc == 4, log  # the refused login, given up at once with login-retry 0
        assert "(-)AUTH" not in log and "530 Anonymous sessions must use encryption" in log
    finally:
        srv.stop()


def test_the_program_asks_once_and_remembers(self_signed, tmux, program, tmp_path):
    (self_signed.root / "pub" / "a.txt").write_bytes(b"a\n")
    home = tmp_path / "home"
    (home / ".vorn").mkdir(parents=True)
    url = "ftp://127.0.0.1:%d/pub/" % self_signed.port

    def start():
        return tmux([program("vorn"), url], width=100, height=30, env={"HOME": str(home)},
                    cwd=str(home))

    t = start()
    screen = t.wait_for("Trust this certificate?", timeout=30)
    assert "self-signed certificate" in screen and "SHA-256 fingerprint:" in screen
    t.send_keys("Right")  # Once, Always, No
    t.send_keys("Enter")
    t.wait_for("a.txt", timeout=30)
    trust = home / ".vorn" / "tls-trust"
    assert trust.read_text().startswith("127.0.0.1 %d " % self_signed.port)
    t.send_keys("F10")
    t.wait_for("Log off from 127.0.0.1?")
    t.send_keys("Enter")
    assert t.wait_exit() == 0
    # The second time nothing is asked.
    t = start()
    screen = t.wait_for("a.txt", timeout=30)
    assert "Trust this certificate?" not in screen
