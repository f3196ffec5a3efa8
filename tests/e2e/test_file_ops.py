"""File operations driven by keys in tmux against real servers: delete, mkdir, rename and a
raw command on the server (checked on the server's file system) and on the local disk, with
hostile names; the internal viewer on a remote file; the external viewer and the download
program replaced by scripts that log their argument vectors; descriptions from an index file."""

import os
import stat

import pytest

from conftest import program_path
from harness import wait_until
from launchers import start_pyftpdlib, start_vsftpd
from test_startup import ini_with, vorn_env

HOSTILE = ["-rf x", "a b;$(touch pwned)", "q'uo\"te.txt"]

LOGGER = """#!/bin/sh
# Copies the last file it is given, then logs each argument on a line of its own.
for a in "$@"; do last=$a; done
cp -- "$last" "{copy}" 2>/dev/null
for a in "$@"; do printf '%s\\n' "$a"; done >> "{log}"
exit 0
"""


def make_tree(root):
    pub = root / "pub"
    pub.mkdir(parents=True)
    (pub / "a.txt").write_bytes(b"alpha line one\nalpha line two\n")
    (pub / "d.txt").write_bytes(b"delta\n")
    (pub / "full").mkdir()
    (pub / "full" / "keep").write_bytes(b"k")
    for name in HOSTILE:
        (pub / name).write_bytes(b"hostile\n")
    (pub / "00index.txt").write_bytes(
        b"a.txt     30  Jan 12  2024  The alpha notes\r\n"
        b"d.txt - Delta \x1b[31mred\x1b[0m text\r\n"
        b"full/ A directory that is not empty\r\n")
    os.chmod(pub, 0o777)
    return pub


def logger(tmp_path, name):
    log = tmp_path / (name + ".log")
    copy = tmp_path / (name + ".copy")
    script = tmp_path / name
    script.write_text(LOGGER.format(log=log, copy=copy))
    script.chmod(0o755)
    return script, log, copy


def start(tmux, tmp_path, port, options=()):
    home = tmp_path / "home"
    home.mkdir()
    ini_with(home, ["start-prompt = 0"] + list(options))
    local = tmp_path / "local"
    local.mkdir()
    t = tmux([program_path("vorn"), "ftp://127.0.0.1:%d/pub" % port], width=110, height=30,
             env=vorn_env(home, TZ="UTC"), cwd=str(local))
    t.wait_for("d.txt")
    return t, local


def cursor_to(t, name):
    t.send_text(name)
    t.wait_for("Search: " + name)
    t.send_keys("Escape")
    t.wait_gone("Search:")


def answer(t, prompt, text=None, clear=False):
    t.wait_for(prompt)
    if clear:
        t.send_keys("C-u")
    if text is not None:
        t.send_text(text)
    t.send_keys("Enter")
    t.wait_gone(prompt)


@pytest.fixture
def pyftpd(tmp_path):
    root = tmp_path / "srv"
    pub = make_tree(root)
    srv = start_pyftpdlib(str(root))
    srv.pub = pub
    yield srv
    srv.stop()


def test_server_operations_act_on_exactly_the_named_entry(tmux, tmp_path, pyftpd):
    pub = pyftpd.pub
    t, _ = start(tmux, tmp_path, pyftpd.port)
    before = set(os.listdir(pub))

    t.send_keys("F7")
    answer(t, "Name of the new directory", "new dir;$(touch pwned)")
    wait_until(lambda: (pub / "new dir;$(touch pwned)").is_dir(), 30, "the new directory")

    cursor_to(t, "d.txt")
    t.send_keys("R")
    answer(t, "New name", "-n $(id) 'x'.txt", clear=True)
    wait_until(lambda: (pub / "-n $(id) 'x'.txt").exists(), 30, "the renamed file")
    assert not (pub / "d.txt").exists()

    cursor_to(t, "00index.txt")
    t.send_keys("Up")  # "-rf x" sorts just before it; quick search takes no '-'
    t.send_keys("F8")
    answer(t, "Delete -rf x?")
    wait_until(lambda: not (pub / "-rf x").exists(), 30, "the deleted file")

    # A directory that is not empty stays, and the box says why with the server's words.
    cursor_to(t, "full")
    t.send_keys("F8")
    answer(t, "Delete full?")
    t.wait_for("Cannot delete full: 550")
    t.send_keys("Enter")
    assert (pub / "full" / "keep").exists()

    # The raw command goes as typed, '%' and all, and its reply shows in the log.
    t.send_keys("Q")
    answer(t, "Command to send to the server", "MKD made%d%s")
    wait_until(lambda: (pub / "made%d%s").is_dir(), 30, "the directory of the raw command")
    t.wait_for("257")

    after = set(os.listdir(pub))
    assert after == (before - {"d.txt", "-rf x"}) | {
        "new dir;$(touch pwned)", "-n $(id) 'x'.txt", "made%d%s"}
    assert not any("pwned" == n for n in after)
    assert not (tmp_path / "local" / "pwned").exists()


