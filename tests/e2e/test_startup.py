"""Start-up of vorn: the configuration check, the command line, the language,
the debug log and giving the terminal back, run as a user would."""

import os
import re
import signal
import stat
import subprocess
import time

import pytest

from conftest import SOURCE_DIR, program_path
from harness import clip_tag, stop_cliphost, wait_until


def vorn_env(home, **extra):
    """The environment of one vorn run, with a clipboard of its own: a cliphost it
    starts never serves, nor outlives, the user's real one."""
    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": str(home),
        "TMPDIR": str(home),
        "LANG": "C.UTF-8",
        "LC_ALL": "C.UTF-8",
        "VORN_CLIP_TAG": clip_tag("r"),
    }
    env.update(extra)
    return {k: v for k, v in env.items() if v is not None}  # None removes a variable


def run_vorn(home, *args, stdin=subprocess.DEVNULL, input=None, **extra):
    """Runs vorn without a terminal; end of input on standard input unless input
    is given. Any cliphost the run started is ended with it."""
    env = vorn_env(home, **extra)
    try:
        return subprocess.run(
            [program_path("vorn"), *args],
            env=env,
            stdin=None if input is not None else stdin,
            input=input,
            capture_output=True,
            text=True,
            timeout=20,
        )
    finally:
        stop_cliphost(env["VORN_CLIP_TAG"])


def ini_with(home, options):
    """Runs -t once to create vorn.ini, then puts `options` lines into [options]."""
    assert run_vorn(home, "-t").returncode == 0
    path = home / ".vorn" / "vorn.ini"
    text = path.read_text()
    text = text.replace("[options]\n", "[options]\n" + "".join(o + "\n" for o in options), 1)
    path.write_text(text)
    return path


def test_check_on_a_fresh_home(tmp_path):
    r = run_vorn(tmp_path, "-t")
    assert r.returncode == 0, r.stderr
    assert r.stdout == ""  # nothing for the terminal
    user_dir = tmp_path / ".vorn"
    ini = user_dir / "vorn.ini"
    template = os.path.join(SOURCE_DIR, "data", "vorn.i")
    assert ini.read_bytes() == open(template, "rb").read()
    assert stat.S_IMODE(ini.stat().st_mode) == 0o600
    assert stat.S_IMODE(user_dir.stat().st_mode) == 0o700
    assert "loading" in r.stderr and "english.mnu" in r.stderr


@pytest.mark.parametrize(
    "args,fault",
    [
        (["-g", "a", "-p", "b"], None),
        (["-b", "x", "ftp://h/"], None),
        (["-t", "ftp://h/"], None),
        (["-x"], "vorn: unknown option -x"),
        (["-m", "-Z", "-t"], "vorn: unknown option -Z"),
        (["--frobnicate"], "vorn: unknown option --frobnicate"),
        (["-g"], "vorn: option -g needs an argument"),
    ],
)
def test_wrong_command_lines_print_usage(tmp_path, args, fault):
    r = run_vorn(tmp_path, *args)
    assert r.returncode == 1
    assert r.stdout == ""
    # The fault first, then the usage, and nothing a loader says.
    if fault:
        assert r.stderr.splitlines()[0] == fault, r.stderr
    assert "loading" not in r.stderr and "VORN - Version" not in r.stderr
    assert "  vorn site-URL\n" in r.stderr
    assert "  vorn -{G|g|P|p} file-URL\n" in r.stderr
    assert "  vorn -{b|h} word\n" in r.stderr


def test_help_and_version(tmp_path):
    r = run_vorn(tmp_path, "--help")
    assert r.returncode == 0
    assert "  vorn -{G|g|P|p} file-URL\n" in r.stdout and "--version" in r.stdout
    assert r.stderr == ""
    r = run_vorn(tmp_path, "--version")
    assert r.returncode == 0
    assert re.fullmatch(r"vorn \d+\.\d+\S*\n", r.stdout), r.stdout


