"""Directories read from MLSD's facts against pyftpdlib, proftpd and pure-ftpd: names with blanks, leading blanks,
semicolons and equals signs show exactly as they are, and download with their own bytes.
"""
import os
import re
import subprocess
import sys

import pytest

from conftest import BUILD_DIR as BUILD, SOURCE_DIR as SOURCE
sys.path.insert(0, os.path.join(SOURCE, "tests", "servers"))

from launchers import server_problem, start_proftpd, start_pureftpd, start_pyftpdlib  # noqa: E402

ODD = ["  two leading", "a;b=c d.txt", "x  y"]
STARTS = {"pyftpdlib": start_pyftpdlib, "proftpd": start_proftpd, "pure-ftpd": start_pureftpd}


@pytest.mark.parametrize("server", sorted(STARTS))
def test_odd_names_are_listed_and_fetched_exactly(server, tmux, program, tmp_path):
    if server != "pyftpdlib" and server_problem(server):
        pytest.skip(server_problem(server))
    root = tmp_path / "root"
    (root / "pub").mkdir(parents=True)
    for i, name in enumerate(ODD):
        (root / "pub" / name).write_bytes(b"%d\n" % i)
    srv = STARTS[server](str(root))
    try:
        home = tmp_path / "home"
        (home / ".vorn").mkdir(parents=True)
        t = tmux([program("vorn"), "ftp://127.0.0.1:%d/pub/" % srv.port], width=100, height=30,
                 env={"HOME": str(home)}, cwd=str(home))
        t.wait_for("x  y", timeout=30)
        names = [line.split("\u2502 ", 1)[1].rstrip("\n") for line in t.lines()
                 if "\u2502 " in line]
        # The panel pads names with blanks: compare what the names start with.
        for name in ODD:
            assert any(n.startswith(name) for n in names), (name, names)
        assert "\u2502   two leading" in t.capture()
        t.send_keys("Space")
        t.wait_for("MLSD")
        driver = os.path.join(BUILD, "tests", "xfer_driver")
        local = tmp_path / "got"
        p = subprocess.run([driver, "--port", str(srv.port), "get", "/pub/  two leading",
                            str(local)], capture_output=True, text=True, timeout=60)
        assert re.search(r"^result 0$", p.stdout, re.M), p.stderr
        assert local.read_bytes() == b"0\n"
    finally:
        srv.stop()
