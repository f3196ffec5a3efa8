// Fetching listings from the server into the directory cache (see listing_fetch.h).
#include "ftp/listing_fetch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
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
#include "listing/parse.h"
#include "listing/temp_files.h"
#include "toolkit/util.h"

namespace vorn {

void toggle_useflags() {
    g_set.use_flags = !g_set.use_flags;
    if (g_set.use_flags) g_listing.options_refused = false;
}

std::string list_command() {
    std::string cmd = "LIST";
    if (g_ftp.system_type == SYS_UNIX && g_set.use_flags && !g_listing.options_refused) {
        cmd += " -l";
        if (g_set.dereference_links) cmd += 'L';
        if (g_set.show_dotted) cmd += 'a';
    }
    return cmd;
}

namespace {

void feed_listing(void *ctx, int64_t at, const char *p, size_t n) {
    listing_stream_feed(static_cast<ListingStream *>(ctx), at, p, n);
}

// The format a listing of this command is read in before it has arrived, or -1 when only the
// whole text tells (a Windows server may write Unix-style lines).
int format_ahead(const std::string &command) {
    if (command == "MLSD") return LISTFMT_MLSD;
    int systype = g_ftp.system_type;
    return systype == SYS_NT ? -1 : choose_listing_format(&systype, "");
}

// Runs one LIST into fd from its start, read by stream (may be null) as it arrives.
Outcome list_into(int fd, const std::string &command, ListingStream *stream = nullptr,
                  const char *path = nullptr) {
    if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) return Outcome::failed;
    TransferJob job;
    if (stream) {
        listing_stream_start(stream, path, format_ahead(command));
        job.on_data = feed_listing;
        job.on_data_ctx = stream;
    }
    job.direction = XFER_RECEIVE;
    job.command = command;
    job.fd = fd;
    job.kind = DISPLAY_MESSAGE;
    job.title = message(M_DIRECTORY_LISTING);
    job.max_bytes = g_set.max_listing_mb << 20;
    return transfer2(job);
}

// A LIST the server would not carry out (or skipped) lists nothing.
bool not_listed(Outcome o) {
    return o == Outcome::refused || o == Outcome::skipped;
}

// Whether an MLSD listing holds a line of facts; an empty directory holds none, nor does
// garbage, which is told apart by holding anything at all.
bool mlsd_unreadable(int fd) {
    bool any = false, facts = false;
    int rc = read_listing_lines(fd, [&](std::string_view line, bool) {
        MlsdFacts f;
        if (parse_mlsd_facts(line, &f) == 0) {
            facts = true;
            return false;
        }
        if (line.find_first_not_of(' ') != std::string_view::npos) any = true;
        return true;
    });
    return rc == 0 && !facts && any;
}

// The LIST command and what follows when the server refuses its options.
Outcome list_with_fallback(int fd, ListingStream *stream, const char *path) {
    std::string command = list_command();
    Outcome rc = list_into(fd, command, stream, path);
    if (not_listed(rc) && command != "LIST") {
        // Some servers refuse the options (pyftpdlib takes "-lLa" for a path); read
        // the directory again without them, and leave them off on this connection.
        Outcome plain = list_into(fd, "LIST", stream, path);
        if (!not_listed(plain)) {
            g_listing.options_refused = true;
            cc_log(
                "[-]The server refused \"%s\"; listed with plain LIST, and LIST options "
                "stay off for this site",
                command.c_str());
        }
        rc = plain;
    }
    return rc;
}

}  // namespace

FtpHooks g_ftp_hooks;

