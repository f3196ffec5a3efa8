// Action codes: the vocabulary every key binding, menu item and start-up step
// speaks, with the names the settings file uses, and the views. Where each
// action acts and who handles it is the dispatcher's table (core/dispatch.h).
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace vorn {

// Codes of the actions. Names in the settings file are in kActions below.
enum ActionCode : int {
    ACT_NOTHING = -1,
    ACT_CONTEXT_SENSITIVE_HELP = 1,
    ACT_MAIN_HELP = 2,
    ACT_CONCISE_HELP = 3,
    ACT_SCROLL_10_RIGHT = 4,
    ACT_SCROLL_10_LEFT = 5,
    ACT_SHOW_VERSION = 6,
    ACT_MENU_HELP = 7,  // no name; menu files use it by code
    ACT_ENTER_MENU = 8,
    ACT_BOOKMARKS = 10,
    ACT_LOGIN_ANONYMOUS = 11,
    ACT_LOGIN_NAMED = 12,
    ACT_LOGOFF = 13,
    ACT_EXIT = 14,
    ACT_INFORMATION = 15,
    ACT_EDIT_INIFILE = 16,
    ACT_HISTORY = 17,
    ACT_OPEN_URL = 18,
    ACT_CHANGE_TRANSFER_MODE = 21,
    ACT_NO_OPERATION = 22,
    ACT_USEFLAGS = 23,
    ACT_QUOTE = 24,
    ACT_SWITCH_TO_CC = 30,
    ACT_SWITCH_LOCAL_REMOTE = 31,
    ACT_DIRECTORY_MODE_SWITCH = 32,
    ACT_HIDE_DESCRIPTIONS = 34,
    ACT_SAVE_BOOKMARK = 35,
    ACT_SCREEN_REDRAW = 36,
    ACT_DOWNLOAD = 40,
    ACT_UPLOAD = 41,
    ACT_DOWNLOAD_ALL_DIRS = 42,
    ACT_UPLOAD_ALL_DIRS = 43,
    ACT_DOWNLOAD_BYNAME = 44,
    ACT_SAVE_LISTING = 45,
    ACT_DOWNLOAD_WGET = 46,
    ACT_VIEW_INT = 50,
    ACT_VIEW_EXT = 51,
    ACT_DELETE = 52,
    ACT_MKDIR = 53,
    ACT_RENAME = 54,
    ACT_SEARCH = 55,
    ACT_REPEAT_SEARCH = 56,
    ACT_SORT_NAME = 60,
    ACT_SORT_EXT = 61,
    ACT_SORT_TIME = 62,
    ACT_SORT_SIZE = 63,
    ACT_SORT_UNSORT = 64,
    ACT_SORT_REVERSE = 65,
    ACT_REREAD = 70,
    ACT_ENTER_DIRECTORY = 71,
    ACT_GO_ROOT = 72,
    ACT_GO_UP = 73,
    ACT_CHANGE_DIRECTORY = 74,
    ACT_CHANGE_LOCAL_DRIVE = 75,
    ACT_LOAD_DESCRIPTIONS = 76,
    ACT_SELECT_ALL = 80,
    ACT_DESELECT_ALL = 81,
    ACT_SELECT = 82,
    ACT_SELECT_BY_FILTER = 83,
    ACT_DESELECT_BY_FILTER = 84,
    ACT_INVERT_SELECTION = 85,
    ACT_SELECT_ALLDIRS = 86,
    ACT_DESELECT_ALLDIRS = 87,
    ACT_UPDATE_VORN = 90,
    // Navigation: no names, bound only by the built-in key map.
    ACT_NAV_UP = 101,
    ACT_NAV_DOWN = 102,
    ACT_NAV_RIGHT = 103,
    ACT_NAV_LEFT = 104,
    ACT_NAV_PGUP = 105,
    ACT_NAV_PGDN = 106,
    ACT_NAV_HOME = 107,
    ACT_NAV_END = 108,
    ACT_NAV_ESCAPE = 109,
    ACT_NAV_ENTER = 110,
    ACT_NAV_BACKSPACE = 111,
    ACT_CTRL_Z = 112,  // no name and no handler: dispatching it beeps
};

// A key value above this is a direct action code: value - kDirectAction is
// the action, taken without any key-map lookup (menus and start-up use it).
constexpr int kDirectAction = 100000;

// Returned by action_by_name for a name that is not in the table.
constexpr int kUnknownAction = -2;

// One named action. Unnamed codes (7, 101-112) are not in the table.
struct ActionDef {
    int code;
    const char *name;
};

// Every named action, `nothing` first, in ascending code order.
std::span<const ActionDef> action_table();

// The code of an action name as written in the settings file ("exit" -> 14),
// compared exactly; kUnknownAction when there is no such name.
int action_by_name(std::string_view name);

// The name of an action code, or nullptr for unnamed and unknown codes.
const char *action_name(int code);

// The views: which screen has the keyboard (g_core.view holds one of them).
enum View : int {
    VIEW_REMOTE = 0,
    VIEW_CC = 1,
    VIEW_LOCAL = 2,
    VIEW_TRANSFER = 3,  // current only while a transfer runs
};

}  // namespace vorn
