#!/usr/bin/python3
"""Downloads and uploads of one file by the real vorn beside every peer on this machine, in one
run, against vsftpd on loopback.

    bench/transfer_bench.py [--build DIR] [--sizes 100,1024] [--rounds 5] [--keep]
                            [--server-dir /dev/shm] [--local-dir DIR]

vorn runs as users run it: `vorn -G ftp://127.0.0.1:PORT/FILE` and `vorn -P .../incoming/FILE`
in a tmux pane of its own (the transfer screen is drawn), timed by bench/timed_exec from just
before its start to its end, when the file is complete. The peers, each where it applies, run
the same way without a terminal: curl, wget (downloads), lftp, ncftpget / ncftpput. Rounds are
interleaved (each round starts with the next client); the figures are medians. For each client
the report shows MiB/s, its processor time per GiB (user + system, from wait4) and its peak
memory; beside them the machine's raw limits: a sendfile TCP blast into a file in the
download directory and into /dev/null (bench/tcp_blast). Every copy is compared byte for byte
with its source after its run. The verdict: vorn's median against the best peer's, goal at
least 1.3 x.

The server keeps its files in memory (/dev/shm) so that an upload measures the client, not the
server's disk; downloads go into a directory on disk (default: the system's temporary one).
The build directory must be a Release build (-DVORN_BENCH=ON -DVORN_SANITIZE=OFF
-DVORN_TESTS=OFF -DCMAKE_BUILD_TYPE=Release); it is configured and built when missing.
"""
import argparse
import os
import shutil
import tempfile

import benchlib as bl
from launchers import start_vsftpd

GOAL = 1.3  # vorn's rate over the best peer's, both ways


class Setup:
    """What one run of the bench serves and where the copies go."""

    def __init__(self, tools, server, work, local, home, scheme="ftp", peer_tls=None):
        self.tools, self.server, self.work, self.local, self.home = tools, server, work, local, home
        self.scheme = scheme
        self.peer_tls = peer_tls  # extra curl and lftp settings over TLS, None without


def download_clients(s, name):
    """{client: (argv, runs in a pane)} for a download of /name into s.local."""
    port = s.server.port
    url = "ftp://127.0.0.1:%d/%s" % (port, name)
    out = os.path.join(s.local, name)
    lftp = "open -p %d 127.0.0.1; get /%s -o %s" % (port, name, out)
    if s.peer_tls is None:
        return {
            "vorn": ([s.tools.vorn, "-G", url], True),
            "curl": (["curl", "-s", "-o", out, url], False),
            "wget": (["wget", "-q", "-O", out, url], False),
            "lftp": (["lftp", "-c", lftp], False),
            "ncftp": (["ncftpget", "-V", "-P", str(port), "127.0.0.1", s.local, "/" + name],
                      False),
        }
    return {
        "vorn": ([s.tools.vorn, "-G", "%s://127.0.0.1:%d/%s" % (s.scheme, port, name)], True),
        "curl": (["curl", "-s", "--ssl-reqd", "-k", "-o", out, url], False),
        "lftp": (["lftp", "-c", s.peer_tls + lftp], False),
    }


def upload_clients(s, name, source):
    """{client: (argv, runs in a pane)} for an upload of source (in s.local) to /incoming."""
    port = s.server.port
    url = "ftp://127.0.0.1:%d/incoming/%s" % (port, name)
    lftp = "open -p %d 127.0.0.1; put %s -o /incoming/%s" % (port, source, name)
    if s.peer_tls is None:
        return {
            "vorn": ([s.tools.vorn, "-P", url], True),
            "curl": (["curl", "-s", "-T", source, url], False),
            "lftp": (["lftp", "-c", lftp], False),
            "ncftp": (["ncftpput", "-V", "-P", str(port), "-C", "127.0.0.1", source,
                       "/incoming/" + name], False),
        }
    return {
        "vorn": ([s.tools.vorn, "-P", "%s://127.0.0.1:%d/incoming/%s" % (s.scheme, port, name)],
                 True),
        "curl": (["curl", "-s", "--ssl-reqd", "-k", "-T", source, url], False),
        "lftp": (["lftp", "-c", s.peer_tls + lftp], False),
    }


def available(clients):
    return {n: c for n, c in clients.items() if bl.have(c[0][0])}


def measure(s, clients, rounds, source, target, size):
    """Interleaved rounds of every client copying source to target. Returns {client: [(MiB/s,
    CPU s/GiB, peak MiB), ...]} and the failures."""

    def run_one(name, _round):
        argv, in_pane = clients[name]
        if os.path.exists(target):
            os.unlink(target)
        os.sync()  # the last run's dirty pages are not this run's to write
        if in_pane:
            pane = bl.Pane(s.tools, argv, s.work, s.home, s.local)
            try:
                r = pane.wait_exit()
            finally:
                pane.kill()
        else:
            r = bl.run_plain(s.tools, argv, s.work, cwd=s.local)
        if not r.ok or not os.path.exists(target) or not bl.same_file(source, target):
            print("  %s failed a round (status %s)" % (name, r.status))
            return None
        per_gib = bl.GiB / size
        return size / r.wall / bl.MiB, r.cpu * per_gib, r.rss_kib / 1024

    return bl.interleaved(list(clients), rounds, run_one)


