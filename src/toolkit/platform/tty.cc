// The terminal under Linux: termios, output, size, input with a resize wake-up, and the
// signal handlers that give the terminal back on every way out.
#include "toolkit/platform/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vorn {

TtyState g_tty;

namespace {

bool g_setup_done = false;
bool g_handlers_done = false;

// Read by the signal handlers, so plain memory and no allocation.
char g_restore[512];
volatile sig_atomic_t g_restore_len = 0;
char g_resume[512];
volatile sig_atomic_t g_resume_len = 0;
volatile sig_atomic_t g_taken = 0;  // 1 while raw mode or the restore sequence is active
termios g_saved_for_signal;
volatile sig_atomic_t g_have_saved_for_signal = 0;
int g_signal_out_fd = -1;
int g_signal_in_fd = -1;
volatile sig_atomic_t g_wake_fd = -1;

struct sigaction g_old_actions[65];

const int kTermSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
const int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

void write_all_raw(int fd, const char *p, size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        p += w;
        n -= static_cast<size_t>(w);
    }
}

// Async-signal-safe: termios and one write of the prepared sequence.
void restore_from_signal() {
    if (!g_taken) return;
    g_taken = 0;
    if (g_signal_out_fd >= 0 && g_restore_len > 0)
        write_all_raw(g_signal_out_fd, g_restore, static_cast<size_t>(g_restore_len));
    if (g_have_saved_for_signal && g_signal_in_fd >= 0)
        tcsetattr(g_signal_in_fd, TCSAFLUSH, &g_saved_for_signal);
}

void on_fatal_signal(int sig) {
    int saved_errno = errno;
    restore_from_signal();
    // Hand the signal to whoever had it before us (the default action, or a sanitizer's
    // report), so the program still ends the way it would have.
    sigaction(sig, &g_old_actions[sig], nullptr);
    errno = saved_errno;
    raise(sig);
}

void on_wake_signal(int);

// A stop asked for by SIGTSTP (kill, or a shell): the terminal goes back to the user
// while we are stopped, and is taken again when we continue.
void on_stop_signal(int sig) {
    int saved_errno = errno;
    bool was_taken = g_taken != 0;
    restore_from_signal();
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    sigemptyset(&dfl.sa_mask);
    dfl.sa_handler = SIG_DFL;
    struct sigaction ours;
    sigaction(sig, &dfl, &ours);
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, sig);
    sigprocmask(SIG_UNBLOCK, &mask, nullptr);
    raise(sig);  // stops here (unless the process group is orphaned)
    sigaction(sig, &ours, nullptr);
    if (was_taken) {
        if (g_signal_out_fd >= 0 && g_resume_len > 0)
            write_all_raw(g_signal_out_fd, g_resume, static_cast<size_t>(g_resume_len));
        g_taken = 1;
        // The screen is painted anew and raw mode set again by the key reader, also when
        // no SIGCONT comes (a stop the kernel discarded).
        on_wake_signal(SIGCONT);
    }
    errno = saved_errno;
}

void on_wake_signal(int) {
    int saved_errno = errno;
    if (g_wake_fd >= 0) {
        char c = 1;
        ssize_t ignored = write(g_wake_fd, &c, 1);
        (void)ignored;
    }
    errno = saved_errno;
}

void at_exit_restore() {
    tty_restore_now();
}

}  // namespace

void tty_setup() {
    if (g_setup_done) return;
    g_setup_done = true;
    const char *term = std::getenv("TERM");
    if (term != nullptr &&
        (std::strcmp(term, "linux") == 0 || std::strncmp(term, "linux-", 6) == 0)) {
        g_tty.linux_console = true;
        g_tty.alt_screen = false;
    }
    if (g_tty.capture != nullptr || g_tty.in_fd >= 0) return;
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        g_tty.in_fd = fd;
        g_tty.out_fd = fd;
    } else {
        g_tty.in_fd = 0;
        g_tty.out_fd = 1;
    }
}

