// The framed box the bookmark and history lists share, its lines, and their cursors.
#include <algorithm>
#include <climits>
#include <string>

#include "config/colours.h"
#include "toolkit/screen.h"
#include "toolkit/util.h"
#include "ui/draw.h"
#include "ui/ui_private.h"

namespace vorn {

namespace {

// The frame stands at column 4 and the text at column 6, which leaves one blank cell between them.
constexpr int kTop = 2, kLeft = 4, kFirstRow = 3, kTextCol = 6;

int box_bottom() {
    return video_rows() - 2;
}

int box_right() {
    return video_cols() - 5;
}

// Bytes of text taken by its first `chars` characters.
size_t skip_chars(std::string_view text, int chars) {
    size_t pos = 0;
    for (int i = 0; i < chars && pos < text.size(); i++) utf8_next(text, &pos);
    return pos;
}

}  // namespace

// Keeps what the box will cover; list_box_close has to follow to put it back and to balance
// window_opened.
void list_box_open(ListBox *box) {
    window_opened();
    box->saved = video_save(kTop, kLeft, box_bottom(), box_right());
}

void list_box_close(ListBox *box) {
    video_restore(box->saved);
    box->saved = nullptr;
    video_update(0);
    window_closed();
}

// The corners are worked out from the new screen size, and the old saved area is exchanged for one
// that matches them.
void list_box_resized(ListBox *box) {
    box->saved = repaint_beneath(box->saved, kTop, kLeft, box_bottom(), box_right());
}

int list_box_draw(std::string_view title) {
    const int bottom = box_bottom(), right = box_right();
    video_clear_box(kTop, kLeft, bottom, right, colour(CLR_BOOKMARK_BACKGROUND));
    draw_frame(kTop, kLeft, bottom, right);
    const int inner = right - kLeft - 1;
    if (inner > 0) {
        int width = std::min(text_width(title), inner);
        // Centres the title on the top border. With 80 columns inner is 70, so a 10-cell title
        // starts at column 35.
        put_text_cells(title, width, kTop, kLeft + 1 + (inner - width) / 2, false);
    }
    return std::max(0, bottom - 1 - kFirstRow + 1);
}

// offset counts characters, while mark_from and mark_len count bytes of the whole text, not of the
// part shown.
void paint_list_text(std::string_view text, int width, int row, int col, bool pointer, int offset,
                     size_t mark_from, size_t mark_len) {
    if (width <= 0) return;
    video_fill_attrs(colour(pointer ? CLR_BOOKMARK_POINTER : CLR_BOOKMARK_BACKGROUND), width, row,
                     col);
    size_t start = skip_chars(text, std::max(0, offset));
    std::string_view shown = text.substr(start);
    put_text_cells(shown, width, row, col, true);
    size_t mark_end = std::min(text.size(), mark_from + mark_len);
    // Nothing to mark, or the mark has been scrolled out on the left.
    if (mark_len == 0 || mark_end <= start) return;
    // Keeps only the shown part of the mark. In ASCII text with offset 5 and a mark over bytes 3
    // to 8, from is 0 and four cells are coloured.
    size_t from = std::max(mark_from, start) - start;
    int lead = text_width(shown.substr(0, from));
    int cells = text_width(shown.substr(from, mark_end - start - from));
    cells = std::min(cells, width - lead);
    if (cells > 0)
        video_fill_attrs(colour(pointer ? CLR_BOOKMARK_HOSTPATH_POINTER : CLR_BOOKMARK_HOSTPATH),
                         cells, row, col + lead);
}

void list_box_line(int line, std::string_view text, bool pointer, int offset, size_t mark_from,
                   size_t mark_len) {
    // On 80 columns this gives 68 cells, columns 6 to 73, with one blank before the right border.
    paint_list_text(text, video_cols() - 12, kFirstRow + line, kTextCol, pointer, offset, mark_from,
                    mark_len);
}

// Moves top as little as needed. With 100 lines, page 20, top 0 and cursor 50, top becomes 31; it
// never passes 80, so the last page stays full.
void keep_cursor_shown(int64_t *top, int64_t cursor, int64_t count, int page) {
    page = std::max(1, page);
    if (*top > cursor) *top = cursor;
    if (cursor >= *top + page) *top = cursor - page + 1;
    *top = std::max<int64_t>(0, std::min(*top, std::max<int64_t>(0, count - page)));
    if (*top > cursor) *top = std::max<int64_t>(0, cursor);
}

void move_list_cursor(int key, int64_t *top, int64_t *cursor, int64_t count, int page) {
    // move_cursor works on int, so values are clamped to 0 through INT_MAX instead of wrapping
    // round.
    auto narrow = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, 0, INT_MAX)); };
    int t = narrow(*top), c = narrow(*cursor);
    move_cursor(key, &t, &c, narrow(count), std::max(1, page));
    *top = t;
    *cursor = c;
}

}  // namespace vorn
