"""Marks and the transfer commands of the panels, driven by keys in tmux against vsftpd:
marking files and downloading them, uploading one back, marking a whole remote tree and
downloading it with the tree kept."""

import os
import time

import pytest

from conftest import program_path
from harness import wait_until
from launchers import start_vsftpd
from test_startup import ini_with, vorn_env

# Recent enough for the listing to show hours and minutes.
SERVER_TIME = (int(time.time()) - 10 * 86400) // 60 * 60


@pytest.fixture
def site(tmp_path):
    root = tmp_path / "srv"
    pub = root / "pub"
    files = {
        "pub/a.txt": b"alpha\n" * 100,
        "pub/b.txt": b"bravo\n" * 200,
        "pub/c.txt": b"charlie\n" * 300,
        "pub/d.txt": b"delta\n",
        "pub/tree/x.bin": os.urandom(70000),
        "pub/tree/sub/y.bin": os.urandom(5000),
        "pub/tree/sub/deep/z.bin": os.urandom(123),
        "pub/tree/empty.bin": b"",
    }
    for rel, data in files.items():
        path = root / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
        os.utime(path, (SERVER_TIME, SERVER_TIME))
    srv = start_vsftpd(str(root))
    srv.root = root
    srv.files = files
    yield srv
    srv.stop()


def start(tmux, tmp_path, port, path="/pub"):
    home = tmp_path / "home"
    home.mkdir()
    ini_with(home, ["start-prompt = 0"])
    local = tmp_path / "local"
    local.mkdir()
    t = tmux([program_path("vorn"), "ftp://127.0.0.1:%d%s" % (port, path)], width=100,
             height=30, env=vorn_env(home, TZ="UTC"), cwd=str(local))
    t.wait_for("d.txt" if path == "/pub" else "pub")
    return t, local


def cursor_to(t, name):
    """Quick search puts the cursor on the entry."""
    t.send_text(name)
    t.wait_for("Search: " + name)
    t.send_keys("Escape")
    t.wait_gone("Search:")


def test_mark_download_upload_menu_and_exit(tmux, tmp_path, site):
    t, local = start(tmux, tmp_path, site.port, "/")
    cursor_to(t, "pub")
    t.send_keys("Enter")
    t.wait_for("d.txt")
    cursor_to(t, "a.txt")
    t.send_keys("IC", "IC", "IC")  # a, b, c marked; the cursor moves down each time
    t.wait_for("marked 3 files")
    t.send_keys("F5")
    t.wait_for("Download the marked files?")
    t.send_keys("Enter")
    t.wait_for("Press any key")
    t.send_keys("Space")
    t.wait_gone("Press any key")
    for name in ("a.txt", "b.txt", "c.txt"):
        assert (local / name).read_bytes() == site.files["pub/" + name]
        assert int((local / name).stat().st_mtime) == SERVER_TIME
    assert not (local / "d.txt").exists()
    assert "marked 0 files" in t.row(0)  # the marks went with the transfers

    # Upload b.txt back under another name from the local panel.
    t.send_keys("Tab")
    t.wait_for("c.txt")
    cursor_to(t, "b.txt")
    t.send_keys("F6")
    t.wait_for("Upload as")
    t.send_keys("C-u")
    t.send_text("../incoming/b-back.txt")
    t.send_keys("Enter")
    t.wait_for("Press any key")
    t.send_keys("Space")
    back = site.root / "incoming" / "b-back.txt"
    wait_until(back.exists, 30, "the upload %s" % back)
    assert back.read_bytes() == site.files["pub/b.txt"]

    t.send_keys("F9")
    t.wait_for("Anonymous login")
    t.send_keys("Escape")  # the pull-down
    t.wait_gone("Anonymous login")
    t.send_keys("Escape")  # the bar
    t.wait_gone("Connect  Files")
    t.send_keys("F10")
    t.wait_for("Yes")
    t.send_keys("Enter")
    assert t.wait_exit() == 0


def test_mark_a_whole_tree_and_download_it_keeping_the_tree(tmux, tmp_path, site):
    t, local = start(tmux, tmp_path, site.port)
    cursor_to(t, "tree")
    t.send_keys("IC")
    t.wait_for("Not all of /pub/tree has been read yet")
    t.send_keys("Enter")
    # The walk read every level; x.bin, empty.bin, y.bin and z.bin are marked in three.
    t.wait_for("Marked: 4 files in 3 directories, 75,123 bytes")
    t.send_keys("Enter")
    t.wait_gone("Marked: 4 files")
    t.send_keys("C-d")
    t.wait_for("Keep the tree")
    t.send_keys("Enter")
    t.wait_for("Press any key")
    t.send_keys("Space")
    t.wait_gone("Press any key")
    for rel in ("tree/x.bin", "tree/sub/y.bin", "tree/sub/deep/z.bin", "tree/empty.bin"):
        assert (local / rel).read_bytes() == site.files["pub/" + rel], rel
    assert sorted(os.listdir(local)) == ["tree"]
    # Everything was done: nothing stays marked, the tree's own entry included.
    assert "marked 0 files" in t.row(0)
    t.send_keys("C-d")
    t.wait_for("No files are marked")


