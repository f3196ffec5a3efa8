"""Bookmarks and history against vsftpd and pyftpdlib on loopback: a bookmark saved from
the current directory reopens there by a word on the command line and from the bookmark
list; visited directories are listed by the history and reopened from it."""

import os
import re
import shutil
import stat
import sys
import tempfile

import pytest

from conftest import SOURCE_DIR, program_path
from harness.wait import wait_until
from test_startup import ini_with, vorn_env

sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "servers"))
from launchers import start_pyftpdlib, start_vsftpd  # noqa: E402

DIRS = ("one", "two", "sub")


@pytest.fixture(params=["vsftpd", "pyftpdlib"])
def server(request):
    # Not under the test's own directory: the local test user must reach the files.
    root = tempfile.mkdtemp(prefix="vorn-bookmarks-")
    os.chmod(root, 0o755)
    for d in DIRS:
        os.makedirs(os.path.join(root, "pub", d))
        with open(os.path.join(root, "pub", d, "in-%s.txt" % d), "w") as f:
            f.write("text\n")
    srv = start_vsftpd(root) if request.param == "vsftpd" else start_pyftpdlib(root)
    yield srv
    srv.stop()
    shutil.rmtree(root, ignore_errors=True)


def start(tmux, home, *args):
    t = tmux([program_path("vorn"), *args], width=100, height=30, env=vorn_env(home), cwd=str(home))
    return t


def open_url(t, url):
    t.send_keys("L")
    t.wait_for("URL or host name")
    t.send_text(url)
    t.send_keys("Enter")


def leave(t):
    t.send_keys("F10")
    t.wait_for("Log off from 127.0.0.1?")
    t.send_keys("Enter")
    assert t.wait_exit() == 0


def private(path):
    return stat.S_IMODE(os.stat(path).st_mode) == 0o600


def test_saved_bookmark_reopens_by_word_and_from_the_list(tmux, tmp_path, server):
    ini_with(tmp_path, ["start-prompt = 0"])
    t = start(tmux, tmp_path)
    t.wait_for("F9 opens the menu")
    open_url(t, "ftp://127.0.0.1:%d/pub/sub" % server.port)
    t.wait_for("in-sub.txt")
    t.send_keys("F4")  # save-bookmark
    t.wait_for("Description of this bookmark")
    t.send_text("Mirror of sub")
    t.send_keys("Enter")
    t.wait_for("Put the bookmark into which folder?")
    t.send_keys("Enter")  # the default folder
    t.wait_gone("Put the bookmark")
    bmk = tmp_path / ".vorn" / "vorn.bmk"
    # The port is not 21, so the location keeps it; the anonymous login is stored as "*" with no password.
    line = "127.0.0.1:%d/pub/sub : *// : Mirror of sub" % server.port
    # The chooser closes before the file is written.
    wait_until(lambda: bmk.exists() and line in bmk.read_text(), what="the bookmark in vorn.bmk")
    assert private(bmk)
    leave(t)

    t = start(tmux, tmp_path, "-b", "MIRROR")  # the word is found without regard to case
    t.wait_for("Choose a bookmark")
    t.wait_for("Mirror of sub")
    t.send_keys("Enter")
    t.wait_for("in-sub.txt")
    assert "127.0.0.1:/pub/sub" in t.row(29)
    t.send_keys("[")  # elsewhere, so that the list has somewhere to bring us back to
    t.wait_for("one")
    assert "127.0.0.1:/pub " in t.row(29) + " "

    t.send_keys("C-b")
    t.wait_for("Bookmark folders")
    t.wait_for("-> Bookmarks")
    t.send_keys("Enter")
    t.wait_for("Folder Bookmarks")
    t.wait_for(re.escape("Mirror of sub   [ 127.0.0.1:%d - /pub/sub]" % server.port), regex=True)
    t.send_keys("Enter")
    t.wait_for("Host name")  # the site dialog shows the bookmark before connecting
    t.send_keys("Enter")
    t.wait_for("in-sub.txt")
    assert "127.0.0.1:/pub/sub" in t.row(29)
    assert private(bmk)
    leave(t)


def test_visited_directories_are_listed_and_reopened_from_the_history(tmux, tmp_path, server):
    ini_with(tmp_path, ["start-prompt = 0"])
    t = start(tmux, tmp_path)
    t.wait_for("F9 opens the menu")
    for d in DIRS:
        open_url(t, "ftp://127.0.0.1:%d/pub/%s" % (server.port, d))
        t.wait_for("in-%s.txt" % d)
    leave(t)
    hst = tmp_path / ".vorn" / "vorn.hst"
    assert private(hst)

    t = start(tmux, tmp_path, "-h", "pub")
    screen = t.wait_for("Choose a history entry")
    shown = [line for line in t.lines() if " 127.0.0.1:/pub/" in line]
    paths = [re.search(r"127\.0\.0\.1:(/pub/\w+)", line).group(1) for line in shown]
    assert sorted(paths) == sorted("/pub/" + d for d in DIRS), screen
    for _ in range(paths.index("/pub/two")):
        t.send_keys("Down")
    t.send_keys("Enter")
    t.wait_for("in-two.txt")
    assert "127.0.0.1:/pub/two" in t.row(29)

    # The history list: one site, its directories newest first; Enter on one reopens it.
    t.send_keys("F2")
    t.wait_for(r"History: 1 sites, \d+ entries", regex=True)
    t.wait_for("127.0.0.1 (127.0.0.1)")
    t.send_keys("Enter")
    screen = t.wait_for(r"127\.0\.0\.1: \d+ entries", regex=True)
    for d in DIRS:
        assert ":%d/pub/%s" % (server.port, d) in screen
    rows = [line for line in t.lines() if "/pub/one" in line]
    assert rows, screen
    first = next(i for i, line in enumerate(t.lines()) if ":%d/pub/" % server.port in line)
    target = next(i for i, line in enumerate(t.lines()) if "/pub/one" in line)
    for _ in range(target - first):
        t.send_keys("Down")
    t.send_keys("Enter")
    t.wait_for("Host name")
    t.send_keys("Enter")
    t.wait_for("in-one.txt")
    assert "127.0.0.1:/pub/one" in t.row(29)
    assert private(hst)
    leave(t)


def test_a_bookmarks_file_of_the_old_name_is_carried_over_and_a_word_may_match_nothing(
    tmux, tmp_path
):
    ini_with(tmp_path, ["start-prompt = 0"])
    old = tmp_path / ".vorn" / "vorn.bm"
    old.write_text("[Old]\nftp.example.org:2121/pub/old : *// : Old mirror\n")
    os.chmod(old, 0o644)
    t = start(tmux, tmp_path, "-b", "nowhere")
    t.wait_for("No bookmark matches nowhere")
    t.send_keys("Enter")
    t.wait_gone("No bookmark matches")
    t.send_keys("F10")
    t.wait_for("Leave vorn?")
    t.send_keys("Enter")
    assert t.wait_exit() == 0
    bmk = tmp_path / ".vorn" / "vorn.bmk"
    assert "ftp.example.org:2121/pub/old" in bmk.read_text()
    assert private(bmk)  # the copy never takes the old file's looser mode

    t = start(tmux, tmp_path, "-b", "old")
    t.wait_for(re.escape("Old mirror   [ ftp.example.org:2121 - /pub/old]"), regex=True)
    t.send_keys("Escape")
    t.wait_gone("Choose a bookmark")
    t.send_keys("F10")
    t.wait_for("Leave vorn?")
    t.send_keys("Enter")
    assert t.wait_exit() == 0
