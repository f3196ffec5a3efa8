#!/usr/bin/env python3
"""Transfer throughput of vorn beside curl, wget, lftp and ncftp, in one run, against vsftpd on
loopback: downloads into a local file and uploads from one, with wall time, CPU time per GiB,
peak memory, and every figure's ratio to the loopback TCP limit of this machine.

Usage: bench/transfer_bench.py [--build DIR] [--sizes 100,1024] [--runs 7] [--keep]
(files under 512 MiB get twice the rounds)
The build directory must hold bench/transfer_bench (configure with -DVORN_BENCH=ON
-DVORN_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Release); it is configured and built when missing.
The report goes to standard output. Rows: vorn as the tests drive it (no terminal); vorn-scr
with the transfer screen drawn and the keyboard polled as on a terminal (output to /dev/null);
vorn-32k with the 32 KiB blocks of old; vorn-sf uploading with sendfile; vorn-old uploading
without the low-water mark (as before it came).

On loopback the server's own copying limits an upload: every client keeps vsftpd busy, and what
a client can change is how dear each byte comes to the server. So the report shows the server's
processor time per GiB beside each client's, and the rounds are interleaved (each round starts
with another client) with the ratio to the fastest peer taken both from the medians and round by
round, since the machine's load drifts between rounds.
"""
import argparse
import hashlib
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
GiB = 1 << 30


def build_driver(build):
    exe = os.path.join(build, "bench", "transfer_bench")
    if not os.path.exists(exe):
        subprocess.run(["cmake", "-S", SOURCE, "-B", build, "-G", "Ninja", "-DVORN_BENCH=ON",
                        "-DVORN_SANITIZE=OFF", "-DVORN_WERROR=OFF", "-DVORN_TESTS=OFF",
                        "-DCMAKE_BUILD_TYPE=Release"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build, "--target", "transfer_bench"], check=True,
                   stdout=subprocess.DEVNULL)
    return exe


def children_cpu(pid):
    """Processor seconds of the finished (reaped) descendants of pid, and whether any still run.
    vsftpd serves each session in processes of its own that it waits for."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            busy = bool(f.read().split())
    except OSError:
        busy = False
    return (int(fields[13]) + int(fields[14])) / os.sysconf("SC_CLK_TCK"), busy


def server_cpu_since(pid, before):
    """The server's processor seconds since `before`, once the session has ended."""
    deadline = time.monotonic() + 2.0
    while True:
        cpu, busy = children_cpu(pid)
        if not busy or time.monotonic() > deadline:
            return cpu - before
        time.sleep(0.01)


