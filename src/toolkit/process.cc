// Starting programs without a shell, the splitting of command lines, process
// information and the drive functions.
#include "toolkit/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "toolkit/platform/tty.h"

namespace vorn {

// Starts programs with fork and execv in two ways: detached, where only the outcome of the exec is
// awaited, and captured, where input and output run through pipes under one deadline. Both look
// the program up and build its argument vector before forking, then reset signals and close spare
// descriptors in the child. Callers with a command line as text split it into such a vector first.
// The title and tone state defined here is not touched by the functions below.
ProcessState g_process;

namespace {

// Setting the wall clock does not move this clock, so a deadline computed from it stays right.
double monotonic_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Directories can pass the X_OK test as well, hence the check for a regular file; stat follows
// links, so a link to a program counts.
bool is_executable_file(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The file to execute for argv[0]: itself when it holds '/', else the first match on PATH.
// "" when there is none.
std::string resolve_program(const std::string &name) {
    if (name.empty()) return "";
    if (name.find('/') != std::string::npos) return is_executable_file(name) ? name : "";
    const char *path = getenv("PATH");
    // The default serves only an unset PATH. A PATH that is set but empty is one empty entry, so
    // only the current directory is searched.
    std::string dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // With <= a trailing colon still yields its empty entry: for "/bin:" (size 5) start becomes 5,
    // "./name" is tried, then start is 6 and the loop ends.
    while (start <= dirs.size()) {
        size_t colon = dirs.find(':', start);
        if (colon == std::string::npos) colon = dirs.size();
        // An empty entry is the current directory. (Built by appending: g++ 12 at -O3
        // warns falsely about -Wrestrict on the shorter forms.)
        std::string candidate = colon > start ? dirs.substr(start, colon - start) : ".";
        candidate += '/';
        candidate += name;
        if (is_executable_file(candidate)) return candidate;
        start = colon + 1;
    }
    return "";
}

// The argument vector as exec wants it, built before fork so the child only execs.
std::vector<char *> exec_vector(const std::vector<std::string> &argv) {
    std::vector<char *> out;
    out.reserve(argv.size() + 1);
    // The pointers borrow the strings' memory, so argv must outlive the result and stay unchanged
    // until exec.
    for (const std::string &a : argv) out.push_back(const_cast<char *>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

// In a child before exec: default signal dispositions and an empty mask, since vorn
// ignores SIGPIPE and blocks some signals that the program must see as usual.
void reset_signals_in_child() {
    // Exec resets caught signals by itself, but ignored ones stay ignored and the mask is
    // inherited.
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGTSTP, SIGTTIN, SIGTTOU,
                    SIGWINCH}) {
        signal(sig, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Closes every descriptor from `from` upwards (close_range where the kernel has it).
void close_from(int from) {
    if (close_range(static_cast<unsigned>(from), ~0u, 0) == 0) return;
    long max = sysconf(_SC_OPEN_MAX);
    // Caps the loop when the limit is huge or, with -1, not given.
    if (max < 0 || max > 65536) max = 65536;
    for (int fd = from; fd < max; ++fd) close(fd);
}

// Waits again when a signal interrupts the wait; on -1 *status is left as the caller set it.
int wait_for(pid_t pid, int *status) {
    while (waitpid(pid, status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return 0;
}

// Exit status 3 gives 3; death by SIGKILL (9) gives 137.
int status_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return kRunNotStarted;
}

}  // namespace

bool program_exists(const std::string &name) {
    return !resolve_program(name).empty();
}

// Forks twice: the middle child exits at once and is reaped here, so the program is adopted by
// another process and never becomes our zombie. The call returns once the exec has succeeded or
// failed, not when the program ends.
int start_background(const std::vector<std::string> &argv) {
    if (argv.empty()) return EINVAL;
    std::string file = resolve_program(argv[0]);
    if (file.empty()) return ENOENT;
    std::vector<char *> args = exec_vector(argv);
    // The grandchild reports a failed exec through this pipe; a successful exec closes it.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return errno;
    pid_t child = fork();
    if (child < 0) {
        int err = errno;
        close(report[0]);
        close(report[1]);
        return err;
    }
    if (child == 0) {
        // A session of its own: no controlling terminal, no hang-up when vorn's ends.
        setsid();
        // The grandchild does not lead the new session, so opening a terminal cannot make that its
        // controlling terminal.
        pid_t grandchild = fork();
        // _exit skips the exit handlers and the buffered output copied from the parent; status 1
        // tells the parent that the second fork failed.
        if (grandchild != 0) _exit(grandchild < 0 ? 1 : 0);
        reset_signals_in_child();
        int null_fd = open("/dev/null", O_RDWR);
        if (null_fd >= 0) {
            dup2(null_fd, 0);
            dup2(null_fd, 1);
            dup2(null_fd, 2);
        }
        int keep = report[1];
        // The pipe moves to 3 so that everything from 4 up can be closed. dup3 refuses equal
        // descriptors, hence the test, and sets close-on-exec on the copy, which dup2 would not.
        if (keep != 3) {
            if (dup3(keep, 3, O_CLOEXEC) < 0) _exit(127);
            keep = 3;
        }
        close_from(4);
        // Not to keep the directory it was started in busy (an unmount, a removal).
        int ignored_rc = chdir("/");
        (void)ignored_rc;
        execv(file.c_str(), args.data());
        int err = errno;
        ssize_t ignored = write(keep, &err, sizeof err);
        (void)ignored;
        _exit(127);
    }
    // While our own write end is open, the read below would never see end of file.
    close(report[1]);
    int status = 0;
    wait_for(child, &status);
    int err = 0;
    ssize_t got;
    do {
        got = read(report[0], &err, sizeof err);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    // A whole errno means the exec failed; end of file without data means it succeeded. A zero is
    // replaced so that a failure cannot look like success.
    if (got == static_cast<ssize_t>(sizeof err)) return err != 0 ? err : ENOEXEC;
    // When the second fork failed the pipe also closes empty, so only the middle child's status
    // shows it.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return ECHILD;
    return 0;
}

int start_pm_program(const std::string &path) {
    // A path without '/' would be looked up on PATH like any other name.
    return start_background({path});
}

// One poll loop feeds the input and drains the output together, since doing one after the other
// could leave both sides waiting on full pipes. A second loop then reaps the program under the
// same deadline.
int run_capture(const std::vector<std::string> &argv, std::string_view input, std::string *output,
                int timeout_ms, size_t max_output) {
    if (output != nullptr) output->clear();
    if (argv.empty()) return kRunNotStarted;
    std::string file = resolve_program(argv[0]);
    if (file.empty()) return kRunNotStarted;
    std::vector<char *> args = exec_vector(argv);
    int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1};
    if (pipe2(in_pipe, O_CLOEXEC) != 0) return kRunNotStarted;
    if (output != nullptr && pipe2(out_pipe, O_CLOEXEC) != 0) {
        close(in_pipe[0]);
        close(in_pipe[1]);
        return kRunNotStarted;
    }
    // A program that ends before reading all its input must not end us with SIGPIPE.
    struct sigaction ignore_pipe {
    }, old_pipe{};
    ignore_pipe.sa_handler = SIG_IGN;
    sigemptyset(&ignore_pipe.sa_mask);
    // This setting is process-wide, so each return after this point must put old_pipe back first.
    sigaction(SIGPIPE, &ignore_pipe, &old_pipe);

    pid_t pid = fork();
    if (pid == 0) {
        // Its own process group, so that a time-out ends helpers it started too.
        setpgid(0, 0);
        reset_signals_in_child();
        int null_fd = open("/dev/null", O_RDWR);
        // dup2 leaves close-on-exec off on its copies, so 0 to 2 survive the exec while the
        // original pipe ends do not.
        dup2(in_pipe[0], 0);
        dup2(output != nullptr ? out_pipe[1] : null_fd, 1);
        dup2(null_fd, 2);
        close_from(3);
        execv(file.c_str(), args.data());
        _exit(kRunNotStarted);
    }
    // Also here, so that a time-out that strikes before the child has run finds the group.
    if (pid > 0) setpgid(pid, pid);
    // The child's ends must be closed here: otherwise the output would never reach end of file,
    // and writing to a program that has ended would not fail.
    close(in_pipe[0]);
    if (output != nullptr) close(out_pipe[1]);
    if (pid < 0) {
        close(in_pipe[1]);
        if (output != nullptr) close(out_pipe[0]);
        sigaction(SIGPIPE, &old_pipe, nullptr);
        return kRunNotStarted;
    }
    int in_fd = in_pipe[1];
    int out_fd = output != nullptr ? out_pipe[0] : -1;
    // POLLOUT promises only some room; a blocking write of a large input could hang past the
    // deadline.
    fcntl(in_fd, F_SETFL, O_NONBLOCK);
    size_t written = 0;
    if (input.empty()) {
        close(in_fd);
        in_fd = -1;
    }
    double deadline = monotonic_seconds() + timeout_ms / 1000.0;
    bool timed_out = false;
    char buf[65536];
    // Runs until both pipes are closed. A helper that inherited the output keeps the loop going
    // after the program itself has ended, at most until the deadline.
    while (in_fd >= 0 || out_fd >= 0) {
        double left = deadline - monotonic_seconds();
        if (left <= 0) {
            timed_out = true;
            break;
        }
        pollfd fds[2];
        int n = 0;
        if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
        if (out_fd >= 0) fds[n++] = {out_fd, POLLIN, 0};
        // Adding 1 rounds up: with 0.0004 s left the wait is 1 ms, where 0 would spin.
        int rc = poll(fds, static_cast<nfds_t>(n), static_cast<int>(left * 1000) + 1);
        if (rc < 0 && errno != EINTR) break;
        if (rc <= 0) continue;
        for (int i = 0; i < n; ++i) {
            // Hang-ups and errors are reported without being asked for; the read or write below
            // then returns the end or the fault.
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == in_fd) {
                ssize_t w = write(in_fd, input.data() + written, input.size() - written);
                if (w > 0) written += static_cast<size_t>(w);
                // Closing after the last byte gives the program its end of input; an error such as
                // EPIPE ends only the feeding, and output is still collected.
                if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) {
                    close(in_fd);
                    in_fd = -1;
                }
            } else {
                ssize_t r = read(out_fd, buf, sizeof buf);
                if (r > 0) {
                    // With max_output 10, 8 bytes stored and 5 read, room is 2 and 3 bytes are
                    // dropped. Reading goes on at the limit so that the program does not block on
                    // a full pipe.
                    size_t room = max_output - std::min(max_output, output->size());
                    output->append(buf, std::min(room, static_cast<size_t>(r)));
                } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
                    close(out_fd);
                    out_fd = -1;
                }
            }
        }
    }
    if (in_fd >= 0) close(in_fd);
    if (out_fd >= 0) close(out_fd);
    if (timed_out) {
        // The negative number addresses the whole group; the second call reaches the program even
        // if it has no group of its own. It is not reaped yet, so its number cannot belong to
        // another process.
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
    }
    int status = 0;
    for (;;) {
        // The program may close its output and run on, so a blocking wait here would ignore the
        // deadline.
        pid_t got = waitpid(pid, &status, WNOHANG);
        if (got == pid) break;
        if (got < 0 && errno != EINTR) {
            // The exit status sits in the second byte, so status_of turns this into
            // kRunNotStarted.
            status = kRunNotStarted << 8;
            break;
        }
        if (got == 0 && !timed_out && monotonic_seconds() >= deadline) {
            timed_out = true;
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
        }
        usleep(2000);
    }
    sigaction(SIGPIPE, &old_pipe, nullptr);
    if (timed_out) return kRunTimedOut;
    return status_of(status);
}

// Quoted and bare pieces that touch form one word: a'b c'd gives "ab cd". On failure *argv is left
// empty, so no partial command can be run.
int split_command_line(std::string_view line, std::vector<std::string> *argv, std::string *why) {
    argv->clear();
    std::string word;
    bool in_word = false;
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t') {
            if (in_word) argv->push_back(word);
            word.clear();
            in_word = false;
            ++i;
            continue;
        }
        // Kept apart from word being empty, so that '' gives an empty argument.
        in_word = true;
        if (c == '\'') {
            size_t close_at = line.find('\'', i + 1);
            if (close_at == std::string_view::npos) {
                if (why != nullptr) *why = "unclosed ' in command line";
                argv->clear();
                return 1;
            }
            word.append(line.substr(i + 1, close_at - i - 1));
            i = close_at + 1;
        } else if (c == '"') {
            ++i;
            for (;;) {
                if (i >= line.size()) {
                    if (why != nullptr) *why = "unclosed \" in command line";
                    argv->clear();
                    return 1;
                }
                char d = line[i];
                if (d == '"') {
                    ++i;
                    break;
                }
                // Before any other character the backslash stays: "a\n" keeps all three
                // characters.
                if (d == '\\' && i + 1 < line.size() &&
                    (line[i + 1] == '"' || line[i + 1] == '\\')) {
                    word.push_back(line[i + 1]);
                    i += 2;
                    continue;
                }
                word.push_back(d);
                ++i;
            }
        } else if (c == '\\') {
            if (i + 1 >= line.size()) {
                if (why != nullptr) *why = "command line ends in a backslash";
                argv->clear();
                return 1;
            }
            word.push_back(line[i + 1]);
            i += 2;
        } else {
            word.push_back(c);
            ++i;
        }
    }
    // The last word has no blank after it to push it.
    if (in_word) argv->push_back(word);
    return 0;
}

int fork_worker() {
    pid_t pid = fork();
    // Done before returning, so the caller's child code never runs with the terminal still owned.
    if (pid == 0) tty_disown();
    return static_cast<int>(pid);
}

int process_id() {
    return static_cast<int>(getpid());
}

std::string program_path() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    // readlink adds no terminating zero, so the length must be passed.
    return std::string(buf, static_cast<size_t>(n));
}

int set_current_drive(int) {
    return ENODEV;
}
int get_current_drive() {
    return -1;
}
uint32_t get_drive_map() {
    return 0;
}

}  // namespace vorn