def report(title, size, samples, failures, limits):
    """Prints the table of one direction and size; returns vorn's ratio to the best peer and
    that peer's name (None and why, when there is no ratio)."""
    print("\n%s, %d MiB (medians of interleaved rounds)" % (title, size // bl.MiB))
    heads = ["MiB/s", "best MiB/s"] + ["of TCP>%s" % k.split("/")[-1] for k in limits] + \
        ["CPU s/GiB", "peak MiB", "rounds ok"]
    print("  %-7s" % "client" + "".join("%14s" % h for h in heads))
    med = {}
    for name, rows in samples.items():
        if not rows:
            print("  %-7s failed every round" % name)
            continue
        rate = bl.median(r[0] for r in rows)
        med[name] = rate
        cols = ["%.1f" % rate, "%.1f" % max(r[0] for r in rows)]
        cols += ["%.2f" % (rate / v) for v in limits.values()]
        cols += ["%.2f" % bl.median(r[1] for r in rows), "%.1f" % max(r[2] for r in rows),
                 "%d/%d" % (len(rows), len(rows) + failures[name])]
        print("  %-7s" % name + "".join("%14s" % c for c in cols))
    peers = {n: v for n, v in med.items() if n != "vorn"}
    if "vorn" not in med or not peers:
        return None, "vorn or every peer failed"
    best = max(peers, key=peers.get)
    return med["vorn"] / peers[best], best


def run_size(s, mib, rounds, limits, verdicts, goal, label=""):
    """Both directions at one size; appends the goal lines to verdicts."""
    size = mib * bl.MiB
    name = "f%d" % mib
    served = os.path.join(s.server.root, name)
    with open(served, "wb") as f:
        for _ in range(mib):
            f.write(os.urandom(bl.MiB))
    os.chmod(served, 0o644)
    local = os.path.join(s.local, name)
    incoming = os.path.join(s.server.root, "incoming", name)
    try:
        for title, clients, source, target in (
                ("Download%s into a local file" % label, download_clients(s, name), served,
                 local),
                ("Upload%s from a local file" % label, None, local, incoming)):
            if clients is None:
                shutil.copyfile(served, local)  # the upload's source, on the local disk
                clients = upload_clients(s, name, local)
            samples, failures = measure(s, available(clients), rounds, source, target, size)
            ratio, best = report(title, size, samples, failures, limits)
            if ratio is None:
                verdicts.append(bl.goal("%s, %d MiB: %s" % (title, mib, best), None))
            else:
                verdicts.append(bl.goal("%s, %d MiB: vorn %.2f x the best peer (%s), goal >= "
                                        "%.2f x" % (title, mib, ratio, best, goal),
                                        ratio >= goal))
            if os.path.exists(target):
                os.unlink(target)
    finally:
        for p in (served, local, incoming):
            if os.path.exists(p):
                os.unlink(p)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    bl.add_build_argument(ap)
    ap.add_argument("--sizes", default="100,1024", help="file sizes in MiB, comma-separated")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--keep", action="store_true", help="keep the work directory")
    ap.add_argument("--server-dir", default="/dev/shm" if os.path.isdir("/dev/shm") else None)
    ap.add_argument("--local-dir", default=None, help="where the downloads go (a disk)")
    args = ap.parse_args()
    tools = bl.build(args.build)
    work = tempfile.mkdtemp(prefix="vorn-transfer-bench-", dir=args.local_dir)
    os.chmod(work, 0o755)
    root = tempfile.mkdtemp(prefix="vorn-transfer-srv-", dir=args.server_dir)
    local = os.path.join(work, "local")
    os.makedirs(local)
    server = start_vsftpd(root, local_user=False)
    server.root = root
    s = Setup(tools, server, work, local, bl.make_home(tools, os.path.join(work, "home")))
    print("vorn transfer bench: vsftpd on 127.0.0.1:%d serves %s; copies go to %s"
          % (server.port, root, local))
    print(bl.machine_line())
    verdicts = []
    try:
        limits = bl.machine_limits(tools, root, local)
        for mib in (int(x) for x in args.sizes.split(",")):
            run_size(s, mib, args.rounds, limits, verdicts, GOAL)
        print("\nverdict (%s at the end)" % bl.machine_line())
        for line in verdicts:
            print(line)
    finally:
        bl.clean_up(server, root, work, args.keep)


if __name__ == "__main__":
    main()
