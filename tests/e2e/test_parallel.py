"""The marked files of a tree and of a directory on one connection and on several
(`parallel-transfers`), driven by keys in tmux: byte-identical copies, the closing line's
counts, a file the server refuses named as on one connection, a server that accepts fewer
logins than asked for, Esc during the job, and an upload of marked files."""

import os
import re
import time

import pytest

from conftest import program_path
from harness import wait_until
from launchers import make_cert, start_vsftpd
from scripted_ftp import ScriptedServer
from test_ops import cursor_to
from test_startup import run_vorn, vorn_env

SERVER_TIME = (int(time.time()) - 10 * 86400) // 60 * 60


def make_tree(root):
    """A tree of 3 directories and 61 files of varied sizes, one of them 3 MiB, and one file
    (locked.bin) that the server cannot read."""
    files = {}
    for d, count in (("tree", 7), ("tree/a", 25), ("tree/a/b", 28)):
        for i in range(count):
            files["%s/f%02d.bin" % (d, i)] = os.urandom((i * 7919) % 20000)
    files["tree/big.bin"] = os.urandom(3 << 20)
    for rel, data in files.items():
        path = root / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
        os.utime(path, (SERVER_TIME, SERVER_TIME))
    locked = root / "tree" / "a" / "locked.bin"
    locked.write_bytes(b"secret")
    locked.chmod(0)
    return files


def settings(home, parallel):
    assert run_vorn(home, "-t").returncode == 0
    ini = home / ".vorn" / "vorn.ini"
    text = ini.read_text()
    text = text.replace("[options]\n", "[options]\nstart-prompt = 0\n", 1)
    text, n = re.subn(r"(?m)^;parallel-transfers = 4$", "parallel-transfers = %d" % parallel,
                      text)
    assert n == 1
    ini.write_text(text)


def start(tmux, tmp_path, port, parallel, path="/"):
    home = tmp_path / "home"
    home.mkdir()
    settings(home, parallel)
    local = tmp_path / "local"
    local.mkdir()
    t = tmux([program_path("vorn"), "ftp://127.0.0.1:%d%s" % (port, path)], width=100,
             height=30, env=vorn_env(home, TZ="UTC"), cwd=str(local))
    return t, local, home


def download_tree(t, files):
    """Marks all of tree (walking it) and downloads it keeping the tree; returns the
    closing line."""
    t.wait_for("tree")
    cursor_to(t, "tree")
    t.send_keys("IC")
    t.wait_for("Not all of /tree has been read yet")
    t.send_keys("Enter")
    t.wait_for("Marked: %d files" % files)
    t.send_keys("Enter")
    t.wait_gone("Marked: %d files" % files)
    t.send_keys("C-d")
    t.wait_for("Keep the tree")
    t.send_keys("Enter")
    t.wait_for("Press any key", timeout=60)
    return t.row(29).strip()


@pytest.fixture
def tree_site(tmp_path):
    root = tmp_path / "srv"
    files = make_tree(root)
    servers = []

    def start_server(**options):
        srv = start_vsftpd(str(root), **options)
        srv.files = files
        servers.append(srv)
        return srv

    yield start_server
    for s in servers:
        s.stop()


@pytest.mark.parametrize("parallel", [1, 4])
def test_tree_arrives_whole_and_the_refused_file_is_counted_and_named(tmux, tmp_path, tree_site,
                                                                      parallel):
    srv = tree_site()
    t, local, home = start(tmux, tmp_path, srv.port, parallel)
    line = download_tree(t, 62)
    assert line == "61 done, 0 skipped, 1 failed. Press any key."
    for rel, data in srv.files.items():
        assert (local / rel).read_bytes() == data, rel
        assert int((local / rel).stat().st_mtime) == SERVER_TIME, rel
    assert not (local / "tree" / "a" / "locked.bin").exists()
    t.send_keys("Enter")
    t.wait_gone("Press any key")
    t.send_keys("Space")  # the control-connection view
    t.wait_for("failed: locked.bin")
    log = (home / ".vorn" / "vorn.fls").read_text().splitlines()
    assert len(log) == 61 and all(" - 127.0.0.1:/tree/" in entry for entry in log)
    if parallel > 1:
        # The workers logged in on connections of their own.
        logins = open(srv.log).read().count('"USER anonymous"')
        assert logins == 5
        # No SIZE or MDTM where no local file was there to decide about.
        assert '"SIZE ' not in open(srv.log).read()


def test_server_refusing_extra_logins_is_served_by_the_connections_it_accepts(
        tmux, tmp_path, tree_site):
    srv = tree_site(max_per_ip=2)  # ours and one more
    t, local, home = start(tmux, tmp_path, srv.port, 4)
    assert download_tree(t, 62) == "61 done, 0 skipped, 1 failed. Press any key."
    for rel, data in srv.files.items():
        assert (local / rel).read_bytes() == data, rel
    assert "too many connections" in open(srv.log).read().lower()


