"""The remote panel against real servers: vorn ftp://127.0.0.1:PORT/ shows the
directory's files in both display modes, at 80 x 24 and 200 x 60, and a directory of
100,000 entries opens and scrolls."""

import os
import re

import pytest

from conftest import program_path
from harness import wait_until
from launchers import start_pyftpdlib, start_vsftpd


def vorn_env(home):
    return {"HOME": str(home), "TMPDIR": str(home), "TZ": "UTC"}


def make_tree(root):
    os.makedirs(os.path.join(root, "sub dir"))
    os.makedirs(os.path.join(root, "docs"))
    with open(os.path.join(root, "a.txt"), "w") as f:
        f.write("hello\n")
    with open(os.path.join(root, "big.bin"), "wb") as f:
        f.truncate(5000000)
    with open(os.path.join(root, "caf\u00e9.txt"), "w") as f:
        f.write("x")
    # noon of 1 January 2000, the same day in any time zone a server may list in
    os.utime(os.path.join(root, "a.txt"), (946728000, 946728000))
    os.symlink("a.txt", os.path.join(root, "link"))


@pytest.fixture(params=["vsftpd", "pyftpdlib"])
def server(request, tmp_path):
    root = tmp_path / "root"
    root.mkdir()
    make_tree(str(root))
    srv = start_vsftpd(str(root), local_user=False) if request.param == "vsftpd" \
        else start_pyftpdlib(str(root))
    yield srv
    srv.stop()


def start(tmux, tmp_path, port, width, height, path="/"):
    home = tmp_path / "home"
    home.mkdir(exist_ok=True)
    t = tmux([program_path("vorn"), "ftp://127.0.0.1:%d%s" % (port, path)], width=width,
             height=height, env=vorn_env(home))
    return t


def row_of(lines, text):
    for i, line in enumerate(lines):
        if text in line:
            return i, line
    raise AssertionError("%r not on the screen:\n%s" % (text, "\n".join(lines)))


@pytest.mark.parametrize("width,height", [(80, 24), (200, 60)])
def test_remote_panel_shows_the_directory(tmux, tmp_path, server, width, height):
    t = start(tmux, tmp_path, server.port, width, height)
    screen = t.wait_for("big.bin", timeout=30)
    lines = t.lines()
    # Status line, separators and footer frame the panel.
    assert lines[0].rstrip() == " 4 files, 4.77 MiB, binary; marked 0 files, 0 B"
    assert lines[1] == "\u2500" * width
    assert lines[height - 2] == "\u2500" * width
    # The first screen after connecting says where the menu and help are, until a key.
    assert lines[height - 1].rstrip() == " 127.0.0.1:/".ljust(width - 33) + "F9 opens the menu, F1 shows help"
    # Columns: date, size, bar, name; directories first, then by name.
    names = [line.split("\u2502 ", 1)[1] for line in lines[2:height - 2] if "\u2502 " in line]
    assert names[0] == ".."
    dirs = [n for n in names if n in ("docs", "sub dir", "incoming")]
    assert names[1:1 + len(dirs)] == sorted(dirs, key=str.lower)
    assert names[1 + len(dirs):] == sorted(["a.txt", "big.bin", "caf\u00e9.txt", "link"],
                                           key=str.lower), screen
    _, a = row_of(lines, "\u2502 a.txt")
    assert re.match(r"Jan  1  2000 +6 \u2502 a\.txt$", a.rstrip()), a
    _, big = row_of(lines, "big.bin")
    assert "5,000,000 \u2502 big.bin" in big

    # The raw form shows the lines as the server sent them.
    t.send_keys("C-p")
    t.wait_for("-rw-r--r--")
    lines = t.lines()
    _, link = row_of(lines, "link ->")
    assert link.startswith("lrwxrwxrwx") and link.rstrip().endswith("link -> a.txt")
    _, sub = row_of(lines, "sub dir")
    assert sub.startswith("drwx")
    assert lines[2].rstrip().endswith("..")
    t.send_keys("C-p")
    t.wait_for("\u2502 big.bin")


def test_pyftpdlib_refusing_list_options_still_lists(tmux, tmp_path):
    # pyftpdlib takes "-lLa" for a path and answers 550; the panel must not be empty. Without
    # MLSD, which it would be listed with otherwise.
    root = tmp_path / "root"
    root.mkdir()
    make_tree(str(root))
    srv = start_pyftpdlib(str(root), mlsd=False)
    try:
        t = start(tmux, tmp_path, srv.port, 80, 24)
        t.wait_for("a.txt", timeout=30)
        # The next directory is listed without the options straight away.
        t.send_keys("Down", "Enter")
        t.wait_for(" 127.0.0.1:/docs")
        t.send_keys("Space")
        screen = t.wait_for('refused "LIST -lLa"; listed with plain LIST')
        sent = [line for line in screen.split("\n") if re.match(r"LIST( -\w+)?$", line)]
        assert sent == ["LIST -lLa", "LIST", "LIST"], screen
    finally:
        srv.stop()


def test_directory_of_100000_entries(tmux, tmp_path):
    root = tmp_path / "root"
    big = root / "big"
    big.mkdir(parents=True)
    for i in range(100000):
        open(os.path.join(str(big), "file-%06d.dat" % i), "w").close()
    srv = start_vsftpd(str(root), local_user=False)
    try:
        t = start(tmux, tmp_path, srv.port, 80, 24, path="/big/")
        t.wait_for("file-000000.dat", timeout=30)
        assert t.row(0).startswith(" 100000 files, 0 B")
        t.send_keys("End")
        t.wait_for("file-099999.dat", timeout=30)
        lines = t.lines()
        # The panels keep the line below the cursor free: the last entry is on row 20.
        assert "file-099999.dat" in lines[20], lines
        t.send_keys("PPage")
        t.wait_for("file-099980.dat", timeout=30)  # the cursor, a page of R - 5 above
    finally:
        srv.stop()


