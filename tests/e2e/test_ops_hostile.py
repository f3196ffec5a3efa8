"""A hostile server cannot steer where downloads land: names with "../" or a leading '/',
a name holding terminal escapes, and a directory that lists itself for ever (a link loop),
against the scripted server."""

import os

import pytest

import scripted_ftp
from conftest import program_path
from harness import wait_until
from test_startup import ini_with, vorn_env

ESC_NAME = "\x1b[2J\x1b]0;pwned\x07esc"


def hostile_lines(abs_target):
    f = "-rw-r--r--   1 ftp      ftp             5 Jan 01  2024 %s"
    d = "drwxr-xr-x   2 ftp      ftp          4096 Jan 01  2024 %s"
    return [f % "../evil", f % abs_target, f % ESC_NAME, f % "good.txt",
            d % "../updir", d % "loop"]


def listing_server(monkeypatch, listings):
    """The scripted server with listings by directory: listings(path) gives the lines of a
    directory, or None for one whose CWD is refused. Every RETR sends "data\\n"."""

    class Listing(scripted_ftp.Session):
        def handle(self, word, arg, line):
            if self.logged_in and word == "CWD":
                path = self.resolve(arg)
                if path == "/" or listings(path) is not None:
                    self.cwd = path
                    self.send("250 Directory changed.")
                else:
                    self.send("550 No such directory.")
                return None
            if self.logged_in and word in ("LIST", "NLST"):
                lines = listings(self.cwd) or []
                self.transfer("".join(l + "\r\n" for l in lines).encode("latin-1"))
                return None
            if self.logged_in and word == "RETR":
                self.transfer(b"data\n")
                return None
            return super().handle(word, arg, line)

    monkeypatch.setattr(scripted_ftp, "Session", Listing)
    return scripted_ftp.ScriptedServer({}).start()


@pytest.fixture
def hostile(tmp_path, monkeypatch):
    abs_target = str(tmp_path / "abs-evil")
    lines = hostile_lines(abs_target)
    # Every directory under /pub exists and lists the same names, "loop" included.
    srv = listing_server(monkeypatch, lambda path: lines if path.startswith("/pub") else None)
    srv.abs_target = abs_target
    yield srv
    srv.stop()


def start(tmux, tmp_path, port, path="/pub", shown="good.txt"):
    home = tmp_path / "home"
    home.mkdir()
    ini_with(home, ["start-prompt = 0", "transfer-pause = 0"])
    local = tmp_path / "local"
    local.mkdir()
    t = tmux([program_path("vorn"), "ftp://127.0.0.1:%d%s" % (port, path)], width=100,
             height=30, env=vorn_env(home), cwd=str(local))
    t.wait_for(shown)
    return t, local


def outside_untouched(tmp_path, srv):
    assert not os.path.exists(srv.abs_target)
    assert not (tmp_path / "evil").exists() and not (tmp_path / "updir").exists()
    assert sorted(os.listdir(tmp_path)) == ["home", "local"]


def test_marked_download_keeps_to_the_local_directory(tmux, tmp_path, hostile):
    t, local = start(tmux, tmp_path, hostile.port)
    t.send_keys("C-a")  # every file marked, the hostile ones too
    t.wait_for("marked 4 files")
    t.send_keys("F5")
    t.wait_for("Download the marked files?")
    t.send_keys("Enter")
    # The two names holding '/' and the one holding escapes were refused and stay marked.
    t.wait_for("marked 3 files")
    assert sorted(os.listdir(local)) == ["good.txt"]
    outside_untouched(tmp_path, hostile)
    # The escapes reached neither the screen nor the title.
    assert "pwned" not in t.display("#{pane_title}")
    t.send_keys("Space")  # to the control-connection view
    screen = t.wait_for("1 done, 0 skipped, 3 failed")
    assert "../evil: not a name" in screen and "abs-evil: not a name" in screen
    assert "failed: ../evil" in screen


def test_link_loop_walk_ends_and_tree_download_stays_inside(tmux, tmp_path, hostile):
    t, local = start(tmux, tmp_path, hostile.port)
    # Marking "../updir" neither walks nor marks anything; the cursor goes on to "loop".
    t.send_text("loop")
    t.wait_for("Search: loop")
    t.send_keys("Escape")
    t.wait_gone("Search:")
    t.send_keys("Up")
    t.send_keys("IC")
    t.send_keys("IC")
    t.wait_for("Not all of /pub/loop has been read yet", timeout=30)
    t.send_keys("Enter")
    t.wait_for("Marked: .* files in 64 directories", regex=True, timeout=60)
    t.send_keys("Enter")
    t.send_keys("C-d")
    t.wait_for("Keep the tree")
    t.send_keys("Enter")
    # The walk stopped 63 levels below /pub/loop; the download recreates exactly those.
    deepest = local.joinpath(*(["loop"] * 64))
    wait_until((deepest / "good.txt").exists, 60, "the deepest download")
    t.wait_for("127.0.0.1:/pub$", regex=True, timeout=30)  # back on the panel
    assert (deepest / "good.txt").read_bytes() == b"data\n"
    assert not (deepest / "loop").exists()
    assert sorted(os.listdir(deepest)) == ["good.txt"]  # the name holding escapes is refused
    outside_untouched(tmp_path, hostile)
    assert not t.dead()


def test_a_refused_subdirectory_leaves_the_rest_of_the_tree_marked(tmux, tmp_path,
                                                                    monkeypatch):
    f = "-rw-r--r--   1 ftp      ftp             5 Jan 01  2024 %s"
    d = "drwxr-xr-x   2 ftp      ftp          4096 Jan 01  2024 %s"
    # "zbad" is walked last: its refusal must not undo the walk.
    tree = {"/": [d % "pub"], "/pub": [d % "ok", d % "zbad", f % "a"], "/pub/ok": [f % "b"]}
    srv = listing_server(monkeypatch, tree.get)
    try:
        t, local = start(tmux, tmp_path, srv.port, "/", "pub")
        t.send_keys("Down")
        t.send_keys("IC")
        t.wait_for("Not all of /pub has been read yet")
        t.send_keys("Enter")
        t.wait_for("Marked: 2 files in 2 directories, 10 bytes", timeout=30)
    finally:
        srv.stop()
