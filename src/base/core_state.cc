// The core's process-wide state, the debug log and the one way out.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/core_state.h"
#include "toolkit/util.h"

namespace vorn {

CoreState g_core;

const char kVornVersion[] = VORN_VERSION;

namespace {
void no_beep() {}
void no_redraw() {}
void nothing_to_give_back() {}
}  // namespace

CoreHooks g_hooks = {no_beep, no_redraw, nullptr, nothing_to_give_back};

// The log itself is the toolkit's (g_util.debug), so that debug_print writes to it too.
void debug_log(const char *fmt, ...) {
    if (g_util.debug == nullptr) return;
    va_list ap;
    va_start(ap, fmt);
    vfprintf(g_util.debug, fmt, ap);
    va_end(ap);
    fflush(g_util.debug);
}

int debug_log_open() {
    debug_log_close();
    std::string dir = g_core.user_dir + "/debug";
    if (mkdir(dir.c_str(), 0700) != 0) {
        struct stat st;
        if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return -1;
    }
    std::string path = dir + "/vorn.dbg." + std::to_string(getpid());
    // Private and never through a link: the log holds user ids, paths and replies.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    fchmod(fd, 0600);
    g_util.debug = fdopen(fd, "w");
    if (g_util.debug == nullptr) {
        close(fd);
        return -1;
    }
    return 0;
}

void debug_log_close() {
    if (g_util.debug != nullptr) fclose(g_util.debug);
    g_util.debug = nullptr;
}

void vorn_exit(int status) {
    if (g_core.console_open) {
        g_hooks.give_back();
        g_core.console_open = false;
    }
    debug_log_close();
    exit(status);
}

}  // namespace vorn
