#!/usr/bin/python3
"""A big directory in the real vorn beside curl's raw fetch of the same listing, in one run,
against vsftpd on loopback (or proftpd through MLSD and through LIST).

    bench/listing_bench.py [--build DIR] [--entries 100000] [--rounds 3] [--keys 200]
                           [--sorts 4] [--mlsd] [--keep] [--server-dir DIR]

The directory holds --entries empty files (1000000 for the big case). vorn is started in a tmux
pane with the directory's URL and timed from just before its start (bench/timed_exec) to the
panel painted: the pane, polled every few milliseconds, shows the listing's first names and the
status line's count of files.
Its peak memory is VmHWM of /proc/PID/status then; the goal is against the raw listing's size
in bytes. At the big directory the bench then measures vorn's program time (the run time of
its threads, /proc/PID/task/*/schedstat) per cursor key: --keys Down keys, PageDown keys, and
End and Home, each key sent on its own, vorn left to go idle after them; and re-sorts
(sort-reverse, the key E) from the key to the pane showing the new order, with their program
time. Beside it: curl fetching the raw listing into a file, timed the same way, with its peak
memory. Rounds are interleaved and the figures are medians.

With --mlsd the directory is served by proftpd twice, once as it is (FEAT offers MLST, so vorn
reads MLSD) and once with `FactsAdvertise off` (vorn reads LIST; a run of each with vorn's debug
log shows the command sent), each beside curl's raw fetch of that listing; the goal is MLSD no
slower than LIST.

The build directory must be a Release build (-DVORN_BENCH=ON -DVORN_SANITIZE=OFF
-DVORN_TESTS=OFF -DCMAKE_BUILD_TYPE=Release); it is configured and built when missing.
"""
import argparse
import ftplib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

import benchlib as bl
from launchers import server_problem, start_proftpd, start_vsftpd, wait_listening

NAME = re.compile(r"file-(\d{7})\.dat")


def make_directory(big, entries):
    os.makedirs(big)
    for i in range(entries):
        os.close(os.open(os.path.join(big, "file-%07d.dat" % i), os.O_CREAT | os.O_WRONLY,
                         0o644))


def painted(entries):
    """The panel shows the listing: its first names and the count of files."""
    count = re.compile(r"\b%d files\b" % entries)
    return lambda s: "file-0000000.dat" in s and "file-0000001.dat" in s and count.search(s)


def names(screen):
    return [int(n) for n in NAME.findall(screen)]


def in_order(descending):
    def check(screen):
        n = names(screen)
        pairs = list(zip(n, n[1:]))
        return len(n) >= 10 and all(a > b if descending else a < b for a, b in pairs)
    return check


def key_cost(pane, pid, key, count, expect, what):
    """Program seconds per key for count presses of key, each sent on its own, once the screen
    shows expect and vorn has gone idle."""
    before = bl.settle(pid)
    for _ in range(count):
        pane.keys(key)
    pane.wait_screen(expect, what)
    return (bl.settle(pid) - before) / count


