#!/usr/bin/env python3
"""Tree downloads and URL downloads of vorn beside lftp, wget and curl, in one run, against
vsftpd on loopback:
  - the marked files of a tree of 2,000 files of 4 KiB in 40 directories, downloaded keeping
    the tree (vorn walks, marks and downloads; lftp `mirror`, `wget -r`);
  - `vorn -G` of one large file beside curl (vorn runs in a tmux pane, as users run it).
Every copy is checked byte for byte. The report, with vorn's ratio to each peer, goes to
standard output.

Usage: bench/tree_bench.py [--build DIR] [--runs 3] [--big-mib 1024] [--keep]
The build directory must hold bench/tree_bench and src/vorn (configure with -DVORN_BENCH=ON
-DVORN_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Release); it is configured and built when missing.
"""
import argparse
import filecmp
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(SOURCE, "tests", "servers"))

from launchers import start_vsftpd  # noqa: E402

MiB = 1 << 20


def build(build_dir):
    if not os.path.exists(os.path.join(build_dir, "build.ninja")):
        subprocess.run(["cmake", "-S", SOURCE, "-B", build_dir, "-G", "Ninja", "-DVORN_BENCH=ON",
                        "-DVORN_SANITIZE=OFF", "-DVORN_WERROR=OFF", "-DVORN_TESTS=OFF",
                        "-DCMAKE_BUILD_TYPE=Release"],
                       check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "--target", "tree_bench", "vorn"], check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(build_dir, "bench", "tree_bench"), os.path.join(build_dir, "src", "vorn")


def make_tree(root):
    block = bytes(range(256)) * 16
    for d in range(40):
        sub = os.path.join(root, "tree", "d%02d" % d)
        os.makedirs(sub)
        for f in range(50):
            with open(os.path.join(sub, "f%03d.bin" % f), "wb") as out:
                out.write(block[f:] + block[:f])


def same_tree(a, b):
    cmp = filecmp.dircmp(a, b)
    if cmp.left_only or cmp.right_only or cmp.diff_files or cmp.funny_files:
        return False
    return all(same_tree(os.path.join(a, s), os.path.join(b, s)) for s in cmp.common_dirs)


def run_timed(cmd, cwd, env=None):
    start = time.monotonic()
    rc = subprocess.run(cmd, cwd=cwd, env=env, stdout=subprocess.DEVNULL,
                        stderr=subprocess.DEVNULL).returncode
    return time.monotonic() - start, rc


def vorn_in_tmux(vorn, url, cwd, home):
    """`vorn -G url` in a private tmux pane; returns (seconds, exit status)."""
    sock = "vorn-bench-%d" % os.getpid()
    rcfile = os.path.join(home, "rc")
    if os.path.exists(rcfile):
        os.remove(rcfile)
    env = dict(os.environ, HOME=home, TERM="xterm", LANG="C.UTF-8")
    line = "cd %s && %s -G %s; echo $? > %s" % (cwd, vorn, url, rcfile)
    start = time.monotonic()
    subprocess.run(["tmux", "-L", sock, "-f", "/dev/null", "new-session", "-d", "-x", "80",
                    "-y", "25", line], env=env, check=True)
    while not os.path.exists(rcfile) or os.path.getsize(rcfile) == 0:
        time.sleep(0.01)
    secs = time.monotonic() - start
    subprocess.run(["tmux", "-L", sock, "kill-server"], stderr=subprocess.DEVNULL)
    with open(rcfile) as f:
        return secs, int(f.read().strip() or 1)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(SOURCE, "build-bench-ops"))
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--big-mib", type=int, default=1024)
    ap.add_argument("--keep", action="store_true")
    args = ap.parse_args()
    driver, vorn = build(args.build)

    work = tempfile.mkdtemp(prefix="vorn-tree-bench-")
    root = os.path.join(work, "srv")
    os.makedirs(root)
    make_tree(root)
    big = os.path.join(root, "big.bin")
    with open(big, "wb") as f:
        chunk = os.urandom(MiB)
        for _ in range(args.big_mib):
            f.write(chunk)
    home = os.path.join(work, "home")
    os.makedirs(home)
    srv = start_vsftpd(root, local_user=False)
    port = srv.port
    base = "ftp://127.0.0.1:%d" % port
    try:
        # The real vorn makes its settings file once, outside the timings.
        subprocess.run([vorn, "-t"], env=dict(os.environ, HOME=home), check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        tree_tools = {
            "vorn": lambda out: [driver, "--port", str(port), "tree", "/tree", out],
            "lftp": lambda out: ["lftp", "-c", "open %s; mirror /tree %s" % (base, out)],
            "wget": lambda out: ["wget", "-q", "-r", "-nH", "--cut-dirs=1", "-P", out,
                                 base + "/tree/"],
        }
        tree_tools = {k: v for k, v in tree_tools.items()
                      if k == "vorn" or shutil.which(v("x")[0])}
        times = {k: [] for k in tree_tools}
        for run in range(args.runs):
            for name, cmd in tree_tools.items():
                out = os.path.join(work, "out-%s-%d" % (name, run))
                os.makedirs(out)
                secs, rc = run_timed(cmd(out), out)
                if rc != 0 or not same_tree(os.path.join(root, "tree"), out):
                    print("%s: tree download failed (status %d)" % (name, rc))
                    continue
                times[name].append(secs)
                shutil.rmtree(out)

        big_tools = {
            "vorn -G": lambda out: vorn_in_tmux(vorn, base + "/big.bin", out, home),
            "curl": lambda out: run_timed(["curl", "-s", "-o", "big.bin", base + "/big.bin"], out),
        }
        big_times = {k: [] for k in big_tools}
        for run in range(args.runs):
            for name, fn in big_tools.items():
                out = os.path.join(work, "big-%d" % run)
                os.makedirs(out, exist_ok=True)
                target = os.path.join(out, "big.bin")
                if os.path.exists(target):
                    os.remove(target)
                secs, rc = fn(out)
                if rc != 0 or not filecmp.cmp(big, target, shallow=False):
                    print("%s: download failed (status %d)" % (name, rc))
                    continue
                big_times[name].append(secs)
                os.remove(target)

        print("Tree of 2,000 files of 4 KiB in 40 directories, keeping the tree (%d runs)"
              % args.runs)
        print("%-8s %10s %10s" % ("client", "median s", "best s"))
        for name, t in times.items():
            if t:
                print("%-8s %10.3f %10.3f" % (name, statistics.median(t), min(t)))
        for peer in ("lftp", "wget"):
            if times.get(peer) and times["vorn"]:
                print("vorn / %s: %.2f of its time (median)"
                      % (peer, statistics.median(times["vorn"]) / statistics.median(times[peer])))
        print()
        print("One file of %d MiB (%d runs)" % (args.big_mib, args.runs))
        print("%-8s %10s %12s" % ("client", "median s", "MiB/s"))
        for name, t in big_times.items():
            if t:
                print("%-8s %10.3f %12.1f" % (name, statistics.median(t),
                                              args.big_mib / statistics.median(t)))
        if big_times["vorn -G"] and big_times["curl"]:
            print("vorn -G / curl throughput: %.2f"
                  % (statistics.median(big_times["curl"]) / statistics.median(big_times["vorn -G"])))
    finally:
        srv.stop()
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
