"""The tmux harness itself: what every other end-to-end test relies on."""

import os

import pytest

from harness import TmuxError, WaitTimeout, wait_until


def test_program_sees_its_terminal_environment_and_directory(tmux, tmp_path):
    t = tmux(["/bin/sh", "-c", 'echo "$TERM $FOO ${GONE-unset} $(pwd) $(stty size)"; exit 3'],
             width=150, height=7, term="xterm-256color", env={"FOO": "bar", "GONE": None},
             cwd=str(tmp_path))
    assert t.wait_exit() == 3
    # The last screen stays exactly as the program left it (once tmux has read it all).
    t.wait_for("7 150")
    assert t.lines() == ["xterm-256color bar unset %s 7 150" % tmp_path] + [""] * 6
    assert t.cursor() == (1, 0)


def test_keys_text_bytes_and_an_interrupted_program(tmux):
    # od shows the bytes the program receives, one key after the other.
    t = tmux(["/bin/sh", "-c", "stty raw -echo; od -An -tx1 -w4 -v"], width=40, height=10)
    t.send_text("é")
    t.send_keys("F1")
    t.send_bytes(b"\x1b[G")
    t.wait_for(r"c3 a9 1b 4f\s+50 1b 5b 47", regex=True)
    t2 = tmux(["/bin/sh", "-c", "sleep 30"])
    t2.send_keys("C-c")
    assert t2.wait_exit() == 130
    # Each session has a clipboard tag of its own.
    assert t.env["VORN_CLIP_TAG"] != t2.env["VORN_CLIP_TAG"]
    assert not os.path.exists("/dev/shm/vorn.%d.%s.clipctl" % (os.geteuid(), t.clip_tag))


def test_waits_return_the_state_and_say_what_they_waited_for(tmux):
    tries = []
    assert wait_until(lambda: tries.append(1) or (len(tries) == 3 and "third"), 30) == "third"
    # The text is made when the time runs out, so it shows the last state.
    seen = ["nothing yet"]
    with pytest.raises(WaitTimeout, match=r"waited 0.2s for a thing; the last look saw some"):
        wait_until(lambda: seen.append("some"), 0.2,
                   lambda: "a thing; the last look saw " + seen[-1])
    # A program that ends without showing the text ends the wait at once.
    t = tmux(["/bin/sh", "-c", "exit 4"])
    with pytest.raises(TmuxError, match=r"program ended \(status 4\) before 'never shown'"):
        t.wait_for("never shown", timeout=300)
