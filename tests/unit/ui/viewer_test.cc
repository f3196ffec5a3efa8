// The viewer and the help window: line splitting, tab expansion, scrolling
// limits, search, saving, and the help topics.
#include "ui/viewer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "ui/help.h"
#include "ui_fixture.h"

namespace vorn {
namespace {

// Checks how text is cut into lines and its tabs widened, and then how the viewer and the help
// window show and scroll such lines. The window tests queue keys and screen checks first and open
// the window last, since that call returns only when the script has closed it. Row 0 holds the
// viewer's header and its text starts on row 1, while help text starts on row 2. The expected
// positions follow from the screen height, so a change of the window's layout shifts them.
TEST(SplitViewLines, LineEnds) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    // CR LF and LF CR each count as one line end, as do a lone CR and a lone LF. A line end at the
    // very end leaves an empty last line, and an empty text is one empty line.
    const Case kCases[] = {
        {"a\r\nb\r\n", {"a", "b", ""}},
        {"a\n\rb\n\r", {"a", "b", ""}},
        {"a\rb", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\n", {"a", ""}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\n\r\nb", {"a", "", "b"}},  // LF CR, then a lone LF
        {"", {""}},
        {std::string("x\0y", 3), {"x y"}},  // a zero byte shows as a blank
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        // The function takes a pointer to a string it may change, so it gets a copy. The views it
        // returns own no text, and the copy has to live until they are turned into strings.
        std::string text = c.text;
        std::vector<std::string_view> got = split_view_lines(&text);
        EXPECT_EQ(std::vector<std::string>(got.begin(), got.end()), c.lines);
    }
}

TEST(ExpandTabs, StopsEveryEightCells) {
    struct Case {
        std::string line, expanded;
    };
    // A tab goes to the next multiple of 8: after "abc" it is 5 cells wide, after 8 characters a
    // full 8, and after one wide character 6.
    const Case kCases[] = {
        {"abc\tx", "abc     x"},
        {"\tx", "        x"},
        {"12345678\tx", "12345678        x"},
        {"中\tx", "中      x"},  // a wide character counts two cells
        {"", ""},
    };
    for (const Case &c : kCases) EXPECT_EQ(expand_tabs(c.line), c.expanded);
    // The result is cut at 511 bytes, whether tabs (100 of them would give 800) or plain text made
    // it too long.
    EXPECT_EQ(expand_tabs(std::string(100, '\t')).size(), 511u);
    EXPECT_EQ(expand_tabs(std::string(600, 'x')).size(), 511u);
}

class ViewerTest : public UiTest {
  protected:
    // The views in lines_ point into texts_, so they are taken only after the last push_back; a
    // growing vector moves its strings. The keys must be queued before this call.
    void view(int count) {
        texts_.clear();
        for (int i = 0; i < count; i++) texts_.push_back("line " + std::to_string(i));
        lines_.assign(texts_.begin(), texts_.end());
        view_lines(lines_.data(), count, "title.txt");
    }
    static std::string header() { return row_text(0); }
    std::vector<std::string> texts_;
    std::vector<std::string_view> lines_;
};

// On 25 rows 23 lines are in view, so the counter reads 23/30 at the top. The last top is 30 - 23
// + 1 = 8, which leaves one row free below the last line.
TEST_F(ViewerTest, ScrollLimits) {
    open_screen(25, 80);
    // 10 lines on 25 rows do not scroll; 30 lines stop with line 8 on top.
    keys({KEY_END, KEY_DOWN, KEY_PGDN});
    check([] { EXPECT_NE(row_text(1).find("line 0"), std::string::npos); });
    keys({KEY_ESC});
    view(10);
    keys({KEY_END});
    check([] {
        EXPECT_EQ(row_cells(1, 0, 7), "line 8 ");
        EXPECT_NE(header().find(" 30/30 +0 "), std::string::npos);
    });
    keys({KEY_DOWN, KEY_PGDN});
    check([] { EXPECT_EQ(row_cells(1, 0, 7), "line 8 "); });
    keys({KEY_HOME});
    check([] {
        EXPECT_EQ(row_cells(1, 0, 7), "line 0 ");
        EXPECT_NE(header().find(" 23/30 +0 "), std::string::npos);
        EXPECT_EQ(header().substr(0, 9), "title.txt");
    });
    // The horizontal offset stops at 256.
    for (int i = 0; i < 30; i++) keys({'>'});
    keys({KEY_RIGHT});
    check([] { EXPECT_NE(header().find(" +256 "), std::string::npos); });
    // The three steps take back 21 cells together, from 256 to 235.
    keys({KEY_CTRL_LEFT, '<', KEY_LEFT});
    check([] { EXPECT_NE(header().find(" +235 "), std::string::npos); });
    keys({KEY_ESC});
    view(30);
}

// On 24 rows 22 lines are in view, so the last top is 50000 - 22 + 1 = 49979 and the last line
// stands on row 21.
TEST_F(ViewerTest, FiftyThousandLinesEndAtOnce) {
    keys({KEY_END});
    check([] {
        EXPECT_EQ(row_cells(21, 0, 11), "line 49999 ");
        EXPECT_NE(header().find("50000/50000"), std::string::npos);
    });
    keys({KEY_ESC});
    view(50000);
}

TEST_F(ViewerTest, SearchAndRepeatSearch) {
    texts_ = {"alpha", "beta", "needle one", "gamma", "Needle", "x\tneedle two"};
    for (int i = 0; i < 40; i++) texts_.push_back("filler");
    texts_.push_back("needle three");
    lines_.assign(texts_.begin(), texts_.end());
    std::string answer = "needle";
    keys({KEY_F1 + 6});
    for (char c : answer) keys({c});
    keys({KEY_ENTER});
    check([] {
        EXPECT_EQ(row_cells(1, 0, 10), "needle one");
        EXPECT_EQ(attr_at(1, 0), colour(CLR_VIEWER_FOUNDTEXT));
        EXPECT_EQ(attr_at(1, 6), colour(CLR_VIEWER_TEXT));
    });
    keys({'G' - '@'});  // case-sensitive: "Needle" is passed over
    check([] {
        EXPECT_NE(row_text(1).find("needle two"), std::string::npos);
        // The x takes cell 0 and the tab fills up to cell 7, so the coloured match starts at cell
        // 8.
        EXPECT_EQ(attr_at(1, 8), colour(CLR_VIEWER_FOUNDTEXT));  // after the tab
    });
    keys({KEY_SHIFT_F1 + 6});
    check([] {
        // The last match lies on the last page: the view stops at the last top
        // and a further repeat does not find the same line again.
        int row = -1;
        for (int r = 1; r < 24; r++) {
            if (row_text(r).find("needle three") != std::string::npos) row = r;
        }
        EXPECT_GT(row, 1);
    });
    keys({'G' - '@'});
    check([] {
        bool shown = false;
        for (int r = 1; r < 24; r++) shown |= row_text(r).find("needle three") != std::string::npos;
        EXPECT_TRUE(shown);
    });
    keys({KEY_HOME, KEY_DOWN, KEY_DOWN});  // "needle one" on top, nowhere else near
    keys({'F' - '@', KEY_BACKSPACE});
    for (char c : std::string("one")) keys({c});
    keys({KEY_ENTER});
    check([] { EXPECT_EQ(row_cells(1, 0, 10), "needle one"); });
    keys({KEY_ESC});
    view_lines(lines_.data(), static_cast<int>(lines_.size()), "t");
}

TEST_F(ViewerTest, HelpLeavesThePositionAndTheScreenIsRestored) {
    paint_pattern();
    std::vector<char32_t> chars = g_screen.chars;
    std::vector<uint8_t> attrs = g_screen.attrs;
    keys({KEY_DOWN, KEY_DOWN, KEY_F1});
    check([] {
        std::string title = cut_to_width(message(M_HELP_ESC_TO_EXIT), 20);
        EXPECT_NE(row_text(1).find(title), std::string::npos);
    });
    keys({KEY_ESC, '?', KEY_ESC});
    check([] { EXPECT_EQ(row_cells(1, 0, 7), "line 2 "); });
    keys({KEY_F10});
    view(100);
    EXPECT_EQ(g_screen.chars, chars);
    EXPECT_EQ(g_screen.attrs, attrs);
}

// On 10 rows 8 lines are in view: 100 - 8 + 1 = 93 is the last top.
TEST_F(ViewerTest, NarrowScreenKeepsThePosition) {
    open_screen(10, 30);
    keys({KEY_END});
    check([] {
        EXPECT_NE(header().find("100/100"), std::string::npos);
        EXPECT_EQ(row_cells(1, 0, 8), "line 93 ");
    });
    keys({KEY_ESC});
    view(100);
}

TEST_F(ViewerTest, ServerBytesAreShownNotObeyed) {
    // The first line holds the terminal sequence for red text, the second a byte that is not valid
    // UTF-8, the third the control character U+009B. The literal is split after \xff because the b
    // of "byte" would be read as one more hex digit.
    texts_ = {"\x1b[31mred",
              "bad\xff"
              "byte",
              "c1\xc2\x9b"
              "x",
              "中文 wide"};
    lines_.assign(texts_.begin(), texts_.end());
    check([] {
        EXPECT_EQ(row_cells(1, 0, 8), " [31mred");  // ESC drawn as a blank
        EXPECT_EQ(row_cells(2, 0, 8), "bad\uFFFDbyte");
        EXPECT_EQ(row_cells(3, 0, 4), "c1 x");
        EXPECT_EQ(row_cells(4, 0, 9), "中文 wide");
    });
    keys({KEY_RIGHT});  // an offset of one cell never shows half a character
    check([] { EXPECT_EQ(row_text(4).substr(0, 1), " "); });
    keys({KEY_ESC});
    view_lines(lines_.data(), 4, "bytes");
}

// The link points to a file that does not exist. A save that followed it would create that file,
// which the access call below would notice.
TEST_F(ViewerTest, SaveWritesNewFilesOnly) {
    char dir[] = "/tmp/vorn_viewer_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/out.txt";
    std::string link = std::string(dir) + "/link.txt";
    std::string target = std::string(dir) + "/target.txt";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);

