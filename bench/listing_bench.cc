// Big directories: reading a 100,000-entry listing into the cache, sorting it and
// painting the remote panel, then moving the cursor in it. Prints one line per
// measurement ("name value unit") and the peak memory of the process.
//
//   listing_bench                      a vsftpd-style listing made in memory
//   listing_bench --file LISTING       a raw listing from a file
//   listing_bench --port N [--dir D]   the real thing: the listing over FTP from 127.0.0.1:N
//                [--list]              (MLSD where offered; LIST with --list), from the
//                                      command sent to the panel painted
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/actions.h"
#include "base/core_state.h"
#include "config/colours.h"
#include "config/messages.h"
#include "config/settings.h"
#include "ftp/control.h"
#include "ftp/listing_fetch.h"
#include "ftp/navigation.h"
#include "ftp/site.h"
#include "listing/directory.h"
#include "listing/parse.h"
#include "toolkit/keys.h"
#include "toolkit/platform/tty.h"
#include "toolkit/screen.h"
#include "toolkit/util.h"
#include "ui/draw.h"
#include "ui/panels.h"

using namespace vorn;

namespace {

double seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

long peak_kib() {
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

std::string made_listing(int n) {
    std::string text;
    text.reserve(size_t(n) * 76);
    char line[128];
    for (int i = 0; i < n; i++) {
        snprintf(line, sizeof line,
                 "-rw-r--r--    1 1000     1000     %10d Dec %2d %02d:%02d file-%07d.dat\r\n",
                 i * 37, i % 28 + 1, i % 24, i % 60, i);
        text += line;
    }
    return text;
}

// One cursor key as the remote panel handles it, then the repaint; returns the bytes sent.
size_t key_and_paint(std::string *out, int key) {
    Directory &d = current_remote_dir();
    out->clear();
    move_cursor(key, &d.top, &d.cursor, d.count,
                video_rows() - 5);  // the panels page by R - 5 lines
    refresh_view();
    return out->size();
}

}  // namespace

int main(int argc, char **argv) {
    int port = 0;
    std::string file, dir = "/", rows_cols = "24x80";
    bool list = false;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        auto next = [&]() { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
        if (a == "--port")
            port = atoi(next().c_str());
        else if (a == "--file")
            file = next();
        else if (a == "--dir")
            dir = next();
        else if (a == "--size")
            rows_cols = next();
        else if (a == "--list")
            list = true;
        else {
            fprintf(stderr,
                    "usage: listing_bench [--file F | --port N [--dir D] [--list]] [--size RxC]\n");
            return 2;
        }
    }
    int rows = 24, cols = 80;
    sscanf(rows_cols.c_str(), "%dx%d", &rows, &cols);

    std::string text, why;
    if (load_file(std::string(VORN_SOURCE_DATA_DIR) + "/english.nls", &text) >= 0)
        parse_language(text, "english.nls", &why);
    set_colour_defaults(false);
    std::string screen_out;
    g_tty.capture = &screen_out;
    g_tty.forced_rows = rows;
    g_tty.forced_cols = cols;
    video_init();
    video_open();
    g_core.unattended = true;
    g_set.login_retry = 0;
    g_set.log_transfers = 0;
    g_set.auto_fetch_descriptions = 0;
    g_set.record_everything = 0;
    reset_remote_cache();
    g_core.view = VIEW_REMOTE;

    double t0, t1;
    long base_kib = peak_kib();
    if (port) {
        Site site;
        init_site(&site);
        set_field(site.hostname, "127.0.0.1");
        site.port = port;
        set_field(site.userid, "anonymous");
        set_field(site.password, "bench@example.org");
        Outcome rc = Setup_site(site);
        if (rc == Outcome::done) rc = OpenControlConnection();
        if (rc != Outcome::done) {
            fprintf(stderr, "listing_bench: cannot log in to 127.0.0.1:%d (%s)\n", port,
                    outcome_name(rc));
            for (const std::string &l : g_ftp.cc_lines) fprintf(stderr, "  %s\n", l.c_str());
            return 1;
        }
        if (set_server_dir(dir) != Outcome::done) {
            fprintf(stderr, "listing_bench: cannot change to %s\n", dir.c_str());
            return 1;
        }
        g_core.view = VIEW_REMOTE;  // the login showed the control connection
        // As after a refused MLSD: LIST, parsed as always.
        if (list) g_ftp.mlsd_refused = true;
        printf("listing_command %s\n", g_ftp.feat.mlsd && !list ? "MLSD" : "LIST");
        t0 = seconds();
        rc = retrieve_dir(dir.c_str(), -1);
        refresh_view();
        t1 = seconds();
        if (rc != Outcome::done)
            fprintf(stderr, "listing_bench: listing result %s\n", outcome_name(rc));
        printf("list_to_panel %.3f s\n", t1 - t0);
    } else {
        std::string listing = file.empty() ? made_listing(100000) : std::string();
        if (!file.empty() && load_file(file, &listing) < 0) {
            fprintf(stderr, "listing_bench: cannot read %s\n", file.c_str());
            return 2;
        }
        printf("listing_bytes %zu bytes\n", listing.size());
        g_ftp.set_up = true;
        set_field(g_ftp.site.hostname, "127.0.0.1");
        t0 = seconds();
        analyze_listing(listing, -1, "/big", LISTFMT_UNIX);
        double t_parse = seconds();
        sort_remote_dir();
        double t_sort = seconds();
        refresh_view();
        t1 = seconds();
        printf("parse %.3f s\nsort %.3f s\npaint %.4f s\nparse_sort_paint %.3f s\n", t_parse - t0,
               t_sort - t_parse, t1 - t_sort, t1 - t0);
    }
    printf("entries %d\n", current_remote_dir().count);

    size_t down = key_and_paint(&screen_out, KEY_DOWN);
    t0 = seconds();
    size_t end = key_and_paint(&screen_out, KEY_END);
    t1 = seconds();
    size_t pgup = key_and_paint(&screen_out, KEY_PGUP);
    printf("bytes_per_down_key %zu bytes\n", down);
    printf("end_key_paint %.4f s (%zu bytes)\n", t1 - t0, end);
    printf("bytes_per_pgup_key %zu bytes\n", pgup);
    printf("peak_memory %.1f MiB (before listing %.1f MiB)\n", peak_kib() / 1024.0,
           base_kib / 1024.0);
    video_close();
    return 0;
}
