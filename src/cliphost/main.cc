// cliphost: the clipboard server. It runs in the background, detached from any terminal,
// and serves the clipboard to the user's vorn processes, one request at a time, until it
// gets SIGTERM, SIGINT or SIGHUP. Exit status 0 after such an end, 1 when another
// cliphost is already serving or the shared objects cannot be made.
//
// Usage: cliphost [-v]    -v reports the objects and failures on standard error (never
// any clipboard text).
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "toolkit/platform/clip_ipc.h"

namespace {

vorn::ClipServer g_server;
volatile int g_stop = 0;

void on_stop_signal(int) {
    g_stop = 1;
    vorn::clip_server_wake(&g_server);
}

}  // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "-v") == 0) {
            g_server.verbose = true;
        } else {
            fprintf(stderr, "usage: cliphost [-v]\n");
            return 1;
        }
    }
    // Every object is private to the user, whatever mask we were started with.
    umask(077);
    signal(SIGPIPE, SIG_IGN);
    std::string why;
    int rc = vorn::clip_server_open(&g_server, &why);
    if (rc != 0) {
        // Started by vorn, the standard error is /dev/null; by hand, the user learns why.
        fprintf(stderr, "cliphost: %s\n", why.c_str());
        vorn::clip_server_close(&g_server);
        return 1;
    }
    g_server.backend = vorn::kClipDesktopBackend;
    if (g_server.verbose) fprintf(stderr, "cliphost: serving (%s)\n", vorn::clip_desktop_kind());

    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);

    vorn::clip_server_run(&g_server, &g_stop);
    vorn::clip_server_close(&g_server);
    return 0;
}
