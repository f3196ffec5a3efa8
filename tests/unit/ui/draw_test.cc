// Drawing primitives: the elapsed-time field, list-cursor movement, frames
// and the message window's geometry.
#include "ui/draw.h"

#include <gtest/gtest.h>

#include "ui_fixture.h"

namespace vorn {
namespace {

TEST(ElapsedTime, FieldIsNineCharacters) {
    struct Case {
        int64_t seconds;
        const char *field;
    };
    const Case kCases[] = {
        {0, "     0:00"},         {65, "     1:05"},      {600, "    10:00"},
        {3725, "  1:02:05"},      {3599999, "999:59:59"}, {3600000, "999:59:59"},
        {INT64_MAX, "999:59:59"}, {-5, "     0:00"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.seconds);
        char out[10];
        format_elapsed_time(c.seconds, out);
        EXPECT_STREQ(out, c.field);
    }
}

TEST(MoveCursor, KeysKeepTheCursorInsideThePage) {
    struct Case {
        int key, top, cursor, count, page;
        int new_top, new_cursor;
    };
    const Case kCases[] = {
        {KEY_HOME, 5, 9, 50, 10, 0, 0},
        {KEY_UP, 5, 5, 50, 10, 4, 4},  // past the top scrolls by one
        {KEY_UP, 0, 0, 50, 10, 0, 0},
        {KEY_PGUP, 10, 12, 50, 10, 2, 2},
        {KEY_END, 0, 0, 50, 10, 40, 49},
        {KEY_END, 0, 0, 5, 10, 0, 4},
        {KEY_DOWN, 0, 9, 50, 10, 1, 10},  // the last page line follows by one
        {KEY_DOWN, 0, 3, 50, 10, 0, 4},
        {KEY_DOWN, 0, 4, 5, 10, 0, 4},  // stays on the last entry
        {KEY_PGDN, 0, 0, 50, 10, 1, 10},
        {KEY_PGDN, 40, 45, 50, 10, 40, 49},
        {'x', 3, 4, 50, 10, 3, 4},  // not a movement key
        // An empty list keeps cursor and top at 0 for every key.
        {KEY_END, 0, 0, 0, 10, 0, 0},
        {KEY_DOWN, 0, 0, 0, 10, 0, 0},
        {KEY_PGDN, 0, 0, 0, 10, 0, 0},
        {KEY_UP, 0, 0, 0, 10, 0, 0},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " cursor " << c.cursor);
        int top = c.top, cursor = c.cursor;
        move_cursor(c.key, &top, &cursor, c.count, c.page);
        EXPECT_EQ(top, c.new_top);
        EXPECT_EQ(cursor, c.new_cursor);
    }
}

TEST(MonthName, OutOfRangeIsQuestionMarks) {
    EXPECT_STREQ(month_name(-1), "???");
    EXPECT_STREQ(month_name(12), "???");
    EXPECT_STREQ(month_name(0), message(M_JAN));
    EXPECT_STREQ(month_name(11), message(M_DEC));
}

using DrawTest = UiTest;

TEST_F(DrawTest, DegenerateFrameDrawsNothing) {
    paint_pattern();
    std::vector<char32_t> before = g_screen.chars;
    draw_frame(3, 3, 3, 10);
    draw_frame(3, 3, 10, 3);
    draw_frame(5, 5, 4, 10);
    EXPECT_EQ(g_screen.chars, before);
}

TEST_F(DrawTest, FrameKeepsAttributesAndClipsAtTheEdge) {
    paint_pattern();
    std::vector<uint8_t> attrs = g_screen.attrs;
    draw_frame(20, 70, 30, 90);  // runs off the bottom and the right
    EXPECT_EQ(g_screen.attrs, attrs);
    EXPECT_EQ(g_screen.chars[20 * 80 + 70], message_char(M_LU));
    EXPECT_EQ(g_screen.chars[21 * 80 + 70], message_char(M_VBAR));
    EXPECT_EQ(g_screen.chars[20 * 80 + 79], message_char(M_HBAR));
}

// Finds the message window's frame: the corners of its top-left and bottom-right.
static void find_box(int *top, int *left, int *bottom, int *right) {
    *top = *left = *bottom = *right = -1;
    for (int i = 0; i < g_screen.rows * g_screen.cols; i++) {
        if (g_screen.chars[static_cast<size_t>(i)] == message_char(M_LU) && *top < 0) {
            *top = i / g_screen.cols;
            *left = i % g_screen.cols;
        }
        if (g_screen.chars[static_cast<size_t>(i)] == message_char(M_RD)) {
            *bottom = i / g_screen.cols;
            *right = i % g_screen.cols;
        }
    }
}

TEST_F(DrawTest, MessageWindowGeometry) {
    int top, left, bottom, right;
    open_screen(25, 80);
    message_window("%s", "hi");
    find_box(&top, &left, &bottom, &right);
    EXPECT_EQ(right - left + 1, 22);  // a short line gets the minimum width of 20
    EXPECT_EQ(bottom - top - 1, 1);
    EXPECT_NE(row_text(top + 1).find("hi"), std::string::npos);

    open_screen(25, 80);
    std::string many;
    for (int i = 0; i < 100; i++) many += "line " + std::to_string(i) + "\n";
    message_window("%s", many.c_str());
    find_box(&top, &left, &bottom, &right);
    EXPECT_EQ(bottom - top - 1, 21);  // clamped to R - 4 text rows
    EXPECT_NE(row_text(top + 1).find("line 0"), std::string::npos);
    EXPECT_NE(row_text(bottom - 1).find("line 20"), std::string::npos);

    // A line wider than the screen is cut inside the box.
    open_screen(10, 30);
    message_window("%s", std::string(200, 'w').c_str());
    find_box(&top, &left, &bottom, &right);
    EXPECT_GE(left, 0);
    EXPECT_LT(right, 30);
    EXPECT_EQ(g_screen.chars[static_cast<size_t>((top + 1) * 30 + right)], message_char(M_VBAR));
}

}  // namespace
}  // namespace vorn
