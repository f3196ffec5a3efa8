"""A program running in a private tmux server, driven like a user at a terminal.

Each Tmux object owns one tmux server (its own socket in its own directory), with one
window of the given size whose terminal type is the given TERM. The program runs with the
given environment and working directory. A small shell waits for it, writes its exit status to
a file and then keeps the pane open, so that the program's last screen stays exactly as
it left it (tmux's own remain-on-exit scrolls a line for its notice).
"""

import glob
import itertools
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile

from harness.wait import WaitTimeout, wait_until


def _default_interrupts():
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    signal.signal(signal.SIGQUIT, signal.SIG_DFL)

_counter = itertools.count()

# The environment every program starts from; tests add their own variables on top.
BASE_ENV_KEYS = ("PATH", "HOME", "USER", "LOGNAME", "TMPDIR")


def _running(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def cliphost_pids(wanted, with_env=False):
    """The cliphost processes of this user whose environment (a dict) wanted() accepts;
    with with_env, (pid, environment) pairs."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/comm" % entry) as f:
                if f.read().strip() != "cliphost":
                    continue
            with open("/proc/%s/environ" % entry, "rb") as f:
                raw = f.read()
        except OSError:
            continue
        env = dict(v.split("=", 1) for v in raw.decode(errors="replace").split("\0") if "=" in v)
        if _running(int(entry)) and wanted(env):
            found.append((int(entry), env) if with_env else int(entry))
    return found


def end_processes(pids, timeout=5.0):
    """SIGTERM to each process, SIGKILL to those still there after the time-out."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        for pid in pids:
            try:
                os.kill(pid, sig)
            except OSError:
                pass
        try:
            wait_until(lambda: not any(_running(p) for p in pids), timeout,
                       "the end of %s" % pids, interval=0.02)
            return
        except WaitTimeout:
            pids = [p for p in pids if _running(p)]


def stop_cliphost(tag):
    """Ends the cliphost serving the clipboard tag, if one runs, and removes its objects.

    The server is found by its environment as well as by its control block: one that
    was started a moment before the test ended may not have created its objects yet."""
    if not tag:
        return
    prefix = "/dev/shm/vorn.%d.%s." % (os.geteuid(), tag)
    pids = set(cliphost_pids(lambda env: env.get("VORN_CLIP_TAG") == tag))
    try:
        with open(prefix + "clipctl", "rb") as f:
            pid = int.from_bytes(f.read(8)[4:8], "little")
        with open("/proc/%d/comm" % pid) as f:
            if f.read().strip() == "cliphost":
                pids.add(pid)
    except (OSError, ValueError):
        pass
    end_processes(sorted(pids))
    for name in glob.glob(prefix + "*") + glob.glob("/dev/shm/sem.vorn.%d.%s.*" % (os.geteuid(), tag)):
        try:
            os.unlink(name)
        except OSError:
            pass


def clip_tag(kind="x"):
    """A clipboard tag of this test process's own (see stop_cliphost)."""
    return "e2e%d%s%d" % (os.getpid(), kind, next(_counter))


# A wait of the screen or of the program ran out: the message holds the last screen.
TmuxError = WaitTimeout


def free_port():
    """A TCP port on 127.0.0.1 that is free right now."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Tmux:
    """One program in its own tmux server.

    argv: the program and its arguments (no shell is involved; start ["/bin/sh"] and
      type into it to test what a shell sees).
    env: variables added to a small base environment (PATH, HOME, USER, LOGNAME, TMPDIR,
      LANG and LC_ALL set to C.UTF-8); a value of None removes a variable.
    cwd: the program's working directory (default: the current one).
    """

    def __init__(self, argv, width=80, height=24, term="tmux-256color", env=None, cwd=None):
        if shutil.which("tmux") is None:
            raise RuntimeError("tmux is not installed")
        self.width, self.height, self.term = width, height, term
        self._dir = tempfile.mkdtemp(prefix="vorn-tmux-")
        # A path, not a name: tmux would put a named socket in a directory of its own under
        # /tmp that outlives the test.
        self.socket = os.path.join(self._dir, "socket")
        self._config = os.path.join(self._dir, "tmux.conf")
        with open(self._config, "w") as f:
            f.write(
                'set -g default-terminal "%s"\n'
                "set -g status off\n"
                "set -sg escape-time 0\n"
                "set -g history-limit 2000\n"
                "set -g allow-rename off\n" % term
            )
        base = {k: os.environ[k] for k in BASE_ENV_KEYS if k in os.environ}
        # A clipboard of the test's own: the cliphost that vorn starts serves only this
        # session and is ended with it, and the user's clipboard is never touched.
        self.clip_tag = clip_tag("t")
        base.update({"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "VORN_CLIP_TAG": self.clip_tag})
        for k, v in (env or {}).items():
            if v is None:
                base.pop(k, None)
            else:
                base[k] = str(v)
        # A tag given in env is the session's: that is the server kill() ends.
        self.clip_tag = base.get("VORN_CLIP_TAG", "")
        self.env = base
        # The server takes its global environment from the process that starts it, and
        # the pane gets it again explicitly, so nothing of the test runner leaks in.
        cmd = ["new-session", "-d", "-s", "main", "-x", str(width), "-y", str(height)]
        cmd += ["-c", cwd or os.getcwd()]
        for k, v in sorted(base.items()):
            cmd += ["-e", "%s=%s" % (k, v)]
        self._status_file = os.path.join(self._dir, "status")
        # A trap rather than an ignored signal: ignored signals would pass to the program.
        runner = ('trap : INT QUIT; "$@"; echo $? > "$0.tmp"; mv "$0.tmp" "$0"; '
                  "exec sleep 100000")
        cmd += ["--", "/bin/sh", "-c", runner, self._status_file] + [str(a) for a in argv]
        self.target = "main:0.0"
        try:
            self._run(cmd, env=base)
        except Exception:
            self.kill()
            raise

    # ---- tmux itself ----------------------------------------------------------------

    def _run(self, args, env=None, check=True):
        full = ["tmux", "-S", self.socket, "-f", self._config] + args
        # The tmux server and its programs inherit our signal dispositions: a run started in the
        # background by a shell without job control ignores Ctrl-C, and so would they.
        r = subprocess.run(full, capture_output=True, text=True, env=env, timeout=20,
                           preexec_fn=_default_interrupts)
        if check and r.returncode != 0:
            raise RuntimeError("%s: %s" % (" ".join(full), r.stderr.strip()))
        return r.stdout

    def display(self, fmt):
        """A tmux format of the pane, e.g. "#{cursor_x}" or "#{pane_title}"."""
        return self._run(["display-message", "-p", "-t", self.target, fmt]).rstrip("\n")

    # ---- input ----------------------------------------------------------------------

    def send_keys(self, *keys):
        """Named keys as tmux spells them: Enter, Escape, F1, C-Left, M-x, S-F5, C-F12..."""
        self._run(["send-keys", "-t", self.target] + list(keys))

    def send_text(self, text):
        """Literal text, every character as typed (no key names)."""
        self._run(["send-keys", "-t", self.target, "-l", "--", text])

    def send_bytes(self, data):
        """Raw bytes, as a terminal would send them (escape sequences, pastes)."""
        if isinstance(data, str):
            data = data.encode()
        self._run(["send-keys", "-t", self.target, "-H"] + ["%02x" % b for b in data])

    def paste(self, text):
        """A bracketed paste of text (when the program has asked for that mode)."""
        self._run(["set-buffer", "-b", "e2e", "--", text])
        self._run(["paste-buffer", "-p", "-d", "-b", "e2e", "-t", self.target])

    def resize(self, width, height):
        self.width, self.height = width, height
        self._run(["resize-window", "-t", "main", "-x", str(width), "-y", str(height)])

    # ---- output ---------------------------------------------------------------------

    def capture(self, attrs=False):
        """The visible screen as text, one line per row (trailing blanks cut); with
        attrs, the escape sequences of colours and attributes are kept in it."""
        args = ["capture-pane", "-p", "-t", self.target]
        if attrs:
            args.append("-e")
        return self._run(args)

    def lines(self, attrs=False):
        """The screen as a list of exactly height rows."""
        rows = self.capture(attrs).split("\n")[: self.height]
        return rows + [""] * (self.height - len(rows))

    def row(self, n):
        return self.lines()[n]

    def cursor(self):
        """(row, column) of the cursor."""
        x, y = self.display("#{cursor_x} #{cursor_y}").split()
        return int(y), int(x)

    def wait_for(self, pattern, timeout=30.0, regex=False, attrs=False):
        """Waits until the screen holds the text (or matches the regular expression) and
        returns the screen; raises TmuxError with the last screen when time runs out, or
        at once when the program ends without having shown it."""
        rx = re.compile(pattern, re.M) if regex else None

        def shown():
            dead = self.dead()  # before the capture: the last screen is then complete
            screen = self.capture(attrs)
            if (rx.search(screen) if rx else pattern in screen):
                return screen
            if dead:
                raise TmuxError("program ended (status %s) before %r appeared:\n%s"
                                % (self.status(), pattern, screen))
            return None

        return wait_until(shown, timeout, lambda: "%r on the screen; it shows:\n%s"
                          % (pattern, self.capture(attrs)))

    def wait_gone(self, pattern, timeout=30.0):
        """Waits until the text is no longer on the screen."""
        wait_until(lambda: pattern not in self.capture(), timeout,
                   lambda: "%r to leave the screen; it shows:\n%s" % (pattern, self.capture()))

    # ---- the program's end ----------------------------------------------------------

    def dead(self):
        """Whether the program has ended."""
        return os.path.exists(self._status_file)

    def status(self):
        """The program's exit status once it has ended (128 + n after signal n), else None."""
        try:
            with open(self._status_file) as f:
                return int(f.read().strip())
        except (OSError, ValueError):
            return None

    def wait_exit(self, timeout=30.0):
        """Waits for the program to end and returns its exit status."""
        wait_until(self.dead, timeout,
                   lambda: "the program to end; it shows:\n%s" % self.capture())
        return self.status()

    def kill(self):
        """Ends the tmux server and with it the program. Safe to call more than once."""
        if self._dir is None:
            return
        self._run(["kill-server"], check=False)
        shutil.rmtree(self._dir, ignore_errors=True)
        self._dir = None
        stop_cliphost(self.clip_tag)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()
