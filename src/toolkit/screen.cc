// The screen state, the drawing operations on it, and the changed-cells-only update that
// turns it into escape sequences for the terminal.
#include "toolkit/screen.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "toolkit/keyboard.h"
#include "toolkit/platform/tty.h"
#include "toolkit/process.h"
#include "toolkit/util.h"

namespace vorn {

ScreenState g_screen;

namespace {

// PC colour order (blue = 1, red = 4) to ANSI order (red = 1, blue = 4).
const int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

size_t index_of(int row, int col) {
    return static_cast<size_t>(row) * static_cast<size_t>(g_screen.cols) + static_cast<size_t>(col);
}

// Before a cell is overwritten, the other half of a wide character it belongs to becomes a
// space, so a head is always followed by its tail and a tail preceded by its head.
void break_wide(int row, int col) {
    size_t i = index_of(row, col);
    if (g_screen.chars[i] == kCellWideTail && col > 0) g_screen.chars[i - 1] = U' ';
    if (col + 1 < g_screen.cols && g_screen.chars[i + 1] == kCellWideTail)
        g_screen.chars[i + 1] = U' ';
}

// The character a cell may hold: never a control character.
char32_t cell_char(char32_t cp) {
    return is_control_char(cp) ? U' ' : cp;
}

// Puts one character at (row, col); returns the cells it takes (0 for a zero-width one).
// Cells outside the screen are skipped; a wide character that does not fit at the right
// edge leaves a space there.
int put_char(char32_t cp, int row, int col, int attr) {
    cp = cell_char(cp);
    int w = char_width(cp);
    if (w == 0) return 0;
    if (row < 0 || row >= g_screen.rows) return w;
    for (int k = 0; k < w; k++) {
        int c = col + k;
        if (c < 0 || c >= g_screen.cols) continue;
        break_wide(row, c);
        size_t i = index_of(row, c);
        if (w == 2 && (col < 0 || col + 1 >= g_screen.cols))
            g_screen.chars[i] = U' ';  // half a wide character cannot be shown
        else
            g_screen.chars[i] = k == 0 ? cp : kCellWideTail;
        if (attr >= 0) g_screen.attrs[i] = static_cast<uint8_t>(attr);
    }
    return w;
}

// max_cells -1 writes the whole text; with pad the text is padded to max_cells.
int put_text(std::string_view text, int max_cells, bool pad, int row, int col, int attr) {
    int used = 0;
    for (size_t pos = 0; pos < text.size();) {
        size_t next = pos;
        char32_t cp = utf8_next(text, &next);
        int w = char_width(cell_char(cp));
        if (max_cells >= 0 && used + w > max_cells) break;
        used += put_char(cp, row, col + used, attr);
        pos = next;
    }
    if (pad)
        while (used < max_cells) used += put_char(U' ', row, col + used, attr);
    return used;
}

void create_state(int rows, int cols) {
    rows = std::max(rows, 1);
    cols = std::max(cols, 1);
    size_t n = static_cast<size_t>(rows) * static_cast<size_t>(cols);
    std::vector<char32_t> chars(n, U' ');
    std::vector<uint8_t> attrs(n, 7);
    if (!g_screen.chars.empty()) {
        int keep_rows = std::min(rows, g_screen.rows);
        int keep_cols = std::min(cols, g_screen.cols);
        for (int r = 0; r < keep_rows; r++) {
            for (int c = 0; c < keep_cols; c++) {
                size_t from = index_of(r, c);
                size_t to =
                    static_cast<size_t>(r) * static_cast<size_t>(cols) + static_cast<size_t>(c);
                chars[to] = g_screen.chars[from];
                attrs[to] = g_screen.attrs[from];
            }
            // A wide character cut at the new right edge loses its tail.
            size_t last = static_cast<size_t>(r) * static_cast<size_t>(cols) +
                          static_cast<size_t>(keep_cols - 1);
            if (keep_cols < g_screen.cols && keep_cols == cols &&
                g_screen.chars[index_of(r, keep_cols)] == kCellWideTail)
                chars[last] = U' ';
        }
        g_screen.cursor_row = std::min(g_screen.cursor_row, rows - 1);
        g_screen.cursor_col = std::min(g_screen.cursor_col, cols - 1);
    } else {
        g_screen.cursor_row = 0;
        g_screen.cursor_col = 0;
    }
    g_screen.chars.swap(chars);
    g_screen.attrs.swap(attrs);
    g_screen.shown_chars.assign(n, U' ');
    g_screen.shown_attrs.assign(n, 7);
    g_screen.rows = rows;
    g_screen.cols = cols;
}

void append_sgr(std::string *out, int attr) {
    int fg = attr & 15, bg = (attr >> 4) & 15;
    char buf[32];
    if (g_tty.linux_console) {
        // The console makes bold bright; it has no bright backgrounds of its own.
        std::snprintf(buf, sizeof buf, "\x1b[0;%s%d;%dm", (fg & 8) ? "1;" : "",
                      30 + kPcToAnsi[fg & 7], 40 + kPcToAnsi[bg & 7]);
    } else {
        std::snprintf(buf, sizeof buf, "\x1b[0;%d;%dm", ((fg & 8) ? 90 : 30) + kPcToAnsi[fg & 7],
                      ((bg & 8) ? 100 : 40) + kPcToAnsi[bg & 7]);
    }
    out->append(buf);
}

void append_cup(std::string *out, int row, int col) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", row + 1, col + 1);
    out->append(buf);
}

std::string cursor_sequence(bool visible) {
    if (g_tty.linux_console) return visible ? "\x1b[?25h\x1b[?0c" : "\x1b[?25l\x1b[?1c";
    return visible ? "\x1b[?25h" : "\x1b[?25l";
}

// The user's window title is pushed on the terminal's title stack when the screen is
// taken over and popped when it is given back (xterm window operations 22 and 23).
constexpr std::string_view kTitlePush = "\x1b[22;0t";
constexpr std::string_view kTitlePop = "\x1b[23;0t";

// What gives the terminal back: default colours, wrapping on, the user's screen (or, on a
// terminal without an alternate screen, a clear one with the cursor on its last row),
// cursor shown, the input modes off and the user's title.
std::string restore_sequence(int rows) {
    std::string s = "\x1b[0m\x1b[?7h";
    if (g_process.title_on) s += kTitlePop;
    if (g_tty.alt_screen) {
        s += "\x1b[?1049l";
    } else {
        char buf[32];
        std::snprintf(buf, sizeof buf, "\x1b[H\x1b[2J\x1b[%d;1H", rows);
        s += buf;
    }
    s += cursor_sequence(true);
    s += "\x1b[?2004l\x1b[?1036r";
    if (!g_tty.linux_console) s += "\x1b[>4m";
    return s;
}

// What takes the terminal over: the user's title saved (and ours shown again, when the
// screen is taken back after an external program or a stop), the alternate screen, no
// wrapping (writing the last column must not scroll) and default colours.
std::string take_over_sequence() {
    std::string on;
    if (g_process.title_on) {
        on += kTitlePush;
        if (!g_process.title.empty()) on += "\x1b]0;" + g_process.title + "\007";
    }
    if (g_tty.alt_screen) on += "\x1b[?1049h";
    on += "\x1b[?7l\x1b[0m";
    return on;
}

// Where the terminal's cursor was left by the last update (-1: not known).
int g_shown_cursor_row = -1, g_shown_cursor_col = -1;

}  // namespace