namespace {

// What the parsers read of the server, set before a listing is read.
void prepare_parse() {
    g_parse.systype = g_ftp.system_type;
    if (g_ftp.as400_date_style >= 1 && g_ftp.as400_date_style <= 5)
        g_parse.as400_style = g_ftp.as400_date_style;
    // The raw lines cost more memory than the entries: kept only while they are shown.
    g_parse.keep_raw = g_ftp.list_raw;
}

// Lists the server's working directory into fd, read by stream (may be null) as it arrives:
// MLSD where it is offered (its facts are exact where LIST must be guessed at), LIST for
// servers without it. A listing the server refuses is an empty one. *mlsd tells which.
Outcome fetch_listing(int fd, ListingStream *stream, const char *path, bool *mlsd) {
    *mlsd = g_ftp.feat.mlsd && !g_ftp.mlsd_refused && !g_ftp.list_raw;
    Outcome rc = Outcome::done;
    if (*mlsd) {
        rc = list_into(fd, "MLSD", stream, path);
        if (not_listed(rc)) {
            g_ftp.mlsd_refused = true;
            cc_log("[-]The server refused MLSD; directories are listed with LIST from now on");
            *mlsd = false;
        }
    }
    if (!*mlsd) rc = list_with_fallback(fd, stream, path);
    // A directory the server will not list shows empty, as an empty listing would.
    return not_listed(rc) ? Outcome::done : rc;
}

// An MLSD listing with no facts in it: LIST from now on, and the caller lists again.
bool give_up_mlsd(int fd) {
    if (!mlsd_unreadable(fd)) return false;
    g_ftp.mlsd_refused = true;
    cc_log("[-]The MLSD listing could not be read; listed with LIST from now on");
    return true;
}

// Reads a whole listing from fd (or from what stream read of it as it arrived) into the slot,
// sorted as the panel shows it.
void read_into_slot(int fd, ListingStream *stream, int slot, const char *path, bool mlsd) {
    int format = mlsd ? LISTFMT_MLSD : choose_listing_format_file(&g_ftp.system_type, fd);
    if (format < 0) engine_fatal(" Internal error: wrong systemtype ");
    g_parse.systype = g_ftp.system_type;
    struct stat st;
    int64_t size = fstat(fd, &st) == 0 ? int64_t(st.st_size) : -1;
    if ((stream == nullptr || listing_stream_finish(stream, size, slot, path, format) != 0) &&
        analyze_listing_file(fd, slot, path, format) != 0)
        debug_print("the listing file could not be read\n");
    g_ftp.as400_date_style = g_parse.as400_style;
    current_remote_dir().facts = mlsd;
    sort_remote_dir();
}

}  // namespace

Outcome retrieve_dir(const char *path, int slot) {
    if (g_set.record_everything && g_ftp_hooks.record_history)
        g_ftp_hooks.record_history(g_ftp.site);
    g_user.tell(Notice::status, message(M_RETRIEVING_FILELIST));

    std::string temp;
    int fd = make_temp_file(&temp);
    if (fd < 0) {
        g_user.tell(Notice::warning, msgf(M_CANT_OPEN_FOR_WRITING, temp.c_str()));
        return Outcome::failed;
    }
    // Set before the listing is read while it arrives.
    prepare_parse();
    std::unique_ptr<ListingStream, void (*)(ListingStream *)> stream(listing_stream_new(),
                                                                     listing_stream_free);
    bool mlsd = false;
    Outcome rc = fetch_listing(fd, stream.get(), path, &mlsd);
    if (rc != Outcome::done) {
        // A listing cut short (too long, a full disk, a lost connection, Esc) is thrown away:
        // half a directory would pass for the whole of it.
        close(fd);
        unlink(temp.c_str());
        std::string shown = sanitize_text(path);
        if (!g_core.unattended)
            g_user.tell(Notice::warning, msgf(M_LISTING_NOT_READ, shown.c_str()));
        return rc;
    }

    if (mlsd && give_up_mlsd(fd)) {
        close(fd);
        unlink(temp.c_str());
        return retrieve_dir(path, slot);
    }
    read_into_slot(fd, stream.get(), slot, path, mlsd);
    close(fd);
    unlink(temp.c_str());
    if (g_set.auto_fetch_descriptions && !g_core.unattended && g_ftp_hooks.attach_descriptions)
        g_ftp_hooks.attach_descriptions();
    return rc;
}

Outcome fetch_listing_file(const char *path, std::string *file, bool *mlsd) {
    int fd = make_temp_file(file);
    if (fd < 0) return Outcome::failed;
    Outcome rc = fetch_listing(fd, nullptr, path, mlsd);
    if (rc == Outcome::done && *mlsd && give_up_mlsd(fd))
        rc = fetch_listing(fd, nullptr, path, mlsd);
    close(fd);
    if (rc != Outcome::done) {
        unlink(file->c_str());
        file->clear();
    }
    return rc;
}

int read_listing_file(const char *path, const std::string &file, bool mlsd) {
    if (g_set.record_everything && g_ftp_hooks.record_history) {
        Site here = g_ftp.site;
        set_field(here.pathname, path);
        g_ftp_hooks.record_history(here);
    }
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    unlink(file.c_str());
    if (fd < 0) return 1;
    prepare_parse();
    read_into_slot(fd, nullptr, -1, path, mlsd);
    close(fd);
    return 0;
}

Outcome reread_remote() {
    if (g_listing.rdir.size() <= 1 || g_listing.rdir_cur == 0) return Outcome::done;
    Directory &d = current_remote_dir();
    std::string name = d.cursor < d.count ? d.entries[d.cursor].name : "";
    std::string path = d.path;
    Outcome rc = set_server_dir(path);
    if (rc != Outcome::done) return rc;
    rc = retrieve_dir(path.c_str(), g_listing.rdir_cur);
    if (rc == Outcome::done) place_cursor(&current_remote_dir(), name.c_str());
    return rc;
}

}  // namespace vorn
