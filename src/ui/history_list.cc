// The history lists (see history_list.h): what the user sees and presses; the entries, the
// cleaning and the file are the store's.
#include "ui/history_list.h"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "base/core_state.h"
#include "config/messages.h"
#include "config/settings.h"
#include "store/history.h"
#include "toolkit/keys.h"
#include "toolkit/screen.h"
#include "ui/dialogs.h"
#include "ui/help.h"
#include "ui/ui_private.h"

namespace vorn {

namespace {

// Lets the user pick a visited place from the loaded history, either by browsing sites and their
// entries or from the entries that match a word. The browser is a loop that clamps the cursors,
// draws the current list, reads a key and passes it to the handler for that list. Both choosers
// share g_history, which has to be loaded first and released last, so a chosen entry is copied out
// before the release. Deletions change the entries in memory and reach the file only if the user
// agrees at the end.
bool is_list_key(int key) {
    return key == KEY_UP || key == KEY_DOWN || key == KEY_PGUP || key == KEY_PGDN ||
           key == KEY_HOME || key == KEY_END;
}

// Counts are 64-bit but the messages take an int, so larger values are capped: 3,000,000,000
// becomes 2,147,483,647.
int as_int(int64_t n) {
    return static_cast<int>(std::min<int64_t>(n, INT_MAX));
}

void tell(int flags, const std::string &text) {
    message_box(flags, "%s", text.c_str());
}

// Reads the history for a list: 0, or 1 after saying that it cannot be read or is empty
// (the history is then released).
int load_history() {
    std::string why;
    if (read_history(&why) != 0) {
        tell(DLG_INFO, msgf(M_ERROR_READING_HISTORY, why.c_str()));
        release_history();
        return 1;
    }
    if (g_history.sites.empty()) {
        tell(DLG_INFO, msgf(M_EMPTY_HISTORY, g_set.history_file.c_str()));
        release_history();
        return 1;
    }
    // The history stays loaded on this path, and the caller has to release it.
    return 0;
}

// Rewrites the file from the entries kept; a failure leaves the old file and is told.
void save_history() {
    std::string why;
    if (write_history(&why) != 0) tell(DLG_WARN, msgf(M_CANTWRITE_HISTORY, why.c_str()));
}

// The cursor and first visible row of both lists. entry is a position within the current site's
// own list, not an index into g_history.entries, so it means nothing once site changes.
struct HistoryListPos {
    int mode = 1;  // 1 the sites, 2 the entries of the current site
    int64_t site = 0, site_top = 0;
    int64_t entry = 0, entry_top = 0;
};

int64_t site_count() {
    return static_cast<int64_t>(g_history.sites.size());
}

// One key of the site list. Returns 1 when the list ends.
int site_key(int key, int page, HistoryListPos *p) {
    if (is_list_key(key)) {
        move_list_cursor(key, &p->site_top, &p->site, site_count(), page);
        return 0;
    }
    switch (key) {
        case KEY_ENTER:
        case KEY_RIGHT:
            p->mode = 2;
            // The entry positions may stem from another site, so each visit starts at the top.
            p->entry = p->entry_top = 0;
            return 0;
        case KEY_ESC:
            return 1;
        case KEY_DELETE: {
            const HistorySite &s = g_history.sites[p->site];
            std::string text = msgf(M_HIST_DELETE_SITE, s.host.c_str(),
                                    as_int(static_cast<int64_t>(s.entries.size())));
            if (message_box(DLG_WARN | DLG_QUESTION, "%s", text.c_str()) != 1) return 0;
            delete_history_site(p->site);
            // An empty history has to end the list, because the next pass would take a reference
            // to a site that does not exist. Otherwise the cursor may now be one past the end,
            // which clamp_positions corrects before drawing.
            return site_count() == 0 ? 1 : 0;
        }
        case KEY_F1:
            show_help(M_HLP_HISTORY);
            return 0;
        default:
            return 0;
    }
}

// One key of the entries of the current site. Returns 1 when the list ends, with *chosen
// set when Enter chose an entry (its index in *pick).
int entry_key(int key, int page, HistoryListPos *p, int64_t *pick, bool *chosen) {
    const HistorySite &s = g_history.sites[p->site];
    const int64_t count = static_cast<int64_t>(s.entries.size());
    if (is_list_key(key)) {
        move_list_cursor(key, &p->entry_top, &p->entry, count, page);
        return 0;
    }
    switch (key) {
        case KEY_ENTER:
            *pick = s.entries[p->entry];
            *chosen = true;
            return 1;
        case KEY_ESC:
        case KEY_LEFT:
            p->mode = 1;
            return 0;
        case KEY_DELETE: {
            // Two steps: the row gives a position in s.entries, and the number stored there is the
            // index into g_history.entries. If row 2 holds 17, entry 17 is meant.
            const HistoryEntry &e = g_history.entries[s.entries[p->entry]];
            std::string text = msgf(M_HIST_DELETE_DIR, s.host.c_str(), e.path.c_str());
            if (message_box(DLG_QUESTION, "%s", text.c_str()) != 1) return 0;
            // On a result of 1 the entry list is left for the site list, and if no site remains
            // the whole list ends.
            if (delete_history_entry(p->site, p->entry) == 1) {
                p->mode = 1;
                if (site_count() == 0) return 1;
            }
            return 0;
        }
        case '?':
        case KEY_F1:
            show_help(M_HLP_HISTORY);
            return 0;
        default:
            return 0;
    }
}

void draw_sites(int page, HistoryListPos *p) {
    keep_cursor_shown(&p->site_top, p->site, site_count(), page);
    // Stops at the page or at the end of the data, whichever comes first: with 22 sites, a page of
    // 20 and site_top at 15, rows 0 to 6 show sites 15 to 21.
    for (int i = 0; i < page && p->site_top + i < site_count(); i++) {
        int64_t k = p->site_top + i;
        list_box_line(i, history_site_line(g_history.sites[k]), k == p->site);
    }
}

void draw_entries(int page, HistoryListPos *p) {
    const HistorySite &s = g_history.sites[p->site];
    int64_t count = static_cast<int64_t>(s.entries.size());
    keep_cursor_shown(&p->entry_top, p->entry, count, page);
    for (int i = 0; i < page && p->entry_top + i < count; i++) {
        int64_t k = p->entry_top + i;
        list_box_line(i, history_entry_line(g_history.entries[s.entries[k]]), k == p->entry);
    }
}

// Brings the cursors back inside their lists after a deletion.
void clamp_positions(HistoryListPos *p) {
    // The site comes first because the entry count below is looked up through it. With the cursor
    // on 4 and only 4 sites left it moves to 3; the inner max keeps the upper bound from falling
    // below 0, which std::clamp does not allow.
    p->site = std::clamp<int64_t>(p->site, 0, std::max<int64_t>(0, site_count() - 1));
    int64_t entries =
        site_count() > 0 ? static_cast<int64_t>(g_history.sites[p->site].entries.size()) : 0;
    p->entry = std::clamp<int64_t>(p->entry, 0, std::max<int64_t>(0, entries - 1));
}

void paint_history_item(const void *items, int index, int width, int offset, bool highlighted,
                        int row, int col) {
    // The list passes its items as an untyped pointer, so this painter fits only lists whose items
    // are a vector of std::string.
    const auto &lines = *static_cast<const std::vector<std::string> *>(items);
    paint_list_text(lines[static_cast<size_t>(index)], width, row, col, highlighted, offset, 0, 0);
}

}  // namespace

int choose_history(Site *site) {
    if (load_history() != 0) return 0;
    // The file holds the cleaned history from now on, whatever the list does.
    save_history();
    HistoryListPos p;
    // A negative result of the lookup becomes 0, so the cursor then starts on the first site.
    p.site = std::max<int64_t>(0, history_site_of_host(site->hostname));
    // Cleared after the rewrite above, so that the question at the end concerns only changes made
    // while the list was open.
    g_history.changed = false;
    ListBox box;
    list_box_open(&box);
    int64_t pick = -1;
    bool chosen = false, done = false;
    while (!done) {
        // Must run before the site is referenced below, since the last key may have deleted the
        // site or entry under the cursor.
        clamp_positions(&p);
        const HistorySite &s = g_history.sites[p.site];
        std::string title =
            p.mode == 2 ? msgf(M_HIST_HEADER2, s.host.c_str(),
                               as_int(static_cast<int64_t>(s.entries.size())))
                        : msgf(M_HIST_HEADER1, as_int(site_count()), as_int(history_entry_count()));
        int page = list_box_draw(title);
        if (p.mode == 2)
            draw_entries(page, &p);
        else
            draw_sites(page, &p);
        video_update(0);
        char32_t ch = 0;
        int key = ui_key(&ch);
        if (key == KEY_RESIZE)
            list_box_resized(&box);
        else
            done = (p.mode == 2 ? entry_key(key, page, &p, &pick, &chosen)
                                : site_key(key, page, &p)) == 1;
    }
    list_box_close(&box);
    if (g_hooks.redraw != nullptr) g_hooks.redraw();
    // Without a yes the file keeps the form written at the start, with the deleted entries still
    // in it.
    if (g_history.changed && message_box(DLG_QUESTION, "%s", msgf(M_SAVE_HISTORY).c_str()) == 1)
        save_history();
    // Copied before the release, since pick is an index into the loaded entries. Without a choice
    // *site stays untouched.
    if (chosen) *site = history_entry_site(g_history.entries[pick]);
    release_history();
    return chosen ? 1 : 0;
}

int choose_history_by_word(std::string_view word, Site *site) {
    if (load_history() != 0) return 0;
    std::vector<int64_t> found = find_history(word);
    int rc = 0;
    if (found.empty()) {
        // A string_view need not end in a null byte, which the message's C string argument
        // requires.
        std::string w(word);
        tell(DLG_WARN, msgf(M_HISTORY_NICKNAME, w.c_str()));
    } else {
        std::vector<std::string> lines;
        for (int64_t i : found) {
            const HistoryEntry &e = g_history.entries[i];
            lines.push_back(" " + e.host + ":" + e.path + " ");
        }
        // lines is built in the order of found, so the row chosen is also a position there: with
        // found holding 4 and 9, row 1 means entry 9. A negative result leaves *site alone and
        // returns 0.
        int k = choose_from_list(message(M_SELECT_HISTORY), &lines, static_cast<int>(lines.size()),
                                 paint_history_item);
        if (k >= 0) {
            Site s = history_entry_site(g_history.entries[found[static_cast<size_t>(k)]]);
            // Copied field by field, so whatever else the caller keeps in *site survives, unlike
            // in choose_history, which replaces the whole object.
            set_field(site->hostname, s.hostname);
            set_field(site->userid, s.userid);
            set_field(site->password, s.password);
            set_field(site->pathname, s.pathname);
            site->addr = s.addr;
            site->port = s.port;
            site->flags = s.flags;
            site->tls = s.tls;
            rc = 1;
        }
    }
    release_history();
    return rc;
}

}  // namespace vorn