    auto save_as = [&](const std::string &name) {
        keys({'W' - '@'});
        for (char c : name) keys({c});
        keys({KEY_ENTER});
    };
    save_as(path);
    check([&] {
        std::string text = cut_to_width(message(M_FILE_SAVED), 20);
        bool saved = false;
        for (int r = 0; r < g_screen.rows; r++)
            saved |= row_text(r).find(text) != std::string::npos;
        EXPECT_TRUE(saved);
    });
    keys({KEY_ENTER});
    save_as(path);  // exists: refused, not replaced
    keys({KEY_ENTER});
    save_as(link);  // a link: never followed
    // ENTER closes the message about the link. F2 opens a window that the first ESC closes, and
    // the second ESC ends the viewer.
    keys({KEY_ENTER, KEY_F1 + 1, KEY_ESC, KEY_ESC});
    texts_ = {"one", "two\tthree", ""};
    lines_.assign(texts_.begin(), texts_.end());
    view_lines(lines_.data(), 3, "t");

    std::string got;
    // 4 + 10 + 1 = 15 bytes: each line is written with an LF, the empty one too, and the tab stays
    // a tab.
    ASSERT_EQ(load_file(path, &got), 15);
    EXPECT_EQ(got, "one\ntwo\tthree\n\n");
    EXPECT_NE(access(target.c_str(), F_OK), 0);
    unlink(path.c_str());
    unlink(link.c_str());
    rmdir(dir);
}

