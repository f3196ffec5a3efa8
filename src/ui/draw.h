// Drawing primitives shared by every window: frames, plain strings, the
// transient message window, month names, the elapsed-time field and the
// movement of a list cursor. All of them draw into the screen buffer and clip
// to the screen; texts are UTF-8 and measured in display cells.
#pragma once

#include <cstdint>
#include <string_view>

namespace vorn {

// Formats a text (printf rules, at most 8,191 bytes), shows it centred in a
// framed box in `dialog-box-text` and updates the screen. Returns at once.
void message_window(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Draws a frame of the catalogue's line-drawing characters on the rectangle
// (inclusive bounds); attributes stay. Nothing when top >= bottom or
// left >= right.
void draw_frame(int top, int left, int bottom, int right);

// Writes a UTF-8 text at (row, col) without touching attributes; nothing for
// an empty text. Cut at the right edge of the screen.
void put_string(std::string_view text, int row, int col);

// Writes at most `cells` display cells of a UTF-8 text at (row, col), never
// splitting a wide character; pads with blanks to `cells` when pad is set.
// Returns the cells written. Attributes stay.
int put_text_cells(std::string_view text, int cells, int row, int col, bool pad);

// The catalogue's month name for 0..11 (M_JAN..M_DEC), "???" otherwise.
const char *month_name(int month);

// The nine-character elapsed-time field: "     1:05" for 65 seconds,
// "  1:02:05" for 3,725; capped at 999:59:59.
void format_elapsed_time(int64_t seconds, char out[10]);
void put_elapsed_time(int64_t seconds, int row, int col);

// Moves a list cursor for Home, Up, PgUp, End, Down or PgDn and keeps it in
// the window of `page` lines starting at *top; other keys change nothing.
// On an empty list cursor and top stay at 0.
void move_cursor(int key, int *top, int *cursor, int count, int page);

}  // namespace vorn
