// The process services that touch vorn's terminal: running a program in it, the window
// title and tones.
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "toolkit/platform/tty.h"
#include "toolkit/process.h"
#include "toolkit/screen.h"
#include "toolkit/util.h"

namespace vorn {

namespace {

constexpr int kTitleChars = 60;

// Sends bytes to the terminal: into the test capture, through the screen's terminal when
// it is set up, else to the standard output when that is a terminal.
void send_to_terminal(std::string_view bytes) {
    if (g_process.capture != nullptr) {
        g_process.capture->append(bytes);
        return;
    }
    if (g_tty.out_fd >= 0 || g_tty.capture != nullptr) {
        tty_write(bytes);
        return;
    }
    if (isatty(STDOUT_FILENO)) {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t w = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return;
            done += static_cast<size_t>(w);
        }
    }
}

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

int run_program(const std::vector<std::string> &argv) {
    if (argv.empty()) return kRunNotStarted;
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    bool had_console = g_screen.open;
    if (had_console) video_close();
    // Like a shell waiting for a command: the keyboard's interrupt belongs to the program.
    struct sigaction ignore {
    }, old_int{}, old_quit{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &old_int);
    sigaction(SIGQUIT, &ignore, &old_quit);
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGTSTP, SIGWINCH}) {
            signal(sig, SIG_DFL);
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execvp(args[0], args.data());
        _exit(kRunNotStarted);
    }
    int result = kRunNotStarted;
    if (pid > 0) {
        int status = 0;
        pid_t got;
        do {
            got = waitpid(pid, &status, 0);
        } while (got < 0 && errno == EINTR);
        if (got == pid) {
            if (WIFEXITED(status))
                result = WEXITSTATUS(status);
            else if (WIFSIGNALED(status))
                result = 128 + WTERMSIG(status);
        }
    }
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    if (had_console) video_open();
    return result;
}

void title_init() {
    const char *term_env = getenv("TERM");
    std::string_view term = term_env != nullptr ? term_env : "";
    static const char *const kTitled[] = {"xterm",     "tmux",  "screen",  "rxvt",  "foot",
                                          "alacritty", "kitty", "konsole", "gnome", "vte",
                                          "wezterm",   "putty", "st-",     "iterm"};
    g_process.title_checked = true;
    g_process.title_on = false;
    for (const char *prefix : kTitled) {
        if (starts_with(term, prefix)) g_process.title_on = true;
    }
    g_process.tone_pitch = term == "linux" || starts_with(term, "linux-");
}

std::string title_text(std::string_view text) {
    std::string out;
    int chars = 0;
    size_t pos = 0;
    while (pos < text.size() && chars < kTitleChars) {
        char32_t cp = utf8_next(text, &pos);
        if (is_control_char(cp)) continue;
        utf8_append(&out, cp);
        ++chars;
    }
    return out;
}

void set_window_title(const char *format, ...) {
    if (!g_process.title_checked) title_init();
    if (!g_process.title_on) return;
    char buf[8192];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    // OSC 0 sets both the icon name and the window title; BEL ends it everywhere.
    g_process.title = title_text(buf);
    std::string seq = "\033]0;";
    seq += g_process.title;
    seq += '\007';
    send_to_terminal(seq);
    video_title_changed();
}

void play_tone(int frequency_hz, int duration_ms) {
    if (!g_process.title_checked) title_init();
    if (!g_process.tone_pitch || frequency_hz <= 0 || duration_ms <= 0) {
        send_to_terminal("\007");
        return;
    }
    // The Linux console takes the bell's pitch and length; the tone plays while we sleep,
    // so that the tones of one signal stay apart, and the defaults are put back after.
    int ms = duration_ms > 2000 ? 2000 : duration_ms;
    char seq[64];
    snprintf(seq, sizeof seq, "\033[10;%d]\033[11;%d]\007", frequency_hz, ms);
    send_to_terminal(seq);
    if (g_process.capture == nullptr) {
        timespec ts{ms / 1000, (ms % 1000) * 1000000L};
        while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
        }
    }
    send_to_terminal("\033[10]\033[11]");
}

}  // namespace vorn
