#!/usr/bin/python3
"""A tree of 2,000 files of 4 KiB in 40 directories, downloaded keeping the tree by the real
vorn beside lftp, wget and the sequential floor, in one run, against vsftpd on loopback.

    bench/tree_bench.py [--build DIR] [--rounds 5] [--dirs 40] [--files 50] [--keep] [--settle]
                        [--server-dir /dev/shm] [--local-dir DIR]

vorn runs in a tmux pane as a user runs it: started with the URL of the directory that holds
the tree, it is driven by keys (quick search to "tree", Insert marks it and reads the whole
tree, Ctrl-D downloads the marked files, "Keep the tree"), twice: with `parallel-transfers = 1`
and with the default, each set in a private HOME's ~/.vorn/vorn.ini. The peers are
`lftp -c mirror`, `lftp -c "mirror -P 4"` and `wget -r`. The sequential floor is
bench/ftp_replay (C++): one connection, one login, and then exactly the commands vorn sent in a
run with `parallel-transfers = 1`, read from vsftpd's log of that run (the listings of the walk
included), as fast as the server answers.

The column "TIME_WAIT" is the median number of connections of the machine still in TIME_WAIT
when a client's runs began: thousands of them (each small-file peer leaves one a file, for a
minute) slow every data connection on loopback, whoever makes it; --settle waits for them to
clear before each run. The column "steal" is the median share of this machine's busy processor
time that the host took for its other guests during a client's runs: at a few tens of per cent
every hand-over between client and server waits, and the same work takes twice as long. The
time of one such hand-over between two processes is printed with the raw limits and again with
the verdict.

Every time runs from just before the program's start (bench/timed_exec) to the last file on
disk (the latest status change of the copied files, which the last write or time stamp makes;
the kernel stamps it with a clock a few milliseconds coarse), so waiting for vorn's final
screen or a peer's exit costs nobody anything. Rounds are
interleaved, the figures are medians, and every copy is checked byte for byte. vorn's figure
includes the bench's reaction to each screen up to the last key (it polls the pane every few
milliseconds, then every 50 ms for the final screen); the column "after key" is vorn's time
from the last key to the last file.
"""
import argparse
import collections
import os
import re
import shutil
import sys
import tempfile
import time

import benchlib as bl
from launchers import start_vsftpd

# "Sun Dec 20 19:01:10 2026 [pid 6043] [ftp] FTP command: Client "127.0.0.1", "RETR f000.bin""
COMMAND = re.compile(r'\[pid \d+\] (?:\[[^\]]*\] )?FTP command: Client "[^"]*", "(.*)"$', re.M)
# "2000 done, 0 skipped, 0 failed. Press any key."
FINISHED = re.compile(r"([\d,]+) done, ([\d,]+) skipped, ([\d,]+) failed")


def make_tree(root, dirs, files):
    """root/tree/dNN/fNNN.bin of 4 KiB each, every file different; returns {relative path:
    content}."""
    want = {}
    for d in range(dirs):
        sub = os.path.join("tree", "d%02d" % d)
        os.makedirs(os.path.join(root, sub))
        for f in range(files):
            rel = os.path.join(sub, "f%03d.bin" % f)
            data = os.urandom(4096)
            with open(os.path.join(root, rel), "wb") as out:
                out.write(data)
            want[rel] = data
    return want


def copied(out):
    """{relative path: status change time} of the files below out."""
    found = {}
    for top, _, names in os.walk(out):
        for n in names:
            path = os.path.join(top, n)
            found[os.path.relpath(path, out)] = os.stat(path).st_ctime_ns / 1e9
    return found


def check_copy(out, want):
    """Whether out holds the tree, byte for byte and nothing else; returns (ok, last ctime)."""
    found = copied(out)
    if set(found) != set(want):
        return False, None
    for rel, data in want.items():
        with open(os.path.join(out, rel), "rb") as f:
            if f.read() != data:
                return False, None
    return True, max(found.values())


