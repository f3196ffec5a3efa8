r"""Helpers for the end-to-end tests: drive the real programs in a private tmux server.

    from harness import Tmux

    t = Tmux(["keyprobe"], width=80, height=24, term="tmux-256color")
    t.send_keys("Enter")
    t.wait_for(r"\[enter\]", regex=True)
    assert t.wait_exit() == 0
    t.kill()

In tests use the `tmux` fixture (tests/e2e/conftest.py), which kills every server it
started when the test ends, also when it fails. Anything else a test waits for (a file, a
server's log line, a process's end) it waits for with wait_until:

    wait_until(lambda: out.exists(), 30, "the downloaded file")
"""

from harness.tmux import (  # noqa: F401
    Tmux, TmuxError, clip_tag, cliphost_pids, end_processes, free_port, stop_cliphost)
from harness.wait import WaitTimeout, wait_until  # noqa: F401