def test_home_unset_or_unusable(tmp_path):
    r = run_vorn(tmp_path, "-t", HOME=None)
    assert r.returncode == 1
    assert "HOME variable is not set, aborting" in r.stderr
    not_a_dir = tmp_path / "file"
    not_a_dir.write_text("")
    r = run_vorn(not_a_dir, "-t", TMPDIR=str(tmp_path))
    assert r.returncode == 1
    assert "Cannot create directory `%s/.vorn'" % not_a_dir in r.stderr


def test_monochrome_and_colour_together(tmp_path):
    assert run_vorn(tmp_path, "-m", "-c", "-t").returncode == 0


def test_unknown_language(tmp_path):
    r = run_vorn(tmp_path, "-t", VORN_LANG="xx")
    assert r.returncode == 1
    assert "Failed to load" in r.stderr


def test_old_settings_at_end_of_input_are_used_as_they_are(tmp_path):
    """No terminal to answer the version question: the file stays, no update loop."""
    path = ini_with(tmp_path, [])
    old = path.read_text().replace("version = 1.41", "version = 1.00")
    path.write_text(old)
    r = run_vorn(tmp_path, "-t")
    assert r.returncode == 0, r.stderr
    assert path.read_text() == old
    assert not (tmp_path / ".vorn" / "vorn.ini.001").exists()


def test_quit_at_the_version_question(tmp_path):
    path = ini_with(tmp_path, [])
    path.write_text(path.read_text().replace("version = 1.41", "version = 1.00"))
    r = run_vorn(tmp_path, "-t", input="q\n")
    assert r.returncode == 0
    assert "1.00" in r.stderr  # the question names the file's version


def test_old_settings_updated_on_an_empty_answer(tmp_path):
    user_dir = tmp_path / ".vorn"
    user_dir.mkdir(mode=0o700)
    old = "[options]\nversion = 1.00\ndebug = yes\n"
    (user_dir / "vorn.ini").write_text(old)
    r = run_vorn(tmp_path, "-t", input="\n")
    assert r.returncode == 0, r.stderr
    new = (user_dir / "vorn.ini").read_text()
    assert re.search(r"^debug = yes$", new, re.M)
    assert re.search(r"^version = 1.41$", new, re.M)
    assert (user_dir / "vorn.ini.001").read_text() == old
    assert stat.S_IMODE((user_dir / "vorn.ini").stat().st_mode) == 0o600


def test_stale_temporary_files_are_swept(tmp_path):
    tmp = tmp_path / ("vorn-%d" % os.getuid())
    tmp.mkdir(mode=0o700)
    old, fresh, other = tmp / "vorn0012.003", tmp / "vorn0012.004", tmp / "vorn0012.003.bak"
    week = 7 * 24 * 3600
    for f in (old, fresh, other):
        f.write_text("x")
    now = time.time()
    os.utime(old, (now - week - 10, now - week - 10))
    os.utime(other, (now - week - 10, now - week - 10))
    assert run_vorn(tmp_path, "-t").returncode == 0
    assert not old.exists()
    assert fresh.exists() and other.exists()


def wait_title(t, wanted, timeout=30):
    """Waits until the pane's title passes wanted() and returns it: tmux may read the
    program's last output a little after the program has ended."""
    def title():
        shown = t.display("#{pane_title}")
        return shown if wanted(shown) else None

    return wait_until(title, timeout, lambda: "the title; it is %r" % t.display("#{pane_title}"))