// ---- Life cycle --------------------------------------------------------------------

void video_init() {
    tty_setup();
    title_init();
}

void video_done() {}

void video_open() {
    tty_setup();
    key_mode_raw(1);
    int rows, cols;
    tty_size(&rows, &cols);
    if (!g_process.title_checked) title_init();
    tty_write(take_over_sequence());
    tty_set_restore(restore_sequence(rows));
    tty_set_resume(key_raw_modes_on() + take_over_sequence());
    tty_install_handlers();
    g_screen.cursor_hidden = false;
    video_cursor_visible(0);
    g_screen.chars.clear();
    g_screen.attrs.clear();
    create_state(rows, cols);
    g_screen.open = true;
    g_shown_cursor_row = g_shown_cursor_col = -1;
    video_update(1);
}

void video_title_changed() {
    if (g_screen.open) tty_set_resume(key_raw_modes_on() + take_over_sequence());
}

void video_close() {
    if (!g_screen.open) return;
    key_mode_raw(0);
    std::string back = restore_sequence(g_screen.rows);
    g_screen.chars.clear();
    g_screen.attrs.clear();
    g_screen.shown_chars.clear();
    g_screen.shown_attrs.clear();
    g_screen.open = false;
    g_screen.cursor_hidden = false;
    tty_write(back);
    tty_set_restore("");
    tty_set_resume("");
    tty_restore_now();
}

