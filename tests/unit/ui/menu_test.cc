// The menu file reader, hot keys and key texts, the enabling table, and runs
// of the menu bar with scripted keys on an in-memory screen.
#include "ui/menu.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <string>

#include "../core/core_fixture.h"
#include "base/actions.h"
#include "toolkit/keys.h"

namespace vorn {
namespace {

using MenuTest = CoreTest;

// The error rows stop after the message; their remaining fields are zero-initialised and not
// compared.
TEST(MenuItemParse, Table) {
    struct Case {
        const char *line;
        const char *error;  // nullptr: accepted
        int type;
        const char *text;
        int action;
    };
    // Quotes protect what they enclose: the commas and braces in "A, {b} c" belong to the text,
    // and the brace in "x}" does not close the item. Text after the real closing brace is ignored.
    const Case kCases[] = {
        {"{ACTION, \"&Download\", 40}", nullptr, MENU_ACTION, "&Download", 40},
        {"{ ACTION ,\t\"A, {b} c\" , 14 } trailing", nullptr, MENU_ACTION, "A, {b} c", 14},
        {"{SEP}", nullptr, MENU_SEP, "", 0},
        {"{ SEP , anything at all}", nullptr, MENU_SEP, "", 0},
        {"{SUBMENU, \"&Files\", files}", nullptr, MENU_SUBMENU, "&Files", 0},
        {"ACTION, \"x\", 1}", "line 7: menu item does not start with {\n"},
        {"{ACTION, \"x\", 1", "line 7: menu item does not have closing }\n"},
        {"{ACTION, \"x}\", 1", "line 7: menu item does not have closing }\n"},
        {"{BUTTON, \"x\", 1}", "line 7: unknown type `BUTTON'\n"},
        {"{ACTION}", "line 7: missing item text\n"},
        {"{ACTION,   }", "line 7: missing item text\n"},
        {"{ACTION, x, 1}", "line 7: item text does not start with double quote\n"},
        {"{ACTION, \"x\" 1}", "line 7: missing value\n"},
        {"{ACTION, \"x\"}", "line 7: missing value\n"},
        {"{ACTION, \"x\", 0}", "line 7: value is zero, empty or not a number\n"},
        {"{ACTION, \"x\", }", "line 7: value is zero, empty or not a number\n"},
        {"{ACTION, \"x\", exit}", "line 7: value is zero, empty or not a number\n"},
        {"{ACTION, \"x\", -2}", "line 7: value is not an action code\n"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.line);
        MenuItem item;
        std::string why;
        // The 7 is the line number that the messages must repeat; parse_item sees a single line
        // and cannot count for itself.
        int rc = parse_item(&item, c.line, 7, &why);
        if (c.error != nullptr) {
            EXPECT_EQ(rc, -1);
            EXPECT_EQ(why, c.error);
            continue;
        }
        // A rejected item has no fields worth comparing, so the test stops here and shows the
        // reason.
        ASSERT_EQ(rc, 0) << why;
        EXPECT_EQ(item.type, c.type);
        EXPECT_EQ(item.text, c.text);
        // For the other types action has no agreed value to compare.
        if (c.type == MENU_ACTION) {
            EXPECT_EQ(item.action, c.action);
        }
    }
}

TEST_F(MenuTest, FileErrorsNameTheirLine) {
    struct Case {
        const char *text;
        const char *error;
    };
    const Case kCases[] = {
        {"# comment\n\n{\n", "line 3: missing group name\n"},
        {"main\nx\n", "line 2: group name must be followed by {\n"},
        {"main\n{\n# c\n\n  {ACTION, \"a\", 0}\n}\n",
         "line 5: value is zero, empty or not a number\n"},
        {"main\n{\n{SUBMENU, \"&F\", files}\n}\n", "group `files' is missing\n"},
        {"other\n{\n}\n", "group `main' is missing\n"},
        // A file that ends inside a group leaves that group out.
        {"main\n{\n{SEP}\n", "group `main' is missing\n"},
        {"main\n{\n{SUBMENU, \"&File\", f}\n}\nf\n{\n{ACTION, \"&Save\", 1}\n{ACTION, \"&send\", "
         "2}\n}\n",
         "duplicate hotkey: `send' and `Save'\n"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.text);
        std::string why;
        EXPECT_EQ(load_menu_text(c.text, &why), -1);
        EXPECT_EQ(why, c.error);
    }
}

TEST_F(MenuTest, HotKeysKeyTextsAndColumns) {
    g_keys.primary[KEY_F1 + 4] = ACT_REREAD;   // F5
    g_keys.primary[18] = ACT_REREAD;           // Ctrl-R
    g_keys.fallback[KEY_F1 + 5] = ACT_REREAD;  // the fall-back map is not shown
    // Two items without hot keys and two separators are no clash; S and s in
    // different groups are none either; a line longer than 255 reads whole.
    std::string long_text(300, 'y');
    // Groups are numbered in file order, which the indexes below rely on: main is 0, a is 1 and b
    // is 2.
    std::string text =
        "main\n{\n{SUBMENU, \"&Sort\", a}\n{SEP}\n{SUBMENU, \"&Files\", b}\n}\n"
        "a\n{\n{ACTION, \"plain\", 2}\n{ACTION, \"also plain\", 3}\n{SEP}\n{SEP}\n"
        "{ACTION, \"&Reread\", 70}\n}\n"
        "b\n{\n{ACTION, \"&save\", 2}\n{ACTION, \"" +
        long_text + "\", 3}\n}\n";
    std::string why;
    ASSERT_EQ(load_menu_text(text, &why), 0) << why;
    const MenuGroup &bar = g_menu.groups[g_menu.bar];
    ASSERT_EQ(bar.items.size(), 3u);
    EXPECT_EQ(bar.items[0].text, "Sort");
    EXPECT_EQ(bar.items[0].hot_key, 'S');
    // Each column is the one before plus the width of that text plus two: "Sort" at 1 puts the
    // separator at 1 + 4 + 2 = 7, and the one-cell "|" puts "Files" at 7 + 1 + 2 = 10.
    EXPECT_EQ(bar.items[0].column, 1);
    EXPECT_EQ(bar.items[1].text, "|");
    EXPECT_EQ(bar.items[1].column, 7);
    EXPECT_EQ(bar.items[2].column, 10);
    // Separators take up an index as well, so Reread, after two actions and two separators, is
    // item 4. The reference is read again after the refresh, which therefore has to update the
    // item in place.
    const MenuItem &reread = g_menu.groups[1].items[4];
    EXPECT_EQ(reread.text, "Reread");
    EXPECT_EQ(reread.key_text, "Ctrl-R/F5");  // ascending key codes: 18 before 319
    EXPECT_EQ(g_menu.groups[2].items[1].text, long_text);
    // Bindings read again (the settings were edited): the texts follow.
    g_keys.primary[18] = 0;
    menu_refresh_key_texts();
    EXPECT_EQ(reread.key_text, "F5");
}

// The bar items are Connect 0, separator 1, Files 2 and Help 3; the start values used with this
// menu are these indexes. Group c begins and ends with a separator so that Home, End and wrapping
// have something to skip.
const char kRunMenu[] =
    "main\n{\n"
    "{SUBMENU, \"&Connect\", c}\n{SEP}\n{SUBMENU, \"&Files\", f}\n{SUBMENU, \"&Help\", h}\n}\n"
    "c\n{\n{SEP}\n{ACTION, \"&Open\", 18}\n{ACTION, \"&Log off\", 13}\n{SEP}\n"
    "{ACTION, \"E&xit\", 14}\n{SEP}\n}\n"
    "f\n{\n{ACTION, \"&Download\", 40}\n{ACTION, \"&Upload\", 41}\n{SUBMENU, \"&Help\", h}\n}\n"
    "h\n{\n{ACTION, \"&About vorn and everything it is able to do\", 6}\n}\n";

// Bars reaching the groups that hold nothing to choose.
const char kEmptyMenu[] =
    "main\n{\n{SUBMENU, \"&Seps\", s}\n{SUBMENU, \"&Empty\", e}\n}\n"
    "s\n{\n{SEP}\n{SEP}\n}\n"
    "e\n{\n}\n";

TEST_F(MenuTest, Runs) {
    g_keys.primary[KEY_F1 + 4] = ACT_DOWNLOAD;  // F5
    // A printable key with a binding, to show that letters in a menu act as hot keys and not
    // through the key map.
    g_keys.primary[int{'W'}] = ACT_DOWNLOAD;
    std::string why;
    ASSERT_EQ(load_menu_text(kRunMenu, &why), 0) << why;
    struct Case {
        const char *name;
        // -1 starts on the bar with nothing pulled down; an index from 0 up opens that pull-down
        // at once.
        int start;
        std::vector<int> keys;
        // The chosen action code, or -2 when Esc leaves the bar without a choice.
        int result;
    };
    // Group c can be traced by hand: it opens on Open, Down goes to Log off, and the next Down
    // passes the separator to Exit. Left from Connect wraps to Help, where Enter chooses the
    // single item, ACT_SHOW_VERSION.
    const Case kCases[] = {
        {"esc on the bar", -1, {KEY_ESC}, -2},
        {"enter opens, enter chooses the first item past a separator",
         -1,
         {KEY_ENTER, KEY_ENTER},
         ACT_OPEN_URL},
        {"home skips the leading separator", 0, {KEY_DOWN, KEY_HOME, KEY_ENTER}, ACT_OPEN_URL},
        {"end skips the trailing separator", 0, {KEY_END, KEY_ENTER}, ACT_EXIT},
        {"up from the first wraps to the last", 0, {KEY_UP, KEY_ENTER}, ACT_EXIT},
        {"down over a separator", 0, {KEY_DOWN, KEY_DOWN, KEY_ENTER}, ACT_EXIT},
        {"down from the last wraps to the first", 0, {KEY_END, KEY_DOWN, KEY_ENTER}, ACT_OPEN_URL},
        {"pgdn stays in range", 0, {KEY_PGDN, KEY_ENTER}, ACT_EXIT},
        {"left on the first bar item wraps to the last",
         0,
         {KEY_LEFT, KEY_ENTER},
         ACT_SHOW_VERSION},
        {"right skips the bar separator", 0, {KEY_RIGHT, KEY_ENTER}, ACT_DOWNLOAD},
        {"esc in a pull-down goes back to the bar", 0, {KEY_ESC, KEY_ESC}, -2},
        {"bar hot key opens the pull-down", -1, {'f', 'u'}, ACT_UPLOAD},
        {"pull-down hot key, any case", 0, {'X'}, ACT_EXIT},
        {"a bound function key chooses by binding", 2, {KEY_F1 + 4}, ACT_DOWNLOAD},
        {"a letter never chooses by binding", 2, {'W', KEY_ESC, KEY_ESC}, -2},
        {"a sub-menu item in a pull-down is inert",
         2,
         {'h', KEY_DOWN, KEY_DOWN, KEY_ENTER, KEY_ESC, KEY_ESC},
         -2},
        {"start beyond the bar is clamped", 99, {KEY_ENTER}, ACT_SHOW_VERSION},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        g_keys_script.assign(c.keys.begin(), c.keys.end());
        menu_enable_all();
        EXPECT_EQ(menu_bar(c.start), c.result);
        // The result alone could come from a menu that returned too early; an empty script shows
        // that every key was read.
        EXPECT_TRUE(g_keys_script.empty());
        // Keys left over from a failed row must not run into the next one.
        g_keys_script.clear();
    }
}

TEST_F(MenuTest, GroupsWithNothingToChoose) {
    std::string why;
    ASSERT_EQ(load_menu_text(kEmptyMenu, &why), 0) << why;
    menu_enable_all();
    // The first six keys go to the pull-down of separators, then Right moves on to the empty
    // group. A search for the next item that can be chosen must give up after finding none, or
    // this test would never end. The two Esc keys close the pull-down and then the bar.
    g_keys_script = {KEY_DOWN,  KEY_HOME, KEY_END,   KEY_PGDN, KEY_ENTER, 'x',
                     KEY_RIGHT, KEY_UP,   KEY_ENTER, KEY_LEFT, KEY_ESC,   KEY_ESC};
    EXPECT_EQ(menu_bar(0), -2);
}

TEST_F(MenuTest, DisabledItemsCannotBeChosen) {
    std::string why;
    ASSERT_EQ(load_menu_text(kRunMenu, &why), 0) << why;
    menu_enable_all();
    // With Open and Exit off, Log off is the one action left in this pull-down, so neither Enter
    // nor the hot key 'x' may produce anything else.
    const int off[] = {ACT_OPEN_URL, ACT_EXIT};
    menu_set_enabled(off, 2, false);
    g_keys_script = {KEY_ENTER, 'x', KEY_DOWN, KEY_ENTER};
    EXPECT_EQ(menu_bar(0), ACT_LOGOFF);
}

TEST_F(MenuTest, WidePullDownIsShiftedToFit) {
    std::string text(70, 'w');
    std::string menu =
        "main\n{\n{SUBMENU, \"&Connect\", c}\n{SUBMENU, \"&Help\", h}\n}\n"
        "c\n{\n{ACTION, \"&Open\", 18}\n}\nh\n{\n{ACTION, \"" +
        text + "\", 6}\n}\n";
    std::string why;
    ASSERT_EQ(load_menu_text(menu, &why), 0) << why;
    // Static, so that the hook below can reach it without a capture.
    static std::u32string shown;
    // The picture is taken while the menu waits for a key, when the pull-down is certain to be up.
    // Row 2 of the 80-column screen holds its first item.
    g_hooks.key_wait = [] {
        shown.assign(g_screen.chars.begin() + 2 * 80, g_screen.chars.begin() + 3 * 80);
        return static_cast<int>(KEY_ENTER);
    };
    // The bar item sits at column 10; 74 cells of box would pass the right edge,
    // so the box starts at column 5 and its frame spans columns 4 to 79.
    EXPECT_EQ(menu_bar(1), ACT_SHOW_VERSION);
    EXPECT_EQ(shown.substr(0, 4), U"    ");
    EXPECT_NE(shown[4], U' ');
    // The text starts one cell inside the box, at column 6, and its 70 letters end at column 75,
    // so nothing was cut off.
    EXPECT_EQ(shown.substr(6, 70), std::u32string(70, U'w'));
    EXPECT_NE(shown[79], U' ');
}

// A terminal resized under an open menu: the view is painted again at the new size
// and the pull-down comes back with its selection; nothing of the old screen stays.
TEST_F(MenuTest, ResizeRepaintsBeneathAndKeepsTheSelection) {
    std::string why;
    ASSERT_EQ(load_menu_text(kRunMenu, &why), 0) << why;
    menu_enable_all();
    // The label carries the number of rows, so a line left from before a resize, "row 3 of 25" on
    // a screen of 20, cannot pass for a fresh one.
    static auto row_label = [](int r) {
        char label[32];
        snprintf(label, sizeof label, "row %d of %d", r, video_rows());
        return std::string(label);
    };
    g_hooks.redraw = [] {
        g_redraws++;
        for (int r = 0; r < video_rows(); r++) {
            // The row is blanked across its full width first, because the label covers just its
            // start and would leave remains of the menu behind it.
            video_fill(" ", 7, video_cols(), r, 0);
            video_put_text(row_label(r), r, 0);
        }
    };
    static std::deque<int> script;
    // Positive entries are keys. A negative one packs a new size as rows * 100 + columns: -2040
    // gives 2040 / 100 = 20 rows and 2040 % 100 = 40 columns, so columns must stay below 100. The
    // screen has its new size before KEY_RESIZE is returned. Each script has to end with keys that
    // close the menu, since front() needs an entry.
    g_hooks.key_wait = [] {
        int k = script.front();
        script.pop_front();
        if (k > 0) return k;
        video_resize(-k / 100, -k % 100);
        return static_cast<int>(KEY_RESIZE);
    };
    const int kTo20x40 = -2040, kTo25x60 = -2560;
    struct Case {
        const char *name;
        std::deque<int> keys;
        int result;
    };
    // In the first row Down has moved from Open to Log off before the resize. Had the selection
    // been lost, the last Enter would choose Open instead of ACT_LOGOFF.
    const Case kCases[] = {
        {"in a pull-down", {KEY_ENTER, KEY_DOWN, kTo20x40, KEY_ENTER}, ACT_LOGOFF},
        {"on the bar", {kTo20x40, KEY_RIGHT, KEY_ENTER, KEY_ENTER}, ACT_DOWNLOAD},
        {"twice, then back out", {KEY_ENTER, kTo20x40, KEY_ESC, kTo25x60, KEY_ESC}, -2},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        video_resize(25, 80);
        g_hooks.redraw();
        // Zeroed after the test's own redraw, so that the count below covers the repaints made
        // during the menu.
        g_redraws = 0;
        script = c.keys;
        EXPECT_EQ(menu_bar(-1), c.result);
        EXPECT_TRUE(script.empty());
        EXPECT_GT(g_redraws, 0);
        // Once the menu has closed, every row must be its label padded with blanks to the present
        // width. A remnant of the bar or of a box would differ, and so would a label painted for
        // the old height.
        for (int r = 0; r < video_rows(); r++) {
            std::string want = row_label(r);
            want.resize(static_cast<size_t>(video_cols()), ' ');
            EXPECT_EQ(row_text(r), want);
        }
    }
}

// The product's own menu file loads, and the enabling table follows the state.

}  // namespace
}  // namespace vorn
