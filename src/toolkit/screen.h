// The screen: every window draws into an off-screen copy of the terminal (g_screen), and
// video_update sends only the cells that differ from what the terminal shows. A cell holds
// one Unicode character and an attribute byte (low four bits foreground, high four bits
// background, PC colour order; 7 is light grey on black). This module also takes over the
// terminal at start and gives it back intact.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace vorn {

// Stored in the right cell of a wide character (which takes two cells).
constexpr char32_t kCellWideTail = 0x110000;

struct ScreenState {
    int rows = 0, cols = 0;
    std::vector<char32_t> chars;  // rows * cols, row-major: what the program drew
    std::vector<uint8_t> attrs;
    std::vector<char32_t> shown_chars;  // what the terminal holds since the last update
    std::vector<uint8_t> shown_attrs;
    int cursor_row = 0, cursor_col = 0;  // where the cursor goes at the next update
    bool cursor_hidden = false;
    bool open = false;  // between video_open and video_close
};
extern ScreenState g_screen;

// What video_save returns: owned by the caller until it is handed to video_restore.
struct SavedRect {
    int top = 0, left = 0, bottom = 0, right = 0;  // inclusive, as asked
    int width = 0, height = 0;                     // of the stored (clipped) cells
    int stored_top = 0, stored_left = 0;
    std::vector<char32_t> chars;
    std::vector<uint8_t> attrs;
};

// ---- Life cycle --------------------------------------------------------------------

// Once at program start, before anything is drawn.
void video_init();
// Once at exit.
void video_done();
// Takes over the terminal: raw keys, alternate screen, cursor hidden, blank screen state
// of the terminal's size, full update. Also after an external program has run.
void video_open();
// Gives the terminal back as it was: keys cooked, the user's screen and cursor restored.
// Before an external program runs in the same terminal, and at exit.
void video_close();
// Called when the window title changes: a continue after a stop shows the new one.
void video_title_changed();

// Rebuilds the screen state for a new size, keeping what fits, and repaints fully.
void video_resize(int rows, int cols);

// ---- Drawing (into the screen state only; everything clips to the screen) --------

// Sets count cells of one row to the first character of text (a space when it is empty).
void video_fill_chars(std::string_view text, int count, int row, int col);
void video_fill_attrs(int attr, int count, int row, int col);
void video_fill(std::string_view text, int attr, int count, int row, int col);

// Writes a UTF-8 text into the cells starting at (row, col); attributes stay. Control
// characters become spaces, invalid bytes a visible replacement, one cell each. Returns
// the number of cells written.
int video_put_text(std::string_view text, int row, int col);
// The same, cut or padded with spaces to exactly count cells.
int video_put_text(std::string_view text, int count, int row, int col);
int video_put_text_attr(std::string_view text, int row, int col, int attr);
int video_put_text_attr(std::string_view text, int count, int row, int col, int attr);

// Copies count cells (characters and attributes) into one row; a null attrs keeps them.
void video_put_cells(const char32_t *chars, const uint8_t *attrs, int count, int row, int col);

// Fills the rectangle (inclusive bounds) with spaces in attr; nothing when top > bottom.
void video_clear_box(int top, int left, int bottom, int right, int attr);

// Saves the rectangle's characters and attributes (the part inside the screen).
SavedRect *video_save(int top, int left, int bottom, int right);
// Puts a saved rectangle back (clipped to the current screen) and frees it in every case.
void video_restore(SavedRect *saved);

int video_rows();
int video_cols();

// The position the cursor takes at the next update.
void video_set_cursor(int row, int col);
void video_get_cursor(int *row, int *col);

// Shows (1) or hides (0) the cursor at once; returns 1 when it was visible before.
int video_cursor_visible(int flag);

// Brings the terminal in line with the screen state: full 1 rewrites every cell, 0 only
// what changed. Every caller draws, then updates, then waits for a key.
void video_update(int full);

}  // namespace vorn