void video_resize(int rows, int cols) {
    create_state(rows, cols);
    if (g_screen.open) tty_set_restore(restore_sequence(g_screen.rows));
    g_shown_cursor_row = g_shown_cursor_col = -1;
    video_update(1);
}

// ---- Drawing -----------------------------------------------------------------------

void video_fill_chars(std::string_view text, int count, int row, int col) {
    size_t pos = 0;
    char32_t cp = text.empty() ? U' ' : utf8_next(text, &pos);
    if (char_width(cell_char(cp)) != 1) cp = U' ';  // a fill is one cell per character
    for (int k = 0; k < count; k++) put_char(cp, row, col + k, -1);
}

void video_fill_attrs(int attr, int count, int row, int col) {
    if (row < 0 || row >= g_screen.rows) return;
    int from = std::max(col, 0), to = std::min(col + count, g_screen.cols);
    for (int c = from; c < to; c++) g_screen.attrs[index_of(row, c)] = static_cast<uint8_t>(attr);
}

void video_fill(std::string_view text, int attr, int count, int row, int col) {
    video_fill_chars(text, count, row, col);
    video_fill_attrs(attr, count, row, col);
}

int video_put_text(std::string_view text, int row, int col) {
    return put_text(text, -1, false, row, col, -1);
}

int video_put_text(std::string_view text, int count, int row, int col) {
    return put_text(text, std::max(count, 0), true, row, col, -1);
}

int video_put_text_attr(std::string_view text, int row, int col, int attr) {
    return put_text(text, -1, false, row, col, attr);
}

int video_put_text_attr(std::string_view text, int count, int row, int col, int attr) {
    return put_text(text, std::max(count, 0), true, row, col, attr);
}

void video_put_cells(const char32_t *chars, const uint8_t *attrs, int count, int row, int col) {
    if (row < 0 || row >= g_screen.rows) return;
    for (int k = 0; k < count; k++) {
        int c = col + k;
        if (c < 0 || c >= g_screen.cols) continue;
        size_t i = index_of(row, c);
        char32_t cp = chars[k];
        if (cp != kCellWideTail) {
            break_wide(row, c);
            cp = cell_char(cp);
        }
        g_screen.chars[i] = cp;
        if (attrs != nullptr) g_screen.attrs[i] = attrs[k];
    }
}

void video_clear_box(int top, int left, int bottom, int right, int attr) {
    for (int r = top; r <= bottom; r++) video_fill(" ", attr, right - left + 1, r, left);
}

SavedRect *video_save(int top, int left, int bottom, int right) {
    debug_print("video_save: saved %d, %d, %d, %d\n", top, left, bottom, right);
    SavedRect *s = new SavedRect;
    s->top = top, s->left = left, s->bottom = bottom, s->right = right;
    int t = std::max(top, 0), l = std::max(left, 0);
    int b = std::min(bottom, g_screen.rows - 1), r = std::min(right, g_screen.cols - 1);
    if (t > b || l > r) return s;
    s->stored_top = t, s->stored_left = l;
    s->height = b - t + 1, s->width = r - l + 1;
    s->chars.reserve(static_cast<size_t>(s->width) * static_cast<size_t>(s->height));
    for (int row = t; row <= b; row++) {
        for (int c = l; c <= r; c++) {
            s->chars.push_back(g_screen.chars[index_of(row, c)]);
            s->attrs.push_back(g_screen.attrs[index_of(row, c)]);
        }
    }
    return s;
}

