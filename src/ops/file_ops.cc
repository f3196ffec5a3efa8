// File operations of the panels, engine side (see file_ops.h).
#include "ops/file_ops.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/core_state.h"
#include "base/user_port.h"
#include "config/messages.h"
#include "config/settings.h"
#include "ftp/control.h"
#include "ftp/navigation.h"
#include "ftp/site.h"
#include "ftp/transfer.h"
#include "listing/descriptions.h"
#include "listing/marks.h"
#include "listing/temp_files.h"
#include "toolkit/util.h"

namespace vorn {

namespace {

// Sends one command with a name in it; a name that cannot be sent is refused before.
Outcome send_named(const char *verb, std::string_view name, int *code, std::string *reply) {
    // A name that fails the check never reaches the server. It gets code 5, like a permanent
    // refusal, and a message in *reply, so a caller that looks only at the code and the reply
    // handles both cases alike.
    std::string line = std::string(verb) + " " + std::string(name);
    if (!command_line_ok(line)) {
        *code = 5;
        *reply = msgf(M_NAME_NOT_SENDABLE, std::string(name).c_str());
        return Outcome::refused;
    }
    return SendToServer2(code, reply, line.c_str());
}

// Reads at most max bytes of fd from its start.
int read_prefix(int fd, size_t max, std::string *out) {
    out->clear();
    // After a download the descriptor stands at the end of the data just written; without going
    // back to the start the first read would find nothing.
    if (lseek(fd, 0, SEEK_SET) != 0) return -1;
    char buf[65536];
    while (out->size() < max) {
        // Keeps the total within max: for max 100000 the first read asks for 65536 bytes and the
        // next, after a full one, for 34464.
        size_t want = std::min(sizeof buf, max - out->size());
        ssize_t n = read(fd, buf, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        out->append(buf, static_cast<size_t>(n));
    }
    return 0;
}

}  // namespace

// The names are sent without a path, so the server must stand in dir before the first command; if
// it cannot be brought there, nothing is deleted.
Outcome remote_delete(std::string_view dir, std::span<const DeleteTarget> targets,
                      std::vector<DeleteFailure> *failures) {
    Outcome rc = set_server_dir(dir);
    if (rc != Outcome::done) return rc;
    for (const DeleteTarget &t : targets) {
        int code = 0;
        std::string reply;
        rc = send_named(t.dir ? "RMD" : "DELE", t.name, &code, &reply);
        // A refused name is only recorded and the loop goes on. Any other outcome ends it: later
        // targets are not tried, and *failures holds what was collected so far.
        if (rc != Outcome::done && rc != Outcome::refused) return rc;
        if (code != 2) failures->push_back({t.name, reply});
    }
    return Outcome::done;
}

// Unlike deleting and renaming, this does not change the server's directory first; path goes out
// as given.
Outcome remote_mkdir(std::string_view path, std::string *reply) {
    int code = 0;
    Outcome rc = send_named("MKD", path, &code, reply);
    if (rc != Outcome::done) return rc;
    return code == 2 ? Outcome::done : Outcome::refused;
}

Outcome remote_rename(std::string_view dir, std::string_view from, std::string_view to,
                      std::string *reply) {
    std::string check = std::string(to);
    // The new name is checked before RNFR. Found unsendable only afterwards, it would leave the
    // server waiting for an RNTO that never comes.
    if (!command_line_ok(check)) {
        *reply = msgf(M_NAME_NOT_SENDABLE, check.c_str());
        return Outcome::refused;
    }
    Outcome rc = set_server_dir(dir);
    if (rc != Outcome::done) return rc;
    int code = 0;
    rc = send_named("RNFR", from, &code, reply);
    if (rc != Outcome::done) return rc;
    // Without a 350 the server holds no name to rename, and RNTO would act on nothing known.
    if (code != 3) return Outcome::refused;
    rc = send_named("RNTO", to, &code, reply);
    if (rc != Outcome::done) return rc;
    return code == 2 ? Outcome::done : Outcome::refused;
}

Outcome send_verbatim(std::string_view line, std::string *reply) {
    std::string text(line);
    if (!command_line_ok(text)) {
        *reply = msgf(M_NAME_NOT_SENDABLE, text.c_str());
        return Outcome::refused;
    }
    int code = 0;
    Outcome rc = SendToServer2(&code, reply, text.c_str());
    // The line may have been a CWD or a TYPE, so what we remember of the server may be wrong now.
    // This runs whatever the outcome, since a command can take effect even when its reply is lost.
    forget_server_state();
    return rc;
}

// The bytes go through a temporary file, since the transfer writes to a descriptor, and are then
// read back. *text is empty on every outcome but done.
Outcome fetch_entry_text(int slot, int i, std::string *text) {
    text->clear();
    // Slot 0 is refused as well: the cached directories used here start at 1, as in url_list_text.
    if (slot < 1 || slot >= static_cast<int>(g_listing.rdir.size())) return Outcome::failed;
    const Directory &d0 = g_listing.rdir[slot];
    if (i < 0 || i >= d0.count) return Outcome::failed;
    // Name, path and size are copied before the transfer, and d0 is not used after it; the entry
    // is looked up afresh below.
    std::string name = d0.entries[i].name;
    std::string path = d0.path;
    int64_t size = static_cast<int64_t>(d0.entries[i].size);
    debug_log("caching file %s\n", name.c_str());
    std::string temp;
    int fd = make_temp_file(&temp);
    if (fd < 0) return Outcome::failed;
    g_user.tell(Notice::status, message(M_STARTING_TRANSFER));
    Outcome rc = set_server_dir(path);
    if (rc == Outcome::done) {
        TransferJob job;
        job.direction = XFER_RECEIVE;
        job.command = "RETR " + name;
        job.fd = fd;
        job.size = size;
        job.kind = DISPLAY_MESSAGE;
        job.title = join_remote_path(path, name);
        job.flags = XF_FROM_ZERO;
        rc = transfer2(job);
    }
    // An empty file counts as a failure here, so done promises the caller at least one byte.
    if (rc == Outcome::done && (read_prefix(fd, kEntryTextMax, text) != 0 || text->empty()))
        rc = Outcome::failed;
    // The temporary file goes on every path, the failed ones too.
    close(fd);
    unlink(temp.c_str());
    if (rc != Outcome::done) {
        text->clear();
        return rc;
    }
    Directory &d = g_listing.rdir[slot];
    // The text is kept only if position i still holds the same name, so it cannot end up with
    // another entry. The caller gets it in *text either way.
    if (i < d.count && name == d.entries[i].name)
        set_entry_text(&d, i, TEXT_INDEX, keep_entry_text(*text));
    return Outcome::done;
}

// The view points into the kept text and is no copy, so it must not outlive that text.
std::string_view entry_text(const Directory &dir, int i) {
    const char *text = entry_text_of(dir, i, TEXT_INDEX);
    if (text == nullptr) return {};
    return std::string_view(text, kept_text_length(text));
}

Outcome attach_descriptions(int i) {
    Directory &d = current_remote_dir();
    if (i < 0 || i >= d.count) return Outcome::failed;
    debug_log("attaching descriptions from %s\n", d.entries[i].name);
    std::string fetched;
    std::string_view text = entry_text(d, i);
    // Asks for the pointer and not for an empty view: entry_text gives the same empty view for a
    // text never fetched and for one kept with length 0.
    if (entry_text_of(d, i, TEXT_INDEX) == nullptr) {
        Outcome rc = fetch_entry_text(g_listing.rdir_cur, i, &fetched);
        if (rc != Outcome::done) return rc;
        text = fetched;
    }
    // The directory is looked up again because the fetch above ran a transfer; names and sizes are
    // taken from its state now.
    Directory &dir = current_remote_dir();
    std::vector<DescriptionQuery> queries;
    queries.reserve(dir.entries.size());
    // One query per entry, in entry order, so that found[k] below belongs to dir.entries[k].
    for (const FileEntry &fe : dir.entries) queries.push_back({fe.name, fe.size});
    std::vector<std::string> found;
    find_descriptions(text, queries, &found);
    for (size_t k = 0; k < found.size(); k++) {
        if (found[k].empty()) continue;
        debug_log("found [%s] for %s\n", found[k].c_str(), dir.entries[k].name);
        // found dies with this function, so the description is copied into the directory's own
        // arena, next to its names.
        set_entry_text(&dir, int(k), TEXT_DESCRIPTION, arena_copy(&dir.names, found[k]));
    }
    return Outcome::done;
}

void offer_descriptions() {
    const Directory &d = current_remote_dir();
    int found = -1;
    for (int i = 0; i < d.count && found < 0; i++)
        if (!(d.entries[i].flags & FE_DIR) && is_index_file(d.entries[i].name)) found = i;
    if (found < 0) return;
    const FileEntry &fe = d.entries[found];
    double s = static_cast<double>(fe.size);
    double r = g_ftp.last_rate;
    // Either limit is enough. The time is size / rate * 1000: 2000000 at a rate of 50000 gives
    // 40000 to compare with desc_time_warn. With no rate yet the division is skipped and the size
    // alone decides.
    bool large = static_cast<int64_t>(fe.size) >= g_set.desc_size_warn ||
                 (r > 0 && s / r * 1000.0 > static_cast<double>(g_set.desc_time_warn));
    if (large) {
        std::string name = fe.name;
        std::string text = msgf(M_LARGE_INDEX_FILE, name.c_str(), format_size_trimmed(fe.size));
        int button = g_user.ask(DLG_QUESTION, text, message(M_DESC_DOWNLOAD_OPTIONS));
        // 0 and 2 skip the descriptions this once, 3 also switches automatic fetching off, and any
        // other answer goes on to the download.
        if (button == 2 || button == 0) return;
        if (button == 3) {
            g_set.auto_fetch_descriptions = 0;
            return;
        }
    }
    ignore(attach_descriptions(found));
}

std::string neighbour_name(const Directory &dir, int i) {
    if (i < 0 || i >= dir.count || dir.count < 2) return "";
    // With three entries, i = 1 gives entry 2 and i = 2, the last, gives entry 1. The check for
    // fewer than two entries keeps i - 1 from going below 0.
    return dir.entries[i + 1 < dir.count ? i + 1 : i - 1].name;
}

Site site_in_dir(const Site &site, std::string_view path) {
    // Only the copy changes; the caller's site keeps its own path.
    Site s = site;
    // The root gives "ftp://host/file", not "ftp://host//file".
    set_field(s.pathname, path == "/" ? std::string_view() : path);
    return s;
}

std::string listing_text(const Directory &dir, const Site &site) {
    // Every line comes from the server: no control character reaches the saved file.
    std::string out = msgf(M_LISTING_HEADER, site.hostname, sanitize_text(dir.path).c_str());
    // The header is a message text that may or may not end its line; this makes the URL start on a
    // line of its own either way.
    if (out.empty() || out.back() != '\n') out += '\n';
    out += "URL: " + compose_url(site_in_dir(site, dir.path), "", false) + "\n\n";
    int64_t total = 0;
    for (int i = 0; i < dir.count; i++) {
        const FileEntry &fe = dir.entries[size_t(i)];
        const char *raw = entry_text_of(dir, i, TEXT_RAW);
        // An entry without a raw line gets one built from its fields, so every entry has a line in
        // the saved text.
        out += sanitize_text(raw != nullptr ? raw : listed_line(fe));
        out += '\n';
        // The total adds up entries flagged FE_FILE only, while the count in the footer takes in
        // every entry, directories too.
        if (fe.flags & FE_FILE) total += static_cast<int64_t>(fe.size);
    }
    out += msgf(M_LISTING_FOOTER, dir.count, static_cast<int64_t>(total));
    if (out.back() != '\n') out += '\n';
    return out;
}

bool site_has_password(const Site &site) {
    // A password equal to the anonymous one from the settings does not count as the user's own,
    // nor does an empty one.
    return site.password[0] != '\0' && g_set.anonymous_password != site.password;
}

std::string url_list_text(bool marked, bool with_password) {
    std::string out;
    auto add = [&](const Directory &d, const FileEntry &fe) {
        out += compose_url(site_in_dir(g_ftp.site, d.path), fe.name, with_password);
        out += '\n';
    };
    if (!marked) {
        const Directory &d = current_remote_dir();
        // An empty directory or a cursor outside the entries gives an empty list, not an error.
        if (d.cursor >= 0 && d.cursor < d.count) add(d, d.entries[d.cursor]);
        return out;
    }
    // Each URL is built with the path of the directory that holds the file, so marks from several
    // directories can share one list.
    for (size_t s = 1; s < g_listing.rdir.size(); s++)
        for (const FileEntry &fe : g_listing.rdir[s].entries)
            if ((fe.flags & FE_MARKED) && !(fe.flags & FE_DIR)) add(g_listing.rdir[s], fe);
    return out;
}

std::string wget_command(std::string_view templ) {
    std::string out;
    for (size_t i = 0; i < templ.size(); i++) {
        // "wget -i %s" becomes wget -i "$1". The quotes keep a list file name with blanks in one
        // piece, and a '%' at the very end is copied as it is.
        if (templ[i] == '%' && i + 1 < templ.size() && templ[i + 1] == 's') {
            out += "\"$1\"";
            i++;
        } else {
            out += templ[i];
        }
    }
    return out;
}

std::vector<std::string> wget_argv(const std::string &command, const std::string &list_file) {
    // With -c, the word after the command becomes $0, so "sh" fills that place and list_file
    // arrives as $1. Passed this way, the shell never parses the file's name as part of the
    // command.
    return {"/bin/sh", "-c", command, "sh", list_file};
}

int local_delete(const char *name, std::string *why) {
    struct stat st;
    if (lstat(name, &st) != 0) {
        *why = strerror(errno);
        return -1;
    }
    // lstat: a link to a directory is removed as a link; its target stays.
    int rc = S_ISDIR(st.st_mode) ? rmdir(name) : unlink(name);
    if (rc != 0) *why = strerror(errno);
    return rc == 0 ? 0 : -1;
}

int local_rename(const char *from, const char *to, std::string *why) {
    if (rename_no_replace(from, to) == 0) return 0;
    *why = strerror(errno);
    return -1;
}

int read_regular_file(const char *name, size_t max, std::string *text, std::string *why) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer before we can look at it.
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *why = strerror(errno);
        return -1;
    }
    struct stat st;
    // The open descriptor is checked, not the name, so the file examined is the very one read
    // below even if the name is given to another file meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = msgf(M_NOT_REGULAR_FILE, name);
        close(fd);
        return -1;
    }
    // A file longer than max is cut there and still counts as success.
    int rc = read_prefix(fd, max, text);
    // errno is turned into words before close, which could overwrite it.
    if (rc != 0) *why = strerror(errno);
    close(fd);
    return rc;
}

}  // namespace vorn
