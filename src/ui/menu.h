// The menu bar and its pull-down menus: loaded from the language's ".mnu"
// file at start, their key texts and hot keys computed from the key
// bindings, and run on the top screen row when `enter-menu` asks for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorn {

enum MenuItemType : uint8_t {
    MENU_ACTION = 0,
    MENU_SUBMENU = 2,
    MENU_SEP = 3,
    MENU_END = 4,
};

struct MenuItem {
    std::string text;  // hot-key '&' removed; "|" for a separator on the bar
    uint8_t type = MENU_END;
    int action = 0;        // MENU_ACTION: the action code
    std::string group;     // MENU_SUBMENU: name of the group it opens
    int sub = -1;          // MENU_SUBMENU: index into g_menu.groups after loading
    std::string key_text;  // display names of the keys bound to the action, "/"-joined
    int column = 0;        // items of `main`: screen column on the bar
    bool enabled = true;
    uint8_t hot_key = 0;  // character after the first '&', 0 when none
    int hot_pos = 0;      // index of the hot-key character in text
};

struct MenuGroup {
    std::string name;
    std::vector<MenuItem> items;  // without the end marker
};

struct MenuState {
    std::vector<MenuGroup> groups;
    int bar = -1;  // index of the group `main`
};
extern MenuState g_menu;

// Limits of a menu file.
constexpr int kMenuMaxGroups = 64;
constexpr int kMenuMaxItems = 127;

// Finds, reads and checks the menu file of the language; any fault ends the
// program with its message (status 1). Needs the key bindings loaded.
int load_menu(const std::string &program_dir, const std::string &user_dir);

// Reads the menu text itself (the part of load_menu after the file is found);
// returns 0, or -1 with *why set to the message (no exit). `name` is used
// only in messages.
int load_menu_text(const std::string &text, std::string *why);

// Shows the keys bound now beside the ACTION items again (after the settings,
// and with them the key bindings, were read again).
void menu_refresh_key_texts();

// Fills one item from one item line; returns 0, or -1 with *why set.
int parse_item(MenuItem *item, const std::string &line, int line_no, std::string *why);

// Turns every ACTION item of every group on.
void menu_enable_all();

// Sets `enabled` on every ACTION item, in any group, whose action is listed.
void menu_set_enabled(const int *actions, int count, bool flag);

// Runs the menu. start -1: the bar alone; 0 or more: that bar item's pull-down
// opened at once; -2: paint the bar only. Returns an action code (> 0), -2 when
// left with Esc, or -1 for the paint-only call.
int menu_bar(int start);

// Switches every ACTION item on where its action does something now and off
// elsewhere, before a run, as the `enter-menu` action does.
void menu_prepare(bool (*available)(int action));

}  // namespace vorn
