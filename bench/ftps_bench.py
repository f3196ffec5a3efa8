#!/usr/bin/python3
"""Downloads and uploads over explicit FTPS (AUTH TLS, PROT P) by the real vorn beside
`curl --ssl-reqd` and lftp, in one run, against vsftpd on loopback that requires TLS for the
login and the data.

    bench/ftps_bench.py [--build DIR] [--size 1024] [--rounds 7] [--keep]
                        [--server-dir /dev/shm] [--local-dir DIR]

The server's certificate is self-signed, made in the run's directory; vorn trusts it through a
stored trust file (~/.vorn/tls-trust of the bench's private HOME, holding its SHA-256
fingerprint), so it runs unattended; curl runs with -k and lftp with ssl:verify-certificate
off. vorn runs as users run it (`vorn -G ftpes://...`, `vorn -P ftpes://...`) in a tmux pane,
timed from its start to its end; everything else (interleaved rounds, medians, CPU per GiB,
peak memory, byte-for-byte checks, the raw TCP limits without TLS) is as in
transfer_bench.py, whose code this uses. The verdict: vorn's median at least 0.95 x the best
of curl's and lftp's.

vsftpd moves every 64 KiB (16 KiB on uploads) between two of its own processes and back
before the next, so the wall-clock figures follow how fast this machine wakes a process and
swing by a factor of three from round to round for every client alike: seven rounds by default.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

import benchlib as bl
import transfer_bench as tb
from launchers import make_cert, start_vsftpd

GOAL = 0.95
LFTP_TLS = ("set ssl:verify-certificate no; set ftp:ssl-force true; "
            "set ftp:ssl-allow-anonymous true; set ftp:ssl-protect-data true; ")


def trust(home, cert, port):
    """Stores the certificate's fingerprint as trusted for 127.0.0.1:port in vorn's home."""
    out = subprocess.run(["openssl", "x509", "-in", cert, "-noout", "-fingerprint", "-sha256"],
                         capture_output=True, text=True, check=True).stdout
    fp = out.strip().split("=", 1)[1].upper()
    path = os.path.join(home, ".vorn", "tls-trust")
    with open(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as f:
        f.write("127.0.0.1 %d %s\n" % (port, fp))


def check_protected(s, log):
    """Outside the timing: one vorn download whose session the server logged with AUTH TLS
    and PROT P, and whose copy is the file."""
    name = "probe"
    served = os.path.join(s.server.root, name)
    with open(served, "wb") as f:
        f.write(os.urandom(bl.MiB))
    os.chmod(served, 0o644)
    start = os.path.getsize(log)
    argv, _ = tb.download_clients(s, name)["vorn"]
    pane = bl.Pane(s.tools, argv, s.work, s.home, s.local)
    try:
        r = pane.wait_exit(120)
        screen = pane.tmux.capture()
    finally:
        pane.kill()
    with open(log) as f:
        f.seek(start)
        text = f.read()
    copy = os.path.join(s.local, name)
    ok = r.ok and os.path.exists(copy) and bl.same_file(served, copy)
    for p in (served, copy):
        if os.path.exists(p):
            os.unlink(p)
    if not ok or not re.search(r'"AUTH TLS"', text) or not re.search(r'"PROT P"', text):
        sys.exit("vorn's download over TLS failed (status %s):\n%s\n%s"
                 % (r.status, screen, text[-3000:]))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    bl.add_build_argument(ap)
    ap.add_argument("--size", type=int, default=1024, help="file size in MiB")
    ap.add_argument("--rounds", type=int, default=7)
    ap.add_argument("--keep", action="store_true", help="keep the work directory")
    ap.add_argument("--server-dir", default="/dev/shm" if os.path.isdir("/dev/shm") else None)
    ap.add_argument("--local-dir", default=None, help="where the downloads go (a disk)")
    args = ap.parse_args()
    tools = bl.build(args.build)
    work = tempfile.mkdtemp(prefix="vorn-ftps-bench-", dir=args.local_dir)
    os.chmod(work, 0o755)
    root = tempfile.mkdtemp(prefix="vorn-ftps-srv-", dir=args.server_dir)
    local = os.path.join(work, "local")
    os.makedirs(local)
    cert = make_cert(work, "server")  # self-signed for 127.0.0.1
    server = start_vsftpd(root, local_user=False, tls=cert)
    server.root = root
    home = bl.make_home(tools, os.path.join(work, "home"))
    trust(home, cert[0], server.port)
    s = tb.Setup(tools, server, work, local, home, scheme="ftpes", peer_tls=LFTP_TLS)
    print("vorn FTPS bench: vsftpd (explicit TLS required, self-signed certificate) on "
          "127.0.0.1:%d serves %s; copies go to %s" % (server.port, root, local))
    print(bl.machine_line())
    verdicts = []
    try:
        check_protected(s, server.log)
        print("vorn's session was protected (AUTH TLS, PROT P in the server's log) and its copy "
              "byte-identical")
        limits = bl.machine_limits(tools, root, local, note="without TLS")
        tb.run_size(s, args.size, args.rounds, limits, verdicts, GOAL, " over explicit TLS")
        print("\nverdict (%s at the end)" % bl.machine_line())
        for line in verdicts:
            print(line)
    finally:
        bl.clean_up(server, root, work, args.keep)


if __name__ == "__main__":
    main()