def cursor_and_sort(pane, pid, entries, keys, sorts):
    """The per-key program times and the re-sorts at the loaded directory."""
    out = {}
    last = "file-%07d.dat" % (entries - 1)
    out["Down"] = key_cost(pane, pid, "Down", keys,
                           lambda s: "file-%07d.dat" % (keys - 1) in s, "the cursor moved down")
    out["PageDown"] = key_cost(pane, pid, "NPage", max(keys // 10, 1), lambda s: True,
                               "the pages turned")
    ends, homes = [], []
    for _ in range(5):
        ends.append(key_cost(pane, pid, "End", 1, lambda s: last in s, "the end of the list"))
        homes.append(key_cost(pane, pid, "Home", 1, lambda s: "file-0000000.dat" in s,
                              "the top of the list"))
    out["End"], out["Home"] = bl.median(ends), bl.median(homes)
    resorts = []
    for i in range(sorts):
        before = bl.settle(pid)
        sent = time.monotonic()
        pane.keys("E")
        seen, _ = pane.wait_screen(in_order(descending=i % 2 == 0), "the new order")
        resorts.append((seen - sent, bl.settle(pid) - before))
    out["sort wall"] = bl.median(r[0] for r in resorts)
    out["sort cpu"] = bl.median(r[1] for r in resorts)
    return out


def run_vorn(tools, url, work, home, entries, measure_keys, keys=0, sorts=0):
    """vorn from its start to the panel painted; returns a dict of figures."""
    pane = bl.Pane(tools, [tools.vorn, url], work, home, home)
    try:
        seen, _ = pane.wait_screen(painted(entries), "the panel painted")
        pid = pane.start.pid
        fig = {"seconds": seen - pane.start.start_mono, "peak MiB": bl.peak_kib(pid) / 1024}
        if measure_keys:
            idle0 = bl.settle(pid)
            time.sleep(1.0)
            fig["idle ms/s"] = (bl.program_seconds(pid) - idle0) * 1000
            fig.update(cursor_and_sort(pane, pid, entries, keys, sorts))
            fig["peak MiB after"] = bl.peak_kib(pid) / 1024
        return fig
    finally:
        pane.kill()


def run_curl(tools, url, work, raw, extra=()):
    r = bl.run_plain(tools, ["curl", "-s", *extra, "-o", raw, url], work)
    if not r.ok:
        return None
    return {"seconds": r.wall, "peak MiB": r.rss_kib / 1024, "bytes": os.path.getsize(raw)}


def table(samples, failures, columns):
    print("  %-12s" % "" + "".join("%16s" % c for c in columns) + "%12s" % "rounds ok")
    med = {}
    for name, rows in samples.items():
        if not rows:
            print("  %-12s failed every round" % name)
            continue
        med[name] = {c: bl.median(r[c] for r in rows if c in r) for c in rows[0]}
        print("  %-12s" % name + "".join(
            "%16s" % ("" if med[name].get(c) is None else
                      "%d" % med[name][c] if c == "bytes" else "%.3f" % med[name][c])
            for c in columns) + "%12s" % ("%d/%d" % (len(rows), len(rows) + failures[name])))
    return med


def guarded(name, fn):
    def run(*a):
        try:
            return fn(*a)
        except (RuntimeError, AssertionError) as e:
            print("  %s failed a round: %s" % (name, str(e)[:2000]))
            return None
    return run


def vsftpd_bench(tools, root, work, home, args):
    server = start_vsftpd(root, local_user=False)
    url = "ftp://127.0.0.1:%d/big/" % server.port
    raw = os.path.join(work, "raw")
    print("vsftpd on 127.0.0.1:%d serves %d entries in /big" % (server.port, args.entries))
    try:
        runs = {
            "curl LIST": guarded("curl", lambda r: run_curl(tools, url, work, raw)),
            "vorn": guarded("vorn", lambda r: run_vorn(tools, url, work, home, args.entries, True,
                                                       args.keys, args.sorts)),
        }
        samples, failures = bl.interleaved(list(runs), args.rounds,
                                           lambda name, r: runs[name](r))
    finally:
        server.stop()
    print("\nListing of %d entries, start to panel painted (medians of %d interleaved rounds)"
          % (args.entries, args.rounds))
    med = table(samples, failures, ["seconds", "peak MiB", "bytes"])
    if "vorn" in med:
        v = med["vorn"]
        print("\n  at the loaded directory (vorn's program time; idle: %.2f ms a second):"
              % v["idle ms/s"])
        for key in ("Down", "PageDown", "End", "Home"):
            print("    %-9s %8.3f ms a key" % (key, v[key] * 1000))
        print("    re-sort (E) %6.3f s to the new order on screen, %.3f s program time"
              % (v["sort wall"], v["sort cpu"]))
        print("    peak memory after the keys and sorts: %.1f MiB" % v["peak MiB after"])
    print("\nverdict at %d entries (%s%s at the end)"
          % (args.entries, "" if args.entries == 1000000 else "the goals are set for 1000000; ",
             bl.machine_line()))
    c = med.get("curl LIST")
    v = med.get("vorn")
    if not c or not v:
        print(bl.goal("vorn or curl failed every round", None))
        return
    raw_mib = c["bytes"] / bl.MiB
    print(bl.goal("start to panel painted %.3f s = %.2f x curl's raw fetch (%.3f s), goal at "
                  "most 1.10 x" % (v["seconds"], v["seconds"] / c["seconds"], c["seconds"]),
                  v["seconds"] <= 1.1 * c["seconds"]))
    print(bl.goal("peak memory %.1f MiB = %.2f x the raw listing (%.1f MiB), goal at most 1.50 x"
                  % (v["peak MiB"], v["peak MiB"] / raw_mib, raw_mib),
                  v["peak MiB"] <= 1.5 * raw_mib))
    for key in ("Down", "PageDown", "End", "Home"):
        print(bl.goal("%s: %.3f ms of program time a key, goal under 1 ms" % (key, v[key] * 1000),
                      v[key] < 0.001))
    print(bl.goal("re-sort: %.3f s to the new order on screen, goal under 0.2 s" % v["sort wall"],
                  v["sort wall"] < 0.2))


def without_facts(server):
    """Restarts the proftpd of start_proftpd with `FactsAdvertise off`: FEAT no longer offers
    MLST, so vorn lists the directory with LIST."""
    conf = os.path.join(server.workdir, "proftpd.conf")
    with open(conf, "a") as f:
        f.write("FactsAdvertise off\n")
    old = server.proc
    old.terminate()
    old.wait(10)
    server.proc = subprocess.Popen(old.args, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_listening(server.port, server.proc)


def offers_mlst(port):
    ftp = ftplib.FTP()
    ftp.connect("127.0.0.1", port, timeout=30)
    try:
        return "MLST" in ftp.sendcmd("FEAT")
    finally:
        ftp.close()


def listing_command(tools, url, work, entries):
    """Outside the timings: the listing command a run of vorn with its debug log sent."""
    home = bl.make_home(tools, tempfile.mkdtemp(prefix="home-debug-", dir=work),
                        ["start-prompt = 0", "debug = yes"])
    run_vorn(tools, url, work, home, entries, False)
    debug = os.path.join(home, ".vorn", "debug")
    text = ""
    for name in os.listdir(debug):
        with open(os.path.join(debug, name), errors="replace") as f:
            text += f.read()
    shutil.rmtree(home)
    # "CC: sending |MLSD"
    found = re.findall(r"CC: sending \|(MLSD|LIST)\b", text)
    return found[-1] if found else None


def mlsd_bench(tools, root, work, home, args):
    problem = server_problem("proftpd")
    if problem:
        sys.exit(problem)
    mlsd, plain = start_proftpd(root), start_proftpd(root)
    try:
        without_facts(plain)
        if not offers_mlst(mlsd.port) or offers_mlst(plain.port):
            sys.exit("the two proftpd do not differ in MLST as they must")
        urls = {p: "ftp://127.0.0.1:%d/big/" % s.port for p, s in (("MLSD", mlsd),
                                                                    ("LIST", plain))}
        for command, url in urls.items():
            sent = listing_command(tools, url, work, args.entries)
            if sent != command:
                sys.exit("vorn read the directory with %s where it should with %s" % (sent,
                                                                                     command))
        print("proftpd on 127.0.0.1:%d offers MLST, on 127.0.0.1:%d not; vorn's debug log of a "
              "run at each shows MLSD and LIST sent; %d entries in /big"
              % (mlsd.port, plain.port, args.entries))
        raw = os.path.join(work, "raw")
        runs = {
            "curl MLSD": guarded("curl MLSD", lambda r: run_curl(tools, urls["MLSD"], work, raw,
                                                                 ["-X", "MLSD"])),
            "curl LIST": guarded("curl LIST", lambda r: run_curl(tools, urls["LIST"], work, raw)),
            "vorn MLSD": guarded("vorn MLSD", lambda r: run_vorn(tools, urls["MLSD"], work, home,
                                                                 args.entries, False)),
            "vorn LIST": guarded("vorn LIST", lambda r: run_vorn(tools, urls["LIST"], work, home,
                                                                 args.entries, False)),
        }
        samples, failures = bl.interleaved(list(runs), args.rounds,
                                           lambda name, r: runs[name](r))
    finally:
        mlsd.stop()
        plain.stop()
    print("\nListing of %d entries from proftpd, start to panel painted (medians of %d "
          "interleaved rounds)" % (args.entries, args.rounds))
    med = table(samples, failures, ["seconds", "peak MiB", "bytes"])
    print("\nverdict (%s at the end)" % bl.machine_line())
    if "vorn MLSD" not in med or "vorn LIST" not in med:
        print(bl.goal("vorn failed every round through MLSD or LIST", None))
        return
    m, l_ = med["vorn MLSD"]["seconds"], med["vorn LIST"]["seconds"]
    print(bl.goal("through MLSD %.3f s = %.2f of the time through LIST (%.3f s), goal at most "
                  "1.00" % (m, m / l_, l_), m <= l_))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    bl.add_build_argument(ap)
    ap.add_argument("--entries", type=int, default=100000)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--keys", type=int, default=200, help="Down keys in a row")
    ap.add_argument("--sorts", type=int, default=4, help="re-sorts in a row")
    ap.add_argument("--mlsd", action="store_true", help="proftpd through MLSD and LIST")
    ap.add_argument("--keep", action="store_true", help="keep the work directory")
    ap.add_argument("--server-dir", default=None, help="where the directory is made")
    args = ap.parse_args()
    tools = bl.build(args.build)
    work = tempfile.mkdtemp(prefix="vorn-listing-bench-")
    os.chmod(work, 0o755)
    root = tempfile.mkdtemp(prefix="vorn-listing-srv-", dir=args.server_dir)
    os.chmod(root, 0o755)
    print("vorn listing bench: making %d files in %s" % (args.entries, root))
    print(bl.machine_line())
    try:
        make_directory(os.path.join(root, "big"), args.entries)
        home = bl.make_home(tools, os.path.join(work, "home"), ["start-prompt = 0"])
        bl.machine_limits(tools, root, work, 256)
        (mlsd_bench if args.mlsd else vsftpd_bench)(tools, root, work, home, args)
    finally:
        shutil.rmtree(root, ignore_errors=True)
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
