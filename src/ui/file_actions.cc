// The file operation actions, user side (see file_actions.h).
#include "ui/file_actions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/actions.h"
#include "base/core_state.h"
#include "base/user_port.h"
#include "config/messages.h"
#include "config/settings.h"
#include "ftp/control.h"
#include "ftp/site.h"
#include "listing/directory.h"
#include "listing/marks.h"
#include "listing/temp_files.h"
#include "ops/file_ops.h"
#include "ops/transfers.h"
#include "toolkit/process.h"
#include "toolkit/util.h"
#include "ui/dialogs.h"
#include "ui/panels.h"
#include "ui/viewer.h"

namespace vorn {

namespace {

// Turns a panel command into a question, an operation and a report. An action takes its targets
// from the marks or from the entry under the cursor, asks for a name or a yes, and hands the work
// to the operation functions or to a system call. After a change the listing is refreshed and the
// cursor is placed by name where one is known. Failures come back as text and end up in a box,
// while a cancelled question ends the action silently. The listings are shared state, so the
// delete, rename and view actions copy names out of an entry before a call that could replace it.
constexpr int kRemoteInput = 2048;
constexpr int kCommandInput = 4096;
constexpr int kLocalInput = 180;
// In bytes and compared with >, so a remote file of exactly 524,288 bytes is fetched for viewing
// without a question, and one of 524,289 asks first.
constexpr uint64_t kViewAskAbove = 524288;
// 64 shifted left by 20 bits is 67,108,864 bytes, the limit handed to the reader that loads a
// local file whole into memory.
constexpr size_t kLocalViewMax = 64u << 20;
constexpr size_t kFailuresShown = 8;

// The entry under the cursor, or null (none, or the parent entry).
const FileEntry *cursor_entry(const Directory &d) {
    // An empty listing ends here too, since a cursor of 0 is not below a count of 0. The pointer
    // returned below leads into d.entries and holds only until those entries change.
    if (d.cursor < 0 || d.cursor >= d.count) return nullptr;
    const FileEntry &fe = d.entries[d.cursor];
    if (std::string_view(fe.name) == "..") return nullptr;
    return &fe;
}

// One box for every failure of a command, a few by name and then how many more.
void show_failures(const std::vector<DeleteFailure> &failures) {
    // Lets the delete actions call this unconditionally after their work.
    if (failures.empty()) return;
    std::string text;
    for (size_t i = 0; i < failures.size() && i < kFailuresShown; i++) {
        if (!text.empty()) text += '\n';
        text += msgf(M_DELETE_FAILED, failures[i].name.c_str(), failures[i].why.c_str());
    }
    // With 11 failures the loop writes 8 lines and this adds one that counts the other 3; with
    // exactly 8 nothing is added.
    if (failures.size() > kFailuresShown)
        text += "\n" + msgf(M_MORE_FAILURES, static_cast<int>(failures.size() - kFailuresShown));
    // The text goes through "%s" because file names and system messages may contain percent signs,
    // which must not be read as printf conversions.
    message_box(DLG_WARN, "%s", text.c_str());
}

// The server's reply gets a line of its own only when there is one; an empty reply leaves just the
// description of what failed.
void show_server_failure(const std::string &what, const std::string &reply) {
    std::string text = what;
    if (!reply.empty()) text += "\n" + msgf(M_SERVER_SAID, reply.c_str());
    message_box(DLG_WARN, "%s", text.c_str());
}

void show_local_failure(const std::string &what, const std::string &why) {
    message_box(DLG_WARN, "%s\n%s", what.c_str(), msgf(M_SYSTEM_SAID, why.c_str()).c_str());
}

// Asks for a name, pre-filled with start; false on Esc or an empty answer.
bool ask_name(int prompt, const char *start, char *buffer, int size) {
    // Cuts start to size - 1 bytes and always terminates it, so the editor begins with a valid
    // string. start must not point into buffer, because snprintf may not copy between overlapping
    // areas.
    snprintf(buffer, static_cast<size_t>(size), "%s", start);
    return input_line(msgf(prompt).c_str(), buffer, size, 0) == EDIT_OK && buffer[0] != '\0';
}

// The question before a delete: how many, or which one.
bool confirm_delete(int count, const char *name) {
    // A count of 0 selects the wording with the name, so callers pass 0 for the single entry under
    // the cursor; name is used only in that case.
    std::string text = count > 0 ? msgf(M_DELETE_MARKED, count) : msgf(M_DELETE_NAMED, name);
    return ask_unless_unattended(1, "%s", text.c_str()) == 1;
}

// Writes all of data to fd: 0, or -1 when it could not.
int write_all(int fd, const char *data, size_t size) {
    while (size > 0) {
        // write may take only part of the data: if it accepts 6 of 10 bytes, data moves on by 6
        // and the next pass offers the remaining 4. Empty data never gets here and counts as
        // success.
        ssize_t n = write(fd, data, size);
        // A signal that arrives before anything is written is no failure; the same bytes are
        // offered again.
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 is treated as an error as well, since retrying without progress could loop
        // for ever.
        if (n <= 0) return -1;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

void set_remote_title() {
    g_user.set_title(std::string(g_ftp.site.hostname) + " - " + current_remote_dir().path);
}

// Runs the external viewer on a file: the setting split into words, the path one more word.
void run_viewer(const std::string &path) {
    std::vector<std::string> argv;
    std::string why;
    // A setting without any word is refused like one that cannot be split, which guarantees that
    // argv[0] exists further down.
    if (split_command_line(g_set.text_viewer, &argv, &why) != 0 || argv.empty()) {
        message_box(DLG_WARN, "%s\n%s", msgf(M_CANT_RUN, g_set.text_viewer.c_str()).c_str(),
                    why.c_str());
        return;
    }
    // Appended after the split, so blanks or quotes in the path remain part of one argument.
    argv.push_back(path);
    // Only a program that could not be started is reported; any other result of the run is
    // ignored.
    if (run_program(argv) == kRunNotStarted)
        message_box(DLG_WARN, "%s", msgf(M_CANT_RUN, argv[0].c_str()).c_str());
}

}  // namespace

// Deletes the marked files or, when there are none, the entry under the cursor, which may be a
// directory. The cursor is not consulted while marked files exist.
void remote_delete_action() {
    Directory &d = current_remote_dir();
    std::vector<DeleteTarget> targets;
    // Marked entries go with DELE only: a marked directory is never removed with RMD.
    for (const FileEntry &fe : d.entries)
        if ((fe.flags & FE_MARKED) && !(fe.flags & FE_DIR)) targets.push_back({fe.name, false});
    bool marked = !targets.empty();
    std::string neighbour;
    if (!marked) {
        const FileEntry *fe = cursor_entry(d);
        if (fe == nullptr) return;
        targets.push_back({fe->name, (fe->flags & FE_DIR) != 0});
        // Has to be found before the delete, while the entry still has its place in the listing;
        // it is where the cursor goes after the refresh.
        neighbour = neighbour_name(d, d.cursor);
    }
    if (!confirm_delete(marked ? static_cast<int>(targets.size()) : 0, targets[0].name.c_str()))
        return;
    std::string path = d.path;
    if (marked) {
        ftp_set_view(VIEW_CC);
        g_user.repaint();
    }
    std::vector<DeleteFailure> failures;
    Outcome rc = remote_delete(path, targets, &failures);
    // Goes back to the remote panel whatever the outcome, and before the refresh and the failure
    // box.
    ftp_set_view(VIEW_REMOTE);
    // For marked files neighbour is still empty, so null is passed and no cursor name is asked
    // for.
    if (rc == Outcome::done) refresh_after_upload(neighbour.empty() ? nullptr : neighbour.c_str());
    show_failures(failures);
}

void remote_mkdir_action() {
    char name[kRemoteInput];
    if (!ask_name(M_MKDIR_ENTER_NAME, "", name, sizeof name)) return;
    g_user.tell(Notice::status, msgf(M_MKDIR_CREATING));
    std::string full = current_remote_dir().path;
    // Exactly one slash must separate the two parts: "/pub" and "new" give "/pub/new", while "/"
    // and "new" give "/new". An empty path is treated like the root.
    if (full.empty() || full.back() != '/') full += '/';
    full += name;
    std::string reply;
    Outcome rc = remote_mkdir(full, &reply);
    // Only a refusal is reported here with the server's reply; an outcome that is neither done nor
    // refused adds no box.
    if (rc == Outcome::done)
        refresh_after_upload(name);
    else if (rc == Outcome::refused)
        show_server_failure(msgf(M_CANT_CREATE_DIRECTORY, full.c_str()), reply);
}

void remote_rename_action() {
    const Directory &d = current_remote_dir();
    const FileEntry *fe = cursor_entry(d);
    if (fe == nullptr || !(fe->flags & (FE_FILE | FE_DIR | FE_LINK))) return;
    // Name and path are copied because fe and d refer to the listing, while the texts are still
    // needed after the prompt and the rename.
    std::string from = fe->name;
    std::string path = d.path;
    char to[kRemoteInput];
    // from is a std::string, so this compares contents: confirming the pre-filled name unchanged
    // sends nothing to the server.
    if (!ask_name(M_ENTER_NEWNAME, from.c_str(), to, sizeof to) || from == to) return;
    std::string reply;
    Outcome rc = remote_rename(path, from, to, &reply);
    if (rc == Outcome::done)
        refresh_after_upload(to);
    else if (rc == Outcome::refused)
        show_server_failure(msgf(M_RENAME_FAILED, from.c_str(), to), reply);
}

void quote_action() {
    char line[kCommandInput] = "";
    if (input_line(msgf(M_ENTER_VERBATIM_COMMAND).c_str(), line, sizeof line, 0) != EDIT_OK ||
        line[0] == '\0')
        return;
    // Switched before the command is sent, so that the log is already in view when the reply
    // arrives.
    ftp_set_view(VIEW_CC);
    g_user.tell(Notice::status, msgf(M_SENDING_VERBATIM_COMMAND));
    std::string reply;
    // The reply shows in the control-connection log; only a line that cannot be sent is told.
    if (send_verbatim(line, &reply) == Outcome::refused) message_box(DLG_WARN, "%s", reply.c_str());
}

// Shows the remote file under the cursor, inside the program or with the external viewer. Text
// already held for the entry is used as it is; otherwise the file is fetched first, after a
// question if it is large. Both viewers then work from the local copy in text.
void remote_view_action(bool external) {
    Directory &d = current_remote_dir();
    const FileEntry *fe = cursor_entry(d);
    if (fe == nullptr || (fe->flags & FE_DIR)) return;
    std::string name = fe->name;
    std::string text(entry_text(d, d.cursor));
    if (entry_text_of(d, d.cursor, TEXT_INDEX) == nullptr) {
        if (fe->size > kViewAskAbove &&
            ask_unless_unattended(
                0, "%s",
                msgf(M_TOO_BIG_FOR_INTVIEWER, name.c_str(), static_cast<int64_t>(fe->size))
                    .c_str()) != 1)
            return;
        // Replaces whatever text was taken from the entry above; any outcome but done stops before
        // a viewer opens.
        if (fetch_entry_text(g_listing.rdir_cur, d.cursor, &text) != Outcome::done) {
            message_box(DLG_WARN, "%s", msgf(M_ERROR_TRANSFERRING_FILE, name.c_str()).c_str());
            return;
        }
        set_remote_title();
    }
    if (!external) {
        view_text(text.data(), static_cast<int64_t>(text.size()), name.c_str());
        return;
    }
    std::string temp;
    int fd = make_temp_file(&temp);
    if (fd < 0) return;
    bool written = write_all(fd, text.data(), text.size()) == 0;
    close(fd);
    if (written) run_viewer(temp);
    // Reached after a failed write too, so the temporary file never outlives the action. The
    // viewer can rely on its path only until run_viewer returns.
    unlink(temp.c_str());
}

void save_listing_action() {
    char file[kRemoteInput] = "";
    if (input_line(msgf(M_ENTER_LISTING_FILENAME).c_str(), file, sizeof file, 0) != EDIT_OK ||
        file[0] == '\0')
        return;
    struct stat st;
    // A successful stat means the name is taken and needs a yes; when stat fails the save goes on
    // without a question.
    if (stat(file, &st) == 0 &&
        ask_unless_unattended(1, "%s", msgf(M_REALLY_OVERWRITE, file).c_str()) != 1)
        return;
    std::string text = listing_text(current_remote_dir(), g_ftp.site);
    // A short count is a failure just like an error: 4,000 bytes saved out of 5,000 must not be
    // announced as a saved listing.
    if (save_file(file, text.data(), static_cast<int64_t>(text.size())) !=
        static_cast<int64_t>(text.size())) {
        message_box(DLG_WARN, "%s", msgf(M_CANNOT_OPEN, file).c_str());
        return;
    }
    message_box(DLG_INFO, "%s", msgf(M_LISTING_SAVED).c_str());
}

// Hands the marked files, or the file under the cursor, to an external download command by way of
// a temporary list of addresses. The user sees and may edit the command before it runs.
void download_wget_action() {
    MarkedStats marked = marked_statistics(false);
    const Directory &d = current_remote_dir();
    const FileEntry *fe = cursor_entry(d);
    if (marked.files == 0 && (fe == nullptr || (fe->flags & FE_DIR))) return;
    bool passworded = site_has_password(g_ftp.site);
    if (passworded && !g_set.enable_passworded_wget) {
        message_box(DLG_INFO, "%s", msgf(M_PASSWORDED_WGET).c_str());
        return;
    }
    // fe may be null when files are marked, so only the branch for no marked files reads it; the
    // check at the top has ruled out null there.
    std::string question =
        marked.files == 0 ? msgf(M_WGET_DOWNLOAD_ONE, fe->name)
                          : msgf(M_WGET_DOWNLOAD_MANY, static_cast<int>(marked.files),
                                 static_cast<int>(marked.dirs), format_size_trimmed(marked.bytes));
    if (message_box(DLG_QUESTION, "%s", question.c_str()) != 1) return;
    std::string list = url_list_text(marked.files > 0, passworded);
    std::string temp;
    int fd = make_temp_file(&temp);
    if (fd < 0) return;
    bool written = write_all(fd, list.data(), list.size()) == 0;
    close(fd);
    char command[kCommandInput];
    // The test stops at a failed write, so the prompt appears only when the list is complete. Here
    // no program has been given the list yet, so it is removed at once.
    if (!written || !ask_name(M_CONFIRM_COMMAND, wget_command(g_set.launch_wget).c_str(), command,
                              sizeof command)) {
        unlink(temp.c_str());
        return;
    }
    // The list stays for the program, which may read it after vorn has ended; the start-up
    // sweep removes it later.
    if (run_program(wget_argv(command, temp)) == kRunNotStarted)
        message_box(DLG_WARN, "%s", msgf(M_CANT_RUN, "/bin/sh").c_str());
    if (marked.files > 0) mark_all_cached(false);
}

void load_descriptions_action() {
    // Needs more than one remote directory in the list and a current one other than the first.
    if (g_listing.rdir.size() <= 1 || g_listing.rdir_cur == 0) return;
    const Directory &d = current_remote_dir();
    const FileEntry *fe = cursor_entry(d);
    if (fe == nullptr) return;
    if (fe->flags & FE_DIR) {
        message_box(DLG_INFO, "%s", msgf(M_CANT_USE_DIR_AS_INDEX_FILE, fe->name).c_str());
        return;
    }
    if (message_box(DLG_QUESTION, "%s", msgf(M_LOAD_DESCRIPTIONS, fe->name).c_str()) != 1) return;
    ignore(attach_descriptions(d.cursor));
    // Also turns descriptions on if the user had hidden them, whatever attach_descriptions
    // returned.
    g_set.auto_fetch_descriptions = 1;
}

void hide_descriptions_action() {
    g_set.auto_fetch_descriptions = !g_set.auto_fetch_descriptions;
    g_user.repaint();
    // Runs only when the switch has just been turned on; turning it off needs no more than the
    // repaint.
    if (g_set.auto_fetch_descriptions && g_listing.rdir_cur >= 1) offer_descriptions();
}

// Deletes the marked local entries, directories included, or else the entry under the cursor. One
// failure does not stop the rest: if the second of three names fails, the third is still tried and
// the box names only the second.
void local_delete_action() {
    Directory &d = g_listing.local;
    std::vector<std::string> names;
    for (const FileEntry &fe : d.entries)
        if ((fe.flags & FE_MARKED) && std::string_view(fe.name) != "..") names.push_back(fe.name);
    bool marked = !names.empty();
    std::string neighbour;
    if (!marked) {
        const FileEntry *fe = cursor_entry(d);
        if (fe == nullptr) return;
        names.push_back(fe->name);
        neighbour = neighbour_name(d, d.cursor);
    }
    if (!confirm_delete(marked ? static_cast<int>(names.size()) : 0, names[0].c_str())) return;
    std::vector<DeleteFailure> failures;
    for (const std::string &name : names) {
        std::string why;
        if (local_delete(name.c_str(), &why) != 0) failures.push_back({name, why});
    }
    // Read again even after failures, because other names may already be gone from the disk.
    read_local_dir(nullptr);
    if (!neighbour.empty())
        place_cursor(&g_listing.local, neighbour.c_str());
    else
        g_listing.local.cursor = g_listing.local.top = 0;
    show_failures(failures);
}

void local_mkdir_action() {
    char name[kLocalInput];
    if (!ask_name(M_MKDIR_ENTER_NAME, "", name, sizeof name)) return;
    // The process's umask takes bits away from 0777: with a umask of 022 the directory gets 0755.
    // A relative name is created under the working directory.
    if (mkdir(name, 0777) != 0) {
        show_local_failure(msgf(M_CANT_CREATE_DIRECTORY, name), strerror(errno));
        return;
    }
    read_local_dir(nullptr);
    place_cursor(&g_listing.local, name);
}

void local_rename_action() {
    const FileEntry *fe = cursor_entry(g_listing.local);
    if (fe == nullptr) return;
    std::string from = fe->name;
    char to[kLocalInput];
    if (!ask_name(M_ENTER_NEWNAME, from.c_str(), to, sizeof to) || from == to) return;
    std::string why;
    if (local_rename(from.c_str(), to, &why) != 0) {
        show_local_failure(msgf(M_RENAME_FAILED, from.c_str(), to), why);
        return;
    }
    // The new name must be in the listing before place_cursor can look for it.
    read_local_dir(nullptr);
    place_cursor(&g_listing.local, to);
}

void local_view_action() {
    const FileEntry *fe = cursor_entry(g_listing.local);
    if (fe == nullptr || (fe->flags & FE_DIR)) return;
    std::string name = fe->name;
    std::string text, why;
    if (read_regular_file(name.c_str(), kLocalViewMax, &text, &why) != 0) {
        show_local_failure(msgf(M_CANT_READ_LOCAL, name.c_str()), why);
        return;
    }
    // An empty file opens no viewer and gives no message.
    if (!text.empty()) view_text(text.data(), static_cast<int64_t>(text.size()), name.c_str());
}

}  // namespace vorn