int tty_write(std::string_view data) {
    if (data.empty()) return 0;
    g_tty.write_calls++;
    g_tty.bytes_written += static_cast<int64_t>(data.size());
    if (g_tty.capture != nullptr) {
        g_tty.capture->append(data);
        return 0;
    }
    if (g_tty.out_fd < 0) return -1;
    const char *p = data.data();
    size_t n = data.size();
    while (n > 0) {
        ssize_t w = write(g_tty.out_fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno == EAGAIN) {
            pollfd pfd{g_tty.out_fd, POLLOUT, 0};
            poll(&pfd, 1, 100);
            continue;
        }
        if (w <= 0) return -1;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return 0;
}

void tty_size(int *rows, int *cols) {
    *rows = 0, *cols = 0;
    if (g_tty.forced_rows > 0 && g_tty.forced_cols > 0) {
        *rows = g_tty.forced_rows, *cols = g_tty.forced_cols;
        return;
    }
    winsize ws{};
    if (g_tty.capture == nullptr && g_tty.out_fd >= 0 &&
        ioctl(g_tty.out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        *rows = ws.ws_row, *cols = ws.ws_col;
        return;
    }
    const char *lines = std::getenv("LINES");
    const char *columns = std::getenv("COLUMNS");
    if (lines != nullptr) *rows = std::atoi(lines);
    if (columns != nullptr) *cols = std::atoi(columns);
    if (*rows <= 0 || *rows > 1000) *rows = 24;
    if (*cols <= 0 || *cols > 1000) *cols = 80;
}

void tty_raw(bool on) {
    if (g_tty.capture != nullptr || g_tty.in_fd < 0) {
        g_tty.raw = on;
        return;
    }
    if (on) {
        if (!g_tty.raw) {
            termios t;
            if (tcgetattr(g_tty.in_fd, &t) != 0) return;
            if (!g_tty.have_saved) {
                g_tty.saved = t;
                g_tty.have_saved = true;
                g_saved_for_signal = t;
                g_have_saved_for_signal = 1;
                g_signal_in_fd = g_tty.in_fd;
            }
        }
        termios t = g_tty.saved;
        // Every key reaches us: no line editing, echo, signals from keys, flow control or
        // CR translation; output post-processing stays for the shell's sake only.
        t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
        t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        t.c_cflag &= ~(CSIZE | PARENB);
        t.c_cflag |= CS8;
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        tcsetattr(g_tty.in_fd, TCSAFLUSH, &t);
        g_tty.raw = true;
        g_taken = 1;
    } else {
        if (g_tty.have_saved) tcsetattr(g_tty.in_fd, TCSAFLUSH, &g_tty.saved);
        g_tty.raw = false;
        if (g_restore_len == 0) g_taken = 0;
    }
}

int tty_read(std::string *out, int timeout_ms) {
    pollfd fds[2];
    int n = 0;
    fds[n++] = {g_tty.in_fd, POLLIN, 0};
    if (g_tty.wake_pipe[0] >= 0) fds[n++] = {g_tty.wake_pipe[0], POLLIN, 0};
    int r = poll(fds, static_cast<nfds_t>(n), timeout_ms);
    if (r < 0) return errno == EINTR ? (n > 1 ? tty_read(out, 0) : 0) : -1;
    if (r == 0) return 0;
    if (n > 1 && (fds[1].revents & POLLIN)) {
        char drain[64];
        while (read(g_tty.wake_pipe[0], drain, sizeof drain) > 0) {
        }
        // After a stop and continue the shell may have changed the terminal's modes.
        if (g_tty.raw) {
            g_tty.raw = false;
            tty_raw(true);
        }
        return 2;
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        char buf[4096];
        ssize_t got = read(g_tty.in_fd, buf, sizeof buf);
        if (got > 0) {
            out->append(buf, static_cast<size_t>(got));
            return 1;
        }
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
        return -1;
    }
    return 0;
}

void tty_set_restore(std::string_view sequence) {
    g_restore_len = 0;
    size_t n = sequence.size() < sizeof g_restore ? sequence.size() : sizeof g_restore;
    std::memcpy(g_restore, sequence.data(), n);
    g_signal_out_fd = g_tty.capture != nullptr ? -1 : g_tty.out_fd;
    g_restore_len = static_cast<sig_atomic_t>(n);
    g_taken = (n > 0 || g_tty.raw) ? 1 : 0;
}

void tty_set_resume(std::string_view sequence) {
    g_resume_len = 0;
    size_t n = sequence.size() < sizeof g_resume ? sequence.size() : sizeof g_resume;
    std::memcpy(g_resume, sequence.data(), n);
    g_resume_len = static_cast<sig_atomic_t>(n);
}

void tty_restore_now() {
    if (g_tty.capture != nullptr) {
        g_taken = 0;
        return;
    }
    restore_from_signal();
    g_restore_len = 0;
    g_tty.raw = false;
}

void tty_disown() {
    g_taken = 0;
    g_restore_len = 0;
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    sigemptyset(&dfl.sa_mask);
    dfl.sa_handler = SIG_DFL;
    for (int sig : kTermSignals) sigaction(sig, &dfl, nullptr);
    for (int sig : kCrashSignals) sigaction(sig, &dfl, nullptr);
    for (int sig : {SIGWINCH, SIGCONT, SIGTSTP}) sigaction(sig, &dfl, nullptr);
}

void tty_install_handlers() {
    if (g_handlers_done || g_tty.capture != nullptr) return;
    g_handlers_done = true;
    if (pipe2(g_tty.wake_pipe, O_CLOEXEC | O_NONBLOCK) == 0) g_wake_fd = g_tty.wake_pipe[1];
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = on_fatal_signal;
    for (int sig : kTermSignals) sigaction(sig, &sa, &g_old_actions[sig]);
    sa.sa_flags = SA_ONSTACK;
    for (int sig : kCrashSignals) sigaction(sig, &sa, &g_old_actions[sig]);
    struct sigaction wake;
    std::memset(&wake, 0, sizeof wake);
    sigemptyset(&wake.sa_mask);
    wake.sa_handler = on_wake_signal;
    wake.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &wake, nullptr);
    sigaction(SIGCONT, &wake, nullptr);
    struct sigaction stop;
    std::memset(&stop, 0, sizeof stop);
    sigemptyset(&stop.sa_mask);
    stop.sa_handler = on_stop_signal;
    stop.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &stop, nullptr);
    std::atexit(at_exit_restore);
}

}  // namespace vorn