def test_viewers_and_download_program_get_one_argument_per_path(tmux, tmp_path, pyftpd):
    viewer, vlog, vcopy = logger(tmp_path, "viewer")
    wget, wlog, wcopy = logger(tmp_path, "wget")
    t, _ = start(tmux, tmp_path, pyftpd.port, [
        "text-viewer = %s --flag" % viewer,
        "launch-wget = %s %%s" % wget,
    ])
    cursor_to(t, "a.txt")
    t.send_keys("F3")
    t.wait_for("alpha line two")
    t.send_keys("Escape")
    t.wait_for("d.txt")

    t.send_keys("V")  # the text is kept: no second transfer is needed for it
    wait_until(vlog.exists, 30, "the viewer's log")
    args = vlog.read_text().splitlines()
    assert args[0] == "--flag" and len(args) == 2
    assert vcopy.read_bytes() == (pyftpd.pub / "a.txt").read_bytes()
    wait_until(lambda: not os.path.exists(args[1]), 30, "the viewed file removed")

    cursor_to(t, "q")
    t.send_keys("W")
    answer(t, "to the downloader?")
    answer(t, "Run this command?")
    wait_until(wlog.exists, 30, "the download program's log")
    args = wlog.read_text().splitlines()
    assert len(args) == 1
    st = os.stat(args[0])
    assert stat.S_IMODE(st.st_mode) == 0o600
    urls = wcopy.read_text().splitlines()
    assert urls == ["ftp://127.0.0.1:%d/pub/q'uo%%22te.txt" % pyftpd.port]


def test_local_operations_with_hostile_names(tmux, tmp_path, pyftpd):
    t, local = start(tmux, tmp_path, pyftpd.port)
    for name in HOSTILE:
        (local / name).write_bytes(b"local\n")
    (local / "keep.txt").write_bytes(b"keep\n")
    os.mkfifo(local / "fifo")
    t.send_keys("Tab")
    t.wait_for("local")
    t.send_keys("C-r")
    t.wait_for("keep.txt")

    cursor_to(t, "a")
    t.send_keys("Up")  # from "a b;...", the entry before it
    t.send_keys("F8")
    answer(t, "Delete -rf x?")
    wait_until(lambda: not (local / "-rf x").exists(), 30, "the local delete")

    cursor_to(t, "keep.txt")
    t.send_keys("R")
    answer(t, "New name", "a b;$(touch pwned)", clear=True)  # exists: never replaced
    t.wait_for("Cannot rename keep.txt to a b;$(touch pwned)")
    t.send_keys("Enter")
    assert (local / "a b;$(touch pwned)").read_bytes() == b"local\n"
    assert (local / "keep.txt").exists()

    t.send_keys("F7")
    answer(t, "Name of the new directory", "-d $(x)")
    wait_until(lambda: (local / "-d $(x)").is_dir(), 30, "the local directory")

    cursor_to(t, "fifo")
    t.send_keys("F3")  # a FIFO is refused at once
    t.wait_for("is not a regular file")
    t.send_keys("Enter")

    cursor_to(t, "keep.txt")
    t.send_keys("F3")
    t.wait_for("keep")
    t.send_keys("Escape")
    assert not (local / "pwned").exists()


def test_descriptions_from_an_index_file_on_vsftpd(tmux, tmp_path):
    root = tmp_path / "srv"
    make_tree(root)
    srv = start_vsftpd(str(root))
    try:
        t, _ = start(tmux, tmp_path, srv.port, ["default-dir-mode = 2"])
        t.wait_for("The alpha notes")
        t.wait_for("Delta [31mred[0m text")  # the ESC bytes are gone
        t.wait_for("A directory that is not empty")
        screen = t.capture()
        assert "\x1b" not in screen
        t.send_keys("C-o")  # hide
        t.wait_gone("The alpha notes")
        t.send_keys("C-o")  # and show again, from the kept text
        t.wait_for("The alpha notes")
    finally:
        srv.stop()
