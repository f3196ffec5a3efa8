"""What the benchmark scripts share: building the Release vorn and the helpers, starting a
program (vorn in a tmux pane, a peer without one) under bench/timed_exec, interleaved rounds,
medians, the machine's raw TCP limits and the goal lines of the report.

Every figure comes from the real `vorn` binary or a peer, timed by timed_exec from just before
its fork to its end (or to a state the script waits for); CPU and peak memory are the
program's own (wait4 rusage, or /proc/PID while it runs).
"""
import os
import re
import shutil
import socket
import statistics
import subprocess
import sys
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(SOURCE, "tests", "servers"))
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))

from harness import Tmux, wait_until  # noqa: E402

MiB = 1 << 20
GiB = 1 << 30
HELPERS = ("timed_exec", "tcp_blast", "ftp_replay")


class Tools:
    """Paths of the programs of one Release build."""

    def __init__(self, build):
        self.build = build
        self.vorn = os.path.join(build, "src", "vorn")
        for name in HELPERS:
            setattr(self, name, os.path.join(build, "bench", name))


def build(build_dir):
    """Configures (when needed) and builds the Release vorn and the helpers in build_dir."""
    if not os.path.exists(os.path.join(build_dir, "build.ninja")):
        subprocess.run(["cmake", "-S", SOURCE, "-B", build_dir, "-G", "Ninja",
                        "-DVORN_BENCH=ON", "-DVORN_SANITIZE=OFF", "-DVORN_TESTS=OFF",
                        "-DVORN_WERROR=OFF", "-DCMAKE_BUILD_TYPE=Release"],
                       check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(build_dir, "CMakeCache.txt")) as f:
        cache = f.read()
    if "CMAKE_BUILD_TYPE:STRING=Release" not in cache or "VORN_SANITIZE:BOOL=OFF" not in cache:
        sys.exit("%s is not a Release build without sanitizers" % build_dir)
    subprocess.run(["cmake", "--build", build_dir, "-j", "6", "--target", "vorn", *HELPERS],
                   check=True, stdout=subprocess.DEVNULL)
    return Tools(build_dir)


def add_build_argument(parser):
    parser.add_argument("--build", default=os.path.join(SOURCE, "build-bench"),
                        help="a Release build directory (configured and built when missing)")


def machine_line():
    """What else the machine was doing: the benches share it with other work, and a virtual
    machine shares its processors with the host's other guests."""
    with open("/proc/loadavg") as f:
        load = f.read().split()[:3]
    stolen = steal_percent(_timed_all)
    host = (", the host took %.0f %% of the busy processor time of the timed runs" % stolen
            if stolen is not None else "")
    return "machine: %d cores%s, load average %s" % (os.cpu_count(), host, " ".join(load))


def cpu_times():
    """(busy, stolen) processor time of the whole machine so far, in clock ticks.
    "cpu  4705 150 1120 16250 520 0 30 212 0 0": user nice system idle iowait irq softirq
    steal guest guest_nice; busy is everything but idle and iowait (steal included)."""
    try:
        with open("/proc/stat") as f:
            fields = [int(x) for x in f.readline().split()[1:9]]
    except (OSError, ValueError):
        return None
    if len(fields) < 8:
        return None
    user, nice, system, _idle, _iowait, irq, softirq, steal = fields
    return user + nice + system + irq + softirq + steal, steal


def cpu_since(before):
    """The (busy, stolen) span from the cpu_times() before to now; None when either is unknown."""
    after = cpu_times()
    return (after[0] - before[0], after[1] - before[1]) if before and after else None


def steal_percent(spans):
    """The share of the busy time of the given (busy, stolen) spans that the host took."""
    busy = sum(b for b, _ in spans)
    return 100.0 * sum(s for _, s in spans) / busy if busy > 0 else None


# What the host took during each run of interleaved, by client and in all: when another
# guest runs, every wake-up here waits for a processor, and times of small files double.
_timed = {}
_timed_all = []


def client_steal(name):
    """The median share the host took during the runs of name, in per cent (None unknown)."""
    shares = [steal_percent([span]) for span in _timed.get(name, [])]
    return median(x for x in shares if x is not None)


# ---- vorn's private home ----------------------------------------------------------------

