"""keyprobe in tmux: the code, settings names and display name of each key, and the
user's screen given back at the end."""

import os

import pytest

from conftest import program_path
from harness import wait_until

HEADER = "Press keys to see their values/names, X to exit"

# (tmux key, the line keyprobe shows for it from column 5)
KEYS = [
    ("Enter", "  13 :         : [ctrl-m] [enter] [numenter] (Enter)"),
    ("F1", " 315 : 256+ 59 : [f1] (F1)"),
    ("C-Left", " 371 : 256+115 : [ctrl-left] (Ctrl-<-)"),
    ("M-x", " 301 : 256+ 45 : [alt-x] (Alt-X)"),
    ("S-F5", " 344 : 256+ 88 : [shift-f5] (Shift-F5)"),
    ("C-F12", " 394 : 256+138 : [ctrl-f12] (Ctrl-F12)"),
    ("x", " 120 :         : [x] (x)"),  # lower-case x does not end it
    ("é", " 233 :         : é"),  # no settings name: the character itself
]


def start_in_shell(tmux, term, height=24):
    """A shell in tmux with keyprobe on its PATH and a mark on its screen."""
    bindir = os.path.dirname(program_path("keyprobe"))
    t = tmux(["/bin/sh"], width=80, height=height, term=term,
             env={"PATH": bindir + ":/usr/bin:/bin", "PS1": "$ "})
    t.wait_for(r"^[$#]", regex=True)
    t.send_text("clear; echo SHELL-MARK; keyprobe; echo exit=$?")
    t.send_keys("Enter")
    t.wait_for(HEADER)
    return t


def wait_rows(t, ok, timeout=30):
    """Waits until the screen's rows pass ok() (a line and the rows around it may be
    written one after the other) and returns them."""
    def passing():
        rows = t.lines()
        return rows if ok(rows) else None

    return wait_until(passing, timeout, lambda: "rows that pass the check:\n" + t.capture())


def expect_row(t, row, text):
    t.wait_for(text)
    assert t.row(row) == " " * 5 + text, t.capture()


@pytest.mark.parametrize("term", ["tmux-256color", "xterm-256color"])
def test_keys_show_code_and_names_and_X_ends_with_the_screen_back(tmux, term):
    t = start_in_shell(tmux, term)
    assert t.row(0) == " " * 5 + HEADER
    for i, (key, line) in enumerate(KEYS):
        t.send_keys(key)
        expect_row(t, 2 + i, line)
    # A paste arrives as one Shift-Insert, never as the keys it holds.
    t.paste("pasted Xtext\nline two")
    expect_row(t, 2 + len(KEYS), " 423 : 256+167 : [shift+insert] (Shift-Insert)")
    t.send_text("X")
    expect_row(t, 3 + len(KEYS), "  88 :         : [X] (Shift-X)")
    t.wait_for("Press any key to exit...")
    assert t.row(t.height - 2) == "Press any key to exit..."
    assert t.status() is None
    t.send_text("q")
    screen = t.wait_for(r"^exit=0\n\$", regex=True)  # and the shell's next prompt
    # The shell's own screen is back: its lines are there and keyprobe's are gone.
    assert HEADER not in screen and "[f1]" not in screen, screen
    rows = t.lines()
    assert rows[0] == "SHELL-MARK", screen
    # The banner written before the screen was taken over is still there.
    assert "keyprobe" in rows[1] and rows[2] == "exit=0", screen
    assert t.cursor() == (3, 2)


def test_output_wraps_to_row_2_and_clears_the_row_below(tmux):
    height = 10  # lines go to rows 2 to 6 (R - 4), then to row 2 again
    t = start_in_shell(tmux, "tmux-256color", height=height)
    for c in "abcde":
        t.send_text(c)
        t.wait_for("[%s] (%s)" % (c, c))
    assert [r.strip()[-3:] for r in t.lines()[2:7]] == ["(a)", "(b)", "(c)", "(d)", "(e)"]
    t.send_text("f")
    expect_row(t, 2, " 102 :         : [f] (f)")
    rows = wait_rows(t, lambda r: r[3] == "")
    assert rows[3] == ""  # the cleared row below the latest line
    assert rows[4].endswith("(c)")
    t.send_text("X")
    t.wait_for("Press any key to exit...")
    t.send_keys("Escape")
    t.wait_for("exit=0")


def test_resize_starts_the_screen_again(tmux):
    t = start_in_shell(tmux, "tmux-256color", height=10)
    for c in "abc":
        t.send_text(c)
        t.wait_for("[%s] (%s)" % (c, c))
    t.resize(60, 7)  # the earlier lines go; rows 2 and 3 are left for new ones
    t.wait_gone("[c] (c)")
    assert wait_rows(t, lambda r: r[0] == " " * 5 + HEADER[:55])[0] == " " * 5 + HEADER[:55]
    t.send_keys("F5")
    expect_row(t, 2, " 319 : 256+ 63 : [f5] (F5)")
    assert "(a)" not in t.capture() and "(b)" not in t.capture()
    t.send_text("X")
    t.wait_for("Press any key to exit...")
    t.send_keys("Escape")
    t.wait_for("exit=0")