def timed(cmd, work, server_pid):
    """Runs cmd; returns (seconds, cpu seconds, peak RSS in KiB, exit status, server cpu seconds).
    GNU time measures the client itself (a fork of this interpreter would count its own memory)."""
    out = os.path.join(work, "time.out")
    before = server_cpu_since(server_pid, 0)
    start = time.monotonic()
    rc = subprocess.run(["/usr/bin/time", "-f", "%U %S %M", "-o", out, *cmd],
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    secs = time.monotonic() - start
    with open(out) as f:
        user, system, rss = f.read().split()[-3:]
    return secs, float(user) + float(system), int(rss), rc, server_cpu_since(server_pid, before)


def downloads(driver, port, name, size, out):
    url = "ftp://127.0.0.1:%d/%s" % (port, name)
    return {
        "vorn": [driver, "--port", str(port), "get", "/" + name, out, str(size)],
        "vorn-32k": [driver, "--port", str(port), "--block", "32768", "get", "/" + name, out,
                     str(size)],
        "vorn-scr": [driver, "--port", str(port), "--screen", "get", "/" + name, out, str(size)],
        "curl": ["curl", "-s", "-o", out, url],
        "wget": ["wget", "-q", "-O", out, url],
        "lftp": ["lftp", "-c", "open -p %d 127.0.0.1; get /%s -o %s" % (port, name, out)],
        "ncftp": ["ncftpget", "-P", str(port), "127.0.0.1", os.path.dirname(out), "/" + name],
    }


def uploads(driver, port, src, target):
    return {
        "vorn": [driver, "--port", str(port), "put", src, "/incoming/" + target],
        "vorn-sf": [driver, "--port", str(port), "--sendfile", "put", src, "/incoming/" + target],
        "vorn-old": [driver, "--port", str(port), "--low-water", "0", "put", src,
                     "/incoming/" + target],
        "vorn-scr": [driver, "--port", str(port), "--screen", "put", src, "/incoming/" + target],
        "curl": ["curl", "-s", "-T", src, "ftp://127.0.0.1:%d/incoming/%s" % (port, target)],
        "lftp": ["lftp", "-c", "open -p %d 127.0.0.1; put %s -o /incoming/%s" % (port, src,
                                                                               target)],
        "ncftp": ["ncftpput", "-P", str(port), "-C", "127.0.0.1", src, "/incoming/" + target],
    }


def available(tools):
    return {k: v for k, v in tools.items() if k.startswith("vorn") or shutil.which(v[0])}


def clean(directory):
    for e in os.listdir(directory):
        os.unlink(os.path.join(directory, e))


def measure(tools, size, runs, target_dir, target, work, server_pid):
    """Throughput per client over runs, clients interleaved (each round starts one further along)
    so none gets a warmer disk or a quieter machine. The target directory is emptied before every
    run: nobody may resume someone else's file. Returns the per-client figures and the rates of
    every round."""
    results, rounds = {}, []
    names = list(tools)
    for r in range(runs):
        order = names[r % len(names):] + names[:r % len(names)]
        rates = {}
        for name in order:
            clean(target_dir)
            os.sync()
            secs, cpu, rss, rc, scpu = timed(tools[name], work, server_pid)
            path = os.path.join(target_dir, target)
            ok = rc == 0 and os.path.exists(path) and os.path.getsize(path) == size
            rates[name] = size / secs if ok else 0.0
            results.setdefault(name, []).append((rates[name], cpu, rss, scpu))
        rounds.append(rates)
    # Rates: the median and the best run (on a shared machine the best shows what the client can
    # do; the median how it fares under the load of the moment).
    res = {n: (statistics.median(x[0] for x in v), max(x[0] for x in v),
               statistics.median(x[1] for x in v), max(x[2] for x in v),
               statistics.median(x[3] for x in v))
           for n, v in results.items()}
    return res, rounds


def report(title, size, res, limit):
    print("\n%s, %d MiB" % (title, size // MiB))
    print("  %-8s %9s %9s %8s %8s %10s %10s %9s" % ("client", "median", "best", "of TCP",
                                                   "of TCP", "CPU s/GiB", "server CPU",
                                                   "peak RSS"))
    print("  %-8s %9s %9s %8s %8s %10s %10s" % ("", "MiB/s", "MiB/s", "(median)", "(best)",
                                               "", "s/GiB"))
    for name, (rate, best, cpu, rss, scpu) in sorted(res.items(), key=lambda x: -x[1][0]):
        print("  %-8s %9.1f %9.1f %8.2f %8.2f %10.2f %10.2f %5.1f MiB" % (
            name, rate / MiB, best / MiB, rate / limit, best / limit, cpu * GiB / size,
            scpu * GiB / size, rss / 1024))


def verdict(what, res, rounds, peers, want, client="vorn"):
    """The client's ratio to the fastest of peers: from the medians (the verdict) and the median
    of the round-by-round ratios (each against the fastest peer of the same round)."""
    have = [p for p in peers if p in res]
    if not have:
        return None
    fastest = max(have, key=lambda p: res[p][0])
    med = res[client][0] / res[fastest][0]
    paired = statistics.median(r[client] / max(max(r[p] for p in have), 1.0) for r in rounds)
    text = "%s: %s / fastest of %s (%s) = %.2f of the medians, %.2f round by round (want >= %.2f)" \
        % (what, client, "/".join(have), fastest, med, paired, want)
    return text, med >= want


def sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(MiB), b""):
            h.update(chunk)
    return h.hexdigest()


def verify(driver, port, root, name, size, dl):
    """Outside the timing: vorn's copies are byte-identical both ways, passive and active, and a
    partial copy of 40 MiB resumes with REST 41943040."""
    want = sha256(os.path.join(root, name))
    checks = []
    for mode in ("--passive", "--active"):
        out = os.path.join(dl, name)
        clean(dl)
        rc = subprocess.run([driver, "--port", str(port), mode, "get", "/" + name, out,
                             str(size)], capture_output=True).returncode
        checks.append(("download %s" % mode[2:], rc == 0 and sha256(out) == want))
        target = "%s%s" % (name, mode.replace("-", "_"))
        rc = subprocess.run([driver, "--port", str(port), mode, "put", out,
                             "/incoming/" + target], capture_output=True).returncode
        back = os.path.join(root, "incoming", target)
        checks.append(("upload %s" % mode[2:], rc == 0 and sha256(back) == want))
        os.unlink(back)
    part = 40 * MiB
    if size > part:
        with open(out, "r+b") as f:
            f.truncate(part)
        p = subprocess.run([driver, "--port", str(port), "get", "/" + name, out, str(size)],
                           capture_output=True, text=True, errors="replace")
        ok = p.returncode == 0 and "(-)REST %d" % part in p.stderr and sha256(out) == want
        checks.append(("resume from 40 MiB", ok))
    clean(dl)
    return checks


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(SOURCE, "build-bench"))
    ap.add_argument("--sizes", default="100,1024", help="file sizes in MiB")
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--keep", action="store_true", help="keep the work directory")
    ap.add_argument("--server-dir", default="/dev/shm" if os.path.isdir("/dev/shm") else None,
                    help="where the server keeps its files (default: memory, so that uploads "
                    "measure the clients, not the server's disk); downloads go to the disk")
    args = ap.parse_args()
    driver = build_driver(args.build)
    work = tempfile.mkdtemp(prefix="vorn-bench-", dir=os.environ.get("BENCH_DIR"))
    os.chmod(work, 0o755)
    root = tempfile.mkdtemp(prefix="vorn-bench-srv-", dir=args.server_dir)
    server = start_vsftpd(root, local_user=False)
    port = server.port
    print("vsftpd serves %s, downloads go into %s" % (root, work))
    verdicts = []
    try:
        # The limit is what the machine can do: the best of a few tries, as the load drifts.
        limit = 0.0
        for _ in range(3):
            out = subprocess.run([driver, "loopback", str(4 * GiB)], capture_output=True,
                                 text=True, check=True).stdout.split()
            limit = max(limit, int(out[1]) / float(out[2]))
        print("loopback TCP limit: %.1f MiB/s (one connection, 1 MiB writes, best of 3)"
              % (limit / MiB))
        for mib in [int(x) for x in args.sizes.split(",")]:
            size = mib * MiB
            name = "f%d" % mib
            src = os.path.join(root, name)
            with open(src, "wb") as f:
                for _ in range(mib):
                    f.write(os.urandom(MiB))
            os.chmod(src, 0o644)
            dl = os.path.join(work, "dl")
            os.makedirs(dl, exist_ok=True)

            # A small file's run is short and more at the mercy of a moment's load: more rounds.
            runs = args.runs * 2 if size < 512 * MiB else args.runs
            tools = available(downloads(driver, port, name, size, os.path.join(dl, name)))
            res, rounds = measure(tools, size, runs, dl, name, work, server.proc.pid)
            report("Download into a local file", size, res, limit)
            verdicts.append(verdict("download %d MiB" % mib, res, rounds, ["curl"], 0.95))

            up = os.path.join(root, "incoming")
            tools = available(uploads(driver, port, src, name))
            res, rounds = measure(tools, size, runs, up, name, work, server.proc.pid)
            report("Upload from a local file", size, res, limit)
            peers = ["curl", "lftp", "ncftp"]
            verdicts.append(verdict("upload %d MiB" % mib, res, rounds, peers, 1.0))
            before = verdict("upload %d MiB before" % mib, res, rounds, peers, 1.0, "vorn-old")
            if before:
                verdicts.append((before[0], None))
            for what, ok in verify(driver, port, root, name, size, dl):
                verdicts.append(("%d MiB %s byte-identical (sha256)" % (mib, what), ok))
            os.unlink(src)
        print()
        for v in verdicts:
            if v:
                print("%s %s" % ({True: "PASS", False: "FAIL", None: "INFO"}[v[1]], v[0]))
    finally:
        server.stop()
        shutil.rmtree(root, ignore_errors=True)
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
