// Unattended transfers by URL and command files (see unattended.h).
#include "ops/unattended.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "base/actions.h"
#include "base/core_state.h"
#include "base/user_port.h"
#include "config/messages.h"
#include "ftp/control.h"
#include "ftp/navigation.h"
#include "ftp/transfer.h"
#include "listing/directory.h"
#include "ops/transfers.h"
#include "toolkit/util.h"

namespace vorn {

namespace {

constexpr size_t kCommandLineMax = 8191;

void show_remote_panel() {
    g_core.view = VIEW_REMOTE;
    g_user.repaint();
}

const FileEntry *find_exact(const Directory &dir, const std::string &name) {
    for (const FileEntry &fe : dir.entries)
        if (name == fe.name) return &fe;
    return nullptr;
}

// Splits and connects; done, or the outcome to give up with (failed for an unusable URL,
// skipped when the connection fails).
Outcome reach(std::string_view url, std::string *file) {
    Site site;
    if (split_file_url(url, &site, file) != 0) return Outcome::failed;
    if (!plain_local_name(*file)) {
        std::string shown = sanitize_text(*file);
        cc_log("%s", msgf(M_RESP_TRANSFER_ERROR, shown.c_str()).c_str());
        return Outcome::failed;
    }
    if (connect_site(site) != Outcome::done) return Outcome::skipped;
    // The file of that name in the login directory is another file: never fetch it instead.
    if (g_ftp.start_dir_refused) return Outcome::failed;
    return Outcome::done;
}

}  // namespace

int split_file_url(std::string_view url, Site *site, std::string *file) {
    std::string why;
    if (parse_user_url(url, site, &why) != URL_OK) {
        if (!why.empty()) cc_log("[-]%s", why.c_str());
        return 2;
    }
    std::string path = site->pathname;
    size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 == path.size()) return 2;
    *file = path.substr(slash + 1);
    set_field(site->pathname, slash == 0 ? std::string("/") : path.substr(0, slash));
    return 0;
}

Outcome get_by_url(std::string_view url) {
    std::tm when{};
    std::string file;
    Outcome rc = reach(url, &file);
    if (rc != Outcome::done) return rc;
    show_remote_panel();

    const Directory &dir = current_remote_dir();
    std::string rpath = dir.path;
    int64_t size = 0;
    const FileEntry *fe = find_exact(dir, file);
    if (fe != nullptr) {
        size = static_cast<int64_t>(fe->size);
        when = entry_tm(*fe);
    }
    TransferRecord totals;
    totals.size = size;
    totals.start = now_seconds();
    int handled = 0;
    g_ops.skipped_complete = false;
    // A file the listing does not show has no known time: none is made up (a partial copy
    // stamped "now" would be downloaded whole again by the next run).
    rc = transfer_file(file_job(XFER_RECEIVE, file, rpath, local_download_name(file), "", size,
                                fe != nullptr ? &when : nullptr, &totals, 1, &handled));
    report_transfer(rc, file);
    // A complete local copy is what the user asked for: no failure to report.
    if (rc == Outcome::skipped && g_ops.skipped_complete) return Outcome::done;
    return rc;
}

Outcome put_by_url(std::string_view url) {
    std::string file;
    Outcome rc = reach(url, &file);
    if (rc != Outcome::done) return rc;
    show_remote_panel();
    read_local_dir(nullptr);

    const FileEntry *fe = find_exact(g_listing.local, file);
    // A directory of that name would be sent as an empty file.
    if (fe == nullptr ||
        !S_ISREG(entry_mode(g_listing.local, int(fe - g_listing.local.entries.data())))) {
        std::string shown = sanitize_text(file);
        cc_log("%s", msgf(M_RESP_CANT_OPEN, shown.c_str()).c_str());
        return Outcome::skipped;
    }
    std::tm when = entry_tm(*fe);
    int64_t size = static_cast<int64_t>(fe->size);
    TransferRecord totals;
    totals.size = size;
    totals.start = now_seconds();
    int handled = 0;
    rc = transfer_file(file_job(XFER_SEND, file, current_remote_dir().path, file, "", size, &when,
                                &totals, 1, &handled));
    report_transfer(rc, file);
    return rc;
}

RunCount run_commands(FILE *file) {
    RunCount count;
    bool was = g_core.unattended;
    g_core.unattended = true;
    char *buffer = nullptr;
    size_t capacity = 0;
    ssize_t n;
    int line_no = 0;
    while ((n = getline(&buffer, &capacity, file)) >= 0) {
        line_no++;
        std::string line(buffer, static_cast<size_t>(n));
        trim_right_set(&line, " \t\r\n");
        if (line.empty()) continue;
        debug_log("command file: %c line %d\n", line[0], line_no);
        if (line[0] != '+' && line[0] != '-') continue;
        count.transfers++;
        // A cut URL would name another file: the line is refused whole.
        if (line.size() > kCommandLineMax) {
            cc_log("%s",
                   msgf(M_CMDFILE_LINE, line_no, "longer than a command line may be").c_str());
            continue;
        }
        std::string_view url = std::string_view(line).substr(1);
        Outcome rc = line[0] == '+' ? get_by_url(url) : put_by_url(url);
        if (rc == Outcome::done)
            count.succeeded++;
        else
            cc_log("%s", msgf(M_CMDFILE_LINE, line_no, outcome_name(rc)).c_str());
    }
    free(buffer);
    g_core.unattended = was;
    return count;
}

}  // namespace vorn
