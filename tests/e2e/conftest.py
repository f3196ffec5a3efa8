"""Shared fixtures of the end-to-end tests.

VORN_BUILD_DIR names the build whose programs are tested (default /work/main/build);
VORN_SOURCE_DIR the source tree (default: two levels above this file).
"""

import os
import re
import sys

import pytest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "servers"))

from harness import Tmux, cliphost_pids, end_processes, stop_cliphost  # noqa: E402

BUILD_DIR = os.environ.get("VORN_BUILD_DIR", "/work/main/build")
SOURCE_DIR = os.environ.get(
    "VORN_SOURCE_DIR", os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
)

# Where a built program lies in the build tree.
_PROGRAM_DIRS = {"vorn": "src", "keyprobe": "src", "cliphost": "src", "listprobe": "src"}


def program_path(name):
    """Full path of a built program: src/<name> for the programs, tests/<name> for the
    unit-test binaries. Fails the test when it has not been built."""
    sub = _PROGRAM_DIRS.get(name, "tests")
    path = os.path.join(BUILD_DIR, sub, name)
    if not os.access(path, os.X_OK):
        pytest.fail("%s is not built (looked for %s; set VORN_BUILD_DIR)" % (name, path))
    return path


@pytest.fixture
def program():
    """program("keyprobe") gives the path of a built program."""
    return program_path


@pytest.fixture
def tmux():
    """tmux(argv, width=80, height=24, term=..., env=..., cwd=...) starts a program in a
    private tmux server; every server is killed when the test ends, passed or failed."""
    started = []

    def start(argv, **kwargs):
        t = Tmux(argv, **kwargs)
        started.append(t)
        return t

    yield start
    for t in started:
        t.kill()


@pytest.fixture(autouse=True)
def no_cliphost_left_behind(tmp_path_factory):
    """Fails a test that leaves a cliphost of its own running: one with a clipboard tag
    of this test process (see harness.clip_tag), or one started from a test's HOME,
    which serves the user's real clipboard. Such a server is ended first."""
    yield
    # With the separator: pytest-78 must not take in another run's pytest-782.
    base = os.path.join(str(tmp_path_factory.getbasetemp()), "")
    ours = re.compile(r"e2e%d\D" % os.getpid())

    def left(env):
        return bool(ours.match(env.get("VORN_CLIP_TAG", ""))) or env.get("HOME", "").startswith(base)

    found = cliphost_pids(left, with_env=True)
    end_processes([pid for pid, _ in found])
    for _, env in found:
        stop_cliphost(env.get("VORN_CLIP_TAG"))  # its objects too
    assert not found, "cliphost left running: %s" % [pid for pid, _ in found]