void video_restore(SavedRect *s) {
    if (s == nullptr) return;
    debug_print("video_restore: extracted %d, %d, %d, %d\n", s->top, s->left, s->bottom, s->right);
    for (int k = 0; k < s->height; k++) {
        int row = s->stored_top + k;
        if (row >= g_screen.rows) break;
        size_t from = static_cast<size_t>(k) * static_cast<size_t>(s->width);
        video_put_cells(s->chars.data() + from, s->attrs.data() + from, s->width, row,
                        s->stored_left);
    }
    delete s;
}

int video_rows() {
    return g_screen.rows;
}
int video_cols() {
    return g_screen.cols;
}

void video_set_cursor(int row, int col) {
    g_screen.cursor_row = row;
    g_screen.cursor_col = col;
}

void video_get_cursor(int *row, int *col) {
    *row = g_screen.cursor_row;
    *col = g_screen.cursor_col;
}

int video_cursor_visible(int flag) {
    bool was_visible = !g_screen.cursor_hidden;
    if (flag && g_screen.cursor_hidden) {
        g_screen.cursor_hidden = false;
        tty_write(cursor_sequence(true));
    } else if (!flag && !g_screen.cursor_hidden) {
        g_screen.cursor_hidden = true;
        tty_write(cursor_sequence(false));
    }
    return was_visible ? 1 : 0;
}

// ---- Update ------------------------------------------------------------------------

void video_update(int full) {
    if (g_screen.chars.empty()) return;
    std::string out;
    int cols = g_screen.cols;
    int last_attr = -1;
    bool wrote = false;
    int term_row = -1, term_col = -1;  // where the terminal's cursor is after the last run
    for (int row = 0; row < g_screen.rows; row++) {
        size_t base = index_of(row, 0);
        const char32_t *ch = g_screen.chars.data() + base;
        const uint8_t *at = g_screen.attrs.data() + base;
        const char32_t *sch = g_screen.shown_chars.data() + base;
        const uint8_t *sat = g_screen.shown_attrs.data() + base;
        int i = 0;
        while (i < cols) {
            if (!full) {
                while (i < cols && ch[i] == sch[i] && at[i] == sat[i]) i++;
                if (i >= cols) break;
                // A changed tail is drawn with its head.
                if (ch[i] == kCellWideTail && i > 0 && char_width(ch[i - 1]) == 2) i--;
            }
            int start = i;
            uint8_t attr = at[i];
            int end = i + 1;
            while (end < cols && (at[end] == attr || ch[end] == kCellWideTail)) end++;
            if (row != term_row || start != term_col) append_cup(&out, row, start);
            if (attr != last_attr) append_sgr(&out, attr), last_attr = attr;
            for (int c = start; c < end; c++) {
                char32_t cp = ch[c];
                if (cp == kCellWideTail) {
                    if (c > start && char_width(ch[c - 1]) == 2) continue;  // drawn by its head
                    cp = U' ';
                } else if (char_width(cp) == 2 && !(c + 1 < cols && ch[c + 1] == kCellWideTail)) {
                    cp = U' ';
                } else if (is_control_char(cp) || char_width(cp) == 0) {
                    cp = U' ';
                }
                utf8_append(&out, cp);
            }
            wrote = true;
            term_row = row;
            term_col = end < cols ? end : -1;  // at the last column the cursor stays put
            i = end;
        }
    }
    int crow = std::clamp(g_screen.cursor_row, 0, g_screen.rows - 1);
    int ccol = std::clamp(g_screen.cursor_col, 0, g_screen.cols - 1);
    if (wrote || crow != g_shown_cursor_row || ccol != g_shown_cursor_col) {
        append_cup(&out, crow, ccol);
        g_shown_cursor_row = crow, g_shown_cursor_col = ccol;
    }
    tty_write(out);
    g_screen.shown_chars = g_screen.chars;
    g_screen.shown_attrs = g_screen.attrs;
}

}  // namespace vorn
