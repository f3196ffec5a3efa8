// Colour elements: every painted element takes its attribute byte (low four bits
// foreground, high four bits background, PC palette) from one table, with built-in
// colour and monochrome values that the `colours` section may override.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vorn {

enum ColourElement : int {
    CLR_POINTER_MARKED_DIR = 0,
    CLR_POINTER_MARKED = 1,
    CLR_POINTER_DIR = 2,
    CLR_POINTER = 3,
    CLR_POINTER_DESC = 4,
    CLR_MARKED_DIR = 5,
    CLR_MARKED = 6,
    CLR_DIR = 7,
    CLR_REGULAR_FILE = 8,
    CLR_FILE_DESCRIPTION = 9,
    CLR_BACKGROUND = 10,
    CLR_STATUS = 11,
    CLR_STATUS_LOCAL = 12,
    CLR_TRANSFER_STATUS = 13,
    CLR_HELP = 14,
    CLR_DIALOG_BOX_TEXT = 15,
    CLR_DIALOG_BOX_TEXT_WARN = 16,
    CLR_DIALOG_BOX_SELECTED = 17,
    CLR_DIALOG_BOX_ENTRYFIELD = 18,
    CLR_CONTROLCONN_HEADER = 19,
    CLR_CONTROLCONN_RESPLINE = 20,
    CLR_CONTROLCONN_COMMAND = 21,
    CLR_CONTROLCONN_COMMENT = 22,
    CLR_BOOKMARK_BACKGROUND = 23,
    CLR_BOOKMARK_POINTER = 24,
    CLR_BOOKMARK_HOSTPATH = 25,
    CLR_BOOKMARK_HOSTPATH_POINTER = 26,
    CLR_VIEWER_TEXT = 27,
    CLR_VIEWER_HEADER = 28,
    CLR_VIEWER_FOUNDTEXT = 29,
    CLR_MENU_MAIN = 30,
    CLR_MENU_MAIN_DISABLED = 31,
    CLR_MENU_MAIN_HOTKEY = 32,
    CLR_MENU_CURSOR = 33,
    CLR_MENU_CURSOR_HOTKEY = 34,
    CLR_MENU_CURSOR_DISABLED = 35,
    CLR_COUNT = 36,
};

// One element: its name in the `colours` section and its built-in values.
struct ColourDef {
    const char *name;
    uint8_t colour;
    uint8_t mono;
};

std::span<const ColourDef> colour_table();

// The attributes in effect, by element number.
struct Colours {
    uint8_t attr[CLR_COUNT];
};
extern Colours g_colours;

// The name of the colour section in the settings file.
extern const char kColourSection[];

// Fills the table with the monochrome column when `mono`, else the colour column.
void set_colour_defaults(bool mono);

// Sets the defaults for `mono` and, in colour only, reads the colour section.
void load_colours(std::string_view ini, bool mono);

// The attribute of an element; the background attribute for a number out of range.
uint8_t colour(int element);

}  // namespace vorn
