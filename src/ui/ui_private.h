// Helpers shared by the files of the screen-presentation windows: text
// formatting and splitting, and the key source the modal windows read from.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// printf rules into a string of at most 8,191 bytes.
std::string vformat(const char *format, va_list ap);

// The segments of text between line feeds (at least one).
std::vector<std::string_view> split_text_lines(std::string_view text);

// The next key for a modal window, with the character of a KEY_UNICODE key
// (or of a key below 256) in *ch.
int ui_key(char32_t *ch);

struct SavedRect;

// The modal windows count themselves open (window_opened/window_closed), so
// that after a resize the outermost one knows it may paint the view beneath
// it again: repaint_beneath puts back what fits of the old cells, has the
// view repainted at the new size when no other window is open, and saves the
// new rectangle (inclusive bounds) the window will cover.
void window_opened();
void window_closed();
SavedRect *repaint_beneath(SavedRect *saved, int top, int left, int bottom, int right);

// The line editor with a new place after a resize: layout (when set) draws
// what surrounds the field again and gives the field's new row, column and
// width; without it the field stays where it was.
struct EditPlace {
    void (*layout)(void *context, int *row, int *col, int *width) = nullptr;
    void *context = nullptr;
};
int edit_line_placed(char *buffer, int size, int width, int attr, int row, int col, int flags,
                     const EditPlace &place);

// The framed full-screen box of the bookmark and history lists: rows 2 to R - 2, columns 4
// to C - 5, with its lines on rows 3 to R - 3 from column 6, C - 12 cells wide.
struct ListBox {
    SavedRect *saved = nullptr;
};
void list_box_open(ListBox *box);
void list_box_close(ListBox *box);
// Draws the empty box for the current size with the title centred on its top line; returns
// the number of lines it shows.
int list_box_draw(std::string_view title);
// Puts back what the box covered at the old size and saves what it covers at the new one.
void list_box_resized(ListBox *box);
// Draws one line of the box (line 0 on row 3) in bookmark-background, or bookmark-pointer
// under the cursor, from the horizontal offset (in characters); the bytes [mark_from,
// mark_from + mark_len) of the text are coloured bookmark-hostpath (-pointer) instead.
void list_box_line(int line, std::string_view text, bool pointer, int offset = 0,
                   size_t mark_from = 0, size_t mark_len = 0);
// The same into any width at (row, col), for the painters of choose_from_list.
void paint_list_text(std::string_view text, int width, int row, int col, bool pointer, int offset,
                     size_t mark_from, size_t mark_len);
// Moves a cursor of a long list by a list key (move_cursor) and keeps it in the window.
void move_list_cursor(int key, int64_t *top, int64_t *cursor, int64_t count, int page);
// Keeps *top so that the cursor is one of the page lines from it.
void keep_cursor_shown(int64_t *top, int64_t cursor, int64_t count, int page);

}  // namespace vorn
