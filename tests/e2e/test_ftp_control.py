"""The control connection end to end: vorn in tmux against vsftpd, ftp-proxy and the
scripted server. Logging in from a URL, a server that drops an idle connection, and the
logins through each kind of firewall.
"""
import glob
import os
import pathlib
import re
import shutil
import sys
import tempfile

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("VORN_SOURCE_DIR", os.path.abspath(os.path.join(HERE, "..", "..")))
sys.path.insert(0, os.path.join(SOURCE, "tests", "servers"))

from conftest import need_named_login  # noqa: E402
from harness import wait_until  # noqa: E402
from launchers import TEST_USER, start_ftp_proxy, start_pyftpdlib, start_vsftpd  # noqa: E402
from scripted_ftp import ScriptedServer  # noqa: E402


def make_home(tmp_path, **settings):
    """A user directory whose vorn.ini is the template with the given settings."""
    home = tmp_path / "home"
    (home / ".vorn").mkdir(parents=True)
    text = open(os.path.join(SOURCE, "data", "vorn.i"), encoding="utf-8").read()
    for key, value in settings.items():
        key = key.replace("_", "-")
        text, n = re.subn(r"^;?%s\s*=.*$" % re.escape(key), "%s = %s" % (key, value), text,
                          flags=re.M)
        assert n == 1, key
    (home / ".vorn" / "vorn.ini").write_text(text, encoding="utf-8")
    return home


def start_vorn(tmux, program, home, url, height=30):
    return tmux([program("vorn"), url], width=100, height=height, env={"HOME": str(home)},
                cwd=str(home))


def control_view_until(t, pattern, timeout=30):
    """Shows the control-connection view until it holds the regular expression. Work in
    progress may switch views (a reconnection shows the dialogue, then goes back) and a key
    typed while a listing runs is taken by the transfer's own key check, so Space is typed
    again whenever the panel is back."""
    rx = re.compile(pattern)

    def shown():
        screen = t.capture()
        if "Control connection:" not in screen:
            t.send_keys("Space")
            return None
        return screen if rx.search(screen) else None

    return wait_until(shown, timeout, lambda: "%r in the control-connection view:\n%s"
                      % (pattern, t.capture()), interval=0.5)


def debug_logs(home):
    out = ""
    for path in glob.glob(str(home / ".vorn" / "debug" / "vorn.dbg.*")):
        out += open(path, encoding="latin-1").read()
    return out


def wait_in_log(srv, text, timeout=30):
    """Waits until the server's log holds the text (a busy machine may be late with it)."""
    def logged():
        with open(srv.log, encoding="latin-1") as f:
            return text in f.read()

    wait_until(logged, timeout, "%r in the %s log" % (text, srv.name))


def vsftpd_sessions(srv):
    """The commands vsftpd received, from its protocol log, one list per control connection
    that sent any (vsftpd logs a session under several process ids)."""
    sessions = []
    for line in open(srv.log, encoding="latin-1"):
        if "CONNECT: Client" in line:
            sessions.append([])
        m = re.search(r'FTP command: Client "[^"]*", "(.*)"$', line.rstrip("\n"))
        if m and sessions:
            sessions[-1].append(m.group(1))
    return [s for s in sessions if s]


@pytest.fixture
def ftp_root():
    # Outside pytest's private directories: the local test user must reach it.
    root = pathlib.Path(tempfile.mkdtemp(prefix="vorn-ftproot-"))
    os.chmod(root, 0o755)
    (root / "pub" / "dir").mkdir(parents=True)
    (root / "pub" / "dir" / "a.txt").write_text("hello\n")
    (root / "pub" / "b.txt").write_text("b\n")
    yield root
    shutil.rmtree(root, ignore_errors=True)


@pytest.fixture
def vsftpd(ftp_root):
    servers = []

    def start(**kw):
        srv = start_vsftpd(str(ftp_root), **kw)
        servers.append(srv)
        return srv

    yield start
    for s in servers:
        s.stop()


def test_url_login_lands_in_the_directory_and_no_log_holds_the_password(
        tmux, program, tmp_path, vsftpd):
    srv = vsftpd()
    need_named_login(srv)
    user, password = TEST_USER
    home = make_home(tmp_path, debug="yes", login_retry=0)
    t = start_vorn(tmux, program, home, "ftp://%s:%s@127.0.0.1:%d/pub/dir/" %
                   (user, password, srv.port))
    t.wait_for("127.0.0.1:/pub/dir", timeout=30)
    t.wait_for("a.txt")
    assert password not in t.display("#{pane_title}")
    t.send_keys("Space")  # the control-connection view
    screen = t.wait_for("PASS *")
    assert password not in screen
    assert "CWD /pub/dir" in screen
    log = debug_logs(home)
    assert "CC: sending password" in log
    assert password not in log


def test_idle_drop_reconnects_returns_to_the_directory_and_repeats_once(
        tmux, program, tmp_path, vsftpd):
    srv = vsftpd(idle=2)
    home = make_home(tmp_path, login_retry=0, use_PASV_mode="yes")
    t = start_vorn(tmux, program, home, "ftp://127.0.0.1:%d/pub/dir/" % srv.port)
    t.wait_for("a.txt", timeout=30)
    wait_in_log(srv, '"421 Timeout."')  # vsftpd says so and closes
    t.send_keys("C-r")  # reread: lists the directory again
    def relisted():
        sessions = vsftpd_sessions(srv)
        return len(sessions) >= 2 and any(c.startswith("LIST") for c in sessions[-1])

    wait_until(relisted, 30, lambda: "a LIST in a second session: %s" % vsftpd_sessions(srv))
    sessions = vsftpd_sessions(srv)
    assert len(sessions) == 2, sessions
    first, second = sessions
    # A fresh login, back to the directory, then the command that met the dropped connection,
    # sent once (EPSV, which the server offers).
    assert second[0] == "FEAT" and "USER anonymous" in second[:3], second
    after_login = second[second.index("TYPE I") + 1:]
    assert after_login[:2] == ["CWD /pub/dir", "EPSV"], second
    assert after_login.count("EPSV") == 1 and after_login[2].startswith("LIST"), second
    assert first.count("EPSV") == 1  # the first connection died idle, nothing was lost there
    t.wait_for("a.txt")


