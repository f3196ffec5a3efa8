// The transfer commands of the panels (see transfers.h).
#include "ops/transfers.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <string>

#include "base/actions.h"
#include "base/core_state.h"
#include "base/user_port.h"
#include "config/messages.h"
#include "config/settings.h"
#include "ftp/control.h"
#include "ftp/listing_fetch.h"
#include "ftp/navigation.h"
#include "ftp/site.h"
#include "ftp/transfer.h"
#include "listing/marks.h"
#include "ops/transfer_pool.h"
#include "toolkit/util.h"

namespace vorn {

namespace {

constexpr int kDoneTune = 1;
constexpr int kNameAnswerSize = 2048;

// Directories can carry a mark of their own, so the mark alone is not enough. An entry flagged
// only as a link counts as a file here.
bool marked_file(const FileEntry &fe) {
    return (fe.flags & FE_MARKED) != 0 && (fe.flags & FE_DIR) == 0;
}

// Marked subdirectories do not count: a directory whose only marks are on subdirectories gives
// false, and so does an empty one.
bool holds_marked_files(const Directory &dir) {
    for (const FileEntry &fe : dir.entries)
        if (marked_file(fe)) return true;
    return false;
}

// "host - path"; the path comes from the server, so its control bytes go first.
void set_site_title() {
    std::string t = std::string(g_ftp.site.hostname) + " - " + current_remote_dir().path;
    g_user.set_title(sanitize_text(t));
}

// A listed name that may not become a local file: reported, passed over and counted as a
// failure of that file.
void refuse_name(std::string_view name, Tally *t) {
    // The tally may be null: tree_download_dir refuses a whole directory that way, which is logged
    // but not counted as a failed file. The tally gets the raw name, since report_tally cleans it
    // when printing.
    std::string shown = sanitize_text(name);
    cc_log("%s", msgf(M_RESP_BAD_NAME, shown.c_str()).c_str());
    debug_log("not a plain local name: [%s]\n", shown.c_str());
    if (t) tally_add(t, Outcome::failed, name);
}

// Adds the description of entry i to the description file, if the setting names one and the entry
// has a description. A relative file goes into subdir, so "a/b" and "files.txt" give
// a/b/files.txt. An absolute one collects the lines of every directory in one place.
void describe(const Directory &dir, int i, const std::string &subdir) {
    const char *description = entry_text_of(dir, i, TEXT_DESCRIPTION);
    if (g_set.description_file.empty() || description == nullptr) return;
    const FileEntry &fe = dir.entries[size_t(i)];
    std::string file = g_set.description_file;
    if (!subdir.empty() && file[0] != '/') {
        file = subdir;
        path_append(&file, g_set.description_file);
    }
    if (add_description_line(fe.name, description, file) != 0)
        debug_log("cannot write the description file %s\n", file.c_str());
}

// files only picks the wording in closing_line: 1 speaks of the single file, more than 1 gives the
// counts.
void bell_and_pause(const Tally &t, int files) {
    if (g_set.transfer_bell) g_user.signal(kDoneTune);
    if (!g_set.transfer_pause) return;
    g_user.pause(closing_line(t, files));
}

// Tells why a transfer the user asked for did not happen, beside the pause line.
void tell_failure(Outcome rc, int direction, std::string_view name) {
    // These three outcomes need no notice: the file arrived, or it was passed over or stopped.
    if (rc == Outcome::done || rc == Outcome::skipped || rc == Outcome::stopped) return;
    std::string shown = sanitize_text(name);
    // The server's own words are used only for a refusal that left some. A refusal without text
    // falls through to the general message below.
    if (rc == Outcome::refused && !g_ftp.refusal.empty()) {
        std::string what = (direction == XFER_RECEIVE ? "RETR " : "STOR ") + shown;
        g_user.tell(Notice::failure,
                    msgf(M_NOTE_REFUSED, what.c_str(), sanitize_text(g_ftp.refusal).c_str()));
    } else {
        // The notice leaves out the first three characters of the log message. The text must keep
        // at least three, because substr throws when the start lies beyond the end.
        g_user.tell(Notice::failure, msgf(M_RESP_TRANSFER_ERROR, shown.c_str()).substr(3));
    }
}

// Opens the record shared by all transfers of one command. The clock starts with this call, so
// time spent between it and the first file counts as well.
TransferRecord job_totals(int64_t bytes) {
    TransferRecord t;
    t.size = bytes;
    t.start = now_seconds();
    return t;
}

// Clears the mark of directory path's own entry in its parent directory.
void unmark_in_parent(const std::string &path) {
    // "/pub/a" splits into parent "/pub" and name "a"; "/pub" gives an empty parent, which becomes
    // "/". The root itself has an empty name and is left alone, as is a directory whose parent is
    // not cached.
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return;
    std::string parent = path.substr(0, slash);
    if (parent.empty()) parent = "/";
    std::string name = path.substr(slash + 1);
    int slot = find_cached_dir(parent.c_str());
    if (slot < 1 || name.empty()) return;
    Directory &d = g_listing.rdir[slot];
    // The loop runs on after a match, so entries listed twice under the same name all lose the
    // mark.
    for (int i = 0; i < d.count; i++)
        if (name == d.entries[size_t(i)].name) set_marked(&d, i, false);
}

// The local subdirectory for remote directory path below top ("" for top itself), each
// level a plain name. Returns false when a level may not become a local directory.
bool local_subdir(const std::string &path, const std::string &top, std::string *sub) {
    // path must lie in the subtree of top, which tree_download_dir checks first; with a longer
    // top, substr would throw. With top "/pub", the path "/pub/a/b" leaves "/a/b", and stripping
    // the leading slashes makes it relative: "a/b".
    std::string rel = path.substr(top.size());
    for (char &c : rel)
        if (c == '\\') c = '/';
    while (!rel.empty() && rel[0] == '/') rel.erase(0, 1);
    // Backslashes have become slashes by now, so a server name holding one is checked piece by
    // piece. For "a/b" the rounds check "a" at 0 to 1, then "b" at 2 to 3, and pos 4 ends the
    // loop. *sub is written only when every level has passed.
    size_t pos = 0;
    while (pos < rel.size()) {
        size_t end = rel.find('/', pos);
        if (end == std::string::npos) end = rel.size();
        if (!plain_local_name(std::string_view(rel).substr(pos, end - pos))) return false;
        pos = end + 1;
    }
    *sub = rel;
    return true;
}

// Creates the relative directory with every missing parent. 0 or -1.
int make_dirs(const std::string &rel) {
    // For "a/b" this makes "a" first and then "a/b", since mkdir creates one level at a time. rel
    // must not be empty: the loop would still run once and mkdir would fail on the empty name.
    // Levels made before a failure stay.
    size_t pos = 0;
    while (pos <= rel.size()) {
        size_t end = rel.find('/', pos);
        if (end == std::string::npos) end = rel.size();
        std::string level = rel.substr(0, end);
        // A level that exists already is fine as long as it is a real directory. This is the usual
        // case for the second directory below a common parent.
        if (mkdir(level.c_str(), 0777) != 0) {
            struct stat st;
            // A link in the way is refused: the tree would be written wherever it points.
            if (errno != EEXIST || lstat(level.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                return -1;
        }
        pos = end + 1;
    }
    return 0;
}

// The source directory: slot >= 1 for a remote one, -1 for the local one.
Directory &source_dir(int slot) {
    return slot >= 0 ? g_listing.rdir[slot] : g_listing.local;
}

// The connections besides the parent's that a command of `files` files uses: none for one
// file, or with `parallel-transfers` 1.
int pool_connections(int64_t files) {
    // With a setting of 4, three files use 3 connections and ten files use 4. The smaller number
    // is picked in 64 bits, so a huge file count cannot overflow the int.
    if (g_set.parallel_transfers <= 1 || files < 2) return 0;
    return int(std::min<int64_t>(g_set.parallel_transfers, files));
}

// A download whose local file exists may need a question, which only the parent can ask.
bool needs_parent(int direction, const std::string &local_dir, const std::string &name) {
    // Unattended commands ask nothing and uploads are not checked here, so workers may take all of
    // those files.
    if (direction != XFER_RECEIVE || g_core.unattended) return false;
    std::string path = local_dir;
    path_append(&path, name);
    struct stat st;
    // lstat sees the name itself, so a symbolic link whose target is gone counts as existing too.
    // An empty local_dir means the bare name in the current directory.
    return lstat(local_dir.empty() ? name.c_str() : path.c_str(), &st) == 0;
}

// The server's reason for a file it refused, for the control-connection view: the dialogue of
// the pool's connections is not shown there.
void report_refusal(const PoolResult &r, int direction, std::string_view name) {
    // The pool's callers use this after report_transfer. It adds nothing when the worker sent back
    // no refusal text.
    if (r.rc == Outcome::done || r.refusal.empty()) return;
    std::string what = (direction == XFER_RECEIVE ? "RETR " : "STOR ") + sanitize_text(name);
    cc_log("[-]%s", msgf(M_NOTE_REFUSED, what.c_str(), sanitize_text(r.refusal).c_str()).c_str());
}

}  // namespace

// Fills in the fields that every transfer needs and leaves the rest at their defaults. Callers
// working from marked listing entries set listed themselves afterwards.
FileJob file_job(int direction, std::string_view remote, const std::string &rpath,
                 std::string_view local, const std::string &local_dir, int64_t size,
                 const std::tm *time, TransferRecord *totals, int nfiles, int *handled) {
    FileJob j;
    j.direction = direction;
    j.remote_name = remote;
    j.remote_dir = rpath;
    j.local_name = local;
    j.local_dir = local_dir;
    j.size = size;
    j.time = time;
    j.totals = totals;
    j.nfiles = nfiles;
    j.handled = handled;
    return j;
}

// Moves the marked files of the current panel directory, through the pool when pool_connections
// grants workers and one by one otherwise. Only a file that ended done loses its mark, so running
// the command again takes up the skipped, failed and untried ones. The return value is the outcome
// of the last file tried, or stopped.
static Outcome transfer_marked_files(int direction) {
    bool down = direction == XFER_RECEIVE;
    int slot = down ? g_listing.rdir_cur : -1;
    const Directory &src = down ? g_listing.rdir[slot] : g_listing.local;
    int count = src.count;
    int nfiles = 0;
    int64_t bytes = 0;
    // The sums are needed before the first byte moves: the file count decides between pool and
    // single connection, and the bytes become the size of the command's record.
    for (const FileEntry &fe : src.entries)
        if (marked_file(fe)) {
            nfiles++;
            bytes += static_cast<int64_t>(fe.size);
        }
    g_user.tell(Notice::busy, message(M_STARTING_TRANSFER));
    std::string rpath = current_remote_dir().path;
    // If the server does not enter the directory, nothing is transferred and g_ops.last_tally is
    // not written.
    Outcome rc = set_server_dir(rpath);
    if (rc != Outcome::done) return rc;

    TransferRecord totals = job_totals(bytes);
    int handled = 0;
    Tally tally;
    if (int pool = pool_connections(nfiles); pool > 0) {
        std::vector<PoolTask> tasks;
        // index[k] is the listing entry of task k. The two numbers drift apart because unmarked
        // and refused entries get no task: with entries 0 and 2 marked, index is {0, 2}. Both
        // vectors must be extended together.
        std::vector<int> index;
        for (int i = 0; i < count; i++) {
            const FileEntry &fe = source_dir(slot).entries[size_t(i)];
            if (!marked_file(fe)) continue;
            if (down && !plain_local_name(fe.name)) {
                refuse_name(fe.name, &tally);
                continue;
            }
            PoolTask t;
            t.direction = direction;
            t.remote_dir = rpath;
            t.remote_name = fe.name;
            t.local_name = down ? local_download_name(fe.name) : std::string(fe.name);
            t.size = static_cast<int64_t>(fe.size);
            t.time = entry_tm(fe);
            // The local name has to be settled by now, as this looks for that very file on disk.
            t.parent_only = needs_parent(direction, "", t.local_name);
            tasks.push_back(std::move(t));
            index.push_back(i);
        }
        std::vector<PoolResult> results;
        // A stop before any file had begun is a stop all the same.
        if (pool_run(tasks, &results, pool, &totals, &handled)) tally.stopped = true;
        for (size_t k = 0; k < tasks.size(); k++) {
            // A file that never started is neither counted nor unmarked, so it waits for the next
            // run.
            if (!results[k].attempted) continue;
            FileEntry fe = source_dir(slot).entries[size_t(index[k])];
            rc = results[k].rc;
            if (down) describe(source_dir(slot), index[k], "");
            tally_add(&tally, rc, fe.name);
            if (rc == Outcome::done) {
                set_marked(&source_dir(slot), index[k], false);
            } else {
                report_transfer(rc, fe.name);
                report_refusal(results[k], direction, fe.name);
            }
        }
        // The loop leaves the outcome of the last attempted task, which may well be done although
        // the user stopped the command. The stop has to win.
        if (tally.stopped) rc = Outcome::stopped;
        set_site_title();
        report_tally(tally);
        g_ops.last_tally = tally;
        return rc;
    }
    for (int i = 0; i < count; i++) {
        FileEntry fe = source_dir(slot).entries[size_t(i)];
        if (!marked_file(fe)) continue;
        if (down && !plain_local_name(fe.name)) {
            refuse_name(fe.name, &tally);
            continue;
        }
        int64_t size = static_cast<int64_t>(fe.size);
        // The job is given the address of this value, so it must live until transfer_file has
        // returned.
        std::tm when = entry_tm(fe);
        if (down) {
            FileJob j = file_job(XFER_RECEIVE, fe.name, rpath, local_download_name(fe.name), "",
                                 size, &when, &totals, nfiles, &handled);
            j.listed = true;
            rc = transfer_file(j);
            describe(source_dir(slot), i, "");
        } else {
            rc = transfer_file(file_job(XFER_SEND, fe.name, rpath, fe.name, "", size, &when,
                                        &totals, nfiles, &handled));
        }
        // A stopped file is counted before the loop ends, which also sets the tally's stopped
        // flag. The files after it keep their marks.
        tally_add(&tally, rc, fe.name);
        if (rc == Outcome::done) {
            set_marked(&source_dir(slot), i, false);
        } else {
            report_transfer(rc, fe.name);
            if (rc == Outcome::stopped) break;
        }
    }
    set_site_title();
    report_tally(tally);
    g_ops.last_tally = tally;
    return rc;
}

// The work sits in a function of its own so that the log batch is closed on every path, including
// the early return when the directory cannot be entered.
Outcome transfer_marked(int direction) {
    transfer_log_begin_batch();
    Outcome rc = transfer_marked_files(direction);
    transfer_log_end_batch();
    return rc;
}

// Handles the panel's transfer key: marked files go first, as a batch, and only without any does
// the file under the cursor count. The view and the unattended flag are changed along the way, so
// each return after such a change has to put them back.
void transfer_current(int direction) {
    if (!g_ftp.set_up) return;
    int view = g_core.view;
    bool down = direction == XFER_RECEIVE;
    if (g_ftp_hooks.record_history) g_ftp_hooks.record_history(g_ftp.site);
    const Directory &src = down ? current_remote_dir() : g_listing.local;
    int files = 1;
    // Cleared at the start because transfer_marked can return before it stores a tally. The
    // closing line would then show the counts of an earlier command.
    g_ops.last_tally = Tally{};
    if (holds_marked_files(src)) {
        int question = down ? M_REALLY_TRANSFER_FROM : M_REALLY_TRANSFER_TO;
        if (g_user.ask(DLG_QUESTION, msgf(question), nullptr) != 1) return;
        // A batch runs without a question for each file. This also makes needs_parent answer
        // false, so no task is held back for the parent's connection.
        bool was = g_core.unattended;
        g_core.unattended = true;
        ignore(transfer_marked(direction));
        g_core.unattended = was;
        // The exact number does not matter: anything above 1 makes closing_line give counts
        // instead of a name.
        files = 2;
    } else {
        // In an empty directory no cursor position is valid, and this keeps the index below within
        // bounds.
        if (src.cursor < 0 || src.cursor >= src.count) return;
        FileEntry fe = src.entries[src.cursor];
        // A link may name a file: its RETR says whether it does.
        if ((fe.flags & FE_FILE) == 0 && (fe.flags & (FE_LINK | FE_DIR)) != FE_LINK) return;
        char answer[kNameAnswerSize];
        set_field(answer, sizeof answer, fe.name);
        int prompt = down ? M_ENTER_RETRIEVE_AS : M_ENTER_UPLOAD_AS;
        if (g_user.input(msgf(prompt), answer, sizeof answer, 0) != EDIT_OK || answer[0] == '\0')
            return;
        bool was = g_core.unattended;
        // The user has just answered a prompt and is there to decide about an existing file, so
        // questions are allowed even if the command began unattended.
        g_core.unattended = false;
        g_user.tell(Notice::busy, message(M_STARTING_TRANSFER));
        std::string rpath = current_remote_dir().path;
        if (Outcome r = set_server_dir(rpath); r != Outcome::done) {
            tell_failure(r, direction, rpath);
            g_core.unattended = was;
            g_core.view = view;
            return;
        }
        int64_t size = static_cast<int64_t>(fe.size);
        std::tm when = entry_tm(fe);
        TransferRecord totals = job_totals(size);
        int handled = 0;
        Outcome rc;
        // The typed answer names the file at its destination. For a download that is the local
        // name, passed through local_download_name; for an upload it is the remote name, used as
        // typed.
        if (down)
            rc = transfer_file(file_job(XFER_RECEIVE, fe.name, rpath, local_download_name(answer),
                                        "", size, &when, &totals, 1, &handled));
        else
            rc = transfer_file(
                file_job(XFER_SEND, answer, rpath, fe.name, "", size, &when, &totals, 1, &handled));
        set_site_title();
        // Messages speak of the remote name in both directions: the listed one for a download, the
        // typed one for an upload.
        std::string_view name = down ? std::string_view(fe.name) : std::string_view(answer);
        report_transfer(rc, name);
        tally_add(&g_ops.last_tally, rc, name);
        tell_failure(rc, direction, name);
        g_core.unattended = was;
        if (down) describe(src, src.cursor, "");
    }
    bell_and_pause(g_ops.last_tally, files);
    // The transfer screen was current while the bytes moved; the panel comes back.
    g_core.view = view;
    // Only the side that received files is read again. The null name leaves the cursor of the
    // remote panel where the new listing puts it.
    if (down)
        reread_local();
    else
        refresh_after_upload(nullptr);
}

// Whether the cached directory in slot takes part in a tree download, and, keeping the tree,
// the local subdirectory its files go to, made here (a directory that cannot be made is left
// out and said so).
static bool tree_download_dir(size_t slot, bool keep_tree, const std::string &top,
                              std::string *sub) {
    const std::string path = g_listing.rdir[slot].path;
    sub->clear();
    // Without marked files there is nothing to fetch, and a mark still standing on this directory
    // in its parent's listing is cleared in passing.
    if (!holds_marked_files(g_listing.rdir[slot])) {
        unmark_in_parent(path);
        return false;
    }
    // Flat downloads take marked files from every cached directory, even outside top, and *sub
    // stays empty for the current local directory. Keeping the tree limits the walk to top and
    // what lies below it.
    if (!keep_tree) return true;
    if (!in_subtree(path, top)) return false;
    if (!local_subdir(path, top, sub)) {
        refuse_name(path, nullptr);
        return false;
    }
    // An empty *sub is top itself, whose files go to the current directory. There is nothing to
    // make, and make_dirs would fail on an empty path.
    if (!sub->empty() && make_dirs(*sub) != 0) {
        std::string shown = sanitize_text(*sub);
        cc_log("%s", msgf(M_RESP_CANT_CREATE_DIRECTORY, shown.c_str()).c_str());
        if (!g_core.unattended)
            g_user.tell(Notice::warning, msgf(M_CANT_CREATE_DIRECTORY, shown.c_str()));
        return false;
    }
    return true;
}

// download_marked_tree on several connections: the queue is the same walk over the cache, the
// local directories are made before any file is handed out, and the marks and counts follow
// from each file's outcome as they do on one connection.
static Outcome download_tree_pool(bool keep_tree, int pool, int64_t bytes) {
    std::string top = current_remote_dir().path;
    TransferRecord totals = job_totals(bytes);
    int handled = 0;
    Tally tally;
    std::set<std::string> written;
    // Leads from a task back to its cache entry, with refs[k] belonging to tasks[k]. The
    // subdirectory is kept for describe, which runs after the pool has finished.
    struct Ref {
        size_t slot;
        int entry;
        std::string sub;
    };
    std::vector<PoolTask> tasks;
    std::vector<Ref> refs;
    for (size_t slot = 1; slot < g_listing.rdir.size(); slot++) {
        std::string path = g_listing.rdir[slot].path;
        std::string sub;
        if (!tree_download_dir(slot, keep_tree, top, &sub)) continue;
        int count = g_listing.rdir[slot].count;
        for (int i = 0; i < count; i++) {
            const FileEntry &fe = g_listing.rdir[slot].entries[i];
            if (!marked_file(fe)) continue;
            if (!plain_local_name(fe.name)) {
                refuse_name(fe.name, &tally);
                continue;
            }
            std::string local_name = local_download_name(fe.name);
            // The name is claimed when the file is queued, so two workers can never write the same
            // local file. If /a/x and /b/x are both marked, the one in the lower slot is queued as
            // x; the other counts as skipped and keeps its mark. That holds even if the first one
            // fails later.
            if (!keep_tree && !written.insert(local_name).second) {
                cc_log(
                    "%s",
                    msgf(M_RESP_NAME_TAKEN, sanitize_text(path + "/" + fe.name).c_str()).c_str());
                tally_add(&tally, Outcome::skipped, fe.name);
                continue;
            }
            PoolTask t;
            t.direction = XFER_RECEIVE;
            t.remote_dir = path;
            t.remote_name = fe.name;
            t.local_dir = sub;
            t.local_name = local_name;
            t.size = static_cast<int64_t>(fe.size);
            t.time = entry_tm(fe);
            // tree_download_dir has already made the local directory, so the check looks at the
            // place the file will really go to.
            t.parent_only = needs_parent(XFER_RECEIVE, sub, local_name);
            tasks.push_back(std::move(t));
            refs.push_back(Ref{slot, i, sub});
        }
    }
    std::vector<PoolResult> results;
    bool stopped = pool_run(tasks, &results, pool, &totals, &handled);
    Outcome rc = Outcome::done;
    // The outcome of each directory's last file, in queue order, as on one connection.
    std::vector<std::optional<Outcome>> last(g_listing.rdir.size());
    for (size_t k = 0; k < tasks.size(); k++) {
        if (!results[k].attempted) continue;
        const Ref &r = refs[k];
        FileEntry fe = g_listing.rdir[r.slot].entries[size_t(r.entry)];
        rc = results[k].rc;
        // Each later file of the directory overwrites the value, so the last attempted one
        // remains.
        last[r.slot] = rc;
        tally_add(&tally, rc, fe.name);
        describe(g_listing.rdir[r.slot], r.entry, r.sub);
        // Unlike transfer_marked_files, a skipped or refused file loses its mark here too. Failed
        // and stopped ones keep theirs for another try.
        if (rc == Outcome::done || rc == Outcome::skipped || rc == Outcome::refused)
            set_marked(&g_listing.rdir[r.slot], r.entry, false);
        if (rc != Outcome::done) {
            report_transfer(rc, fe.name);
            report_refusal(results[k], XFER_RECEIVE, fe.name);
        }
    }
    // A directory without an attempted file holds an empty optional, which does not equal done, so
    // its own mark stays.
    for (size_t slot = 1; slot < last.size(); slot++)
        if (last[slot] == Outcome::done) unmark_in_parent(g_listing.rdir[slot].path);
    if (stopped) tally.stopped = true;
    if (tally.stopped) rc = Outcome::stopped;
    set_site_title();
    report_tally(tally);
    g_ops.last_tally = tally;
    return rc;
}

// Walks the cache slot by slot on one connection, unless pool_connections grants workers and
// download_tree_pool takes over. The server's directory is changed once per slot, and the files in
// it follow in listing order.
static Outcome download_marked_tree(bool keep_tree) {
    if (g_ftp_hooks.record_history) g_ftp_hooks.record_history(g_ftp.site);
    MarkedStats stats = marked_statistics(keep_tree);
    if (int pool = pool_connections(static_cast<int64_t>(stats.files)); pool > 0)
        return download_tree_pool(keep_tree, pool, static_cast<int64_t>(stats.bytes));
    std::string top = current_remote_dir().path;
    TransferRecord totals = job_totals(static_cast<int64_t>(stats.bytes));
    int handled = 0;
    int nfiles = static_cast<int>(stats.files);
    Outcome rc = Outcome::done;
    bool stop = false;
    Tally tally;
    // Not keeping the tree, every file lands in one directory: a name this download has
    // written already is never replaced by another directory's file of that name.
    std::set<std::string> written;
    for (size_t slot = 1; slot < g_listing.rdir.size() && !stop; slot++) {
        std::string path = g_listing.rdir[slot].path;
        std::string sub;
        if (!tree_download_dir(slot, keep_tree, top, &sub)) continue;
        Outcome r = set_server_dir(path);
        // A directory the server refuses is left out; anything else ends the command.
        if (r == Outcome::refused) continue;
        // The break leaves only the walk: the tally of what was moved so far is still reported and
        // stored below.
        if (r != Outcome::done) {
            rc = r;
            break;
        }

        // Stays empty when no file here gets as far as a transfer or a name clash. The directory
        // then keeps its own mark.
        std::optional<Outcome> last;
        int count = g_listing.rdir[slot].count;
        for (int i = 0; i < count; i++) {
            FileEntry fe = g_listing.rdir[slot].entries[i];
            if (!marked_file(fe)) continue;
            if (!plain_local_name(fe.name)) {
                refuse_name(fe.name, &tally);
                continue;
            }
            std::string local_name = local_download_name(fe.name);
            if (!keep_tree && written.count(local_name) != 0) {
                cc_log(
                    "%s",
                    msgf(M_RESP_NAME_TAKEN, sanitize_text(path + "/" + fe.name).c_str()).c_str());
                tally_add(&tally, Outcome::skipped, fe.name);
                // A clash counts as this directory's latest outcome, so when it comes last the
                // directory stays marked in its parent.
                last = Outcome::skipped;
                continue;
            }
            std::tm when = entry_tm(fe);
            FileJob j = file_job(XFER_RECEIVE, fe.name, path, local_name, sub,
                                 static_cast<int64_t>(fe.size), &when, &totals, nfiles, &handled);
            j.listed = true;
            last = transfer_file(j);
            // A failed or refused file claims its name as well. A stopped one does not, but that
            // ends the walk anyway.
            if (!keep_tree && *last != Outcome::stopped) written.insert(local_name);
            rc = *last;
            tally_add(&tally, rc, fe.name);
            describe(g_listing.rdir[slot], i, sub);
            if (rc == Outcome::done || rc == Outcome::skipped || rc == Outcome::refused)
                set_marked(&g_listing.rdir[slot], i, false);
            if (rc != Outcome::done) report_transfer(rc, fe.name);
            // Two loops have to end: break leaves this one, and stop keeps the outer one from
            // entering the next slot.
            if (rc == Outcome::stopped) {
                stop = true;
                break;
            }
        }
        if (last == Outcome::done) unmark_in_parent(path);
    }
    set_site_title();
    report_tally(tally);
    g_ops.last_tally = tally;
    return rc;
}

Outcome download_tree(bool keep_tree) {
    transfer_log_begin_batch();
    Outcome rc = download_marked_tree(keep_tree);
    transfer_log_end_batch();
    return rc;
}

void download_all_dirs() {
    if (!g_ftp.set_up) return;
    int view = g_core.view;
    MarkedStats s = marked_statistics(true);
    if (s.files == 0) {
        g_user.tell(Notice::info, msgf(M_NO_MARKED_FILES));
        return;
    }
    std::string text = msgf(M_KEEP_TREE_INTACT, static_cast<int>(s.files), static_cast<int>(s.dirs),
                            format_size_trimmed(s.bytes));
    int button = g_user.ask(0, text, message(M_KEEP_TREE2));
    // Button 0 cancels, button 2 puts all files into one directory, and any other keeps the tree.
    if (button == 0) return;
    bool was = g_core.unattended;
    g_core.unattended = true;
    ignore(download_tree(button != 2));
    g_core.unattended = was;
    bell_and_pause(g_ops.last_tally, 2);
    g_core.view = view;
    reread_local();
}

void download_by_name() {
    if (!g_ftp.set_up) return;
    int view = g_core.view;
    char remote[kNameAnswerSize] = "";
    if (g_user.input(msgf(M_FILE_TO_DOWNLOAD), remote, sizeof remote, 0) != EDIT_OK) return;
    // Typed backslashes count as separators, so "pub\a.txt" becomes "pub/a.txt" and the suggested
    // local name is "a.txt".
    replace_char(remote, '\\', '/');
    const char *slash = strrchr(remote, '/');
    char local[kNameAnswerSize];
    set_field(local, sizeof local, slash ? slash + 1 : remote);
    if (g_user.input(msgf(M_ENTER_RETRIEVE_AS), local, sizeof local, 0) != EDIT_OK ||
        remote[0] == '\0' || local[0] == '\0')
        return;
    bool was = g_core.unattended;
    g_core.unattended = false;
    std::string rpath = current_remote_dir().path;
    Outcome cwd = set_server_dir(rpath);
    if (cwd != Outcome::done) tell_failure(cwd, XFER_RECEIVE, rpath);
    if (cwd == Outcome::done) {
        // A typed name has no listing entry to take size and time from, so the job gets size 0 and
        // the current local time.
        time_t now = time(nullptr);
        std::tm when{};
        localtime_r(&now, &when);
        TransferRecord totals = job_totals(0);
        int handled = 0;
        Outcome rc = transfer_file(
            file_job(XFER_RECEIVE, remote, rpath, local, "", 0, &when, &totals, 1, &handled));
        report_transfer(rc, remote);
        Tally t;
        tally_add(&t, rc, remote);
        g_ops.last_tally = t;
        tell_failure(rc, XFER_RECEIVE, remote);
        set_site_title();
        bell_and_pause(t, 1);
        g_core.view = view;
        reread_local();
    }
    g_core.unattended = was;
    g_core.view = view;
}

// A refused file counts as failed, and so does a stopped one, which also sets the stopped flag.
// That flag is never cleared here, so it outlasts later files, while last and last_name always
// describe the newest one.
void tally_add(Tally *t, Outcome rc, std::string_view name) {
    t->last = rc;
    t->last_name = name;
    if (rc == Outcome::done) {
        t->done++;
    } else if (rc == Outcome::skipped) {
        t->skipped++;
    } else {
        t->failed++;
        t->failed_names.emplace_back(name);
        if (rc == Outcome::stopped) t->stopped = true;
    }
}

// The done message shows g_ftp.last_rate, so it belongs right after the transfer it reports. The
// batch commands call this only for files that did not end done; the single-file ones call it for
// every outcome.
void report_transfer(Outcome rc, std::string_view name) {
    std::string shown = sanitize_text(name);
    switch (rc) {
        case Outcome::done:
            cc_log("%s", msgf(M_RESP_TRANSFER_DONE, g_ftp.last_rate).c_str());
            break;
        case Outcome::skipped:
            cc_log("%s", msgf(M_RESP_TRANSFER_SKIPPED, shown.c_str()).c_str());
            break;
        case Outcome::stopped:
            cc_log("%s", msgf(M_RESP_TRANSFER_CANCELLED, shown.c_str()).c_str());
            break;
        default:
            cc_log("%s", msgf(M_RESP_TRANSFER_ERROR, shown.c_str()).c_str());
            break;
    }
}

void report_tally(const Tally &t) {
    cc_log("%s", msgf(M_RESP_TRANSFER_TALLY, t.done, t.skipped, t.failed).c_str());
    for (const std::string &name : t.failed_names)
        cc_log("%s", msgf(M_RESP_FAILED_NAME, sanitize_text(name).c_str()).c_str());
}

std::string closing_line(const Tally &t, int files) {
    if (files > 1)
        return msgf(t.stopped ? M_TRANSFER_TALLY_STOPPED : M_TRANSFER_TALLY, t.done, t.skipped,
                    t.failed);
    std::string shown = sanitize_text(t.last_name);
    // With nothing counted, t.last describes no file, so the line gives three zeros instead of
    // claiming an outcome.
    if (t.done + t.skipped + t.failed == 0) return msgf(M_TRANSFER_TALLY, 0, 0, 0);
    switch (t.last) {
        case Outcome::done:
            return message(M_TRANSFER_COMPLETED);
        case Outcome::skipped:
            return msgf(M_TRANSFER_SKIPPED_KEY, shown.c_str());
        case Outcome::stopped:
            return msgf(M_TRANSFER_STOPPED_KEY, shown.c_str());
        default:
            return msgf(M_TRANSFER_FAILED_KEY, shown.c_str());
    }
}

bool same_network(const NetAddr &a, const NetAddr &b) {
    // IPv4: the first three bytes; IPv6: the /64 prefix.
    size_t prefix = a.family == AF_INET6 ? 8 : 3;
    // The family is compared first, so an IPv4 and an IPv6 address never match whatever their
    // bytes are. IPv4 bytes 10, 1, 2, 7 and 10, 1, 2, 9 agree in the first three and match; 10, 1,
    // 3, 7 does not.
    return a.family == b.family && memcmp(a.bytes, b.bytes, prefix) == 0;
}

// Reads the remote panel again so that it shows the uploaded files. On the same network this
// happens unasked; otherwise the user decides. Without a current remote slot nothing is fetched,
// and a null name leaves out placing the cursor.
void refresh_after_upload(const char *name) {
    g_user.repaint();
    debug_log("refresh_after_upload: local %s, remote %s\n", addr_text(g_ftp.local_addr).c_str(),
              addr_text(g_ftp.peer_addr).c_str());
    bool same_net = same_network(g_ftp.local_addr, g_ftp.peer_addr);
    if (g_listing.rdir_cur >= 1 && (same_net || ask_yes_no(1, msgf(M_REREAD_REMOTE_DIR)) == 1)) {
        // This is a copy because retrieve_dir gets both the path and the very slot the path was
        // taken from.
        std::string path = current_remote_dir().path;
        if (set_server_dir(path) == Outcome::done &&
            retrieve_dir(path.c_str(), g_listing.rdir_cur) == Outcome::done && name != nullptr)
            place_cursor(&current_remote_dir(), name);
    }
    set_site_title();
}

}  // namespace vorn
