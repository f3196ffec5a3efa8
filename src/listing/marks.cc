// Marks and selection (see marks.h).
#include "listing/marks.h"

#include <cstring>
#include <string>
#include <vector>

#include "config/messages.h"
#include "core/actions.h"
#include "core/core.h"
#include "ftp/control.h"
#include "ftp/control_hooks.h"
#include "ftp/navigation.h"
#include "ftp/site.h"
#include "ftp/transfer.h"
#include "listing/wildcard.h"
#include "toolkit/clipboard.h"
#include "toolkit/keys.h"
#include "toolkit/screen.h"
#include "toolkit/util.h"
#include "ui/dialogs.h"
#include "ui/draw.h"
#include "ui/panels.h"

namespace vorn {

namespace {

constexpr int kRemoteFilterSize = 2048;
constexpr int kLocalFilterSize = 180;
constexpr int kDoneTune = 1;

bool is_dots(std::string_view name) {
    return name == "." || name == "..";
}

// A directory name a walk may join to its path: the path rules turn a backslash into '/'
// too, so either would let a listed name ("..\..", "/etc") lead the walk out of the subtree.
bool enterable_name(const char *name) {
    return !is_dots(name) && strpbrk(name, "/\\") == nullptr;
}

// A directory entry that a walk enters and a subtree counts.
bool walkable_dir(const FileEntry &fe) {
    return (fe.flags & FE_DIR) != 0 && enterable_name(fe.name);
}

int page_lines() {
    int rows = video_rows() > 0 ? video_rows() : 25;
    return rows - 5;
}

void cursor_down(Directory *dir) {
    move_cursor(KEY_DOWN, &dir->top, &dir->cursor, dir->count, page_lines());
}

void marked_stats_hook(int64_t *files, int64_t *dirs, uint64_t *bytes) {
    MarkedStats s = marked_statistics(false);
    *files = s.files;
    *dirs = s.dirs;
    *bytes = s.bytes;
}

int walk(std::string_view name, int depth) {
    int home = g_listing.rdir_cur;
    int rc = change_dir(name);
    if (rc != 0) return rc;
    int slot = g_listing.rdir_cur;
    // Names are copied first: walking below adds slots, and the cache array moves.
    std::vector<std::string> subdirs;
    for (const FileEntry &fe : g_listing.rdir[slot].entries)
        if (walkable_dir(fe)) subdirs.emplace_back(fe.name);
    std::string here = g_listing.rdir[slot].path;
    for (const std::string &sub : subdirs) {
        std::string path = join_remote_path(here, sub);
        if (depth + 1 >= kWalkDepthMax || path.size() > kWalkPathMax) {
            std::string shown = sanitize_text(path);
            cc_log("%s", msgf(M_RESP_TRANSFER_SKIPPED, shown.c_str()).c_str());
            debug_log("walk_tree: not entering %s (depth %d)\n", shown.c_str(), depth + 1);
            continue;
        }
        g_listing.rdir_cur = slot;
        rc = walk(sub, depth + 1);
        if (g_ftp_hooks.key_poll && g_ftp_hooks.key_poll() == kKeyEsc) rc = XFER_STOPPED;
        if (rc == XFER_FAILED || rc == XFER_STOPPED) break;
    }
    // Back where the walk came from; the directory is cached, so no command is sent.
    g_listing.rdir_cur = home;
    // A subdirectory the server refused was reported where it happened and is left out; only
    // a lost connection or the user's Esc make the walk fail.
    return rc == XFER_FAILED || rc == XFER_STOPPED ? rc : 0;
}

// `select` on a remote directory entry: marks or unmarks its whole subtree, reading the
// parts that are not cached yet. Returns false when the cursor is to stay.
bool mark_remote_directory(int entry) {
    Directory &cur = current_remote_dir();
    FileEntry &d = cur.entries[entry];
    if (!enterable_name(d.name)) return true;
    std::string top = join_remote_path(cur.path, d.name);
    if (d.flags & FE_MARKED) {
        mark_subtree(top, false);
        d.flags &= ~FE_MARKED;
        return true;
    }
    bool walked = false;
    if (!subtree_complete(top)) {
        std::string shown = sanitize_text(top);
        if (message_box(DLG_QUESTION, "%s", msgf(M_WALK_TREE, shown.c_str()).c_str()) != 1)
            return false;
        std::string name = d.name;
        int slot = g_listing.rdir_cur;
        bool was = g_core.unattended;
        g_core.unattended = true;
        int rc = walk_tree(name);
        g_core.unattended = was;
        g_listing.rdir_cur = slot;
        if (rc != 0) return false;
        sound_signal(kDoneTune);
        walked = true;
    }
    mark_subtree(top, true);
    // The walk may have moved the cache: find the entry again.
    Directory &again = current_remote_dir();
    if (entry < again.count) again.entries[entry].flags |= FE_MARKED;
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
        fe.flags ^= FE_MARKED;
    } else if (remote && (fe.flags & FE_DIR) && strcmp(fe.name, "..") != 0) {
        if (!mark_remote_directory(dir.cursor)) return;
    }
    cursor_down(remote ? &current_remote_dir() : &g_listing.local);
}

void filter_action(bool remote, bool mark) {
    char buffer[kRemoteFilterSize] = "*";
    int size = remote ? kRemoteFilterSize : kLocalFilterSize;
    if (input_line(msgf(M_ENTER_SELECT_FILTER).c_str(), buffer, size, 0) != EDIT_OK) return;
    Directory &dir = remote ? current_remote_dir() : g_listing.local;
    mark_matching(&dir, buffer, mark, remote || mark);
}

void toggle_files(Directory *dir) {
    for (FileEntry &fe : dir->entries)
        if (fe.flags & FE_FILE) fe.flags ^= FE_MARKED;
}

void all_cached(bool mark) {
    for (size_t i = 1; i < g_listing.rdir.size(); i++)
        for (FileEntry &fe : g_listing.rdir[i].entries) {
            if (mark && (fe.flags & FE_FILE)) fe.flags |= FE_MARKED;
            if (!mark) fe.flags &= ~FE_MARKED;
        }
}

}  // namespace

