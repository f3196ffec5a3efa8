/*
 * Checks that key names, key codes and display labels agree, and that raw keystroke records decode
 * to the same codes. The first test compares the settings table with the display table as a whole,
 * and the later ones push fixed samples through the lookups in both directions. Nothing here reads
 * a terminal or keeps state between tests, so the order of the tests does not matter.
 */
#include "toolkit/keys.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "toolkit/keyboard.h"

namespace vorn {
namespace {

// Walks both tables: every code is a real key below 512, no name repeats, no code has
// more than three names, and the display table names exactly the settings codes, in
// ascending order.
TEST(KeyTables, Consistent) {
    std::map<int, int> names_per_code;
    std::set<std::string> names;
    for (const KeyName &k : settings_key_names()) {
        EXPECT_GT(k.code, 0) << k.name;
        EXPECT_LT(k.code, kKeyCodeLimit) << k.name;
        EXPECT_NE(k.code, KEY_UNICODE);
        EXPECT_NE(k.code, KEY_RESIZE);
        EXPECT_TRUE(names.insert(k.name).second) << "repeated " << k.name;
        names_per_code[k.code]++;
    }
    // Pins the table's size, so adding or dropping a settings name means changing this number too.
    EXPECT_EQ(settings_key_names().size(), 311u);
    // Starting at 0 with a strict comparison rules out repeated codes as well as wrong order.
    // Distinct codes, each found in the map, plus equal sizes at the end prove that both tables
    // cover the same set.
    int prev = 0;
    for (const KeyName &k : display_key_names()) {
        EXPECT_GT(k.code, prev) << k.name;
        prev = k.code;
        EXPECT_EQ(names_per_code.count(k.code), 1u) << k.name;
    }
    EXPECT_EQ(display_key_names().size(), names_per_code.size());
    for (auto [code, n] : names_per_code) {
        EXPECT_LE(n, 3) << code;
        EXPECT_NE(key_display_name(code), nullptr) << code;
    }
}

TEST(KeyTables, NameToCode) {
    struct Case {
        const char *name;
        int code;
    };
    // Case is ignored in longer names (CTRL-A is 1) but tells single letters apart: A is 65, a is
    // 97. The separator counts too: shift+tab is found, shift-tab is not.
    const Case kCases[] = {
        {"A", 65},         {"a", 97},          {"F1", 315},
        {"CTRL-A", 1},     {"esc", 27},        {"ctrl-lrbracket", 27},
        {"shift-tab", -1}, {"shift+tab", 271}, {"shift+insert", 423},
        {"gold", 332},     {"numenter", 13},   {"ctrl-numenter", 10},
        {"Alt-X", 301},    {"", -1},           {"nosuchkey", -1},
        {"ctrl-f12", 394},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(key_code_by_name(c.name), c.code);
    }
}

// Walks the list up to its null end, so a code without names must still give a valid, empty list.
// Each name is followed by a space, and the table's order shows in the result.
std::string joined_names(int code) {
    std::string s;
    for (const char *const *p = key_names_of_code(code); *p != nullptr; p++)
        s += std::string(*p) + " ";
    return s;
}

TEST(KeyTables, CodeToNamesAndDisplay) {
    struct Case {
        int code;
        const char *names;
        const char *display;  // null: none
    };
    const Case kCases[] = {
        {13, "ctrl-m enter numenter ", "Enter"},
        {27, "esc ctrl-lrbracket ctrl-lcbracket ", "Esc"},
        {10, "ctrl-j ctrl-enter ctrl-numenter ", "Ctrl-J"},
        {88, "X ", "Shift-X"},
        {315, "f1 ", "F1"},
        {331, "left ", "<-"},
        {373, "ctrl-end ", "Ctrl-end"},
        {28, "ctrl-backslash ctrl-vertline ", "Ctrl-\\"},
        {299, "alt-backslash alt-vertline ", "Alt-\\"},
        {224, "", nullptr},
        {258, "", nullptr},
        {KEY_UNICODE, "", nullptr},
        {KEY_RESIZE, "", nullptr},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(joined_names(c.code), c.names);
        const char *d = key_display_name(c.code);
        if (c.display == nullptr)
            EXPECT_EQ(d, nullptr);
        else
            EXPECT_STREQ(d, c.display);
    }
}

TEST(KeyDecodeRecord, Rules) {
    struct Case {
        uint8_t ch, scan, status;
        uint16_t shift;
        int code;
    };
    // A keystroke without a character gives 256 plus its scan code: F1 is 256 + 59 = 315.
    // Character 224 counts as none when a scan code comes with it (256 + 72 = 328), but stands for
    // itself when scan is 0. With scan 82, either shift bit gives 423, even over the character
    // '0'.
    const Case kCases[] = {
        {'a', 30, 0, 0, -1},   // no keystroke
        {224, 0, 1, 0, 224},   // Alt + keypad digits giving character 224
        {0, 82, 1, 1, 423},    // Shift-Insert
        {'0', 82, 1, 2, 423},  // Shift with keypad 0
        {0, 82, 1, 0, 338},    // Insert
        {224, 72, 1, 0, 328},  // grey Up
        {0, 72, 1, 0, 328},    // keypad Up
        {0, 59, 1, 0, 315},    // F1
        {13, 28, 1, 0, 13},    // Enter
    };
    for (const Case &c : kCases) {
        KeyRecord r;
        r.ch = c.ch, r.scan = c.scan, r.status = c.status, r.shift = c.shift;
        // The casts print the bytes as numbers; a uint8_t would be streamed as a character.
        EXPECT_EQ(key_decode(r), c.code) << int(c.ch) << "/" << int(c.scan);
    }
}

}  // namespace
}  // namespace vorn