def make_home(tools, directory, options=(), network=()):
    """A HOME with a fresh ~/.vorn/vorn.ini (made by `vorn -t`) whose [options] and [network]
    start with the given lines."""
    os.makedirs(directory, exist_ok=True)
    subprocess.run([tools.vorn, "-t"], env={"PATH": os.environ["PATH"], "HOME": directory},
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    ini = os.path.join(directory, ".vorn", "vorn.ini")
    with open(ini) as f:
        text = f.read()
    text = text.replace("[options]\n", "[options]\n" + "".join(o + "\n" for o in options), 1)
    if network:
        if "[network]\n" not in text:
            text += "[network]\n"
        text = text.replace("[network]\n", "[network]\n" + "".join(o + "\n" for o in network), 1)
    with open(ini, "w") as f:
        f.write(text)
    return directory


def clean_up(server, root, work, keep):
    """Stops the bench's server and removes what it served, and its work directory unless
    asked to keep it."""
    server.stop()
    shutil.rmtree(root, ignore_errors=True)
    if not keep:
        shutil.rmtree(work, ignore_errors=True)


def vorn_knows(key):
    """Whether this source tree's settings template has the key (else vorn ignores it)."""
    with open(os.path.join(SOURCE, "data", "vorn.i")) as f:
        return re.search(r"^;?%s\s*=" % re.escape(key), f.read(), re.M) is not None


# ---- running a program under timed_exec --------------------------------------------------

class Result:
    """One run: status, wall seconds, CPU seconds (user + system) and peak RSS in KiB, from
    timed_exec; ok is False when the program failed or its result was wrong."""

    def __init__(self, out):
        with open(out + ".start") as f:
            pid, mono, real = f.read().split()
        self.pid, self.start_mono, self.start_real = int(pid), int(mono) / 1e9, int(real) / 1e9
        self.status = None
        if os.path.exists(out):
            with open(out) as f:
                status, wall, user, system, rss = f.read().split()
            self.status, self.wall = int(status), float(wall)
            self.cpu, self.rss_kib = float(user) + float(system), int(rss)
        self.ok = self.status == 0


def run_plain(tools, argv, work, cwd=None, env=None):
    """Runs argv without a terminal (output dropped) and returns its Result."""
    out = os.path.join(work, "timed")
    for p in (out, out + ".start"):
        if os.path.exists(p):
            os.unlink(p)
    subprocess.run([tools.timed_exec, out, *argv], cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return Result(out)


class Pane:
    """vorn (or any program) started under timed_exec in a tmux pane of its own, as a user
    runs it; the screen is drawn and read as on a terminal."""

    def __init__(self, tools, argv, work, home, cwd, width=100, height=30):
        self.out = os.path.join(work, "timed-pane")
        for p in (self.out, self.out + ".start"):
            if os.path.exists(p):
                os.unlink(p)
        self.tmux = Tmux([tools.timed_exec, self.out, *argv], width=width, height=height,
                         env={"HOME": home, "TMPDIR": home}, cwd=cwd)
        wait_until(lambda: os.path.exists(self.out + ".start"), 30, "the program's start")
        self.start = Result(self.out)

    def wait_screen(self, predicate, what, timeout=600, interval=0.002):
        """Polls the screen until predicate(screen) holds; returns (monotonic time seen,
        screen). Fails at once when the program has ended without showing it."""
        def seen():
            screen = self.tmux.capture()
            if predicate(screen):
                return time.monotonic(), screen
            if os.path.exists(self.out):
                raise RuntimeError("the program ended before %s:\n%s" % (what, screen))
            return None
        return wait_until(seen, timeout, lambda: "%s; the screen shows:\n%s"
                          % (what, self.tmux.capture()), interval=interval)

    def wait_exit(self, timeout=900):
        wait_until(lambda: os.path.exists(self.out), timeout,
                   lambda: "the program's end; the screen shows:\n%s" % self.tmux.capture())
        return Result(self.out)

    def keys(self, *keys):
        self.tmux.send_keys(*keys)

    def kill(self):
        self.tmux.kill()


def program_seconds(pid):
    """Processor time the process has used so far: the sum of its threads' run time from
    /proc/PID/task/*/schedstat (nanoseconds), or utime + stime of /proc/PID/stat (ticks)."""
    try:
        total = 0
        for tid in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/schedstat" % (pid, tid)) as f:
                total += int(f.read().split()[0])
        return total / 1e9
    except (OSError, ValueError, IndexError):
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def peak_kib(pid):
    """VmHWM of the running process, in KiB."""
    with open("/proc/%d/status" % pid) as f:
        return int(re.search(r"^VmHWM:\s+(\d+)", f.read(), re.M).group(1))


def settle(pid, quiet=0.15, timeout=120):
    """Waits until the process has used less than a millisecond of processor time for `quiet`
    seconds: it has done all that its input asked of it. Returns its program time then."""
    last = [program_seconds(pid), time.monotonic()]

    def quiet_now():
        now = program_seconds(pid)
        if now - last[0] > 0.001:
            last[0], last[1] = now, time.monotonic()
            return None
        return now if time.monotonic() - last[1] >= quiet else None
    return wait_until(quiet_now, timeout, "the program to go idle", interval=0.02)


# ---- rounds and figures --------------------------------------------------------------------

def interleaved(names, rounds, run_one):
    """Calls run_one(name, round) for every name in every round, each round starting one name
    further along, so no client always gets the warmer cache or the quieter moment. Returns
    {name: [sample, ...]}, failed runs (None) left out, and {name: failures}."""
    samples = {n: [] for n in names}
    failures = {n: 0 for n in names}
    for r in range(rounds):
        k = r % len(names)
        for name in names[k:] + names[:k]:
            before = cpu_times()
            s = run_one(name, r)
            span = cpu_since(before)
            if span:
                _timed.setdefault(name, []).append(span)
                _timed_all.append(span)
            if s is None:
                failures[name] += 1
            else:
                samples[name].append(s)
    return samples, failures


def time_wait_count():
    """TCP connections of this machine in TIME_WAIT (state 06 of /proc/net/tcp and tcp6)."""
    n = 0
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                n += sum(1 for line in f.readlines()[1:] if line.split()[3] == "06")
        except OSError:
            pass
    return n


def settle_time_wait(limit=500, timeout=75):
    """Waits (at most timeout seconds) until fewer than limit connections are in TIME_WAIT:
    thousands of them, which each small-file peer leaves behind for a minute, slow every data
    connection of the next run on loopback, whoever runs it. Returns the count it left at."""
    end = time.monotonic() + timeout
    while True:
        n = time_wait_count()
        if n < limit or time.monotonic() >= end:
            return n
        time.sleep(0.5)


def median(values):
    values = list(values)
    return statistics.median(values) if values else None


def goal(text, ok):
    """One line of the verdict: MET, NOT MET, or NO FIGURE when a figure is missing."""
    mark = "NO FIGURE" if ok is None else "MET" if ok else "NOT MET"
    return "  %-9s %s" % (mark, text)


def raw_limits(tools, source, targets, tries=3):
    """The sendfile TCP blast of bench/tcp_blast (C++) from source into each target: the best
    MiB/s of a few tries, as the machine's load drifts. Returns {target label: MiB/s}."""
    limits = {}
    for label, path in targets:
        best = 0.0
        for _ in range(tries):
            out = subprocess.run([tools.tcp_blast, source, path], capture_output=True,
                                 text=True, check=True).stdout.split()
            best = max(best, int(out[0]) / float(out[1]) / MiB)
        if path != "/dev/null" and os.path.exists(path):
            os.unlink(path)
        limits[label] = best
    return limits


def machine_limits(tools, source_dir, local_dir, mib=1024, note=""):
    """Prints and returns {"file": MiB/s, "/dev/null": MiB/s}: a file of mib MiB made in
    source_dir sent over loopback TCP into a file in local_dir and into /dev/null."""
    blast = os.path.join(source_dir, "blast")
    with open(blast, "wb") as f:
        for _ in range(mib):
            f.write(os.urandom(MiB))
    try:
        limits = raw_limits(tools, blast, [("file", os.path.join(local_dir, "blast-copy")),
                                           ("/dev/null", "/dev/null")])
    finally:
        os.unlink(blast)
    print("raw limits (bench/tcp_blast, C++: sendfile of a %d MiB file over one loopback TCP "
          "connection, read in 1 MiB blocks, best of 3%s):" % (mib, "; " + note if note else ""))
    print("  TCP into a file in %-40s %8.0f MiB/s" % (local_dir, limits["file"]))
    print("  TCP into /dev/null %-40s %8.0f MiB/s" % ("", limits["/dev/null"]))
    return limits


def hand_over_us(rounds=20000):
    """The machine's limit for work made of small exchanges: the microseconds of one round trip
    of a byte between two Python processes over a socket pair (each side sleeps until the
    other writes), and the share of the busy time the host took meanwhile, in per cent."""
    here, there = socket.socketpair()
    before = cpu_times()
    child = os.fork()
    if child == 0:
        # The child never returns into the caller: its clean-up would stop the bench's server.
        try:
            here.close()
            for _ in range(rounds):
                there.recv(1)
                there.send(b"x")
        finally:
            os._exit(0)
    there.close()
    start = time.perf_counter()
    for _ in range(rounds):
        here.send(b"x")
        here.recv(1)
    took = time.perf_counter() - start
    os.waitpid(child, 0)
    here.close()
    span = cpu_since(before)
    return took / rounds * 1e6, steal_percent([span]) if span else None


def hand_over_line():
    us, stolen = hand_over_us()
    return "a hand-over between two processes (a byte there and back over a socket pair, " \
           "Python): %.0f us, the host taking %s of the busy time" \
           % (us, "%.0f %%" % stolen if stolen is not None else "an unknown share")


def same_file(a, b):
    """Byte-for-byte comparison."""
    if os.path.getsize(a) != os.path.getsize(b):
        return False
    with open(a, "rb") as fa, open(b, "rb") as fb:
        while True:
            x, y = fa.read(MiB), fb.read(MiB)
            if x != y:
                return False
            if not x:
                return True


def have(program):
    return shutil.which(program) is not None