std::string join_remote_path(std::string_view dir, std::string_view name) {
    std::string path(dir);
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

bool in_subtree(std::string_view path, std::string_view top) {
    if (path.size() < top.size() || path.compare(0, top.size(), top) != 0) return false;
    if (!top.empty() && top.back() == '/') return true;
    return path.size() == top.size() || path[top.size()] == '/';
}

MarkedStats marked_statistics(bool subtree_only) {
    MarkedStats s;
    if (!g_ftp.set_up) return s;
    std::string top = current_remote_dir().path;
    for (size_t i = 1; i < g_listing.rdir.size(); i++) {
        const Directory &d = g_listing.rdir[i];
        if (subtree_only && !in_subtree(d.path, top)) continue;
        bool counted = false;
        for (const FileEntry &fe : d.entries) {
            if ((fe.flags & FE_MARKED) == 0 || (fe.flags & FE_DIR) != 0) continue;
            s.files++;
            s.bytes += fe.size;
            if (!counted) s.dirs++;
            counted = true;
        }
    }
    return s;
}

bool subtree_complete(std::string_view top) {
    bool any = false;
    for (size_t i = 1; i < g_listing.rdir.size(); i++) {
        const Directory &d = g_listing.rdir[i];
        if (!in_subtree(d.path, top)) continue;
        any = true;
        for (const FileEntry &fe : d.entries)
            if (walkable_dir(fe) && find_cached_dir(join_remote_path(d.path, fe.name).c_str()) < 1)
                return false;
    }
    return any;
}

void mark_matching(Directory *dir, std::string_view pattern, bool mark, bool files_only) {
    for (FileEntry &fe : dir->entries) {
        if (files_only && (fe.flags & FE_FILE) == 0) continue;
        if (!wildcard_match(pattern, fe.name)) continue;
        if (mark)
            fe.flags |= FE_MARKED;
        else
            fe.flags &= ~FE_MARKED;
    }
}

void mark_subtree(std::string_view top, bool mark) {
    for (size_t i = 1; i < g_listing.rdir.size(); i++) {
        Directory &d = g_listing.rdir[i];
        if (!in_subtree(d.path, top)) continue;
        for (FileEntry &fe : d.entries) {
            if (!mark) {
                fe.flags &= ~FE_MARKED;
            } else if ((fe.flags & (FE_DIR | FE_FILE)) != 0 && strcmp(fe.name, "..") != 0 &&
                       strcmp(fe.name, ".") != 0) {
                fe.flags |= FE_MARKED;
            }
        }
    }
}

int walk_tree(std::string_view name) {
    return walk(name, 0);
}

bool selection_action(bool remote, int action) {
    install_marks_hooks();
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
            toggle_files(&dir);
            return true;
        case ACT_SELECT_ALLDIRS:
        case ACT_DESELECT_ALLDIRS:
            if (!remote) return false;
            all_cached(action == ACT_SELECT_ALLDIRS);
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
    set_field(site.pathname, dir.path);
    std::string file;
    if (dir.cursor >= 0 && dir.cursor < dir.count) file = dir.entries[dir.cursor].name;
    std::string url = compose_url(site, file, false);
    std::string shown = sanitize_text(url);
    std::string text = msgf(M_INFORMATION2, static_cast<int>(s.files), static_cast<int>(s.dirs),
                            format_size_trimmed(s.bytes), shown.c_str());
    if (message_box(DLG_QUESTION, "%s", text.c_str()) == 1) clip_put(url);
}

void install_marks_hooks() {
    g_ftp_hooks.marked_stats = marked_stats_hook;
}

}  // namespace vorn