def vorn_tree(tools, url, work, home, out, files):
    """Drives vorn through the tree download; returns (Result of the start, monotonic time of
    the last key) once the final screen shows, or raises with the screen."""
    pane = bl.Pane(tools, [tools.vorn, url], work, home, out)
    try:
        pane.wait_screen(lambda s: "tree" in s and "incoming" in s, "the listing")
        pane.tmux.send_text("tree")
        pane.wait_screen(lambda s: "Search: tree" in s, "the quick search")
        # Insert acts on the entry the search found, as a user types it; an Escape first
        # would add the wait that tells a lone Esc from the start of a key's sequence.
        pane.keys("IC")
        pane.wait_screen(lambda s: "has been read yet" in s, "the offer to read the tree")
        pane.keys("Enter")
        pane.wait_screen(lambda s: "Marked:" in s, "the marked statistics")
        pane.keys("Enter")
        pane.wait_screen(lambda s: "Marked:" not in s, "the statistics closed")
        pane.keys("C-d")
        pane.wait_screen(lambda s: "Keep the tree" in s, "the tree question")
        pane.keys("Enter")
        last_key = time.monotonic()
        # The figure comes from the files' stamps, not from seeing this screen: a slower poll
        # leaves the machine to the transfers.
        _, screen = pane.wait_screen(lambda s: FINISHED.search(s), "the end of the transfers",
                                     interval=0.05)
        done, skipped, failed = (int(x.replace(",", "")) for x in FINISHED.search(screen).groups())
        if (done, skipped, failed) != (files, 0, 0):
            raise RuntimeError("vorn: %d done, %d skipped, %d failed" % (done, skipped, failed))
        return pane.start, last_key
    finally:
        pane.kill()


def logged_commands(log, offset):
    """The commands vsftpd logged from offset on, in order."""
    with open(log) as f:
        f.seek(offset)
        return COMMAND.findall(f.read())


