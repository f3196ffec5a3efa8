// Frames, strings, the message window, the elapsed-time field and list-cursor
// movement.
#include "ui/draw.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "config/colours.h"
#include "config/messages.h"
#include "toolkit/keys.h"
#include "toolkit/screen.h"
#include "toolkit/util.h"
#include "ui/ui_private.h"

namespace vorn {

// The callers' formats are checked where they are written (their printf attributes); this
// only passes them on.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
std::string vformat(const char *format, va_list ap) {
    // The result never exceeds 8191 bytes. vsnprintf returns the length the whole text would have
    // had, so 9000 must be cut down to what the buffer really holds.
    char buf[8192];
    int n = vsnprintf(buf, sizeof buf, format, ap);
    if (n < 0) return std::string();
    return std::string(buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1));
}
#pragma GCC diagnostic pop

// Always gives at least one line: an empty text gives one empty line, and "a\n" gives "a" and an
// empty one. The lines are views into text, which must outlive them.
std::vector<std::string_view> split_text_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (;;) {
        size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
}

// Draws and returns at once: it waits for no key and saves no cells, so the window stays until
// something else is drawn over it. It is no modal window and does not count in windows_open.
void message_window(const char *format, ...) {
    if (!g_screen.open) return;
    va_list ap;
    va_start(ap, format);
    std::string text = vformat(format, ap);
    va_end(ap);

    const int rows = video_rows(), cols = video_cols();
    std::vector<std::string_view> lines = split_text_lines(text);
    int n = static_cast<int>(lines.size());
    int w = 0;
    for (std::string_view l : lines) w = std::max(w, text_width(l));
    n = std::max(1, std::min(n, rows - 4));
    w = std::max(20, std::min(w, cols - 4));

    // One line of 30 cells on 80 by 24 gives rows 9 to 11 and columns 23 to 54, with the text on
    // row 10. There are no buttons, so the box is two rows lower in height than a dialog with the
    // same text.
    int top = (rows - n - 4) / 2, bottom = top + n + 1;
    int left = (cols - w - 4) / 2, right = left + w + 1;
    video_clear_box(top, left, bottom, right, colour(CLR_DIALOG_BOX_TEXT));
    draw_frame(top, left, bottom, right);
    // Only the lines that fit inside the box, each cut to its inner width.
    int inner = std::min(w, cols - 6);
    for (int j = 0; j < n && top + 1 + j < bottom; j++) {
        put_text_cells(lines[static_cast<size_t>(j)], inner, top + 1 + j, left + 1, false);
    }
    video_update(0);
}

void draw_frame(int top, int left, int bottom, int right) {
    // A rectangle less than two cells high or wide has no room for separate corners and is not
    // drawn. The inside is left as it is, so callers clear the box first.
    if (top >= bottom || left >= right) return;
    const char *hbar = message(M_HBAR), *vbar = message(M_VBAR);
    int inner = right - left - 1;
    if (inner > 0) {
        video_fill_chars(hbar, inner, top, left + 1);
        video_fill_chars(hbar, inner, bottom, left + 1);
    }
    for (int r = top + 1; r < bottom; r++) {
        video_fill_chars(vbar, 1, r, left);
        video_fill_chars(vbar, 1, r, right);
    }
    video_fill_chars(message(M_LU), 1, top, left);
    video_fill_chars(message(M_RU), 1, top, right);
    video_fill_chars(message(M_LD), 1, bottom, left);
    video_fill_chars(message(M_RD), 1, bottom, right);
}

void put_string(std::string_view text, int row, int col) {
    if (text.empty()) return;
    video_put_text(text, row, col);
}

int put_text_cells(std::string_view text, int cells, int row, int col, bool pad) {
    // Callers compute the width by subtraction and may arrive at zero or less on a small screen;
    // then nothing is drawn and 0 is returned.
    if (cells <= 0) return 0;
    std::string cut = pad ? fit_to_width(text, cells) : cut_to_width(text, cells);
    if (cut.empty()) return 0;
    return video_put_text(cut, row, col);
}

const char *month_name(int month) {
    if (month < 0 || month > 11) return "???";
    // Months count from 0 for January, and the lookup needs the twelve message numbers to follow
    // one another.
    return message(M_JAN + month);
}

void format_elapsed_time(int64_t seconds, char out[10]) {
    if (seconds < 0) seconds = 0;
    // 3599999 seconds are 999:59:59, the longest time that fits nine characters and the closing
    // zero.
    if (seconds > 3599999) seconds = 3599999;
    int h = static_cast<int>(seconds / 3600);
    int m = static_cast<int>(seconds / 60 % 60);
    int s = static_cast<int>(seconds % 60);
    if (h > 0) {
        snprintf(out, 10, "%3d:%02d:%02d", h, m, s);
    } else {
        // Without hours the field is still nine cells wide: 65 seconds give 1:05 with five blanks
        // before it, and 3725 give 1:02:05 with two. A new time therefore covers the old one
        // completely.
        snprintf(out, 10, "    %2d:%02d", m, s);
    }
}

void put_elapsed_time(int64_t seconds, int row, int col) {
    char field[10];
    format_elapsed_time(seconds, field);
    video_put_text(std::string_view(field, 9), row, col);
}

void move_cursor(int key, int *top, int *cursor, int count, int page) {
    // Works on copies, so a key that moves nothing returns with both of the caller's values
    // untouched.
    int c = *cursor, t = *top;
    // An empty list keeps cursor and top at 0 whatever the key.
    int last = std::max(0, count - 1);
    switch (key) {
        case KEY_HOME:
            c = 0;
            t = 0;
            break;
        case KEY_UP:
            c = std::max(0, c - 1);
            t = std::min(t, c);
            break;
        case KEY_PGUP:
            c = std::max(0, c - page);
            t = std::min(t, c);
            break;
        case KEY_END:
            c = last;
            t = std::max(0, count - page);
            break;
        case KEY_DOWN:
            c = std::min(last, c + 1);
            // Scrolls by one row, and only when the cursor passes the bottom: with a page of 10
            // and top 0, cursor 9 to 10 makes top 1.
            t = std::max(t, std::min(t + 1, c - page + 1));
            break;
        case KEY_PGDN:
            c = std::min(last, c + page);
            // Moves by a whole page and puts the cursor on the bottom row if it left the page:
            // from cursor 0 and top 0 with a page of 10 and 50 items, the cursor goes to 10 and
            // top to 1.
            t = std::max(t, c - page + 1);
            break;
        default:
            return;
    }
    *cursor = c;
    *top = std::max(0, t);
}

}  // namespace vorn