def test_tree_download_into_one_directory_takes_marks_from_everywhere(tmux, tmp_path, site):
    t, local = start(tmux, tmp_path, site.port)
    cursor_to(t, "a.txt")
    t.send_keys("IC")  # a.txt in /pub, outside the subtree of /pub/tree
    t.wait_for("marked 1 files")
    cursor_to(t, "tree")
    t.send_keys("Enter")
    t.wait_for("x.bin")
    cursor_to(t, "x.bin")
    t.send_keys("IC")
    t.wait_for("marked 1 files")
    t.send_keys("C-d")
    t.wait_for("Download 1 marked files in 1 directories")  # counted below /pub/tree only
    t.send_keys("Right", "Enter")  # "One directory"
    t.wait_for("Press any key")
    t.send_keys("Space")
    t.wait_gone("Press any key")
    assert sorted(os.listdir(local)) == ["a.txt", "x.bin"]
    assert (local / "x.bin").read_bytes() == site.files["pub/tree/x.bin"]


def test_download_of_one_file_asks_its_name_then_what_to_do_with_the_old_copy(
        tmux, tmp_path, site):
    t, local = start(tmux, tmp_path, site.port)
    whole = site.files["pub/c.txt"]
    (local / "c.txt").write_bytes(whole[:100])
    cursor_to(t, "tree")
    t.send_keys("F5")  # a directory with nothing marked: nothing happens
    cursor_to(t, "c.txt")
    t.send_keys("F5")
    t.wait_for("Download as")
    t.send_keys("Enter")
    t.wait_for("c.txt exists here with 100 bytes")
    assert "Resume" in t.capture() and "Rename" in t.capture()
    t.send_keys("Enter")  # Resume
    t.wait_for("Press any key")
    t.send_keys("Space")
    t.wait_gone("Press any key")
    assert (local / "c.txt").read_bytes() == whole
    # All 100 local bytes are compared with the server's first ones: no REST is needed.
    assert '"REST ' not in open(site.log).read()  # the command, not the FEAT line "REST STREAM"


def test_filters_invert_and_information(tmux, tmp_path, site):
    t, local = start(tmux, tmp_path, site.port)
    t.send_keys("+")
    t.wait_for("Names to mark or unmark")
    t.send_keys("BSpace")  # the "*" it starts with
    t.send_text("?.txt")
    t.send_keys("Enter")
    t.wait_for("marked 4 files")
    t.send_keys("-")
    t.wait_for("Names to mark or unmark")
    t.send_keys("BSpace")
    t.send_text("[cd]*")  # no such wildcard: matches nothing
    t.send_keys("Enter")
    t.wait_for("marked 4 files")
    t.send_keys("-")
    t.wait_for("Names to mark or unmark")
    t.send_keys("BSpace")
    t.send_text("d*")
    t.send_keys("Enter")
    t.wait_for("marked 3 files")
    t.send_keys("*")  # invert: d.txt alone, directories untouched
    t.wait_for("marked 1 files")
    t.send_keys("M-i")  # information: the statistics and the URL, never a password
    screen = t.wait_for("URL: ftp://127.0.0.1:%d/pub/" % site.port)
    assert "Marked: 1 files in 1 directories, 6 bytes" in screen
    t.send_keys("Right", "Enter")  # No: nothing copied
    t.wait_gone("URL:")


def test_refusals_say_why_and_a_link_to_a_file_downloads(tmux, tmp_path, site):
    os.symlink("c.txt", str(site.root / "pub" / "link.txt"))
    (site.root / "pub" / "tree").chmod(0)
    (site.root / "pub" / "a.txt").chmod(0)
    t, local = start(tmux, tmp_path, site.port)
    t.wait_for("link.txt")
    # A directory the server will not enter: the status line says why, until the next key.
    cursor_to(t, "tree")
    t.send_keys("Enter")
    t.wait_for("Cannot change to /pub/tree: 550")
    cursor_to(t, "link.txt")
    t.wait_gone("Cannot change to")  # the next key cleared it
    t.send_keys("F5")
    t.wait_for("Download as")
    t.send_keys("Enter")
    t.wait_for("Transfer complete. Press any key.")
    t.send_keys("Space")
    t.wait_gone("Press any key")
    assert (local / "link.txt").read_bytes() == site.files["pub/c.txt"]
    # A refused download ends with its failure, never "Transfer complete", and says why.
    cursor_to(t, "a.txt")
    t.send_keys("F5")
    t.wait_for("Download as")
    t.send_keys("Enter")
    t.wait_for("Transfer of a.txt failed. Press any key.")
    t.send_keys("Space")
    t.wait_for("RETR a.txt refused: 550")
    assert not (local / "a.txt").exists()
