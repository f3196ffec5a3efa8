"""Connecting from the keyboard against vsftpd and pyftpdlib on loopback: anonymously,
with a user id, by URL; logging off with its question; leaving with the question that
fits the connection's state."""

import os
import shutil
import sys
import tempfile

import pytest

from conftest import SOURCE_DIR, need_named_login, program_path
from test_startup import ini_with, vorn_env

sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "servers"))
from launchers import TEST_USER, start_pyftpdlib, start_vsftpd  # noqa: E402


@pytest.fixture(params=["vsftpd", "pyftpdlib"])
def server(request):
    # Not under the test's own directory: the local test user must reach the files.
    root = tempfile.mkdtemp(prefix="vorn-dispatch-")
    os.chmod(root, 0o755)
    os.makedirs(os.path.join(root, "pub", "sub"))
    for name in ("alpha.txt", "beta.txt"):
        with open(os.path.join(root, "pub", name), "w") as f:
            f.write("some text\n")
    srv = start_vsftpd(root) if request.param == "vsftpd" else start_pyftpdlib(root)
    yield srv
    srv.stop()
    shutil.rmtree(root, ignore_errors=True)


def start(tmux, home, height=30):
    ini_with(home, ["start-prompt = 0"])
    t = tmux([program_path("vorn")], width=100, height=height, env=vorn_env(home), cwd=str(home))
    t.wait_for("F9 opens the menu")
    return t


def site_dialog(t, host, port, user=None, password=None):
    """Fills the site dialog field by field (Tab moves on) and confirms it."""
    t.wait_for("Host name")
    t.send_text(host)
    t.send_keys("Tab")
    if user is not None:
        t.send_text(user)
    t.send_keys("Tab")
    if password is not None:
        t.send_text(password)
    t.send_keys("Tab")
    t.send_text(str(port))  # the first key replaces the default port
    t.wait_for(" %d" % port)
    t.send_keys("Enter")


def test_anonymous_login_log_off_and_exit(tmux, tmp_path, server):
    t = start(tmux, tmp_path)
    t.send_keys("C-l")
    site_dialog(t, "127.0.0.1", server.port)
    t.wait_for("│ pub")
    assert "binary" in t.row(0)
    # Log off: No keeps the connection, Yes closes it and keeps the listing to walk on.
    t.send_keys("C-k")
    t.wait_for("Log off from 127.0.0.1?")
    t.send_keys("Escape")
    t.wait_gone("Log off from")
    t.send_keys("C-k")
    t.wait_for("Log off from 127.0.0.1?")
    t.send_keys("Enter")
    t.wait_gone("Log off from")
    assert "│ pub" in t.capture()
    assert "binary" in t.row(0)  # the mode the next login sets again, not "ASCII"
    t.send_keys("Space")
    t.wait_for("Closing the control connection")
    t.send_keys("Space")
    # Quick search finds pub; Enter logs in again and walks into it.
    t.send_text("pu")
    t.wait_for("Search: pu")
    t.send_keys("Enter")
    t.wait_for("alpha.txt")
    assert "127.0.0.1:/pub" in t.row(29)
    # F10 while connected asks the log-off question; No stays.
    t.send_keys("F10")
    t.wait_for("Log off from 127.0.0.1?")
    t.send_keys("Escape")
    t.wait_gone("Log off from")
    assert not t.dead()
    t.send_keys("F10")
    t.wait_for("Log off from 127.0.0.1?")
    t.send_keys("Enter")
    assert t.wait_exit() == 0


def test_named_login_information_keeps_the_password_off_screen(tmux, tmp_path, server):
    if server.name == "vsftpd":
        need_named_login(server)
    user, password = TEST_USER
    # Tall enough that the control view still shows the login behind the features' list.
    t = start(tmux, tmp_path, height=70)
    t.send_keys("C-n")
    site_dialog(t, "127.0.0.1", server.port, user, password)
    t.wait_for("│ pub")
    assert password not in t.capture()
    t.send_text("pu")
    t.wait_for("Search: pu")
    t.send_keys("Enter")
    t.wait_for("alpha.txt")
    t.send_text("al")
    t.wait_for("Search: al")
    t.send_keys("I")  # information
    screen = t.wait_for("ftp://%s@127.0.0.1:%d/pub/alpha.txt" % (user, server.port))
    assert password not in screen
    t.send_keys("Escape")
    t.wait_gone("ftp://")
    # The control-connection log masks the password too.
    t.send_keys("Space")
    screen = t.wait_for("PASS *")
    assert password not in screen
    t.send_keys("F10")
    t.wait_for("Log off from 127.0.0.1?")
    t.send_keys("Enter")
    assert t.wait_exit() == 0


def test_open_url_walks_and_leaving_unconnected_asks_to_leave(tmux, tmp_path, server):
    t = start(tmux, tmp_path)
    t.send_keys("L")  # open-url
    t.wait_for("URL or host name")
    t.send_text("ftp://127.0.0.1:%d/pub/sub" % server.port)
    t.send_keys("Enter")
    t.wait_for("127.0.0.1:/pub/sub")
    t.send_keys("[")  # go up
    t.wait_for("alpha.txt")
    # A URL with no host is refused in a box and nothing changes.
    t.send_keys("L")
    t.wait_for("URL or host name")
    t.send_text("ftp://")
    t.send_keys("Enter")
    t.wait_for("Cannot find the address")
    t.send_keys("Enter")
    t.wait_gone("Cannot find the address")
    assert "127.0.0.1:/pub" in t.row(29)
    t.send_keys("C-k")
    t.wait_for("Log off from 127.0.0.1?")
    t.send_keys("Enter")
    t.wait_gone("Log off from")
    t.send_keys("F10")  # the connection is closed: the plain question
    t.wait_for("Leave vorn?")
    t.send_keys("Enter")
    assert t.wait_exit() == 0
