"""The modal windows in a real terminal: a question, the line editor with a
pasted text and the viewer over a long file, at 80x24 and at 30x10. Each one
draws inside the screen, answers to its keys and gives back the screen it
covered exactly."""

import os
import tempfile
import time

import pytest

from harness import wait_until

SIZES = [(80, 24), (30, 10)]


@pytest.fixture
def run(tmux, program, tmp_path):
    """run(mode, cols, rows, *args) starts the window driver over its background and
    waits until it is ready for the key that opens the window."""
    count = [0]

    def start(mode, cols, rows, *args):
        result = tmp_path / ("result-%d" % count[0])
        count[0] += 1
        pane = tmux([program("ui_driver"), mode, str(result)] + list(args), width=cols,
                    height=rows, term="xterm-256color")
        pane.wait_for("READY")
        pane.result = result
        return pane

    return start


def finish(pane, before):
    """Waits for the window's result, checks the screen beneath, ends the driver."""
    wait_until(pane.result.exists, 30, lambda: "the window's result:\n" + pane.capture())
    # The driver may still be repainting what lay beneath when its result is written.
    wait_until(lambda: pane.capture(attrs=True) == before, 30,
               lambda: "the screen beneath to be given back; it shows:\n" + pane.capture())
    pane.send_keys("q")
    assert pane.wait_exit() == 0
    return pane.result.read_text(encoding="utf-8")


def wait_row(pane, n, prefix):
    """Waits until row n of the screen starts with the text."""
    wait_until(lambda: pane.row(n).startswith(prefix), 30,
               lambda: "row %d to start with %r:\n%s" % (n, prefix, pane.capture()))


def in_box(shown, cols, rows):
    lines = shown.split("\n")[:rows]
    corners = sum(line.count("┌") for line in lines), sum(line.count("┘") for line in lines)
    return corners == (1, 1) and all(len(line) <= cols for line in lines)


@pytest.mark.parametrize("cols,rows", SIZES)
def test_question_answers_left_right_enter(run, cols, rows):
    pane = run("question", cols, rows)
    before = pane.capture(attrs=True)
    pane.send_keys("o")
    shown = pane.wait_for("Cancel")
    assert in_box(shown, cols, rows)
    # Left from the first button wraps to Cancel, Right to Yes, Right again to No.
    pane.send_keys("Left", "Right", "Right", "F1", "Enter")
    assert finish(pane, before) == "result=2\n"

    pane = run("question", cols, rows)
    before = pane.capture(attrs=True)
    pane.send_keys("o")
    pane.wait_for("Cancel")
    pane.send_keys("Escape")
    assert finish(pane, before) == "result=0\n"


@pytest.mark.parametrize("cols,rows", SIZES)
@pytest.mark.parametrize("pasted,text", [
    ("ftp://example.org/pub/", "ftp://example.org/pub/"),
    ("ftp://example.org/one\nftp://example.org/two\n", "ftp://example.org/one"),
])
def test_editor_takes_a_bracketed_paste(run, cols, rows, pasted, text):
    pane = run("edit", cols, rows, "proposed")
    before = pane.capture(attrs=True)
    pane.send_keys("o")
    pane.wait_for("proposed")
    pane.paste(pasted)
    # The field scrolls in a narrow box: wait for the text's tail.
    pane.wait_for(text[-6:])
    pane.send_keys("Enter")
    assert finish(pane, before) == "result=2\ntext=%s\n" % text


@pytest.mark.parametrize("cols,rows", SIZES)
def test_editor_keys(run, cols, rows):
    pane = run("edit", cols, rows, "abc")
    before = pane.capture(attrs=True)
    pane.send_keys("o")
    pane.wait_for("abc")
    # End keeps the proposal; Left, Backspace and Home edit it.
    pane.send_keys("End", "x", "Left", "Left", "BSpace", "Home", "Delete", "Insert")
    # Overwrite mode; characters beyond ASCII arrive whole, a wide one included.
    pane.send_text("Zé中")
    pane.send_keys("Enter")
    assert finish(pane, before) == "result=2\ntext=Zé中\n"


@pytest.fixture(scope="module")
def long_file():
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
        for i in range(50000):
            if i in (20000, 30000):
                f.write("needle at %d\n" % i)
            else:
                f.write("line %d\tof the file\n" % i)
        name = f.name
    yield name
    os.unlink(name)


@pytest.mark.parametrize("cols,rows", SIZES)
def test_viewer_end_and_search(run, long_file, cols, rows):
    pane = run("view", cols, rows, long_file)
    before = pane.capture(attrs=True)
    pane.send_keys("o")
    pane.wait_for("line 0")
    started = time.monotonic()
    pane.send_keys("End")
    pane.wait_for("line 49999")
    assert time.monotonic() - started < 2.0
    pane.send_keys("Home")
    wait_row(pane, 1, "line 0 ")
    pane.send_keys("C-f")
    pane.wait_for("┌")
    pane.send_text("needle")
    pane.send_keys("Enter")
    wait_row(pane, 1, "needle at 20000")
    pane.send_keys("C-g")
    wait_row(pane, 1, "needle at 30000")
    pane.send_keys("Escape")
    assert finish(pane, before) == "result=0\n"
