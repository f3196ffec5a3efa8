// The bookmark lists (see bookmark_lists.h): what the user sees and presses; the tables and
// the file are the store's.
#include "ui/bookmark_lists.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/core_state.h"
#include "config/messages.h"
#include "config/settings.h"
#include "store/bookmarks.h"
#include "toolkit/keys.h"
#include "toolkit/screen.h"
#include "ui/dialogs.h"
#include "ui/help.h"
#include "ui/ui_private.h"

namespace vorn {

namespace {

constexpr int KEY_CTRL_E = 5;
constexpr size_t kShownBadLines = 3;  // one box each; the rest are counted in one more
constexpr int kNameSize = 128;

bool is_list_key(int key) {
    return key == KEY_UP || key == KEY_DOWN || key == KEY_PGUP || key == KEY_PGDN ||
           key == KEY_HOME || key == KEY_END;
}

int64_t folder_count() {
    return static_cast<int64_t>(g_bookmarks.folders.size());
}

int64_t mark_count(int64_t folder) {
    if (folder < 0 || folder >= folder_count()) return 0;
    return static_cast<int64_t>(g_bookmarks.folders[folder].marks.size());
}

int64_t total_marks() {
    int64_t n = 0;
    for (int64_t f = 0; f < folder_count(); f++) n += mark_count(f);
    return n;
}

void tell(int flags, const std::string &text) {
    message_box(flags, "%s", text.c_str());
}

// Tells what the last read found amiss; the list goes on with what could be read.
void tell_read_faults(bool tell_empty) {
    const Bookmarks &b = g_bookmarks;
    if (b.file_missing) {
        if (tell_empty) tell(DLG_INFO, msgf(M_NO_BOOKMARKS));
        return;
    }
    std::string path = bookmarks_path();
    size_t bad = b.bad_lines.size();
    for (size_t i = 0; i < bad && i < kShownBadLines; i++) {
        std::string where = "line " + std::to_string(b.bad_lines[i]) + " of " + path;
        tell(DLG_INFO, msgf(M_BAD_BOOKMARK_ENTRY, where.c_str()));
    }
    // A damaged file may hold thousands of bad lines: one box for all the others.
    if (bad > kShownBadLines)
        tell(DLG_INFO,
             msgf(M_BAD_BOOKMARK_LINES, static_cast<int>(bad - kShownBadLines), path.c_str()));
    if (tell_empty && total_marks() == 0) tell(DLG_INFO, msgf(M_EMPTY_BOOKMARKSLIST));
}

// Loads the file for one operation: 0, or 1 after saying why it cannot be read.
int load_bookmarks(bool tell_empty) {
    std::string why;
    if (read_bookmarks(&why) != 0) {
        tell(DLG_WARN, msgf(M_CANTOPENBOOKMARKS2, why.c_str()));
        return 1;
    }
    tell_read_faults(tell_empty);
    return 0;
}

// Writes changed tables (after the question when ask is set), then releases them.
// Returns 0, or 1 when the write failed (the old file then stays).
int finish_bookmarks(bool ask) {
    int rc = 0;
    if (g_bookmarks.changed &&
        (!ask || message_box(DLG_QUESTION, "%s", msgf(M_BOOKMARKS_CHANGED).c_str()) == 1)) {
        std::string why;
        if (write_bookmarks(&why) != 0) {
            tell(DLG_WARN, msgf(M_CANTOPENBOOKMARKS3, why.c_str()));
            rc = 1;
        }
    }
    release_bookmarks();
    return rc;
}

// Asks for a text with the catalogue prompt, starting from initial. Returns the editor's
// result (EDIT_OK with the answer in *out).
int ask_text(int prompt, std::string_view initial, std::string *out) {
    char buffer[kNameSize] = {};
    size_t n = std::min(initial.size(), sizeof buffer - 1);
    // Never cut inside a UTF-8 sequence: the editor wants valid text.
    while (n > 0 && n < initial.size() && (static_cast<unsigned char>(initial[n]) & 0xC0) == 0x80)
        n--;
    memcpy(buffer, initial.data(), n);
    int rc = input_line(message(prompt), buffer, sizeof buffer, 0);
    if (rc == EDIT_OK) *out = buffer;
    return rc;
}

void rename_folder_prompt(int64_t folder) {
    std::string name;
    if (ask_text(M_ENTER_FOLDER_TITLE, g_bookmarks.folders[folder].name, &name) == EDIT_OK)
        rename_folder(folder, name);
}

// Adds a folder the user names; returns its index, or -1.
int64_t new_folder_prompt() {
    std::string name;
    if (ask_text(M_NAME_FOLDER, "", &name) != EDIT_OK) return -1;
    return add_folder(name);
}

// Deletes the folder, asking first when it holds bookmarks. Returns 1 when it was deleted.
int delete_folder_prompt(int64_t folder) {
    if (mark_count(folder) > 0 &&
        message_box(DLG_QUESTION, "%s", msgf(M_DELETE_NONEMPTY_FOLDER).c_str()) != 1)
        return 0;
    return delete_folder(folder) == 0 ? 1 : 0;
}

// The folder chooser. Returns the folder chosen with Enter, or -1 (Esc, or a folder that
// takes no more). Folders may be renamed, added and deleted in it; *follow (a folder index,
// or -1) is kept on the same folder, and becomes -1 when that folder is deleted.
int64_t choose_folder(int64_t *follow) {
    ListBox box;
    list_box_open(&box);
    int64_t cursor = std::clamp<int64_t>(g_bookmarks.pos.folder_cursor, 0, folder_count() - 1);
    int64_t top = 0, result = -2;
    while (result == -2) {
        int64_t count = folder_count();
        cursor = std::clamp<int64_t>(cursor, 0, count - 1);
        int page = list_box_draw(message(M_SELECT_FOLDER));
        keep_cursor_shown(&top, cursor, count, page);
        for (int i = 0; i < page && top + i < count; i++)
            list_box_line(i, " " + g_bookmarks.folders[top + i].name, top + i == cursor);
        video_update(0);
        char32_t ch = 0;
        int key = ui_key(&ch);
        if (is_list_key(key)) {
            move_list_cursor(key, &top, &cursor, count, page);
            continue;
        }
        switch (key) {
            case KEY_CTRL_E:
                rename_folder_prompt(cursor);
                break;
            case KEY_INSERT: {
                int64_t f = new_folder_prompt();
                if (f >= 0) cursor = f;
                break;
            }
            case KEY_DELETE:
                if (delete_folder_prompt(cursor) == 1 && *follow >= 0) {
                    if (cursor == *follow)
                        *follow = -1;
                    else if (cursor < *follow)
                        (*follow)--;
                }
                break;
            case KEY_ENTER:
                if (folder_takes_more(cursor)) {
                    result = cursor;
                } else {
                    const BookmarkFolder &f = g_bookmarks.folders[cursor];
                    tell(DLG_WARN,
                         msgf(M_FOLDER_FULL, f.name.c_str(), static_cast<int>(f.marks.size())));
                    result = -1;
                }
                break;
            case KEY_ESC:
                result = -1;
                break;
            case KEY_RESIZE:
                list_box_resized(&box);
                break;
            default:
                break;
        }
    }
    list_box_close(&box);
    return result;
}

// Shows a bookmark of the tables: the store refused it when why is not empty.
void tell_unfit(const std::string &why) {
    tell(DLG_WARN, msgf(M_BOOKMARK_UNFIT, why.c_str()));
}

// One key of the folder list. Returns 1 when the list ends.
int folder_key(int key, int page) {
    BookmarkListPos &p = g_bookmarks.pos;
    int64_t count = folder_count();
    if (is_list_key(key)) {
        move_list_cursor(key, &p.folder_top, &p.folder_cursor, count, page);
        return 0;
    }
    switch (key) {
        case KEY_ENTER:
        case KEY_RIGHT:
            p.mode = 2;
            p.mark_cursor = p.mark_top = 0;
            break;
        case KEY_ESC:
            return 1;
        case KEY_CTRL_E:
            rename_folder_prompt(p.folder_cursor);
            break;
        case KEY_INSERT: {
            int64_t f = new_folder_prompt();
            if (f >= 0) p.folder_cursor = f;
            break;
        }
        case KEY_DELETE:
            delete_folder_prompt(p.folder_cursor);
            break;
        case 'U':
        case 'u':
        case KEY_CTRL_UP:
            p.folder_cursor = move_folder(p.folder_cursor, -1);
            break;
        case 'D':
        case 'd':
        case KEY_CTRL_DOWN:
            p.folder_cursor = move_folder(p.folder_cursor, +1);
            break;
        case KEY_F1:
            show_help(M_HLP_BOOKMARK1);
            break;
        default:
            break;
    }
    return 0;
}

// One key of the bookmarks of the current folder. Returns 1 when the list ends, with
// *chosen set when Enter chose a bookmark (copied into *pick).
int mark_key(int key, int page, Site *pick, bool *chosen) {
    BookmarkListPos &p = g_bookmarks.pos;
    const int64_t folder = p.folder_cursor;
    const int64_t count = mark_count(folder);
    const BookmarkRef ref{folder, p.mark_cursor};
    if (is_list_key(key)) {
        move_list_cursor(key, &p.mark_top, &p.mark_cursor, count, page);
        return 0;
    }
    switch (key) {
        case KEY_ESC:
        case KEY_LEFT:
            p.mode = 1;
            return 0;
        case KEY_INSERT: {
            Site s;
            init_site(&s);
            if (edit_site(&s) != EDIT_OK || s.hostname[0] == '\0') return 0;
            std::string why;
            int64_t at = insert_bookmark(folder, s, &why);
            if (at < 0)
                tell_unfit(why);
            else
                p.mark_cursor = at;
            return 0;
        }
        case '?':
        case KEY_F1:
            show_help(M_HLP_BOOKMARK2);
            return 0;
        default:
            break;
    }
    // The keys below act on the bookmark under the cursor: nothing in an empty folder.
    const Site *mark = bookmark_at(ref);
    if (mark == nullptr) return 0;
    switch (key) {
        case KEY_ENTER:
            *pick = *mark;
            *chosen = true;
            return 1;
        case KEY_CTRL_E: {
            Site s = *mark;
            if (edit_site(&s) != EDIT_OK) return 0;
            std::string why;
            if (edit_bookmark(ref, s, &why) != 0) tell_unfit(why);
            return 0;
        }
        case KEY_DELETE:
            if (message_box(DLG_QUESTION, "%s", msgf(M_DELETE_BOOKMARK1).c_str()) == 1)
                delete_bookmark(ref);
            return 0;
        case '<':
        case KEY_CTRL_LEFT: {
            int64_t follow = folder;
            int64_t to = choose_folder(&follow);
            if (follow < 0) {
                // The chooser deleted this folder, and the bookmark with it.
                p.mode = 1;
                return 0;
            }
            p.folder_cursor = follow;
            if (to >= 0 && to != follow && move_bookmark_to({follow, ref.index}, to) >= 0)
                p.mark_cursor = std::min(ref.index, mark_count(follow) - 1);
            return 0;
        }
        case 'U':
        case 'u':
        case KEY_CTRL_UP:
            p.mark_cursor = move_bookmark(ref, -1);
            return 0;
        case 'D':
        case 'd':
        case KEY_CTRL_DOWN:
            p.mark_cursor = move_bookmark(ref, +1);
            return 0;
        default:
            return 0;
    }
}

void draw_folders(int page) {
    BookmarkListPos &p = g_bookmarks.pos;
    int64_t count = folder_count();
    keep_cursor_shown(&p.folder_top, p.folder_cursor, count, page);
    for (int i = 0; i < page && p.folder_top + i < count; i++) {
        int64_t f = p.folder_top + i;
        list_box_line(i, "-> " + g_bookmarks.folders[f].name, f == p.folder_cursor);
    }
}

void draw_marks(int page) {
    BookmarkListPos &p = g_bookmarks.pos;
    const std::vector<Site> &marks = g_bookmarks.folders[p.folder_cursor].marks;
    int64_t count = static_cast<int64_t>(marks.size());
    keep_cursor_shown(&p.mark_top, p.mark_cursor, count, page);
    for (int i = 0; i < page && p.mark_top + i < count; i++) {
        int64_t k = p.mark_top + i;
        BookmarkLine line = bookmark_line(marks[k]);
        list_box_line(i, line.text, k == p.mark_cursor, 0, line.server_from, line.server_len);
    }
}

void paint_bookmark_item(const void *items, int index, int width, int offset, bool highlighted,
                         int row, int col) {
    const auto &sites = *static_cast<const std::vector<Site> *>(items);
    BookmarkLine line = bookmark_line(sites[static_cast<size_t>(index)]);
    paint_list_text(line.text, width, row, col, highlighted, offset, line.server_from,
                    line.server_len);
}

}  // namespace

BookmarkLine bookmark_line(const Site &site) {
    BookmarkLine line;
    std::string server = bookmark_server_text(site);
    std::string_view desc = site.description;
    desc.remove_prefix(std::min(desc.size(), desc.find_first_not_of(' ')));
    if (desc.empty()) {
        line.text = server;
        line.server_len = server.size();
    } else if (g_set.bmk_show_server_info) {
        line.text = " " + std::string(desc) + "   ";
        line.server_from = line.text.size();
        line.text += "[" + server + "]";
        line.server_len = server.size() + 2;
    } else {
        line.text = " " + std::string(desc);
    }
    return line;
}

int choose_bookmark(Site *site) {
    if (load_bookmarks(true) != 0) return 0;
    g_bookmarks.changed = false;
    BookmarkListPos &p = g_bookmarks.pos;
    ListBox box;
    list_box_open(&box);
    Site pick;
    bool chosen = false, done = false;
    while (!done) {
        p.folder_cursor = std::clamp<int64_t>(p.folder_cursor, 0, folder_count() - 1);
        p.mark_cursor = std::clamp<int64_t>(p.mark_cursor, 0,
                                            std::max<int64_t>(0, mark_count(p.folder_cursor) - 1));
        std::string title =
            p.mode == 2 ? msgf(M_FOLDER_TITLE, g_bookmarks.folders[p.folder_cursor].name.c_str())
                        : msgf(M_CURRENT_BOOKMARKS);
        int page = list_box_draw(title);
        if (p.mode == 2)
            draw_marks(page);
        else
            draw_folders(page);
        video_update(0);
        char32_t ch = 0;
        int key = ui_key(&ch);
        if (key == KEY_RESIZE)
            list_box_resized(&box);
        else
            done = (p.mode == 2 ? mark_key(key, page, &pick, &chosen) : folder_key(key, page)) == 1;
    }
    list_box_close(&box);
    if (g_hooks.redraw != nullptr) g_hooks.redraw();
    if (chosen) *site = pick;
    finish_bookmarks(true);
    return chosen ? 1 : 0;
}

int add_bookmark(const Site &site, std::string_view directory) {
    if (load_bookmarks(false) != 0) return 0;
    Site mark = bookmark_of_site(site, directory);
    // An anonymous login is kept as one, so that it takes the anonymous settings of the day.
    if (g_set.anonymous_name == mark.userid) {
        mark.userid[0] = '\0';
        mark.password[0] = '\0';
    }
    for (const BookmarkRef &ref : bookmarks_of_host(mark.hostname)) {
        const Site *old = bookmark_at(ref);
        if (g_set.save_bookmark_at_logoff ||
            message_box(DLG_QUESTION, "%s",
                        msgf(M_ALREADY_BOOKMARKED, old->hostname, old->pathname).c_str()) != 1) {
            release_bookmarks();
            return 0;
        }
    }
    if (std::string_view(mark.description).find_first_not_of(' ') == std::string_view::npos) {
        std::string desc;
        if (ask_text(M_ENTER_DESC, "", &desc) != EDIT_OK) {
            release_bookmarks();
            return 0;
        }
        set_field(mark.description, desc);
    }
    int64_t follow = -1;
    int64_t folder = choose_folder(&follow);
    int added = 0;
    if (folder >= 0) {
        std::string why;
        if (insert_bookmark(folder, mark, &why) < 0)
            tell_unfit(why);
        else
            added = 1;
    }
    // Folders renamed, added or deleted in the chooser are kept too.
    int rc = finish_bookmarks(false);
    return added == 1 && rc == 0 ? 1 : 0;
}

int choose_bookmark_by_word(std::string_view word, Site *site) {
    if (load_bookmarks(true) != 0) return 0;
    std::vector<BookmarkRef> refs = find_bookmarks(word);
    int rc = 0;
    if (refs.empty()) {
        std::string w(word);
        tell(DLG_WARN, msgf(M_BOOKMARK_NICKNAME, w.c_str()));
    } else {
        std::vector<Site> items;
        for (const BookmarkRef &r : refs) items.push_back(*bookmark_at(r));
        int k = choose_from_list(message(M_SELECT_BOOKMARK), &items, static_cast<int>(items.size()),
                                 paint_bookmark_item);
        if (k >= 0) {
            *site = items[static_cast<size_t>(k)];
            rc = 1;
        }
    }
    release_bookmarks();
    return rc;
}

}  // namespace vorn
