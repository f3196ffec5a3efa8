#!/usr/bin/env python3
"""Transfer throughput over explicit FTPS (AUTH TLS, PROT P) of vorn beside curl --ssl-reqd and
lftp, in one run, against vsftpd on loopback with a certificate of a test CA: a download into
a local file and an upload from one, with MiB/s, the client's and the server's CPU time per GiB
and peak memory. The rounds are interleaved as in transfer_bench.py, whose measuring it shares.

Usage: bench/ftps_bench.py [--build DIR] [--size 1024] [--runs 3] [--keep]
The build directory must hold bench/transfer_bench (an optimised build without sanitizers); it
is configured and built when missing.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import transfer_bench as tb  # noqa: E402
from launchers import make_cert, start_vsftpd  # noqa: E402


def downloads(driver, port, name, out, size, ca):
    url = "ftp://127.0.0.1:%d/%s" % (port, name)
    lftp = ("set ssl:ca-file %s; set ftp:ssl-force true; set ftp:ssl-allow-anonymous true; "
            "set ftp:ssl-protect-data true; " % ca)
    return {
        "vorn": [driver, "--port", str(port), "--scheme", "ftpes", "get", "/" + name, out, str(size)],
        "curl": ["curl", "-s", "--ssl-reqd", "--cacert", ca, "-o", out, url],
        "lftp": ["lftp", "-c", lftp + "open -p %d 127.0.0.1; get /%s -o %s" % (port, name, out)],
    }


def uploads(driver, port, src, target, ca):
    lftp = ("set ssl:ca-file %s; set ftp:ssl-force true; set ftp:ssl-allow-anonymous true; "
            "set ftp:ssl-protect-data true; " % ca)
    return {
        "vorn": [driver, "--port", str(port), "--scheme", "ftpes", "put", src, "/incoming/" + target],
        "curl": ["curl", "-s", "--ssl-reqd", "--cacert", ca, "-T", src,
                 "ftp://127.0.0.1:%d/incoming/%s" % (port, target)],
        "lftp": ["lftp", "-c", lftp + "open -p %d 127.0.0.1; put %s -o /incoming/%s"
                 % (port, src, target)],
    }


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(tb.SOURCE, "build-bench"))
    ap.add_argument("--size", type=int, default=1024, help="file size in MiB")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--keep", action="store_true", help="keep the work directory")
    ap.add_argument("--server-dir", default="/dev/shm" if os.path.isdir("/dev/shm") else None)
    args = ap.parse_args()
    driver = tb.build_driver(args.build)
    work = tempfile.mkdtemp(prefix="vorn-ftps-bench-", dir=os.environ.get("BENCH_DIR"))
    os.chmod(work, 0o755)
    root = tempfile.mkdtemp(prefix="vorn-ftps-bench-srv-", dir=args.server_dir)
    ca = make_cert(work, "ca", cn="vorn bench CA", san="CA")
    cert = make_cert(work, "server", ca=ca)
    # vorn trusts what the system's store holds; here that is the bench's own CA.
    os.environ["SSL_CERT_FILE"] = ca[0]
    server = tb.start_vsftpd(root, local_user=False, tls=cert)
    size = args.size * tb.MiB
    name = "f%d" % args.size
    src = os.path.join(root, name)
    print("vsftpd (explicit TLS required) serves %s, downloads go into %s" % (root, work))
    try:
        with open(src, "wb") as f:
            for _ in range(args.size):
                f.write(os.urandom(tb.MiB))
        os.chmod(src, 0o644)
        dl = os.path.join(work, "dl")
        os.makedirs(dl)
        want = tb.sha256(src)
        # Outside the timing: what vorn fetched over TLS is the file.
        out = os.path.join(dl, name)
        p = subprocess.run(downloads(driver, server.port, name, out, size, ca[0])["vorn"],
                           capture_output=True, text=True, errors="replace")
        if p.returncode != 0 or tb.sha256(out) != want or "(-)PROT P" not in p.stderr:
            sys.exit("vorn's TLS download failed:\n" + p.stderr[-3000:])
        print("vorn's download over TLS is byte-identical (sha256) and protected (PROT P)")
        out_l = subprocess.run([driver, "loopback", str(4 * tb.GiB)], capture_output=True,
                               text=True, check=True).stdout.split()
        limit = int(out_l[1]) / float(out_l[2])
        print("loopback TCP limit (no TLS): %.1f MiB/s" % (limit / tb.MiB))
        for title, tools, target_dir in (
                ("Download over explicit TLS into a local file",
                 downloads(driver, server.port, name, out, size, ca[0]), dl),
                ("Upload over explicit TLS from a local file",
                 uploads(driver, server.port, src, name, ca[0]), os.path.join(root, "incoming"))):
            res, _ = tb.measure(tb.available(tools), size, args.runs, target_dir, name, work,
                                server.proc.pid)
            tb.report(title, size, res, limit)
            failed = [n for n, v in res.items() if v[0] == 0]
            if failed:
                print("  (failed every round: %s)" % ", ".join(failed))
    finally:
        server.stop()
        shutil.rmtree(root, ignore_errors=True)
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
