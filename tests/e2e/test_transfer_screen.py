"""The transfer screen as a user sees it: `vorn -G` fetching a file from a scripted server whose
data connection waits before it sends, so that the screen can be read in tmux; then the file
arrives whole and its line reaches the transfer log."""
import re

from conftest import program_path
from scripted_ftp import ScriptedServer
from test_startup import ini_with, vorn_env

DATA = "".join(chr(i % 251) for i in range(200000))


def test_transfer_screen_during_a_download(tmux, tmp_path):
    srv = ScriptedServer({"tree": {"/pub": None, "/pub/data.bin": DATA},
                          "data_stall": 3}).start()
    try:
        home = tmp_path / "home"
        home.mkdir()
        ini_with(home, ["start-prompt = 0"])
        local = tmp_path / "local"
        local.mkdir()
        t = tmux([program_path("vorn"), "-G", "ftp://127.0.0.1:%d/pub/data.bin" % srv.port],
                 width=80, height=25, env=vorn_env(home), cwd=str(local))
        t.wait_for("files in the job", timeout=30)
        screen = t.lines()
        assert any("/pub/data.bin" in line for line in screen), screen
        assert any("Mode: BINARY" in line for line in screen), screen
        assert "files in the job" in screen[2]  # the first section row on 25 lines
        assert screen[6].startswith(" The whole job")
        assert "Q stops the transfer" in screen[22]
        # The window title shows the host and the progress.
        assert re.fullmatch(r"127\.0\.0\.1: \d+% down, [\d.]+ (B|KiB|MiB|GiB)/s", t.display("#{pane_title}"))
        t.wait_exit(timeout=30)
        assert (local / "data.bin").read_bytes() == DATA.encode("latin-1")
        log = (home / ".vorn" / "vorn.fls").read_text()
        assert re.search(r"  200000 \( *\d+ B/s\) - 127\.0\.0\.1:/pub/data\.bin\n$", log), log
    finally:
        srv.stop()
