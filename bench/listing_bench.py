#!/usr/bin/python3
"""Big directory listings, side by side with curl, in the same run.

Makes a directory of 100,000 files, serves it with vsftpd on a free loopback port, and
measures:
  - curl fetching the raw listing (LIST into /dev/null), the floor any client has to pay;
  - vorn (bench/listing_bench, an optimised build) from LIST sent to the remote panel
    painted, with its peak memory and the bytes one cursor key sends to the terminal;
  - the same parse, sort and paint from memory, without the network.
With --mlsd the directory is served by proftpd instead, and vorn reads it through MLSD and
through LIST in the same run, each beside curl fetching that raw listing.
The report goes to standard output. Usage:
  bench/listing_bench.py [BUILD_DIR] [--entries N] [--runs R] [--mlsd]
BUILD_DIR is a build with -DVORN_BENCH=ON -DVORN_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Release.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests", "servers"))
from launchers import server_problem, start_proftpd, start_vsftpd  # noqa: E402


def timed(argv):
    t0 = time.monotonic()
    r = subprocess.run(argv, capture_output=True, text=True)
    return time.monotonic() - t0, r


def parse_report(text):
    out = {}
    for line in text.splitlines():
        parts = line.split()
        if len(parts) >= 2:
            try:
                out[parts[0]] = float(parts[1])
            except ValueError:
                pass
    return out


def mlsd_against_list(bench, root, entries, runs, work):
    """The same directory from proftpd through MLSD and through LIST, best of runs each."""
    problem = server_problem("proftpd")
    if problem:
        sys.exit(problem)
    server = start_proftpd(root)
    try:
        url = "ftp://127.0.0.1:%d/big/" % server.port
        raw = os.path.join(work, "raw")
        print("listing of %d entries, proftpd on 127.0.0.1, best of %d runs" % (entries, runs))
        for command, flags, curl_flags in (("MLSD", [], ["-X", "MLSD"]), ("LIST", ["--list"], [])):
            curl, vorn, peak = [], [], []
            for _ in range(runs):
                t, r = timed(["curl", "-s", *curl_flags, "-o", raw, url])
                if r.returncode != 0:
                    sys.exit("curl failed: %s" % r.stderr)
                curl.append(t)
                t, r = timed([bench, "--port", str(server.port), "--dir", "/big", *flags])
                rep = parse_report(r.stdout)
                if r.returncode != 0 or ("listing_command " + command) not in r.stdout or \
                        rep.get("entries", 0) < entries:  # ".." may count too
                    sys.exit("listing_bench failed: %s%s" % (r.stdout, r.stderr))
                vorn.append(rep["list_to_panel"])
                peak.append(rep["peak_memory"])
            print("  %s: %.1f MB raw; curl raw only %6.3f s; vorn to panel painted %6.3f s "
                  "(%.2f x curl), peak memory %.1f MiB"
                  % (command, os.path.getsize(raw) / 1e6, min(curl), min(vorn),
                     min(vorn) / min(curl), max(peak)))
    finally:
        server.stop()


def main():
    args = sys.argv[1:]
    build = os.path.join(SOURCE, "build-bench")
    entries, runs, mlsd = 100000, 3, False
    while args:
        a = args.pop(0)
        if a == "--entries":
            entries = int(args.pop(0))
        elif a == "--runs":
            runs = int(args.pop(0))
        elif a == "--mlsd":
            mlsd = True
        else:
            build = a
    bench = os.path.join(build, "bench", "listing_bench")
    if not os.access(bench, os.X_OK):
        sys.exit("listing_bench is not built in %s (configure with -DVORN_BENCH=ON)" % build)

    work = tempfile.mkdtemp(prefix="vorn-listing-bench-")
    root = os.path.join(work, "root")
    big = os.path.join(root, "big")
    os.makedirs(big)
    for i in range(entries):
        with open(os.path.join(big, "file-%07d.dat" % i), "w"):
            pass
    os.chmod(root, 0o755)
    if mlsd:
        try:
            mlsd_against_list(bench, root, entries, runs, work)
        finally:
            shutil.rmtree(work, ignore_errors=True)
        return
    server = start_vsftpd(root, local_user=False)
    port = server.port
    try:
        url = "ftp://127.0.0.1:%d/big/" % port
        curl_times, vorn_times, peaks, raw_bytes = [], [], [], 0
        for _ in range(runs):
            t, r = timed(["curl", "-s", "-o", os.path.join(work, "raw"), url])
            if r.returncode != 0:
                sys.exit("curl failed: %s" % r.stderr)
            curl_times.append(t)
            raw_bytes = os.path.getsize(os.path.join(work, "raw"))
            t, r = timed([bench, "--port", str(port), "--dir", "/big"])
            if r.returncode != 0:
                sys.exit("listing_bench failed: %s%s" % (r.stdout, r.stderr))
            rep = parse_report(r.stdout)
            vorn_times.append(rep["list_to_panel"])
            peaks.append(rep["peak_memory"])
            keys = r.stdout
        _, mem = timed([bench, "--file", os.path.join(work, "raw")])
        curl_best, vorn_best = min(curl_times), min(vorn_times)
        print("listing of %d entries, %.1f MB raw, vsftpd on 127.0.0.1, best of %d runs"
              % (entries, raw_bytes / 1e6, runs))
        print("  curl, raw listing only        %6.3f s" % curl_best)
        print("  vorn, LIST to panel painted   %6.3f s   (%.2f x curl; goal <= 1.5 x)"
              % (vorn_best, vorn_best / curl_best))
        print("  vorn peak memory              %6.1f MiB (goal < 64 MiB)" % max(peaks))
        for line in keys.splitlines():
            if line.startswith(("bytes_per", "end_key")):
                print("  " + line)
        print("  from memory (no network):")
        for line in mem.stdout.splitlines():
            print("    " + line)
    finally:
        server.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
