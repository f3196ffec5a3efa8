// The selection actions of the panels and the `information` action (see selection.h).
#include "ui/selection.h"

#include <cstring>
#include <string>

#include "base/actions.h"
#include "base/core_state.h"
#include "config/messages.h"
#include "ftp/site.h"
#include "listing/marks.h"
#include "ops/tree_walk.h"
#include "toolkit/clipboard.h"
#include "toolkit/keys.h"
#include "toolkit/screen.h"
#include "toolkit/util.h"
#include "ui/console_port.h"
#include "ui/dialogs.h"
#include "ui/draw.h"
#include "ui/panels.h"

namespace vorn {

namespace {

// Changes the marks of a panel's entries and reports on them. selection_action picks the remote or
// local Directory and hands each action to the marking functions; only selecting a single remote
// directory takes a longer path, which may ask the user and read the whole tree from the server
// first. That walk can move the cached directories, so code that runs after it fetches
// current_remote_dir again instead of keeping references.
constexpr int kRemoteFilterSize = 2048;
constexpr int kLocalFilterSize = 180;
constexpr int kDoneTune = 1;

int page_lines() {
    // Falls back to 25 rows when no screen size is known. The result, 20 for 25 rows, is the index
    // of the last panel line, counted from 0.
    int rows = video_rows() > 0 ? video_rows() : 25;
    return rows - 5;
}

void cursor_down(Directory *dir) {
    move_cursor(KEY_DOWN, &dir->top, &dir->cursor, dir->count, page_lines());
}

// Returns false only when the user declines the walk or the walk fails; the caller then leaves the
// cursor in place. A name that cannot be entered returns true, so the cursor moves on with nothing
// marked.
bool mark_remote_directory(int entry) {
    Directory &cur = current_remote_dir();
    FileEntry &d = cur.entries[entry];
    if (!enterable_name(d.name)) return true;
    std::string top = join_remote_path(cur.path, d.name);
    if (d.flags & FE_MARKED) {
        mark_subtree(top, false);
        set_marked(&cur, entry, false);
        return true;
    }
    bool walked = false;
    if (!subtree_complete(top)) {
        std::string shown = sanitize_text(top);
        if (message_box(DLG_QUESTION, "%s", msgf(M_WALK_TREE, shown.c_str()).c_str()) != 1)
            return false;
        // Copied because the walk may move the cache and leave d and cur dangling; top is a
        // separate string for the same reason.
        std::string name = d.name;
        int slot = g_listing.rdir_cur;
        bool was = g_core.unattended;
        // Set only for the walk and put back before the result is checked, so a failed walk also
        // leaves the old state, the current directory slot included.
        g_core.unattended = true;
        throttle_transients(true);
        Outcome rc = walk_tree(name);
        throttle_transients(false);
        g_core.unattended = was;
        g_listing.rdir_cur = slot;
        if (rc != Outcome::done) return false;
        sound_signal(kDoneTune);
        walked = true;
    }
    mark_subtree(top, true);
    // The walk may have moved the cache: find the entry again.
    Directory &again = current_remote_dir();
    if (entry < again.count) set_marked(&again, entry, true);
    if (g_core.console_open) refresh_view();
    if (walked) {
        MarkedStats s = marked_statistics(true);
        message_box(DLG_INFO, "%s",
                    msgf(M_MARKED_STATISTICS, static_cast<int>(s.files), static_cast<int>(s.dirs),
                         format_size_trimmed(s.bytes))
                        .c_str());
    }
    return true;
}

void select_one(bool remote) {
    Directory &dir = remote ? current_remote_dir() : g_listing.local;
    if (dir.cursor < 0 || dir.cursor >= dir.count) return;
    FileEntry &fe = dir.entries[dir.cursor];
    if (fe.flags & FE_FILE) {
        set_marked(&dir, dir.cursor, !(fe.flags & FE_MARKED));
    } else if (remote && (fe.flags & FE_DIR) && strcmp(fe.name, "..") != 0) {
        if (!mark_remote_directory(dir.cursor)) return;
    }
    // Fetched anew for the remote panel, since dir may no longer be valid after a walk. Local
    // directories and ".." are not marked but still move the cursor on.
    cursor_down(remote ? &current_remote_dir() : &g_listing.local);
}

void filter_action(bool remote, bool mark) {
    char buffer[kRemoteFilterSize] = "*";
    int size = remote ? kRemoteFilterSize : kLocalFilterSize;
    if (input_line(msgf(M_ENTER_SELECT_FILTER).c_str(), buffer, size, 0) != EDIT_OK) return;
    // Looked up only after the input, so that no reference is held while the dialog runs;
    // cancelling leaves the marks unchanged.
    Directory &dir = remote ? current_remote_dir() : g_listing.local;
    mark_matching(&dir, buffer, mark, remote || mark);
}

}  // namespace

bool selection_action(bool remote, int action) {
    Directory &dir = remote ? current_remote_dir() : g_listing.local;
    switch (action) {
        case ACT_SELECT:
            select_one(remote);
            return true;
        case ACT_SELECT_ALL:
            mark_matching(&dir, "*", true, true);
            return true;
        case ACT_DESELECT_ALL:
            mark_matching(&dir, "*", false, remote);
            return true;
        case ACT_SELECT_BY_FILTER:
            filter_action(remote, true);
            return true;
        case ACT_DESELECT_BY_FILTER:
            filter_action(remote, false);
            return true;
        case ACT_INVERT_SELECTION:
            toggle_marked_files(&dir);
            return true;
        case ACT_SELECT_ALLDIRS:
        case ACT_DESELECT_ALLDIRS:
            // Returning false tells the caller that the action was not handled, as whole-tree
            // marking exists only for the remote side.
            if (!remote) return false;
            mark_all_cached(action == ACT_SELECT_ALLDIRS);
            return true;
        default:
            return false;
    }
}

void information_action() {
    if (!g_ftp.set_up) return;
    MarkedStats s = marked_statistics(false);
    const Directory &dir = current_remote_dir();
    Site site = g_ftp.site;
    // Works on a copy of the site, so putting the shown directory into it does not alter the
    // connection's own pathname.
    set_field(site.pathname, dir.path);
    std::string file;
    if (dir.cursor >= 0 && dir.cursor < dir.count) file = dir.entries[dir.cursor].name;
    std::string url = compose_url(site, file, false);
    std::string shown = sanitize_text(url);
    std::string text = msgf(M_INFORMATION2, static_cast<int>(s.files), static_cast<int>(s.dirs),
                            format_size_trimmed(s.bytes), shown.c_str());
    // The dialog shows the sanitized text, but the clipboard gets the URL as composed; any answer
    // other than 1 copies nothing.
    if (message_box(DLG_QUESTION, "%s", text.c_str()) == 1) clip_put(url);
}

}  // namespace vorn
