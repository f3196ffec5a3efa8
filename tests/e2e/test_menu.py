"""The menu bar in a real terminal: F9 opens it, Esc closes it."""

import os
import shutil

from conftest import SOURCE_DIR, program_path
from test_startup import ini_with, run_vorn, vorn_env


def test_f9_opens_and_esc_closes(tmux, tmp_path):
    ini_with(tmp_path, ["start-prompt = 0"])
    t = tmux([program_path("vorn")], width=100, height=30, env=vorn_env(tmp_path))
    t.wait_for("F9 opens the menu")
    assert "Anonymous login" not in t.capture()
    t.send_keys("F9")
    screen = t.wait_for("Anonymous login")
    assert screen.split("\n")[0].split() == [
        "Connect", "Files", "Directory", "Marks", "Sort", "Commands", "Options", "Help"]
    # Right opens the next pull-down at once.
    t.send_keys("Right")
    t.wait_for("Download from all dirs")
    t.send_keys("Escape")  # back to the bar
    t.wait_gone("Download from all dirs")
    assert t.row(0).split()[0] == "Connect"
    t.send_keys("Escape")  # and out
    t.wait_for("Control connection")
    assert "Directory  Marks" not in t.row(0)


def test_resize_under_an_open_menu(tmux, tmp_path):
    """The view is painted again at the new size beneath the menu: once the pull-down
    closes, nothing of it or of the old screen is left under the bar."""
    ini_with(tmp_path, ["start-prompt = 0"])
    t = tmux([program_path("vorn")], width=100, height=30, env=vorn_env(tmp_path),
             cwd=str(tmp_path))
    t.wait_for("F9 opens the menu")
    t.send_keys("Space")  # the remote panel, then the local one: its path is on the last row
    t.wait_for("marked 0 files")
    t.send_keys("Tab")
    t.wait_for(r"^ ?%s\s*$" % tmp_path, regex=True)
    t.send_keys("F9", "Right")
    t.wait_for("Download from all dirs")
    t.resize(60, 16)
    t.wait_for("Download from all dirs")  # drawn again, shifted to fit
    assert all(len(row) <= 60 for row in t.lines())
    t.send_keys("Escape")
    t.wait_gone("Download from all dirs")
    under_bar = t.lines()[1:]
    t.send_keys("Escape")
    t.wait_gone("Directory  Marks")
    assert t.lines()[1:] == under_bar
    # The panel's status line, on the new last row.
    assert under_bar[-1].lstrip().startswith(str(tmp_path)[:40])


def test_start_prompt_opens_the_menu(tmux, tmp_path):
    t = tmux([program_path("vorn")], width=100, height=30, env=vorn_env(tmp_path))
    t.wait_for("Anonymous login")  # the default start-prompt
    # Each Esc on its own: an Esc followed at once by a key reads as Alt and that key.
    t.send_keys("Escape")
    t.wait_gone("Anonymous login")
    t.send_keys("Escape")
    t.wait_for("Control connection")
    # A hot key on the bar opens its pull-down; Enter on an item runs it.
    t.send_keys("F9")
    t.wait_for("Anonymous login")
    t.send_keys("Escape")
    t.wait_gone("Anonymous login")
    t.send_keys("h")
    t.wait_for("About vorn")
    t.send_keys("End", "Enter")
    t.wait_for("Version")
    t.send_keys("Enter")
    t.wait_gone("Version 1.41 compiled")


def test_language_without_a_menu_file_falls_back_to_english(tmp_path):
    user_dir = tmp_path / ".vorn"
    user_dir.mkdir(mode=0o700)
    shutil.copy(os.path.join(SOURCE_DIR, "data", "english.nls"), user_dir / "xx.nls")
    r = run_vorn(tmp_path, "-t", VORN_LANG="xx")
    assert r.returncode == 0, r.stderr
    assert 'Failed to load "xx.mnu", trying English.' in r.stderr
    assert "english.mnu" in r.stderr


def test_a_faulty_menu_file_stops_the_start(tmp_path):
    user_dir = tmp_path / ".vorn"
    user_dir.mkdir(mode=0o700)
    (user_dir / "english.mnu").write_text("# menu\nmain\n{\n{ACTION, \"&Quit\", zero}\n}\n")
    r = run_vorn(tmp_path, "-t")
    assert r.returncode == 1
    assert "line 4: value is zero, empty or not a number" in r.stderr
