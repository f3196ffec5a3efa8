// The line editor: the first-key rule, insert and overwrite, the size limit,
// UTF-8 text, scrolling, hidden fields, the history and the clipboard keys.
#include <gtest/gtest.h>

#include "ui/dialogs.h"
#include "ui_fixture.h"

namespace vorn {
namespace {

using LineEditTest = UiTest;

struct Step {
    int key;  // 0: type the text instead
    const char *text;
};

// Runs the editor over `proposal` in a 20-cell field at row 5, column 10.
std::string edit(const char *proposal, std::initializer_list<Step> steps, int size = 64,
                 int flags = 0, int *result = nullptr) {
    std::vector<char> buf(static_cast<size_t>(size), '\0');
    snprintf(buf.data(), buf.size(), "%s", proposal);
    for (const Step &s : steps) {
        if (s.key) {
            keys({s.key});
        } else {
            type(s.text);
        }
    }
    int rc = edit_line(buf.data(), size, 20, 0x1e, 5, 10, flags);
    if (result) *result = rc;
    return buf.data();
}

TEST_F(LineEditTest, KeysChangeTheText) {
    struct Case {
        const char *name;
        const char *proposal;
        std::initializer_list<Step> steps;
        int size;
        const char *text;
    };
    const Case kCases[] = {
        {"typing first replaces", "abc", {{0, "x"}, {KEY_ENTER, nullptr}}, 64, "x"},
        {"End keeps and appends",
         "abc",
         {{KEY_END, nullptr}, {0, "x"}, {KEY_ENTER, nullptr}},
         64,
         "abcx"},
        {"Backspace first empties",
         "abc",
         {{KEY_BACKSPACE, nullptr}, {KEY_ENTER, nullptr}},
         64,
         ""},
        {"Delete first empties", "abc", {{KEY_DELETE, nullptr}, {KEY_ENTER, nullptr}}, 64, ""},
        {"an unbound key first empties", "abc", {{KEY_F12, nullptr}, {KEY_ENTER, nullptr}}, 64, ""},
        {"Left then Backspace",
         "abc",
         {{KEY_LEFT, nullptr}, {KEY_BACKSPACE, nullptr}, {KEY_ENTER, nullptr}},
         64,
         "ac"},
        {"Home then Delete",
         "abc",
         {{KEY_HOME, nullptr}, {KEY_DELETE, nullptr}, {KEY_ENTER, nullptr}},
         64,
         "bc"},
        {"Home inserts in front",
         "abc",
         {{KEY_HOME, nullptr}, {0, "xy"}, {KEY_ENTER, nullptr}},
         64,
         "xyabc"},
        {"overwrite replaces",
         "abc",
         {{KEY_HOME, nullptr}, {KEY_INSERT, nullptr}, {0, "XY"}, {KEY_ENTER, nullptr}},
         64,
         "XYc"},
        {"overwrite extends at the end",
         "abc",
         {{KEY_LEFT, nullptr}, {KEY_INSERT, nullptr}, {0, "XYZ"}, {KEY_ENTER, nullptr}},
         64,
         "abXYZ"},
        {"a full buffer takes no more",
         "abc",
         {{KEY_END, nullptr}, {0, "de"}, {KEY_ENTER, nullptr}},
         4,
         "abc"},
        {"overwrite in a full buffer",
         "abc",
         {{KEY_HOME, nullptr}, {KEY_INSERT, nullptr}, {0, "Z"}, {KEY_ENTER, nullptr}},
         4,
         "Zbc"},
        {"Esc keeps the edits in the buffer", "abc", {{0, "q"}, {KEY_ESC, nullptr}}, 64, "q"},
        {"control keys are not typed", "", {{0, "a"}, {1, nullptr}, {KEY_ENTER, nullptr}}, 64, "a"},
        // UTF-8: the cursor moves by characters, never inside one.
        {"Backspace removes a whole character",
         "aé",
         {{KEY_END, nullptr}, {KEY_BACKSPACE, nullptr}, {KEY_ENTER, nullptr}},
         64,
         "a"},
        {"Latin-1 keys become UTF-8", "", {{0, "Grüße"}, {KEY_ENTER, nullptr}}, 64, "Grüße"},
        {"characters above U+00FF",
         "x",
         {{KEY_END, nullptr}, {0, "中文"}, {KEY_ENTER, nullptr}},
         64,
         "x中文"},
        {"overwrite a wide character",
         "中文",
         {{KEY_HOME, nullptr}, {KEY_INSERT, nullptr}, {0, "a"}, {KEY_ENTER, nullptr}},
         64,
         "a文"},
        {"no half character at the limit",
         "ab",
         {{KEY_END, nullptr}, {0, "é"}, {KEY_ENTER, nullptr}},
         4,
         "ab"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(edit(c.proposal, c.steps, c.size), c.text);
    }
}

TEST_F(LineEditTest, ResultsAndFieldKeys) {
    struct Case {
        int key, flags, result;
    };
    const Case kCases[] = {
        {KEY_ESC, 0, EDIT_CANCEL},          {KEY_ENTER, 0, EDIT_OK},
        {KEY_TAB, EDIT_TAB, EDIT_NEXT},     {KEY_SHIFT_TAB, EDIT_TAB, EDIT_PREV},
        {KEY_DOWN, EDIT_UPDOWN, EDIT_NEXT}, {KEY_UP, EDIT_UPDOWN, EDIT_PREV},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.key);
        int rc = 0;
        EXPECT_EQ(edit("keep", {{c.key, nullptr}}, 64, c.flags, &rc), "keep");
        EXPECT_EQ(rc, c.result);
    }
    // Without their flags Tab and Shift-Tab are ignored, and keep the text.
    int rc = 0;
    EXPECT_EQ(edit("keep", {{KEY_TAB, nullptr}, {KEY_SHIFT_TAB, nullptr}, {KEY_ENTER, nullptr}}, 64,
                   0, &rc),
              "keep");
    EXPECT_EQ(rc, EDIT_OK);
}

TEST_F(LineEditTest, FieldShowsTheTextFromTheScroll) {
    std::string text = "0123456789abcdefghijklmnopqrstuvwxyz";
    // At the start a text longer than the field shows from its beginning.
    check([] {
        EXPECT_EQ(row_cells(5, 10, 20), "0123456789abcdefghij");
        EXPECT_EQ(g_screen.cursor_col, 10);
        EXPECT_EQ(attr_at(5, 10), 0x1e);
        EXPECT_EQ(attr_at(5, 30), 7);  // nothing past the field
    });
    // End: scroll = length - width + 5, the cursor five cells before the edge.
    keys({KEY_END});
    check([] {
        EXPECT_EQ(row_cells(5, 10, 15), "lmnopqrstuvwxyz");
        EXPECT_EQ(g_screen.chars[5 * 80 + 25], message_char(M_PLACEHOLDER));
        EXPECT_EQ(g_screen.cursor_col, 10 + 36 - 21);
    });
    keys({KEY_HOME});
    check([] { EXPECT_EQ(g_screen.cursor_col, 10); });
    // Right past the edge scrolls by ten.
    for (int i = 0; i < 21; i++) keys({KEY_RIGHT});
    check([] {
        EXPECT_EQ(row_cells(5, 10, 20), "abcdefghijklmnopqrst");
        EXPECT_EQ(g_screen.cursor_col, 10 + 11);
    });
    keys({KEY_ESC});
    edit(text.c_str(), {});
}

TEST_F(LineEditTest, PlaceholderWideCharactersAndHiddenText) {
    check([] {
        // Wide characters take two cells; the rest of the field is placeholder.
        std::string row = row_text(5);
        EXPECT_EQ(row.substr(10, 6), "中文");
        EXPECT_EQ(g_screen.chars[5 * 80 + 14], message_char(M_PLACEHOLDER));
        EXPECT_EQ(g_screen.cursor_col, 14);
    });
    keys({KEY_ESC});
    edit("中文", {});

    // A wide character that does not fit at the field's edge is left out whole.
    check([] {
        EXPECT_EQ(g_screen.chars[5 * 80 + 29], message_char(M_PLACEHOLDER));
        EXPECT_EQ(g_screen.chars[5 * 80 + 28], U'x');
    });
    keys({KEY_ESC});
    edit((std::string(19, 'x') + "中").c_str(), {});

    check([] {
        EXPECT_EQ(row_cells(5, 10, 6), "******");
        EXPECT_EQ(row_text(5).find("secret"), std::string::npos);
    });
    keys({KEY_END, KEY_CTRL_INSERT, KEY_ENTER});
    EXPECT_EQ(edit("s€cret", {}, 64, EDIT_HIDDEN), "s€cret");
    EXPECT_TRUE(g_ui.history.empty());  // a hidden field never enters the history
}

TEST_F(LineEditTest, HistoryKeepsThirtyLinesOldestFirst) {
    edit("", {{KEY_ENTER, nullptr}});  // empty: not remembered
    for (int i = 0; i < 32; i++) {
        edit("", {{0, ("line" + std::to_string(i)).c_str()}, {KEY_ENTER, nullptr}});
    }
    ASSERT_EQ(g_ui.history.size(), 30u);
    EXPECT_EQ(g_ui.history.front(), "line0");
    EXPECT_EQ(g_ui.history.back(), "line29");

    g_ui.history = {"first", "second", "third"};
    struct Case {
        std::initializer_list<Step> steps;
        const char *text;
    };
    const Case kCases[] = {
        {{{KEY_CTRL_UP, nullptr}, {KEY_ENTER, nullptr}}, "first"},
        {{{KEY_UP, nullptr}, {KEY_UP, nullptr}, {KEY_ENTER, nullptr}}, "second"},
        {{{KEY_UP, nullptr},
          {KEY_UP, nullptr},
          {KEY_UP, nullptr},
          {KEY_UP, nullptr},
          {KEY_ENTER, nullptr}},
         "third"},
        {{{KEY_UP, nullptr}, {KEY_UP, nullptr}, {KEY_DOWN, nullptr}, {KEY_ENTER, nullptr}},
         "first"},
        // Forward past the first line brings back the text being edited.
        {{{KEY_UP, nullptr}, {KEY_CTRL_DOWN, nullptr}, {KEY_ENTER, nullptr}}, "draft"},
        {{{KEY_UP, nullptr}, {0, "!"}, {KEY_ENTER, nullptr}}, "first!"},
    };
    for (const Case &c : kCases) {
        g_ui.history = {"first", "second", "third"};
        EXPECT_EQ(edit("draft", c.steps), c.text);
    }
    // A history line longer than the buffer is cut to it.
    g_ui.history = {"a very long line"};
    EXPECT_EQ(edit("", {{KEY_UP, nullptr}, {KEY_ENTER, nullptr}}, 7), "a very");
}

TEST_F(LineEditTest, TerminalPasteReplacesTheTextWithItsFirstLine) {
    struct Case {
        const char *paste;
        int size;
        const char *text;
    };
    const Case kCases[] = {
        {"ftp://example.org/pub/", 64, "ftp://example.org/pub/"},
        {"first line\nsecond line\n", 64, "first line"},
        {"crlf\r\nnext", 64, "crlf"},
        {"tab\there", 64, "tab here"},  // a control character becomes a blank
        {"0123456789", 6, "01234"},     // cut to the buffer
        {"\xff"
         "bad",
         64,
         "\xef\xbf\xbd"
         "bad"},  // an invalid byte shows as U+FFFD
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.paste);
        // Pasted text arrives as Shift-Insert and never as keys: its Enter does
        // not end the editor, the Enter typed after it does.
        feed_terminal(std::string("\x1b[200~") + c.paste + "\x1b[201~\r");
        EXPECT_EQ(edit("old", {}, c.size), c.text);
    }
    // After a paste the cursor is at the end: typing appends.
    feed_terminal("\x1b[200~ftp://example.org/\x1b[201~pub\r");
    EXPECT_EQ(edit("", {}), "ftp://example.org/pub");
}

}  // namespace
}  // namespace vorn
