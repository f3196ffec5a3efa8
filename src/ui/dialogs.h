// Modal windows: the dialog box with buttons and its short forms (message
// boxes, yes/no questions, fatal errors), the single-line editor with its
// history and clipboard keys, the input box, the multi-field form, the site
// dialog, the list chooser and the sound signals. Every window saves the
// cells it covers and restores them before it returns.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/user_port.h"

namespace vorn {

struct Site;

// Dialog and editor flags and results: base/user_port.h.

// Field types of edit_fields.
enum : int {
    FIELD_INT = 1,
    FIELD_STRING = 2,
    FIELD_YESNO = 3,
};

// Process-wide state of the dialogs: the line history shared by every text
// entry (in memory only, oldest first). Tests reset it with g_ui = {}.
struct UiState {
    std::vector<std::string> history;
    // Where the modal windows read their keys; null means the core's key
    // source (g_hooks.key_wait, normally key_wait). Tests put a scripted
    // source here. It returns the key code and, for KEY_UNICODE or
    // a key below 256, the character in *ch.
    int (*key_source)(char32_t *ch) = nullptr;
    // How many modal windows are open, one inside the other.
    int windows_open = 0;
};
extern UiState g_ui;
inline constexpr int kHistoryMax = 30;

// Shows the text (lines separated by '\n') with a row of buttons (labels
// separated by '\n', at most 16). Returns the 1-based button chosen with
// Enter, or 0 for Esc.
int dialog_box(int flags, const char *text, const char *buttons);

// The first letter of a button is its hot key: the 1-based button when only one button
// starts with ch (ASCII, either case), else -1; when several do, *sel moves to the next of
// them after it.
int hotkey_button(const std::vector<std::string_view> &labels, char32_t ch, int *sel);
int dialog_box_fmt(int flags, const char *format, const char *buttons, ...)
    __attribute__((format(printf, 2, 4)));

// A box with M_OK, or with DLG_QUESTION M_YES and M_NO. Returns 1 for OK or
// Yes, 0 for No or Esc.
int message_box(int flags, const char *format, ...) __attribute__((format(printf, 2, 3)));

// A yes/no question that is not asked while the unattended mode is on: then
// `unattended_answer` is returned at once.
int ask_unless_unattended(int unattended_answer, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

// Shows an error box (flags 5), gives the terminal back and ends the
// program with status 1.
[[noreturn]] void fatal_error(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Edits the UTF-8 text in buffer (size bytes including the terminating zero)
// in a field of `width` cells at (row, col) drawn in attribute `attr`.
// Returns an editor result. The buffer always stays valid UTF-8 when it was.
int edit_line(char *buffer, int size, int width, int attr, int row, int col, int flags);

// A three-row box near the bottom of the screen with the prompt and one
// editor field. Returns the editor's result; 1 means cancelled.
int input_line(const char *prompt, char *buffer, int size, int flags);

// One labelled value of edit_fields.
struct Field {
    const char *label = "";
    int type = FIELD_STRING;
    int32_t number = 0;  // FIELD_INT and FIELD_YESNO (0 no, 1 yes)
    std::string text;    // FIELD_STRING
    int flags = 0;       // editor flags; EDIT_HIDDEN marks a password
    int size = 128;      // editing room in bytes including the zero
};

// A box with one line per field, each edited in turn (Tab, Shift-Tab, Up,
// Down move between them). Returns EDIT_OK or EDIT_CANCEL; after
// EDIT_CANCEL the values must not be used.
int edit_fields(int count, Field *fields);

// The site dialog over host, user, password, port, path, flags and
// description. Writes back only on EDIT_OK; a changed host name clears the
// resolved address. Returns the editor result.
int edit_site(Site *site);

// Site-flag letters: "f" 1, "p" 2, "r" 4. letters_from_flags returns one
// static buffer.
const char *letters_from_flags(int flags);
int flags_from_letters(const char *text);

// Draws item `index` of `items` in `width` cells at (row, col) from the
// horizontal offset, highlighted or not.
using ListPainter = void (*)(const void *items, int index, int width, int offset, bool highlighted,
                             int row, int col);

// A scrolling list; returns the index chosen with Enter or -1 for Esc.
int choose_from_list(const char *title, const void *items, int count, ListPainter painter);

// Plays tone sequence 1 to 4; other kinds play nothing.
void sound_signal(int kind);

}  // namespace vorn
