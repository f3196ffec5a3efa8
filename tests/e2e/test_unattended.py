"""Transfers without questions: one file by URL on the command line (-G, -P) and a
command file of gets and puts across two servers, against vsftpd and pyftpdlib."""

import os
import subprocess

import pytest

from conftest import program_path
from launchers import start_pyftpdlib, start_vsftpd
from test_startup import ini_with, vorn_env

PAYLOAD = bytes((i * 7 + i // 251) % 256 for i in range(300000))


@pytest.fixture
def vsftpd(tmp_path):
    root = tmp_path / "vsroot"
    (root / "pub").mkdir(parents=True)
    (root / "pub" / "file.bin").write_bytes(PAYLOAD)
    srv = start_vsftpd(str(root))
    srv.root = root
    yield srv
    srv.stop()


def run(tmux, home, cwd, *args):
    t = tmux([program_path("vorn"), *args], width=100, height=30, env=vorn_env(home),
             cwd=str(cwd))
    return t


def transfer_log(home):
    path = home / ".vorn" / "vorn.fls"
    return path.read_text().splitlines() if path.exists() else []


def test_get_by_url_downloads_skips_and_resumes(tmux, tmp_path, vsftpd):
    home = tmp_path / "home"
    home.mkdir()
    ini_with(home, ["start-prompt = 0"])
    local = tmp_path / "local"
    local.mkdir()
    url = "ftp://127.0.0.1:%d/pub/file.bin" % vsftpd.port
    target = local / "file.bin"

    assert run(tmux, home, local, "-G", url).wait_exit(30) == 0
    assert target.read_bytes() == PAYLOAD
    assert len(transfer_log(home)) == 1

    # A complete copy with the server's time is skipped, still a success.
    assert run(tmux, home, local, "-G", url).wait_exit(30) == 0
    assert len(transfer_log(home)) == 1
    assert target.read_bytes() == PAYLOAD

    # A truncated copy (older contents kept, the time left as the server's) is resumed.
    st = target.stat()
    with open(target, "r+b") as f:
        f.truncate(100000)
    os.utime(target, (st.st_atime, st.st_mtime))
    assert run(tmux, home, local, "-G", url).wait_exit(30) == 0
    assert target.read_bytes() == PAYLOAD
    assert "REST %d" % (100000 - 4096) in open(vsftpd.log).read()  # the overlap compared

    # A local file of that name holding something else is not "resumed" into a mixture.
    target.write_bytes(b"XY" * 5000)
    os.utime(target, (st.st_atime, st.st_mtime))
    assert run(tmux, home, local, "-G", url).wait_exit(30) == 0
    assert target.read_bytes() == PAYLOAD


@pytest.mark.parametrize(
    "url_tail",
    ["/pub/", "/pub/missing.bin", ""],
    ids=["directory", "missing", "no-path"],
)
def test_failed_get_stays_open_with_the_failure(tmux, tmp_path, vsftpd, url_tail):
    home = tmp_path / "home"
    home.mkdir()
    ini_with(home, ["start-prompt = 0"])
    url = "ftp://127.0.0.1:%d%s" % (vsftpd.port, url_tail)
    t = run(tmux, home, tmp_path, "-G", url)
    t.wait_for("has failed", timeout=30)
    assert not t.dead()
    assert not (tmp_path / "missing.bin").exists()


def test_put_by_url_uploads_and_exits(tmux, tmp_path, vsftpd):
    home = tmp_path / "home"
    home.mkdir()
    ini_with(home, ["start-prompt = 0"])
    local = tmp_path / "local"
    local.mkdir()
    (local / "up.bin").write_bytes(PAYLOAD[:12345])
    url = "ftp://127.0.0.1:%d/incoming/up.bin" % vsftpd.port
    assert run(tmux, home, local, "-P", url).wait_exit(30) == 0
    assert (vsftpd.root / "incoming" / "up.bin").read_bytes() == PAYLOAD[:12345]

    # A directory of the file's name is no file to send.
    (local / "adir").mkdir()
    t = run(tmux, home, local, "-P", "ftp://127.0.0.1:%d/incoming/adir" % vsftpd.port)
    t.wait_for("has failed", timeout=30)
    assert not (vsftpd.root / "incoming" / "adir").exists()


def test_command_file_uses_two_servers_without_a_question(tmux, tmp_path, vsftpd):
    home = tmp_path / "home"
    home.mkdir()
    ini_with(home, ["start-prompt = 0"])
    local = tmp_path / "local"
    local.mkdir()
    (local / "out.txt").write_text("to the second server\n")
    proot = tmp_path / "pyroot"
    proot.mkdir()
    py = start_pyftpdlib(str(proot))
    try:
        cmds = tmp_path / "cmds"
        cmds.write_text(
            "# gets from vsftpd, puts to pyftpdlib\n"
            "+ftp://127.0.0.1:%d/pub/file.bin  \r\n"
            " +ftp://127.0.0.1:%d/pub/ignored.bin\n"
            "-ftp://127.0.0.1:%d/out.txt\n" % (vsftpd.port, vsftpd.port, py.port))
        t = run(tmux, home, local, "-@", str(cmds))
        # Both ran; the program stays in the control-connection view.
        t.wait_for(r"STOR out.txt(.*\n)*.*Transfer complete, ", regex=True, timeout=40)
        assert (local / "file.bin").read_bytes() == PAYLOAD
        assert (proot / "out.txt").read_text() == "to the second server\n"
        screen = t.capture()
        assert "Yes" not in screen and "ignored" not in screen
        assert not t.dead()
    finally:
        py.stop()


def run_plain(home, cwd, *args, timeout=60):
    """Runs vorn as a script does: no terminal on standard input or output."""
    return subprocess.run([program_path("vorn"), *args], env=vorn_env(home), cwd=str(cwd),
                          stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          errors="replace", timeout=timeout)


def test_scripted_runs_end_with_the_status_of_their_transfers(tmp_path, vsftpd):
    home = tmp_path / "home"
    home.mkdir()
    ini_with(home, ["start-prompt = 0"])
    local = tmp_path / "local"
    local.mkdir()
    (local / "up.bin").write_bytes(PAYLOAD[:777])
    base = "ftp://127.0.0.1:%d" % vsftpd.port
    good = base + "/pub/file.bin"
    cmds_ok = tmp_path / "ok.txt"
    cmds_ok.write_text("+%s\n-%s/incoming/up.bin\n" % (good, base))
    cmds_bad = tmp_path / "bad.txt"
    cmds_bad.write_text("+%s/pub/missing.bin\n+%s\n" % (base, good))
    cases = [
        (["-G", good], 0),
        (["-G", good], 0),  # the complete copy is already here: skipped, still a success
        (["-g", good], 0),  # without a terminal -g ends too
        (["-G", base + "/pub/missing.bin"], 1),
        (["-G", base + "/nodir/file.bin"], 1),
        (["-P", base + "/incoming/nothere.bin"], 1),
        (["-@", str(cmds_ok)], 0),
        (["-@", str(cmds_bad)], 1),
    ]
    # URLs as people write them: escapes decoded, other schemes refused by name.
    (vsftpd.root / "pub" / "my file.txt").write_bytes(b"spaced\n")
    cases.append((["-G", base + "/pub/my%20file.txt"], 0))
    cases.append((["-G", "ftps://127.0.0.1:%d/pub/file.bin" % vsftpd.port], 1))
    for args, status in cases:
        r = run_plain(home, local, *args)
        assert r.returncode == status, (args, r.stderr)
        # No full screen: nothing for the terminal, and plain lines on standard error.
        assert r.stdout == "", args
        assert "\x1b" not in r.stderr, args
        assert "terminal input closed" not in r.stderr, args
        if status == 0:
            assert (local / "file.bin").read_bytes() == PAYLOAD
            assert "Transfer complete" in r.stderr or "Skipped" in r.stderr, r.stderr
        else:
            assert "failed" in r.stderr, r.stderr
    assert not (local / "missing.bin").exists()
    assert (local / "my file.txt").read_bytes() == b"spaced\n"
    assert "sftp:// is not supported yet" in run_plain(home, local, "-G", "sftp://h/f").stderr
    # A failing line of a command file is named by its number.
    assert "Line 1 of the command file: " in run_plain(home, local, "-@", str(cmds_bad)).stderr
    assert (vsftpd.root / "incoming" / "up.bin").read_bytes() == PAYLOAD[:777]


def test_failed_get_in_a_terminal_exits_1_when_left(tmux, tmp_path, vsftpd):
    home = tmp_path / "home"
    home.mkdir()
    ini_with(home, ["start-prompt = 0"])
    t = run(tmux, home, tmp_path, "-G", "ftp://127.0.0.1:%d/pub/missing.bin" % vsftpd.port)
    t.wait_for("has failed", timeout=30)
    t.send_keys("Enter")
    t.wait_gone("has failed")
    t.send_keys("F10")
    t.wait_for("Log off")
    t.send_keys("Enter")
    assert t.wait_exit(30) == 1
