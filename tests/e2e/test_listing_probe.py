"""listprobe: a raw listing in, one tab-separated line per entry out, as a user
whose server lists oddly would run it."""

import os
import subprocess

import pytest

from conftest import SOURCE_DIR, program_path

FIXTURES = os.path.join(SOURCE_DIR, "tests", "fixtures", "listing")


def probe(*args, stdin=None):
    return subprocess.run([program_path("listprobe"), *args], input=stdin, capture_output=True,
                          timeout=20)


@pytest.mark.parametrize("args,fixture,expected", [
    (["-n", "2026-12-20"], "vsftpd.txt", [
        "..\t4096\td\t2026-12-20 01:23",
        "a.txt\t6\t-\t2026-12-20 01:23",
        "link\t5\tl\t2026-12-20 01:23\ta.txt",
        "sub\t4096\td\t2026-12-20 01:23",
        "big.iso\t5368709120\t-\t2023-06-01 00:00",
    ]),
    # the same day-and-time lines read in January are from last year
    (["-s", "1", "-n", "2027-01-03"], "pyftpdlib.txt", [
        ".hidden\t1\t-\t2026-12-20 02:53",
        "a.txt\t5\t-\t2000-01-01 00:00",
        "link\t5\tl\t2026-12-20 02:53\ta.txt",
        "sub dir\t4096\td\t2026-12-20 02:53",
    ]),
    (["-s", "nt"], "iis.txt", [
        "file.txt\t2048\t-\t1998-12-31 23:59",
        "epsgroup\t0\td\t2002-01-16 00:05",
        "noon.txt\t2048\t-\t1998-12-31 12:05",
        "twentyfour\t0\td\t2019-03-04 14:07",
        "big name.iso\t5368709120\t-\t2021-05-06 09:15",
    ]),
    (["-s", "SYS_VMS"], "vms.txt", [
        "FOO.TXT\t6144\t-\t1999-01-12 12:34",
        "PUB\t512\td\t2001-03-05 09:07",
        "NOTES.TXT;12\t1536\t-\t2000-02-01 10:00",
        "A_VERY_LONG_FILE_NAME_THAT_FILLS.TXT;3\t2048\t-\t2000-02-01 10:00",
    ]),
])
def test_listings_of_real_servers(args, fixture, expected):
    r = probe(*args, os.path.join(FIXTURES, fixture))
    assert r.returncode == 0, r.stderr
    assert r.stderr == b""
    assert r.stdout.decode().splitlines() == expected


def test_standard_input_as400_layout_and_odd_bytes():
    line = "OWNER".ljust(17) + "1024".ljust(5) + "25/12/98 08:00:00 *STMF      data.txt\r\n"
    r = probe("-s", "os400", "-d", "2", stdin=line.encode())
    assert r.returncode == 0, r.stderr
    assert r.stdout == b"data.txt\t1024\t-\t1998-12-25 08:00\n"
    # A control character in a name cannot break the line; other bytes stay as they are.
    r = probe("-", stdin=b"-rw-r--r-- 1 u g 5 Jan  5  2020 a\tb\xff\n")
    assert r.stdout == b"a\\x09b\xff\t5\t-\t2020-01-05 00:00\n"


@pytest.mark.parametrize("args", [
    ["-s", "15"], ["-s", "beos"], ["-n", "2026-13-01"], ["-d", "6"], ["-x"],
    ["/nonexistent/listing"], ["a", "b"],
])
def test_refusals_exit_2_with_a_message(args):
    r = probe(*args, stdin=b"")
    assert r.returncode == 2
    assert r.stdout == b""
    assert r.stderr.startswith(b"listprobe: ") or b"usage" in r.stderr
