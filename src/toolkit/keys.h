// Key codes and key names. A key code is one integer per keystroke: 1-255 are the
// characters U+0001-U+00FF, 256 plus a PC scan code for keys without a character, 423
// Shift-Insert, 0 no key; every code is below 512. This module owns the two name tables:
// the names written in the `keys` section of the settings file and the display names.
#pragma once

#include <span>
#include <string_view>

namespace vorn {

// Tables indexed by key code have this many entries.
constexpr int kKeyCodeLimit = 512;

// The read operations return this when no key arrived.
constexpr int KEY_NONE = 0;

constexpr int KEY_CTRL_A = 1;
constexpr int KEY_BACKSPACE = 8;
constexpr int KEY_TAB = 9;
constexpr int KEY_CTRL_ENTER = 10;
constexpr int KEY_ENTER = 13;
constexpr int KEY_ESC = 27;
constexpr int KEY_SPACE = 32;
constexpr int KEY_CTRL_BACKSPACE = 127;

// The keys of the PC's extended set (256 + scan code).
constexpr int KEY_ALT_ESC = 257;
constexpr int KEY_CTRL_2 = 259;
constexpr int KEY_ALT_BACKSPACE = 270;
constexpr int KEY_SHIFT_TAB = 271;
constexpr int KEY_ALT_ENTER = 284;
constexpr int KEY_F1 = 315;  // F1..F10 are 315..324
constexpr int KEY_F10 = 324;
constexpr int KEY_HOME = 327;
constexpr int KEY_UP = 328;
constexpr int KEY_PGUP = 329;
constexpr int KEY_LEFT = 331;
constexpr int KEY_GOLD = 332;  // the centre key of the numeric keypad
constexpr int KEY_RIGHT = 333;
constexpr int KEY_END = 335;
constexpr int KEY_DOWN = 336;
constexpr int KEY_PGDN = 337;
constexpr int KEY_INSERT = 338;
constexpr int KEY_DELETE = 339;
constexpr int KEY_SHIFT_F1 = 340;  // Shift-F1..F10 are 340..349
constexpr int KEY_CTRL_F1 = 350;   // Ctrl-F1..F10 are 350..359
constexpr int KEY_ALT_F1 = 360;    // Alt-F1..F10 are 360..369
constexpr int KEY_CTRL_LEFT = 371;
constexpr int KEY_CTRL_RIGHT = 372;
constexpr int KEY_CTRL_END = 373;
constexpr int KEY_CTRL_PGDN = 374;
constexpr int KEY_CTRL_HOME = 375;
constexpr int KEY_ALT_1 = 376;  // Alt-1..Alt-9 are 376..384, Alt-0 385
constexpr int KEY_CTRL_PGUP = 388;
constexpr int KEY_F11 = 389;
constexpr int KEY_F12 = 390;
constexpr int KEY_SHIFT_F11 = 391;
constexpr int KEY_SHIFT_F12 = 392;
constexpr int KEY_CTRL_F11 = 393;
constexpr int KEY_CTRL_F12 = 394;
constexpr int KEY_ALT_F11 = 395;
constexpr int KEY_ALT_F12 = 396;
constexpr int KEY_CTRL_UP = 397;
constexpr int KEY_CTRL_GOLD = 399;
constexpr int KEY_CTRL_DOWN = 401;
constexpr int KEY_CTRL_INSERT = 402;
constexpr int KEY_CTRL_DELETE = 403;
constexpr int KEY_CTRL_TAB = 404;
constexpr int KEY_ALT_HOME = 407;
constexpr int KEY_ALT_UP = 408;
constexpr int KEY_ALT_PGUP = 409;
constexpr int KEY_ALT_LEFT = 411;
constexpr int KEY_ALT_RIGHT = 413;
constexpr int KEY_ALT_END = 415;
constexpr int KEY_ALT_DOWN = 416;
constexpr int KEY_ALT_PGDN = 417;
constexpr int KEY_ALT_INSERT = 418;
constexpr int KEY_ALT_DELETE = 419;
constexpr int KEY_ALT_TAB = 421;
// Shift-Insert; a paste from the terminal arrives as this key too, with the pasted text
// waiting for the clipboard reader (key_take_paste in keyboard.h).
constexpr int KEY_SHIFT_INSERT = 423;

// Reserved codes without names (no settings name, no display name).
// A typed character above U+00FF; key_last_char() (keyboard.h) gives its code point.
constexpr int KEY_UNICODE = 510;
// The terminal changed size; the screen state has been rebuilt and needs a repaint.
constexpr int KEY_RESIZE = 511;

// The Alt-letter code of an ASCII letter of either case, or -1.
int key_alt_letter(char c);

struct KeyName {
    const char *name;
    int code;
};

// The settings names, in the order the lookups depend on (311 rows).
std::span<const KeyName> settings_key_names();
// The display names, one per distinct settings code, in ascending order of code.
std::span<const KeyName> display_key_names();

// The code of a settings name: an exact match first, then one without regard to the case
// of ASCII letters; -1 when the name is in no row. "A" -> 65, "a" -> 97, "F1" -> 315.
int key_code_by_name(std::string_view name);

// Every settings name of a code, in table order, followed by null entries; the result
// lives in one static array of 16 entries that each call overwrites.
const char *const *key_names_of_code(int code);

// The display name of a code, or null when it has none.
const char *key_display_name(int code);

}  // namespace vorn
