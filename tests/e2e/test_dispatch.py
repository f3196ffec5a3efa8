"""Keys reaching their handlers in a real terminal against a real FTP server on
loopback: connecting by URL, walking into a directory, switching views, quick
search, and leaving with the log-off question."""

import os
import re
import subprocess

import pytest

from conftest import SOURCE_DIR, program_path
from test_startup import ini_with, vorn_env


@pytest.fixture
def ftp_server(tmp_path):
    root = tmp_path / "srv"
    root.mkdir()
    proc = subprocess.Popen(
        ["/usr/bin/python3", os.path.join(SOURCE_DIR, "tests", "servers", "demo_server.py"), str(root)],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    port = int(proc.stdout.readline())
    yield port
    proc.kill()
    proc.wait()


def start(tmux, home, *args, cwd=None):
    ini_with(home, ["start-prompt = 0"])
    return tmux([program_path("vorn"), *args], width=100, height=30, env=vorn_env(home), cwd=cwd)


def test_connect_walk_switch_and_leave(tmux, tmp_path, ftp_server):
    local = tmp_path / "local"
    local.mkdir()
    for name in ("alpha", "beta.txt", "betamax"):
        (local / name).write_text("x")
    t = start(tmux, tmp_path, "ftp://127.0.0.1:%d/" % ftp_server, cwd=str(local))
    t.wait_for("│ pub")
    # Down to pub, Enter walks into it.
    t.send_keys("Down")
    t.send_keys("Enter")
    t.wait_for("data.bin")
    # Tab: the local panel; quick search moves the cursor, a capital beeps and stays.
    t.send_keys("Tab")
    t.wait_for("betamax")
    t.send_text("betamq")  # q matches nothing and drops out again
    t.wait_for("Search: betam ")
    rows = t.lines(attrs=True)
    lead = re.compile(r"(?:\x1b\[[0-9;]*m)*")
    cursor_attr = lead.match(next(r for r in rows if "betamax" in r)).group(0)
    other_attr = lead.match(next(r for r in rows if "beta.txt" in r)).group(0)
    assert cursor_attr != other_attr  # the cursor is on betamax
    t.send_keys("Escape")
    t.wait_gone("Search:")
    # Space: the control-connection view and back.
    t.send_keys("Tab")
    t.wait_for("data.bin")
    t.send_keys("Space")
    t.wait_for("215 UNIX Type: L8")
    t.send_keys("Space")
    t.wait_for("data.bin")
    # F10 while connected asks the log-off question; Enter says yes.
    t.send_keys("F10")
    t.wait_for("Yes")
    t.send_keys("Enter")
    assert t.wait_exit() == 0


def test_unbound_key_and_resize_keep_running(tmux, tmp_path):
    t = start(tmux, tmp_path)
    t.wait_for("F9 opens the menu")
    t.send_keys("F12")  # bound to nothing: a beep, nothing else
    t.resize(60, 20)
    t.wait_for("F9 opens the menu")
    assert not t.dead()
    assert len(t.row(1)) <= 60
    t.send_keys("F10")
    t.wait_for("Leave vorn?")
    t.send_keys("Enter")
    assert t.wait_exit() == 0