def test_pyftpdlib_idle_drop_is_hidden_the_same_way(tmux, program, tmp_path, ftp_root):
    srv = start_pyftpdlib(str(ftp_root), idle=2)
    try:
        home = make_home(tmp_path, login_retry=0, use_PASV_mode="yes")
        # Tall enough for the whole dialogue of both connections.
        t = start_vorn(tmux, program, home, "ftp://127.0.0.1:%d/pub/dir/" % srv.port, height=130)
        t.wait_for("a.txt", timeout=30)
        wait_in_log(srv, "Control connection timed out.")  # pyftpdlib says so and closes
        t.send_keys("C-r")
        screen = control_view_until(t, r"USER anonymous(.|\n)*USER anonymous(.|\n)*MLSD(.|\n)*226 ")
        lines = [l.strip() for l in screen.splitlines()]
        # From the second login's TYPE I on: the features' list above it names EPSV too.
        second = lines[len(lines) - 1 - lines[::-1].index("TYPE I"):]
        sent = [l for l in second if l in ("CWD /pub/dir", "EPSV") or l.startswith("MLSD")]
        assert sent[:2] == ["CWD /pub/dir", "EPSV"], screen
        assert sent.count("EPSV") == 1 and sent[2].startswith("MLSD"), screen
        assert "Control connection timed out" in screen
    finally:
        srv.stop()


def test_firewall_type_3_through_ftp_proxy_logs_in_and_lists(tmux, program, tmp_path, vsftpd):
    srv = vsftpd()
    proxy = start_ftp_proxy(srv.port)
    try:
        home = make_home(tmp_path, login_retry=0, firewall_type=3, firewall_host="127.0.0.1",
                         firewall_port=proxy.port, use_PASV_mode="yes")
        t = start_vorn(tmux, program, home, "ftp://127.0.0.1:%d/pub/" % srv.port)
        t.wait_for("b.txt", timeout=30)
        t.send_keys("Space")
        t.wait_for("USER anonymous@127.0.0.1:%d" % srv.port)
    finally:
        proxy.stop()


@pytest.mark.parametrize("fwtype,fwbug1,sent", [
    (1, "no", ["USER fwuser", "PASS fwpass", "SITE ftp.example.org", "USER bob", "PASS pw"]),
    (2, "no", ["USER fwuser", "PASS fwpass", "USER bob@ftp.example.org", "PASS pw"]),
    (2, "yes", ["USER fwuser", "PASS fwpass", "bob@ftp.example.org", "PASS pw"]),
    (4, "no", ["OPEN ftp.example.org", "USER bob", "PASS pw"]),
])
def test_firewall_logins_send_exactly_their_commands(tmux, program, tmp_path, fwtype, fwbug1,
                                                     sent):
    srv = ScriptedServer({"users": {"bob": "pw"}, "firewall": fwtype,
                          "tree": {"/pub": None, "/pub/x.txt": "x"}}).start()
    try:
        home = make_home(tmp_path, login_retry=0, firewall_type=fwtype, fwbug1=fwbug1,
                         firewall_host="127.0.0.1", firewall_port=srv.port,
                         firewall_login="fwuser", firewall_password="fwpass",
                         use_PASV_mode="yes")
        # The host behind the firewall is not resolved here: the firewall reaches it.
        t = start_vorn(tmux, program, home, "ftp://bob:pw@ftp.example.org/pub/")
        t.wait_for("x.txt", timeout=30)
        assert srv.commands[:len(sent) + 1] == ["#connect"] + sent
        # Behind a firewall the server is asked for its features once logged in.
        assert srv.commands[len(sent) + 1:len(sent) + 3] == ["FEAT", "SYST"]
        t.send_keys("Space")
        screen = t.wait_for("PASS *")
        assert "fwpass" not in screen and "PASS pw" not in screen
    finally:
        srv.stop()


def test_directories_listed_once_are_entered_again_from_the_cache(tmux, program, tmp_path,
                                                                  vsftpd):
    srv = vsftpd()
    home = make_home(tmp_path, login_retry=0, use_PASV_mode="yes")
    t = start_vorn(tmux, program, home, "ftp://127.0.0.1:%d/pub/" % srv.port)
    t.wait_for("b.txt", timeout=30)

    def enter_second_entry():  # ".." is first, then "dir"
        t.send_keys("Home")
        t.send_keys("Down")
        t.send_keys("Enter")

    enter_second_entry()
    t.wait_for("127.0.0.1:/pub/dir")
    t.send_keys("Home")
    t.send_keys("Enter")  # ".."
    t.wait_for("127.0.0.1:/pub\n")
    enter_second_entry()
    t.wait_for("127.0.0.1:/pub/dir")
    t.wait_for("a.txt")
    (session,) = vsftpd_sessions(srv)
    assert session.count("CWD /pub/dir") == 1, session
    assert len([c for c in session if c.startswith("LIST")]) == 2, session
