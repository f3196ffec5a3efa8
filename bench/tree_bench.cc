// The tree download and the URL download of vorn without a terminal, for tree_bench.py: the
// same commands the panels and the command line run, timed from outside.
//
//   tree_bench --port N [--log FILE] tree REMOTE_DIR LOCAL_DIR
//       walks REMOTE_DIR, marks all of it and downloads it keeping the tree into LOCAL_DIR
//   tree_bench [--log FILE] get URL LOCAL_DIR
//       what `vorn -G URL` does, into LOCAL_DIR
// Prints "result N" (the transfer result) and exits with it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/core_state.h"
#include "base/user_port.h"
#include "config/messages.h"
#include "config/settings.h"
#include "ftp/control.h"
#include "ftp/navigation.h"
#include "ftp/site.h"
#include "ftp/transfer.h"
#include "listing/directory.h"
#include "listing/marks.h"
#include "ops/transfers.h"
#include "ops/tree_walk.h"
#include "ops/unattended.h"
#include "toolkit/util.h"

using namespace vorn;

namespace {

void no_title(const std::string &) {}

int usage() {
    fprintf(stderr, "usage: tree_bench --port N tree REMOTE_DIR LOCAL_DIR | get URL LOCAL_DIR\n");
    return 64;
}

}  // namespace

int main(int argc, char **argv) {
    int port = 0;
    int i = 1;
    g_set.log_transfers = 0;
    g_set.login_retry = 0;
    g_set.transfer_pause = 0;
    g_set.transfer_bell = 0;
    for (; i < argc && strncmp(argv[i], "--", 2) == 0; i++) {
        std::string o = argv[i];
        const char *v = i + 1 < argc ? argv[++i] : "";
        if (o == "--port") {
            port = atoi(v);
        } else if (o == "--log") {
            g_set.log_transfers = 1;
            g_set.log_transfers_name = v;
        } else {
            return usage();
        }
    }
    if (i + 2 >= argc) return usage();
    std::string cmd = argv[i], what = argv[i + 1], local = argv[i + 2];
    std::string text, why;
    if (load_file(std::string(VORN_SOURCE_DATA_DIR) + "/english.nls", &text) >= 0)
        parse_language(text, "english.nls", &why);
    g_user.set_title = no_title;
    g_core.unattended = true;
    reset_remote_cache();
    if (chdir(local.c_str()) != 0) return 2;

    Outcome rc;
    if (cmd == "get") {
        rc = get_by_url(what);
    } else if (cmd == "tree" && port != 0) {
        Site site;
        init_site(&site);
        set_field(site.hostname, "127.0.0.1");
        set_field(site.pathname, what);
        site.port = port;
        rc = connect_site(site);
        if (rc == Outcome::done) rc = walk_tree(".");
        if (rc == Outcome::done) {
            mark_subtree(current_remote_dir().path, true);
            g_xfer.reget_check = reget_check;
            rc = download_tree(true);
        }
    } else {
        return usage();
    }
    printf("result %s\n", outcome_name(rc));
    if (rc != Outcome::done)
        for (const std::string &line : g_ftp.cc_lines) fprintf(stderr, "%s\n", line.c_str());
    close_control();
    return rc == Outcome::done ? 0 : 1;
}
