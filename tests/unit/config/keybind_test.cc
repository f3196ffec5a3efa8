// Built-in key bindings and the colour table.
#include "config/keybind.h"

#include <gtest/gtest.h>

#include "base/actions.h"
#include "config/colours.h"
#include "config/ini.h"
#include "toolkit/keys.h"

namespace vorn {
namespace {

// Checks how key names become codes, how codes find an action through the primary and fall-back
// maps, and how the colour table takes its section. The maps are global, so tests that bind keys
// first clear them and then apply the built-in bindings; user bindings come last, since they
// overwrite primary entries.
TEST(KeyBindings, BuiltInMapsAndSharedCodes) {
    keymaps_clear();
    apply_builtin_bindings(false);
    struct Case {
        const char *key;
        int action;
    };
    const Case kCases[] = {
        {"f5", ACT_DOWNLOAD},
        {"f6", ACT_UPLOAD},
        {"shift-f5", ACT_UPLOAD},  // fall-back map
        {"D", ACT_DOWNLOAD},
        {"ctrl-z", ACT_CTRL_Z},
        {"ctrl-i", ACT_SWITCH_LOCAL_REMOTE},  // same code as tab
        {"numplus", ACT_SELECT_BY_FILTER},    // same code as plus
        {"right", ACT_NAV_RIGHT},
        {"esc", ACT_NAV_ESCAPE},
        {"ctrl-numminus", ACT_DESELECT_ALL},
        {"alt-c", ACT_CHANGE_DIRECTORY},
        {"alt-x", ACT_NOTHING},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(key_action(key_code_by_name(c.key)), c.action);
    }
    // Lower case is a code of its own and stays unbound although 'D' downloads; codes below or
    // past the map give ACT_NOTHING.
    EXPECT_EQ(key_action('d'), ACT_NOTHING);
    EXPECT_EQ(key_action(-5), ACT_NOTHING);
    EXPECT_EQ(key_action(kKeyMapSize), ACT_NOTHING);
    // Every built-in name is a key name; a misspelt one would bind nothing.
    int bound = 0;
    // Counts bound codes, not names, so two names for one code add one.
    for (int k = 0; k < kKeyMapSize; k++) bound += g_keys.primary[k] != ACT_NOTHING;
    EXPECT_EQ(bound, 77);
}

// The section folds a single letter to its capital, so "d" and "D" bind the same key. The result
// -1 means the name is no key.
TEST(KeyBindings, KeysSectionNames) {
    struct Case {
        const char *name;
        int code;
    };
    const Case kCases[] = {
        {"d", 'D'},        {"D", 'D'},
        {"F1", KEY_F1},    {"ctrl-A", 1},
        {"esc", 27},       {"ctrl-lrbracket", 27},
        {"shift-tab", -1}, {"ctrl-pgdown", -1},
        {"", -1},          {"shift+tab", KEY_SHIFT_TAB},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keys_section_code(c.name), c.code);
    }
    EXPECT_EQ(keys_section_code(std::string(64, 'a')), -1);
}

TEST(KeyBindings, UserBindingsGoToThePrimaryMap) {
    keymaps_clear();
    apply_builtin_bindings(false);
    std::string ini = ini_compile(
        "[keys]\nnothing = f5, shift-f1\nexit = f5, q\ndownload = f5\nscreen-redraw = bogus,\n");
    FILE *err = tmpfile();
    EXPECT_EQ(load_user_bindings(ini, err), 1);  // "bogus"; the empty field names no key
    fclose(err);
    // f5 is claimed by nothing, exit and download.
    EXPECT_EQ(key_action(KEY_F1 + 4), ACT_DOWNLOAD);  // the later action in the table wins
    EXPECT_EQ(key_action('Q'), ACT_EXIT);
    EXPECT_EQ(key_action(KEY_SHIFT_F1), ACT_MAIN_HELP);  // fall-back cannot be removed
}

TEST(Colours, DefaultsMonochromeAndSection) {
    std::string ini = ini_compile("[colours]\ndir = 1E\nmarked = 1E0\nstatus = 00\nhelp = 1z\n");
    load_colours(ini_compile(""), false);
    for (int i = 0; i < CLR_COUNT; i++) EXPECT_EQ(colour(i), colour_table()[i].colour);
    // In monochrome the section is passed in but has no effect: dir keeps its mono value despite
    // 1E.
    load_colours(ini, true);
    for (int i = 0; i < CLR_COUNT; i++) EXPECT_EQ(colour(i), colour_table()[i].mono);
    load_colours(ini, false);
    EXPECT_EQ(colour(CLR_DIR), 0x1E);
    EXPECT_EQ(colour(CLR_MARKED), 0x0E);  // three characters: ignored
    EXPECT_EQ(colour(CLR_STATUS), 0x00);
    // In "1z" the digit before the wrong character still counts, giving 0x01.
    EXPECT_EQ(colour(CLR_HELP), 0x01);
    // An index past the table falls back to the background colour.
    EXPECT_EQ(colour(CLR_COUNT), colour(CLR_BACKGROUND));
    EXPECT_STREQ(colour_table()[CLR_MENU_CURSOR_DISABLED].name, "menu-cursor-disabled");
}

}  // namespace
}  // namespace vorn