def test_upload_of_marked_files_on_four_connections(tmux, tmp_path, tree_site):
    srv = tree_site()
    t, local, home = start(tmux, tmp_path, srv.port, 4, "/incoming")
    sent = {"u%02d.bin" % i: os.urandom(i * 3001) for i in range(12)}
    for name, data in sent.items():
        (local / name).write_bytes(data)
    t.wait_for("127.0.0.1:/incoming")
    t.send_keys("Tab")  # the local panel
    t.wait_for("u11.bin")
    t.send_keys("*")  # every file marked
    t.wait_for("marked 12 files")
    t.send_keys("F6")
    t.wait_for("Upload the marked files?")
    t.send_keys("Enter")
    t.wait_for("12 done, 0 skipped, 0 failed. Press any key.", timeout=60)
    root = tmp_path / "srv" / "incoming"
    for name, data in sent.items():
        assert (root / name).read_bytes() == data, name


def test_esc_stops_a_parallel_job_and_says_so(tmux, tmp_path):
    tree = {"/pub": None}
    for i in range(12):
        tree["/pub/s%02d.txt" % i] = "x" * 1000
    # Every data connection waits before its data, so that the job is still on its way.
    srv = ScriptedServer({"tree": tree, "data_stall": 1.0}).start()
    try:
        t, local, home = start(tmux, tmp_path, srv.port, 4, "/pub")
        t.wait_for("s11.txt")
        t.send_text("+")
        t.wait_for("Names to mark or unmark")
        t.send_keys("Enter")  # "*": every file
        t.wait_for("marked 12 files")
        t.send_keys("F5")
        t.wait_for("Download the marked files?")
        t.send_keys("Enter")
        t.wait_for("files in the job")
        t.send_keys("Escape")
        t.wait_for("stopped. Press any key.", timeout=30)
        line = t.row(29).strip()
        done, skipped, failed = (int(n) for n in re.findall(r"\d+", line)[:3])
        # The files on their way when the key came are stopped (none, when it came before
        # the connections had logged in); the rest were never begun.
        assert done < 12 and skipped == 0, line
        t.send_keys("Enter")
        t.wait_gone("Press any key")
        assert "marked %d files" % (12 - done) in t.row(0)
    finally:
        srv.stop()


def test_tls_connections_log_in_with_the_trust_given_once(tmux, tmp_path):
    root = tmp_path / "srv"
    sent = {"pub/t%02d.bin" % i: os.urandom(5000 + i) for i in range(8)}
    for rel, data in sent.items():
        (root / rel).parent.mkdir(parents=True, exist_ok=True)
        (root / rel).write_bytes(data)
    srv = start_vsftpd(str(root), tls=make_cert(str(tmp_path)))
    try:
        t, local, home = start(tmux, tmp_path, srv.port, 4, "/pub")
        t.wait_for("Trust this certificate?", timeout=30)
        t.send_keys("Enter")  # Once: nothing is stored
        t.wait_for("t07.bin", timeout=30)
        t.send_text("+")
        t.wait_for("Names to mark or unmark")
        t.send_keys("Enter")
        t.wait_for("marked 8 files")
        t.send_keys("F5")
        t.wait_for("Download the marked files?")
        t.send_keys("Enter")
        t.wait_for("8 done, 0 skipped, 0 failed. Press any key.", timeout=60)
        for rel, data in sent.items():
            assert (local / os.path.basename(rel)).read_bytes() == data, rel
        assert not (home / ".vorn" / "tls-trust").exists()
        logins = open(srv.log).read().count('"USER anonymous"')
        assert logins == 5
        # The parent's own TLS session goes on after its workers have gone: no new login.
        (root / "pub" / "late.bin").write_bytes(b"late")
        t.send_keys("Enter")
        t.wait_gone("Press any key")
        t.send_keys("C-r")
        t.wait_for("late.bin", timeout=30)
        assert open(srv.log).read().count('"USER anonymous"') == logins
    finally:
        srv.stop()


def test_a_second_run_of_the_tree_skips_what_the_first_brought(tmux, tmp_path):
    # Times with seconds, which the listing shows only to the minute.
    root = tmp_path / "srv"
    files = {"tree/d%d/f%d.bin" % (d, f): os.urandom(3000 + f) for d in range(2)
             for f in range(5)}
    for rel, data in files.items():
        (root / rel).parent.mkdir(parents=True, exist_ok=True)
        (root / rel).write_bytes(data)
        os.utime(root / rel, (SERVER_TIME + 17, SERVER_TIME + 17))
    srv = start_vsftpd(str(root))
    try:
        t, local, home = start(tmux, tmp_path, srv.port, 4)
        assert download_tree(t, 10) == "10 done, 0 skipped, 0 failed. Press any key."
        for rel in files:
            assert int((local / rel).stat().st_mtime) == SERVER_TIME, rel  # the listed minute
        t.send_keys("Enter")
        t.wait_gone("Press any key")
        cursor_to(t, "tree")
        t.send_keys("IC")  # read already: marked at once
        t.send_keys("C-d")
        t.wait_for("Download 10 marked files")
        t.send_keys("Enter")
        t.wait_for("0 done, 10 skipped, 0 failed. Press any key.", timeout=60)
        for rel, data in files.items():
            assert (local / rel).read_bytes() == data, rel
    finally:
        srv.stop()
