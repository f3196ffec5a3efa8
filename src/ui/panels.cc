// The remote panel, the local panel and the control-connection view.
#include "ui/panels.h"

#include <algorithm>
#include <cstring>

#include "base/actions.h"
#include "base/core_state.h"
#include "config/colours.h"
#include "config/messages.h"
#include "config/settings.h"
#include "ftp/site.h"
#include "toolkit/screen.h"
#include "toolkit/util.h"
#include "ui/draw.h"
#include "ui/status_line.h"

namespace vorn {

// Turns directory listings and the control-connection lines into rows of the screen buffer.
// refresh_view picks the painter by g_core.view; for the two panels, separators lays down the
// frame rows first, then paint_line fills rows 2 to rows - 3 and footer takes the last row. The
// vertical scroll position lives in the Directory itself (top and cursor), while g_panels holds
// the remote mode, the horizontal offsets and the footer hint. The panel painters write only to
// the buffer and leave the update to refresh_view; paint_control_view does its own.
PanelState g_panels;

namespace {

// One catalogue glyph as UTF-8 text.
std::string glyph(int msg) {
    std::string s;
    utf8_append(&s, message_char(msg));
    return s;
}

std::tm panel_now() {
    if (g_panels.fixed_now) return g_panels.now;
    std::tm t{};
    time_t now = time(nullptr);
    localtime_r(&now, &t);
    return t;
}

// The part of a UTF-8 text behind its first `chars` characters; empty when the
// text has no more characters than that.
std::string_view skip_chars(std::string_view text, int chars) {
    // Counts characters, not bytes or display cells, so a multi-byte character is hidden whole; an
    // offset of 0 gives the text back unchanged.
    size_t pos = 0;
    for (int i = 0; i < chars && pos < text.size(); i++) utf8_next(text, &pos);
    return text.substr(pos);
}

// The end of a text that fits in `cells` display cells, never cut in a character.
std::string_view tail_cells(std::string_view text, int cells) {
    int total = text_width(text);
    size_t pos = 0;
    // Whole characters go from the front, so the result can be narrower than asked: of two 2-cell
    // characters in a space of 3, only the last one stays.
    while (total > cells && pos < text.size()) {
        total -= char_width(utf8_next(text, &pos));
    }
    return text.substr(pos);
}

// Blanks the first and last rows besides drawing the two bars, so it has to run before the status
// line and the footer are written.
void separators(int attr) {
    int rows = video_rows(), cols = video_cols();
    std::string bar = glyph(M_HBAR);
    video_fill(" ", attr, cols, 0, 0);
    video_fill(bar, attr, cols, 1, 0);
    video_fill(bar, attr, cols, rows - 2, 0);
    video_fill(" ", attr, cols, rows - 1, 0);
}

void paint_line(const Directory &dir, int e, int line, bool remote) {
    int row = line + 2, cols = video_cols();
    // Panel lines past the end of the listing are blanked; otherwise the entries of a longer
    // directory shown before would stay on screen.
    if (e < 0 || e >= dir.count) {
        video_fill(" ", colour(CLR_REGULAR_FILE), cols, row, 0);
        return;
    }
    const FileEntry &fe = dir.entries[e];
    bool cur = e == dir.cursor, marked = fe.flags & FE_MARKED, isdir = fe.flags & FE_DIR;
    static const int kColours[8] = {
        CLR_REGULAR_FILE, CLR_DIR,         CLR_MARKED,         CLR_MARKED_DIR,
        CLR_POINTER,      CLR_POINTER_DIR, CLR_POINTER_MARKED, CLR_POINTER_MARKED_DIR,
    };
    // The index is a sum of bits: cursor 4, marked 2, directory 1. A marked directory under the
    // cursor gives 7, CLR_POINTER_MARKED_DIR, so the order of the table must match these weights.
    int attr = colour(kColours[(cur ? 4 : 0) + (marked ? 2 : 0) + (isdir ? 1 : 0)]);
    int offset = remote ? g_panels.remote_offset : g_panels.local_offset;

    std::string text;
    int mode = remote ? g_panels.remote_mode : DIRMODE_COLUMNS;
    if (mode == DIRMODE_RAW) {
        // A directory read while the raw lines were not kept shows its columns instead.
        const char *raw = entry_text_of(dir, e, TEXT_RAW);
        if (raw || dir.raw_kept)
            text = skip_chars(raw ? raw : "", offset);
        else
            text = format_entry_columns(fe, offset, g_set.monochrome, panel_now());
    } else if (mode == DIRMODE_COLUMNS) {
        text = format_entry_columns(fe, offset, g_set.monochrome, panel_now());
    }
    video_put_text_attr(sanitize_text(text), cols, row, 0, attr);

    const char *description = entry_text_of(dir, e, TEXT_DESCRIPTION);
    if (remote && g_set.auto_fetch_descriptions && mode == DIRMODE_COLUMNS && description) {
        std::string_view desc = description;
        // Measured on the sanitized text because that is what was put on the row; the description
        // starts two cells behind it and is dropped when not even one cell is left.
        int len = std::min(text_width(sanitize_text(text)), cols);
        int room = cols - len - 2;
        if (room >= 1 && size_t(offset) <= desc.size()) {
            int dattr = colour(cur ? CLR_POINTER_DESC : CLR_FILE_DESCRIPTION);
            std::string shown = cut_to_width(sanitize_text(skip_chars(desc, offset)), room);
            video_put_text_attr(shown, row, len + 2, dattr);
        }
    }
}

// After the terminal shrinks the cursor may lie below the last panel line: bring it back
// into view the way placing the cursor does. A visible cursor is left where it is.
void keep_cursor_visible(Directory *dir) {
    int lines = video_rows() - 4;
    if (lines < 1 || dir->count <= 0) return;
    // The new top puts the cursor on the last panel line where possible. With 25 rows there are 21
    // lines, so cursor 30 with top 0 moves top to 10 and entries 10 to 30 show.
    if (dir->cursor < dir->top || dir->cursor >= dir->top + lines)
        dir->top = std::max(0, dir->cursor - (video_rows() - 5));
}

void footer(const std::string &text, int attr) {
    int rows = video_rows(), cols = video_cols();
    video_put_text_attr(sanitize_text(text), cols, rows - 1, 0, attr);
}

}  // namespace

std::string format_entry_columns(const FileEntry &fe, int offset, bool monochrome,
                                 const std::tm &now) {
    const std::tm t = entry_tm(fe);
    // A month outside 0 to 11 counts as January, so month_name is never asked for an index out of
    // range.
    int month = t.tm_mon >= 0 && t.tm_mon <= 11 ? t.tm_mon : 0;
    std::string name(skip_chars(fe.name ? fe.name : "", offset));
    const char *mark = monochrome ? ((fe.flags & FE_MARKED) ? "*" : " ") : "";
    std::string bar = glyph(M_VBAR);
    const char *size = format_size(fe.size);
    char head[128];
    // Age in calendar months, ignoring the day: seen from March 2024, October 2023 is 5 and shows
    // the time of day, August 2023 is 7 and shows the year. Dates in the future give a negative
    // age and also show the time.
    int64_t age = (int64_t(now.tm_year) * 12 + now.tm_mon) - (int64_t(t.tm_year) * 12 + month);
    // A cleared time (1 January 1900, midnight) means the listing gave no date, as for the
    // parent entry we add ourselves: the date columns stay blank rather than show 1900.
    bool no_date = t.tm_year == 0 && t.tm_mon == 0 && t.tm_mday == 1 && t.tm_hour == 0 &&
                   t.tm_min == 0 && t.tm_sec == 0;
    if (no_date) {
        // All three forms fill 12 cells before the size (month, day and either time or year, or
        // blanks), which keeps the size column aligned; a change to one format needs the same
        // width in the others.
        snprintf(head, sizeof head, "%12s %s ", "", size);
    } else if (age < 7) {
        snprintf(head, sizeof head, "%3s %2d %2d:%02d %s ", month_name(month), t.tm_mday, t.tm_hour,
                 t.tm_min, size);
    } else {
        snprintf(head, sizeof head, "%3s %2d  %4lld %s ", month_name(month), t.tm_mday,
                 (long long)t.tm_year + 1900, size);
    }
    return std::string(head) + bar + " " + mark + name;
}

void paint_remote_line(int e, int line) {
    paint_line(current_remote_dir(), e, line, true);
}

void paint_local_line(int e, int line) {
    paint_line(g_listing.local, e, line, false);
}

void paint_remote_view() {
    int rows = video_rows(), cols = video_cols();
    int attr = colour(CLR_STATUS);
    // Returns before current_remote_dir is asked for, so without a site only the empty panel and
    // the welcome footer are painted.
    if (!g_ftp.set_up) {
        video_clear_box(2, 0, rows - 3, cols - 1, colour(CLR_BACKGROUND));
        std::string version = std::string(" ") + kVornVersion + " ";
        footer(msgf(M_WELCOME, version.c_str()), attr);
        return;
    }
    Directory &dir = current_remote_dir();
    keep_cursor_visible(&dir);
    for (int i = 0; i <= rows - 5; i++) paint_remote_line(dir.top + i, i);
    std::string prefix = std::string(" ") + g_ftp.site.hostname + ":";
    std::string path = sanitize_text(dir.path ? dir.path : "");
    int room = cols - text_width(sanitize_text(prefix));
    std::string text;
    if (room >= text_width(path)) {
        text = prefix + path;
    } else if (room >= 4) {
        // The end of the path is kept, as it tells the user most about where they are. With 80
        // columns and a prefix of 20 cells, room is 60: a path of 70 cells becomes the dots and
        // its last 57 cells.
        text = prefix + "..." + std::string(tail_cells(path, room - 3));
    } else {
        // A host name that fills the line: cut it, keep the dots at the end.
        int keep = std::max(0, cols - 3);
        // The substr shortens the dots on a screen under 3 columns: with 2 columns, keep is 0 and
        // two dots are left.
        text =
            cut_to_width(sanitize_text(prefix), keep) + std::string("...").substr(0, cols - keep);
    }
    footer(text, attr);
    // The first screen after connecting says where the menu and help are, until a key.
    std::string hint = message(M_FIRST_SCREEN_HINT);
    int hint_width = text_width(hint);
    // The hint is right-aligned and shown only if two cells stay free between it and the path; the
    // path is not shortened for it.
    if (g_panels.hint && text_width(text) + hint_width + 2 <= cols)
        video_put_text_attr(hint, video_rows() - 1, cols - hint_width, attr);
}

void paint_local_view() {
    int rows = video_rows();
    Directory &dir = g_listing.local;
    keep_cursor_visible(&dir);
    for (int i = 0; i <= rows - 5; i++) paint_local_line(dir.top + i, i);
    footer(dir.path ? dir.path : "", colour(CLR_STATUS_LOCAL));
}

void paint_control_view() {
    int rows = video_rows(), cols = video_cols();
    int hattr = colour(CLR_CONTROLCONN_HEADER);
    int count = int(g_ftp.cc_lines.size());
    video_fill(" ", hattr, cols, 0, 0);
    video_put_text_attr(msgf(M_CCLINES, count), cols, 0, 0, hattr);
    video_fill(glyph(M_HBAR), hattr, cols, 1, 0);
    int first = g_ftp.cc_first_shown;
    if (first < 0) first = std::max(0, count + 2 - rows);
    for (int r = 2; r < rows; r++) {
        int k = first + r - 2;
        if (k < count) {
            std::string_view line = g_ftp.cc_lines[k];
            int attr = colour(CLR_CONTROLCONN_RESPLINE);
            // The three-character prefix only selects the colour and is removed before display;
            // lines without either prefix are shown whole in the response colour.
            if (line.substr(0, 3) == "(-)") {
                attr = colour(CLR_CONTROLCONN_COMMAND);
                line.remove_prefix(3);
            } else if (line.substr(0, 3) == "[-]") {
                attr = colour(CLR_CONTROLCONN_COMMENT);
                line.remove_prefix(3);
            }
            video_put_text_attr(sanitize_text(line), cols, r, 0, attr);
        } else {
            video_fill(" ", colour(CLR_CONTROLCONN_RESPLINE), cols, r, 0);
        }
    }
    video_update(0);
}

void refresh_view() {
    switch (g_core.view) {
        case VIEW_REMOTE:
            // The frame goes first because it overwrites row 0 and the footer row; the view and
            // the status line touch different rows, so their order does not matter.
            separators(colour(CLR_STATUS));
            paint_remote_view();
            paint_status_line(g_ftp.set_up ? &current_remote_dir() : nullptr, colour(CLR_STATUS));
            video_update(0);
            break;
        case VIEW_LOCAL:
            separators(colour(CLR_STATUS_LOCAL));
            paint_status_line(&g_listing.local, colour(CLR_STATUS_LOCAL));
            paint_local_view();
            video_update(0);
            break;
        case VIEW_CC:
            paint_control_view();
            break;
        // Other views, such as the transfer screen, are left as they are.
        default:
            break;
    }
}

void show_cursor_entry() {
    Directory &dir = current_remote_dir();
    int k = std::max(0, dir.cursor - (video_rows() - 5));
    // Changes top only, without painting. A top above k already shows the cursor unless the cursor
    // lies before it, so it stays: with 25 rows and cursor 30, k is 10, and a top of 15 is kept
    // while 5 becomes 10.
    if (dir.cursor < dir.top || dir.top <= k) dir.top = k;
}

}  // namespace vorn