def ended(pid):
    """Whether the process has ended (gone, or a zombie not yet reaped)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


def wait_ended(pid, timeout=30):
    wait_until(lambda: ended(pid), timeout, "the end of process %d" % pid)


def start_in_shell(tmux, home, options):
    """vorn started from a shell that has written a marker first. The shell waits for a
    line before it starts vorn: on a busy machine vorn could otherwise take the screen
    over before the marker has been seen."""
    ini_with(home, options)
    pidfile = home / "vorn.pid"
    script = ("printf '\\033]0;SHELL-TITLE\\007'; echo SHELL-MARKER; echo $$ > %s; read go; "
              "exec %s 2>/dev/null" % (pidfile, program_path("vorn")))
    t = tmux(["/bin/sh", "-c", script + "; echo never"], width=100, height=30, env=vorn_env(home))
    t.wait_for("SHELL-MARKER")
    t.send_keys("Enter")
    return t, pidfile


def test_takes_over_and_logs_keys_and_exits(tmux, tmp_path):
    t, _ = start_in_shell(tmux, tmp_path, ["debug = yes", "start-prompt = 0"])
    t.wait_for("F9 opens the menu")
    assert "SHELL-MARKER" not in t.capture()  # the program's own screen
    assert wait_title(t, lambda s: s.startswith("VORN")).startswith("VORN")
    t.send_text("a")
    logs = list((tmp_path / ".vorn" / "debug").glob("vorn.dbg.*"))
    assert len(logs) == 1
    assert stat.S_IMODE(logs[0].stat().st_mode) == 0o600
    wait_until(lambda: "main: got key 97\n" in logs[0].read_text(), 30,
               lambda: "the key in the debug log:\n" + logs[0].read_text())
    t.send_keys("F10")
    t.wait_for("Leave vorn?")
    t.send_keys("Enter")
    assert t.wait_exit() == 0
    t.wait_gone("F9 opens the menu")
    assert "SHELL-MARKER" in t.capture()
    assert wait_title(t, lambda s: s == "SHELL-TITLE") == "SHELL-TITLE"  # the user's title is back


def test_sigterm_gives_the_screen_back(tmux, tmp_path):
    t, pidfile = start_in_shell(tmux, tmp_path, ["start-prompt = 0"])
    t.wait_for("F9 opens the menu")
    os.kill(int(pidfile.read_text()), signal.SIGTERM)
    t.wait_exit()
    t.wait_gone("F9 opens the menu")
    assert "SHELL-MARKER" in t.capture()
    assert wait_title(t, lambda s: s == "SHELL-TITLE") == "SHELL-TITLE"


def test_missing_command_file_gives_the_screen_back_with_usage(tmux, tmp_path):
    ini_with(tmp_path, ["start-prompt = 0"])
    t = tmux([program_path("vorn"), "-@", str(tmp_path / "missing.txt")], width=100, height=40,
             env=vorn_env(tmp_path))
    assert t.wait_exit() == 1
    screen = t.wait_for("vorn -@ cmdfile.txt")
    assert "F9 opens the menu" not in screen


def test_stop_gives_the_screen_back_and_continue_takes_it_again(tmux, tmp_path):
    """SIGTSTP (kill, or a shell's job control) stops vorn with the user's screen back;
    `fg` brings vorn back with its screen painted again and its keys working."""
    ini_with(tmp_path, ["start-prompt = 0"])
    pidfile = tmp_path / "vorn.pid"
    t = tmux(["/bin/bash", "--norc", "--noprofile", "-i"], width=100, height=30,
             env=vorn_env(tmp_path, PS1="$ "))
    t.wait_for(r"^\$", regex=True)  # the shell reads lines by now
    t.send_text("echo SHELL-MARKER; %s 2>/dev/null & echo $! > %s; fg\n"
                % (program_path("vorn"), pidfile))
    t.wait_for("F9 opens the menu")
    os.kill(int(pidfile.read_text()), signal.SIGTSTP)
    screen = t.wait_for(r"Stopped.*\n\$", regex=True)  # and the shell's prompt
    assert "SHELL-MARKER" in screen and "F9 opens the menu" not in screen
    t.send_text("fg\n")
    t.wait_for("F9 opens the menu")
    assert wait_title(t, lambda s: s.startswith("VORN")).startswith("VORN")  # our title again
    t.send_keys("F10")
    t.wait_for("Leave vorn?")
    t.send_keys("Enter")
    t.wait_gone("F9 opens the menu")
    # Typed only once vorn has ended: the terminal modes it gives back on the way out
    # discard what was typed before.
    wait_ended(int(pidfile.read_text()))
    t.send_text("echo status $?\n")
    t.wait_for("status 0")
