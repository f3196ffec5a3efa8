// Helpers shared by the files of the screen-presentation windows: text
// formatting and splitting, and the key source the modal windows read from.
#pragma once

#include <cstdarg>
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

}  // namespace vorn