# Listings of systems no Debian server gives, served by the scripted server.
OTHER_SYSTEMS = [
    ("nt", ["12-31-98  11:59PM                 2048 file.txt",
            "01-16-02  12:05AM       <DIR>          epsgroup"],
     ["Dec 31  1998         2,048 \u2502 file.txt", "Jan 16  2002             0 \u2502 epsgroup"]),
    # an NT server that lists in Unix style ("owner" and "group" in the text)
    ("nt", ["-rwxrwxrwx   1 owner    group          4242 Jan 05  2020 unixish.txt"],
     ["Jan  5  2020         4,242 \u2502 unixish.txt"]),
    ("os2", ["                 0           DIR   12-31-98   23:59  BIN",
             "              1234                 04-11-99   14:37  README.TXT"],
     ["Dec 31  1998             0 \u2502 BIN", "Apr 11  1999         1,234 \u2502 README.TXT"]),
    # VMS: blocks of 512 bytes, ";1" dropped but other versions kept, a name on its own line
    ("vms", ["Directory DISK$USER:[ANONYMOUS]", "",
             "FOO.TXT;1              12             12-JAN-1999 12:34:56",
             "FOO.TXT;12              3             12-JAN-1999 12:34:56",
             "PUB.DIR;1               1             05-MAR-2001 09:07:00",
             "A_VERY_LONG_FILE_NAME_THAT_FILLS.TXT;3",
             "                        4             01-FEB-2000 10:00:00",
             "", "Total of 4 files, 20 blocks."],
     ["Mar  5  2001           512 \u2502 PUB", "Jan 12  1999         6,144 \u2502 FOO.TXT",
      "Jan 12  1999         1,536 \u2502 FOO.TXT;12",
      "Feb  1  2000         2,048 \u2502 A_VERY_LONG_FILE_NAME_THAT_FILLS.TXT;3"]),
    ("os400", ["QSYS            77824 02/23/00 15:09:55 *DIR       QDLS/",
               "OWNER            1024 12/31/98 08:00:00 *STMF      data.txt",
               "OWNER                                   *MEM       QCLSRC.FILE/ABC.MBR"],
     ["Feb 23  2000        77,824 \u2502 QDLS", "Dec 31  1998         1,024 \u2502 data.txt"]),
]


@pytest.mark.parametrize("syst,listing,rows", OTHER_SYSTEMS)
def test_listing_formats_by_system_type(tmux, tmp_path, monkeypatch, syst, listing, rows):
    import scripted_ftp

    monkeypatch.setattr(scripted_ftp.Session, "listing", lambda self: listing)
    srv = scripted_ftp.ScriptedServer({"syst": syst}).start()
    try:
        t = start(tmux, tmp_path, srv.port, 80, 24)
        t.wait_for(rows[0].split("\u2502 ")[1], timeout=30)
        lines = [line.rstrip() for line in t.lines()]
        for r in rows:
            assert r in lines, "\n".join(lines)
        assert not any(line.startswith("LIST -") for line in srv.commands)  # Unix servers only
    finally:
        srv.stop()


def panel_names(t):
    return [line.split("\u2502 ", 1)[1].rstrip() for line in t.lines()[2:22] if "\u2502 " in line]


def test_cache_reread_and_sort_keys(tmux, tmp_path):
    import scripted_ftp

    tree = {"/docs": None, "/docs/inner.txt": "x", "/a.txt": "aaaa", "/zz.bin": "z" * 100,
            "/m.c": "mm"}
    srv = scripted_ftp.ScriptedServer({"syst": "unix", "tree": tree}).start()
    lists = lambda: sum(1 for c in srv.commands if c.startswith("LIST"))  # noqa: E731
    try:
        t = start(tmux, tmp_path, srv.port, 80, 24)
        t.wait_for("zz.bin", timeout=30)
        assert panel_names(t) == ["..", "docs", "a.txt", "m.c", "zz.bin"]
        t.send_keys("Down", "Enter")
        t.wait_for("inner.txt")
        # Up and in again: both directories come from the cache, and going up left the
        # cursor on the directory just left.
        t.send_keys("Enter")
        t.wait_for("zz.bin")
        t.send_keys("Enter")
        t.wait_for("inner.txt")
        assert lists() == 2
        t.send_keys("C-r")
        t.wait_for("inner.txt")
        wait_until(lambda: lists() >= 3, 30, lambda: "a third listing; there are %d" % lists())
        assert lists() == 3
        assert t.row(23).rstrip() == " 127.0.0.1:/docs"

        t.send_keys("Enter")
        t.wait_for("zz.bin")
        t.send_keys("S")  # by size, larger first
        t.wait_for(r"docs\n.*zz\.bin", regex=True)
        assert panel_names(t) == ["..", "docs", "zz.bin", "a.txt", "m.c"]
        t.send_keys("E")  # reversed: directories and ".." stay on top
        t.wait_for(r"docs\n.*m\.c", regex=True)
        assert panel_names(t) == ["..", "docs", "m.c", "a.txt", "zz.bin"]
        t.send_keys("X")  # by extension, still reversed: txt, c, bin
        t.wait_for(r"docs\n.*a\.txt\n.*m\.c\n.*zz\.bin", regex=True)
        t.send_keys("Y")  # the server's order
        t.wait_for(r"\.\.\n.*a\.txt\n.*docs", regex=True)
        assert panel_names(t) == ["..", "a.txt", "docs", "m.c", "zz.bin"]
    finally:
        srv.stop()
