"""Shared fixtures of the end-to-end tests.

VORN_SOURCE_DIR names the source tree (default: two levels above this file) and
VORN_BUILD_DIR the build whose programs are tested (default: build-test in the source
tree, which scripts/test.sh builds, else build there, the build by hand of the README).
"""

import atexit
import os
import re
import shutil
import sys
import tempfile

import pytest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "servers"))

from harness import Tmux, cliphost_pids, end_processes, stop_cliphost  # noqa: E402
from launchers import named_login_problem  # noqa: E402

SOURCE_DIR = os.environ.get(
    "VORN_SOURCE_DIR", os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
)


def _default_build_dir():
    for name in ("build-test", "build"):
        path = os.path.join(SOURCE_DIR, name)
        if os.access(os.path.join(path, "src", "vorn"), os.X_OK):
            return path
    return os.path.join(SOURCE_DIR, "build-test")


BUILD_DIR = os.environ.get("VORN_BUILD_DIR") or _default_build_dir()

# The programs a test starts keep their temporary files in a directory of this run's own,
# removed when it ends: nothing is left behind in /tmp, and overlapping runs share none.
# The tests' own directories stay where they were (servers must reach them).
tempfile.tempdir = tempfile.gettempdir()
RUN_TMP = tempfile.mkdtemp(prefix="vorn-e2e-run-")
os.environ["TMPDIR"] = RUN_TMP
atexit.register(shutil.rmtree, RUN_TMP, ignore_errors=True)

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


def need_named_login(srv):
    """Skips a test that logs in to the vsftpd srv by name when it cannot: the account is
    made by scripts/install-deps.sh, as root. CI runs that first, so there it fails."""
    if srv.local_user:
        return
    why = "no named login for vsftpd: %s" % named_login_problem()
    if os.environ.get("CI") == "true":
        pytest.fail(why)
    pytest.skip(why)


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
