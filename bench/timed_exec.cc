// Runs one program and tells how long it took and what it cost, for the benchmark scripts:
//
//   timed_exec OUT PROGRAM ARGS...
//
// Writes OUT.start ("pid start_mono_ns start_real_ns") just before the program starts and OUT
// ("status wall_s user_s sys_s max_rss_kib") when it has ended, each by a rename, so a reader
// never sees half a file. Times come from the program's own rusage (wait4), so they count the
// program alone; this process is small, so its pages do not inflate the program's peak memory.
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

int64_t clock_ns(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double seconds(const timeval &tv) {
    return double(tv.tv_sec) + double(tv.tv_usec) / 1e6;
}

// Writes text to path by way of a temporary file, so the file appears complete or not at all.
bool write_whole(const std::string &path, const std::string &text) {
    std::string tmp = path + ".tmp";
    FILE *f = fopen(tmp.c_str(), "w");
    if (f == nullptr) return false;
    bool ok = fputs(text.c_str(), f) >= 0;
    ok = fclose(f) == 0 && ok;
    return ok && rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: timed_exec OUT PROGRAM [ARGS...]\n");
        return 64;
    }
    std::string out = argv[1];
    // The start is taken before the fork: the fork and the exec belong to the program's time.
    int64_t mono = clock_ns(CLOCK_MONOTONIC), real = clock_ns(CLOCK_REALTIME);
    pid_t pid = fork();
    if (pid < 0) {
        perror("fork");
        return 70;
    }
    if (pid == 0) {
        execvp(argv[2], argv + 2);
        perror(argv[2]);
        _exit(127);
    }
    char line[160];
    snprintf(line, sizeof line, "%d %lld %lld\n", int(pid), (long long)mono, (long long)real);
    if (!write_whole(out + ".start", line)) perror("timed_exec: start file");

    int status = 0;
    rusage ru{};
    while (wait4(pid, &status, 0, &ru) < 0) {
        if (errno != EINTR) {
            perror("wait4");
            return 70;
        }
    }
    double wall = double(clock_ns(CLOCK_MONOTONIC) - mono) / 1e9;
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    snprintf(line, sizeof line, "%d %.6f %.6f %.6f %ld\n", code, wall, seconds(ru.ru_utime),
             seconds(ru.ru_stime), ru.ru_maxrss);
    if (!write_whole(out, line)) {
        perror("timed_exec: result file");
        return 70;
    }
    return code;
}
