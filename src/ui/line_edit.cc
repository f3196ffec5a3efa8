// The single-line editor that every text entry uses: insert and overwrite,
// scrolling in display cells, the first-key rule, the shared history, hidden
// fields and the clipboard keys.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "config/messages.h"
#include "toolkit/clipboard.h"
#include "toolkit/keys.h"
#include "toolkit/screen.h"
#include "toolkit/util.h"
#include "ui/dialogs.h"
#include "ui/help.h"
#include "ui/ui_private.h"

namespace vorn {

namespace {

// The editor's text with its cursor and scroll counted in characters.
struct Editor {
    // Holds UTF-8 and never grows past room bytes, because type_char and load_text refuse or cut
    // what would not fit. The copy back into the caller's buffer relies on that.
    std::string text;
    size_t room;  // bytes the text may have (the buffer size minus the zero)
    int width;
    bool hidden;
    int cursor = 0, scroll = 0;
    bool insert = true;
    // True until the first key other than a resize has been handled. While it is set, typing,
    // Backspace or Delete clears the old text as a whole.
    bool first = true;
    // 0 means the user's own text is shown, and n means history entry n - 1 is shown.
    int hist_pos = 0;
    std::string saved;  // the text being edited when history browsing began
};

int char_count(const std::string &t) {
    int n = 0;
    for (size_t pos = 0; pos < t.size(); n++) utf8_next(t, &pos);
    return n;
}

// An index past the end gives the size of the text and a negative one gives 0, so callers may ask
// for the position after the last character.
size_t byte_at(const std::string &t, int index) {
    size_t pos = 0;
    for (int i = 0; i < index && pos < t.size(); i++) utf8_next(t, &pos);
    return pos;
}

// Display cells of the characters [from, to) as the field shows them.
int cells_between(const Editor &e, int from, int to) {
    // draw shows one star for each hidden character, so the width here is the plain character
    // count, whatever the real characters would take.
    if (e.hidden) return std::max(0, to - from);
    size_t a = byte_at(e.text, from), b = byte_at(e.text, to);
    return text_width(std::string_view(e.text).substr(a, b - a));
}

// The text cut to at most room bytes without splitting a character.
std::string cut_to_room(std::string_view text, size_t room) {
    // keep trails pos by one character and marks the last boundary that still fits. With room 4
    // and three ASCII letters followed by a two-byte character, pos reaches 5 and the result is
    // the three letters.
    size_t pos = 0, keep = 0;
    while (pos < text.size()) {
        utf8_next(text, &pos);
        if (pos > room) break;
        keep = pos;
    }
    return std::string(text.substr(0, keep));
}

// Replaces the whole text and puts the cursor at its end. The scroll is left as it was, so
// keep_cursor_visible has to run before the next draw.
void load_text(Editor *e, std::string_view text) {
    e->text = cut_to_room(text, e->room);
    e->cursor = char_count(e->text);
}

// Keeps the cursor inside the field: the screen cursor sits at most one cell
// past its last character, as the Right key leaves it.
void keep_cursor_visible(Editor *e) {
    if (e->scroll > e->cursor) e->scroll = e->cursor;
    while (e->scroll < e->cursor && cells_between(*e, e->scroll, e->cursor) > e->width) {
        // Steps of ten, but never past the cursor. With width 20, scroll 0 and the cursor at 35 in
        // single-cell text, the scroll goes to 10 and then 20, where the 15 cells left of the
        // cursor fit.
        e->scroll += std::min(10, e->cursor - e->scroll);
    }
}

void draw(const Editor &e, int row, int col) {
    std::string shown;
    int used = 0;
    size_t pos = byte_at(e.text, e.scroll);
    while (pos < e.text.size()) {
        size_t start = pos;
        char32_t cp = utf8_next(e.text, &pos);
        // Some characters take no cell of their own. The lower bound of 0 keeps a negative width
        // from shrinking the count of used cells.
        int w = e.hidden ? 1 : std::max(0, char_width(cp));
        // A two-cell character that would cross the right edge is left out whole, and the cell it
        // leaves is filled below.
        if (used + w > e.width) break;
        if (e.hidden) {
            shown += '*';
        } else {
            shown.append(e.text, start, pos - start);
        }
        used += w;
    }
    if (!shown.empty()) video_put_text(shown, row, col);
    // Filling up to the full width also wipes what a longer text left on the screen at the
    // previous draw.
    if (e.width > used) video_fill_chars(message(M_PLACEHOLDER), e.width - used, row, col + used);
    video_set_cursor(row, col + cells_between(e, e.scroll, e.cursor));
}

void history_back(Editor *e) {
    const auto &h = g_ui.history;
    int count = static_cast<int>(h.size());
    if (e->hist_pos == 0) {
        if (count == 0) return;
        // Saved only on leaving the user's own text, so history_forward can bring it back. Changes
        // made to a recalled entry are dropped by the next step, as load_text replaces the text.
        e->saved = e->text;
        e->hist_pos = 1;
    } else if (e->hist_pos < count) {
        e->hist_pos++;
    } else {
        return;
    }
    load_text(e, h[static_cast<size_t>(e->hist_pos - 1)]);
}

void history_forward(Editor *e) {
    if (e->hist_pos < 1) return;
    e->hist_pos--;
    if (e->hist_pos == 0) {
        load_text(e, e->saved);
    } else {
        load_text(e, g_ui.history[static_cast<size_t>(e->hist_pos - 1)]);
    }
}

// Puts one character at the cursor and moves past it. If the result would exceed room, neither the
// text nor the cursor changes.
void type_char(Editor *e, char32_t cp) {
    std::string enc;
    utf8_append(&enc, cp);
    int len = char_count(e->text);
    size_t at = byte_at(e->text, e->cursor);
    // Overwrite mode has nothing to replace at the end of the text, so it inserts there too.
    if (e->insert || e->cursor >= len) {
        if (e->text.size() + enc.size() > e->room) return;
        e->text.insert(at, enc);
    } else {
        size_t next = at;
        utf8_next(e->text, &next);
        // Replacing can lengthen the text in bytes. In a full 10-byte field, a two-byte character
        // over a one-byte one would need 11 and is refused.
        if (e->text.size() - (next - at) + enc.size() > e->room) return;
        e->text.replace(at, next - at, enc);
    }
    e->cursor++;
}

// Whether a key is a character to be typed, and which.
bool typed_char(int key, char32_t ch, char32_t *cp) {
    // KEY_UNICODE brings its character in ch, while keys from 32 to 255 are themselves the code
    // point.
    if (key == KEY_UNICODE) {
        *cp = ch;
    } else if (key >= 32 && key <= 255) {
        *cp = static_cast<char32_t>(key);
    } else {
        return false;
    }
    return !is_control_char(*cp);
}

}  // namespace

int edit_line(char *buffer, int size, int width, int attr, int row, int col, int flags) {
    return edit_line_placed(buffer, size, width, attr, row, col, flags, EditPlace{});
}

// Runs the field until a key sets a result. The edited text goes into buffer for each result of
// the loop, EDIT_CANCEL included; only the early return leaves buffer untouched.
int edit_line_placed(char *buffer, int size, int width, int attr, int row, int col, int flags,
                     const EditPlace &place) {
    if (size <= 0 || !g_screen.open) return EDIT_CANCEL;
    // The zero at the end bounds the string copy below, even if the caller's buffer had none.
    buffer[size - 1] = '\0';
    Editor e;
    e.room = static_cast<size_t>(size - 1);
    e.text = buffer;
    e.width = std::max(1, width);
    e.hidden = (flags & EDIT_HIDDEN) != 0;
    e.cursor = char_count(e.text);
    // A text that fits starts with the cursor at its end. A longer one starts at its beginning, so
    // the scroll of 0 shows the cursor.
    if (cells_between(e, 0, e.cursor) > e.width) e.cursor = 0;

    video_fill_attrs(attr, e.width, row, col);
    int old_row = 0, old_col = 0;
    video_get_cursor(&old_row, &old_col);
    int was_visible = video_cursor_visible(1);

    int result = 0;
    while (result == 0) {
        draw(e, row, col);
        video_update(0);
        char32_t ch = 0;
        int key = ui_key(&ch);
        char32_t cp = 0;
        int len = char_count(e.text);
        switch (key) {
            case KEY_LEFT:
                e.cursor = std::max(0, e.cursor - 1);
                if (e.scroll > e.cursor) e.scroll = std::max(0, e.scroll - 1);
                break;
            case KEY_RIGHT:
                e.cursor = std::min(len, e.cursor + 1);
                // Counts characters, so wide ones may need more; keep_cursor_visible then corrects
                // it in cells. With width 30 the cursor may stand at 30, and moving to 31 makes
                // the scroll 10.
                if (e.cursor - e.scroll > e.width) e.scroll += 10;
                break;
            case KEY_HOME:
                e.cursor = e.scroll = 0;
                break;
            case KEY_END:
                e.cursor = len;
                // Leaves five cells free after the text: 40 characters in a width of 30 give
                // scroll 15 and show 25. In a very narrow field the value can pass the end, and
                // keep_cursor_visible brings it back to the cursor.
                e.scroll = std::max(0, len - e.width + 5);
                break;
            case KEY_INSERT:
                e.insert = !e.insert;
                break;
            case KEY_BACKSPACE:
                if (e.first) {
                    e.text.clear();
                    e.cursor = e.scroll = 0;
                } else if (e.cursor > 0) {
                    size_t a = byte_at(e.text, e.cursor - 1), b = byte_at(e.text, e.cursor);
                    e.text.erase(a, b - a);
                    e.cursor--;
                    // Moving left of the first character shown brings back a
                    // stretch of the text before it, as Right moves on by ten.
                    if (e.scroll > e.cursor) e.scroll = std::max(0, e.scroll - 10);
                }
                break;
            case KEY_DELETE:
                if (e.first) {
                    e.text.clear();
                    e.cursor = e.scroll = 0;
                } else if (e.cursor < len) {
                    size_t a = byte_at(e.text, e.cursor), b = byte_at(e.text, e.cursor + 1);
                    e.text.erase(a, b - a);
                }
                break;
            case KEY_ESC:
                result = EDIT_CANCEL;
                break;
            case KEY_ENTER:
                // Hidden text must stay out of the history, which other fields share. Empty lines
                // are not kept, and nothing is added once kHistoryMax entries are there.
                if (!e.hidden && !e.text.empty() &&
                    static_cast<int>(g_ui.history.size()) < kHistoryMax) {
                    g_ui.history.push_back(e.text);
                }
                result = EDIT_OK;
                break;
            case KEY_TAB:
                if (flags & EDIT_TAB) result = EDIT_NEXT;
                break;
            case KEY_SHIFT_TAB:
                if (flags & EDIT_TAB) result = EDIT_PREV;
                break;
            case KEY_UP:
            case KEY_CTRL_UP:
                // In a form, plain Up and Down move between fields; the Ctrl forms still reach the
                // history.
                if (key == KEY_UP && (flags & EDIT_UPDOWN)) {
                    result = EDIT_PREV;
                } else {
                    history_back(&e);
                }
                break;
            case KEY_DOWN:
            case KEY_CTRL_DOWN:
                if (key == KEY_DOWN && (flags & EDIT_UPDOWN)) {
                    result = EDIT_NEXT;
                } else {
                    history_forward(&e);
                }
                break;
            case KEY_F1: {
                int visible = video_cursor_visible(0);
                show_help(M_HLP_LINEIN);
                video_cursor_visible(visible);
                break;
            }
            case KEY_CTRL_INSERT:
                // A hidden field is a password: it never leaves the field.
                if (!e.hidden) clip_put(e.text);
                break;
            case KEY_SHIFT_INSERT: {
                std::optional<std::string> clip = clip_get();
                if (clip) {
                    // The clipboard replaces the text instead of being inserted, and is cut to
                    // room after sanitizing.
                    load_text(&e, sanitize_text(*clip));
                    e.scroll = 0;
                }
                break;
            }
            case KEY_RESIZE:
                // Not a key the user typed: the text and the first-key mark stay.
                if (place.layout != nullptr) {
                    place.layout(place.context, &row, &col, &width);
                    e.width = std::max(1, width);
                    video_fill_attrs(attr, e.width, row, col);
                    keep_cursor_visible(&e);
                }
                // Goes past the two lines after the switch, so e.first survives a resize.
                continue;
            default:
                // A key without a case of its own clears the text when it comes first, whether or
                // not typed_char then accepts it.
                if (e.first) {
                    e.text.clear();
                    e.cursor = e.scroll = 0;
                }
                if (typed_char(key, ch, &cp)) {
                    type_char(&e, cp);
                    if (e.cursor - e.scroll > e.width) e.scroll += 10;
                }
                break;
        }
        e.first = false;
        keep_cursor_visible(&e);
    }

    // The text has at most size - 1 bytes, so the zero after it still lies inside buffer.
    memcpy(buffer, e.text.data(), e.text.size());
    buffer[e.text.size()] = '\0';
    video_cursor_visible(was_visible);
    video_set_cursor(old_row, old_col);
    video_update(0);
    return result;
}

}  // namespace vorn