TEST_F(UiTest, HelpWindowScrolls) {
    std::vector<std::string> texts;
    for (int i = 0; i < 50; i++) texts.push_back("help " + std::to_string(i));
    std::vector<std::string_view> lines(texts.begin(), texts.end());
    // 24 rows: 20 lines shown on rows 2..21, a step of 21, the last top 30.
    keys({KEY_PGDN});
    check([] { EXPECT_EQ(row_cells(2, 4, 8), "help 21 "); });
    keys({' '});
    check([] { EXPECT_EQ(row_cells(2, 4, 8), "help 30 "); });
    keys({KEY_PGUP, KEY_UP});
    check([] { EXPECT_EQ(row_cells(2, 4, 7), "help 8 "); });
    keys({KEY_END, KEY_DOWN});
    check([] { EXPECT_EQ(row_cells(21, 4, 8), "help 49 "); });
    keys({KEY_HOME, KEY_ENTER});
    check([] { EXPECT_EQ(row_cells(2, 4, 7), "help 0 "); });
    keys({KEY_ESC});
    help_window(lines);
}

TEST_F(UiTest, EveryHelpTopicHasText) {
    const int kTopics[] = {M_HLP_MAIN,      M_HLP_LINEIN,       M_HLP_CC,        M_HLP_DIR_RAW,
                           M_HLP_VIEWER,    M_HLP_LOCAL_PARSED, M_HLP_SHORT,     M_HLP_BOOKMARK1,
                           M_HLP_BOOKMARK2, M_HLP_HISTORY,      M_HLP_USING_MENU};
    for (int t : kTopics) {
        SCOPED_TRACE(t);
        std::string text = message(t);
        EXPECT_NE(text, "undefined");
        std::string first = text.substr(0, text.find('\n'));
        // Only the first 20 cells of the topic's first line are compared, so a line too wide for
        // the window still matches.
        check([first] {
            std::string want = cut_to_width(first, 20);
            EXPECT_NE(row_text(2).find(want), std::string::npos);
        });
        keys({KEY_ESC});
        show_help(t);
    }
}

}  // namespace
}  // namespace vorn