def per_file(commands, files):
    """"per file: EPSV 1.02, RETR 1.00; in all: CWD 81, LIST 41, ...": the counts of the
    commands sent about once a file per file, the others whole."""
    counts = collections.Counter(c.split(" ", 1)[0].upper() for c in commands).most_common()
    often = ["%s %.2f" % (verb, n / files) for verb, n in counts if n >= files / 2]
    rare = ["%s %d" % (verb, n) for verb, n in counts if n < files / 2]
    return "per file: %s; in all: %s" % (", ".join(often), ", ".join(rare))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    bl.add_build_argument(ap)
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--dirs", type=int, default=40)
    ap.add_argument("--files", type=int, default=50, help="files per directory")
    ap.add_argument("--keep", action="store_true", help="keep the work directory")
    ap.add_argument("--server-dir", default="/dev/shm" if os.path.isdir("/dev/shm") else None)
    ap.add_argument("--local-dir", default=None, help="where the copies go (a disk)")
    ap.add_argument("--settle", action="store_true",
                    help="before each run, wait for the TIME_WAIT entries of the runs before to "
                         "clear (up to 75 s each)")
    args = ap.parse_args()
    tools = bl.build(args.build)
    files = args.dirs * args.files
    work = tempfile.mkdtemp(prefix="vorn-tree-bench-", dir=args.local_dir)
    os.chmod(work, 0o755)
    root = tempfile.mkdtemp(prefix="vorn-tree-srv-", dir=args.server_dir)
    want = make_tree(root, args.dirs, args.files)
    server = start_vsftpd(root, local_user=False)
    port = server.port
    base = "ftp://127.0.0.1:%d" % port
    homes = {
        "vorn p=1": bl.make_home(tools, os.path.join(work, "home-p1"),
                                 ["start-prompt = 0"], ["parallel-transfers = 1"]),
        "vorn default": bl.make_home(tools, os.path.join(work, "home-default"),
                                     ["start-prompt = 0"]),
    }
    replay = os.path.join(work, "commands")
    print("vorn tree bench: %d files of 4 KiB in %d directories; vsftpd on 127.0.0.1:%d serves "
          "%s; copies go below %s" % (files, args.dirs, port, root, work))
    print(bl.machine_line())
    print("parallel-transfers: written as 1 for \"vorn p=1\", left out (the default) for \"vorn "
          "default\"; this vorn's settings template %s the key"
          % ("has" if bl.vorn_knows("parallel-transfers") else "lacks (so it is ignored)"))
    counter = iter(range(1 << 30))

    def fresh_out():
        out = os.path.join(work, "out-%d" % next(counter))
        os.makedirs(out)
        return out

    try:
        bl.machine_limits(tools, root, work, 256)
        # Each file takes several such hand-overs (between the client and vsftpd, and between
        # vsftpd's two processes): they, not the TCP rate, limit a tree of small files.
        print("  " + bl.hand_over_line())
        # Outside the timings: one run of each vorn, for its commands and its connections.
        for name in homes:
            offset = os.path.getsize(server.log)
            out = fresh_out()
            vorn_tree(tools, base + "/", work, homes[name], out, files)
            ok, _ = check_copy(out, want)
            if not ok:
                sys.exit("%s: the copy of its first run is not the tree" % name)
            commands = logged_commands(server.log, offset)
            logins = sum(1 for c in commands if c.upper().startswith("USER"))
            print("%s: %d connection(s) logged in; commands %s"
                  % (name, logins, per_file(commands, files)))
            shutil.rmtree(out)
            if name == "vorn p=1":
                with open(replay, "w") as f:
                    f.write("".join(c + "\n" for c in commands))
        print("floor: bench/ftp_replay sends the commands of \"vorn p=1\" on one connection")

        clients = {
            "vorn p=1": None,
            "vorn default": None,
            "floor": lambda out: [tools.ftp_replay, str(port), replay, out],
            "lftp mirror": lambda out: ["lftp", "-c", "open %s; mirror /tree %s/tree"
                                        % (base, out)],
            "lftp mirror -P 4": lambda out: ["lftp", "-c", "open %s; mirror -P 4 /tree %s/tree"
                                             % (base, out)],
            "wget -r": lambda out: ["wget", "-q", "-r", "-nH", "-P", out, base + "/tree/"],
        }
        clients = {n: c for n, c in clients.items()
                   if c is None or n == "floor" or bl.have(c("x")[0])}

        waits = collections.defaultdict(list)

        def run_one(name, _round):
            waits[name].append(bl.settle_time_wait() if args.settle else bl.time_wait_count())
            out = fresh_out()
            try:
                after_key = None
                if clients[name] is None:
                    start, last_key = vorn_tree(tools, base + "/", work, homes[name], out, files)
                else:
                    start = bl.run_plain(tools, clients[name](out), work, cwd=out)
                    if not start.ok:
                        print("  %s failed a round (status %s)" % (name, start.status))
                        return None
                ok, last = check_copy(out, want)
                if not ok:
                    print("  %s: the copy is not the tree" % name)
                    return None
                if clients[name] is None:
                    # The realtime clock of the file stamps against the monotonic one of the key.
                    after_key = last - (start.start_real + (last_key - start.start_mono))
                return last - start.start_real, after_key
            except (RuntimeError, AssertionError) as e:  # a wait that ran out is an AssertionError
                print("  %s failed a round: %s" % (name, e))
                return None
            finally:
                shutil.rmtree(out, ignore_errors=True)

        samples, failures = bl.interleaved(list(clients), args.rounds, run_one)
        print("\nStart to last file on disk (medians of %d interleaved rounds)" % args.rounds)
        print("  %-18s %10s %10s %10s %10s %10s %8s" % ("client", "seconds", "best", "after key",
                                                        "rounds ok", "TIME_WAIT", "steal"))
        med = {}
        for name, rows in samples.items():
            if not rows:
                print("  %-18s failed every round" % name)
                continue
            med[name] = bl.median(r[0] for r in rows)
            keyed = [r[1] for r in rows if r[1] is not None]
            stolen = bl.client_steal(name)
            print("  %-18s %10.3f %10.3f %10s %10s %10d %8s"
                  % (name, med[name], min(r[0] for r in rows),
                     "%.3f" % bl.median(keyed) if keyed else "",
                     "%d/%d" % (len(rows), len(rows) + failures[name]),
                     bl.median(waits[name]), "%.0f %%" % stolen if stolen is not None else ""))

        def ratio(a, b):
            return med[a] / med[b] if a in med and b in med else None

        goals = [
            ("vorn p=1 / floor", ratio("vorn p=1", "floor"), 1.1, "at most"),
            ("vorn p=1 / lftp mirror", ratio("vorn p=1", "lftp mirror"), 1.0, "below"),
            ("vorn default / lftp mirror -P 4", ratio("vorn default", "lftp mirror -P 4"), 1.0,
             "below"),
        ]
        print("\nverdict (%s at the end; %s)" % (bl.machine_line(), bl.hand_over_line()))
        for text, value, limit, how in goals:
            if value is None:
                print(bl.goal("%s: no figure" % text, None))
                continue
            ok = value <= limit if how == "at most" else value < limit
            print(bl.goal("%s = %.3f of its time, goal %s %.2f" % (text, value, how, limit), ok))
    finally:
        bl.clean_up(server, root, work, args.keep)


if __name__ == "__main__":
    main()
