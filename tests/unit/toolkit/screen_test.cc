#include "toolkit/screen.h"

#include <gtest/gtest.h>

#include <string>

#include "toolkit/platform/tty.h"
#include "toolkit/process.h"
#include "toolkit/util.h"

namespace vorn {
namespace {

// A screen whose terminal output is recorded instead of written.
class ScreenTest : public ::testing::Test {
  protected:
    void Open(int rows, int cols, bool linux_console = false) {
        tty_setup();
        g_tty.capture = &out_;
        g_tty.linux_console = linux_console;
        g_tty.alt_screen = !linux_console;
        g_tty.forced_rows = rows;
        g_tty.forced_cols = cols;
        video_init();
        video_open();
        out_.clear();
    }
    void TearDown() override {
        video_close();
        video_done();
        g_tty.capture = nullptr;
        g_tty.forced_rows = g_tty.forced_cols = 0;
    }
    // The bytes of one update.
    std::string Update(int full = 0) {
        out_.clear();
        video_update(full);
        return out_;
    }
    std::string out_;
};

TEST_F(ScreenTest, NothingDrawnNothingWritten) {
    Open(24, 80);
    int64_t calls = g_tty.write_calls;
    EXPECT_EQ(Update(), "");
    EXPECT_EQ(Update(), "");
    EXPECT_EQ(g_tty.write_calls, calls);
    video_set_cursor(3, 4);  // a cursor move alone is sent, once
    EXPECT_EQ(Update(), "\x1b[4;5H");
    EXPECT_EQ(Update(), "");
}

TEST_F(ScreenTest, RunExtendsToTheEndOfItsAttribute) {
    Open(4, 80);
    const std::string sgr7 = "\x1b[0;37;40m";
    // one attribute across the row: from the change to the end of the row
    video_put_text("X", 0, 10);
    EXPECT_EQ(Update(), "\x1b[1;11H" + sgr7 + "X" + std::string(69, ' ') + "\x1b[1;1H");
    // two attribute runs: the run stops where the attribute changes
    video_fill_attrs(0x1F, 40, 1, 40);
    Update();
    video_put_text("Y", 1, 10);
    EXPECT_EQ(Update(), "\x1b[2;11H" + sgr7 + "Y" + std::string(29, ' ') + "\x1b[1;1H");
    // two changes in one attribute run of a row make one run
    video_put_text("a", 2, 2);
    video_put_text("b", 2, 70);
    std::string bytes = Update();
    EXPECT_EQ(bytes.find("\x1b[3;3H" + sgr7 + "a"), 0u);
    EXPECT_EQ(bytes.find("\x1b[3;71H"), std::string::npos);
}

TEST_F(ScreenTest, FullRepaintIsOneWrite) {
    Open(60, 200);
    for (int r = 0; r < 60; r++) video_fill_attrs(r % 16 * 16 + (15 - r % 16), 200, r, 0);
    Update();
    int64_t calls = g_tty.write_calls;
    std::string bytes = Update(1);
    EXPECT_EQ(g_tty.write_calls, calls + 1);
    EXPECT_GE(bytes.size(), 60u * 200u);
}

TEST_F(ScreenTest, GoldenBytes) {
    Open(2, 6);
    video_put_text_attr(
        "a\xe2\x94\x80\xe4\xb8\xad"
        "b",
        0, 0, 0x1E);                                // a─中b
    video_put_text_attr("x\xc2\x9by", 1, 0, 0x07);  // a C1 CSI in text
    EXPECT_EQ(Update(),
              "\x1b[1;1H\x1b[0;93;44ma\xe2\x94\x80\xe4\xb8\xad"
              "b"
              "\x1b[2;1H\x1b[0;37;40mx y   \x1b[1;1H");
    // overwriting the right half of a wide character blanks its left half
    video_put_text("Z", 0, 3);
    EXPECT_EQ(g_screen.chars[2], U' ');
    EXPECT_EQ(Update(), "\x1b[1;3H\x1b[0;93;44m Zb\x1b[1;1H");
    // a wide character that does not fit at the right edge leaves a space
    video_put_text("\xe4\xb8\xad", 1, 5);
    EXPECT_EQ(g_screen.chars[11], U' ');
}

TEST_F(ScreenTest, ColoursMapToSgr) {
    struct Case {
        int attr;
        const char *sgr;
    };
    const Case kCases[] = {
        {0x07, "0;37;40"}, {0x0F, "0;97;40"},  {0x1F, "0;97;44"}, {0x4E, "0;93;41"},
        {0x70, "0;30;47"}, {0xF0, "0;30;107"}, {0x30, "0;30;46"}, {0x0C, "0;91;40"},
    };
    Open(2, 4);
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.attr);
        video_put_text_attr("q", 0, 0, c.attr);
        std::string bytes = Update();
        EXPECT_NE(bytes.find(std::string("\x1b[") + c.sgr + "mq"), std::string::npos) << bytes;
    }
}

TEST_F(ScreenTest, LinuxConsoleBrightIsBold) {
    Open(2, 4, true);
    video_put_text_attr("q", 0, 0, 0x9E);
    EXPECT_NE(Update().find("\x1b[0;1;33;44mq"), std::string::npos);
}

// Every escape sequence in the output must be one the screen itself writes, and no other
// control character may appear: text from servers cannot steer the terminal.
void ExpectOnlyOwnSequences(const std::string &bytes) {
    for (size_t i = 0; i < bytes.size(); i++) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == 0x1B) {
            ASSERT_LT(i + 1, bytes.size());
            ASSERT_EQ(bytes[i + 1], '[') << i;
            size_t j = i + 2;
            while (j < bytes.size() &&
                   (isdigit(static_cast<unsigned char>(bytes[j])) || bytes[j] == ';'))
                j++;
            ASSERT_LT(j, bytes.size());
            ASSERT_TRUE(bytes[j] == 'H' || bytes[j] == 'm') << bytes.substr(i, j - i + 1);
            i = j;
            continue;
        }
        ASSERT_GE(c, 0x20) << "control byte at " << i;
        ASSERT_NE(c, 0x7F);
        if (c == 0xC2 && i + 1 < bytes.size()) {
            unsigned char n = static_cast<unsigned char>(bytes[i + 1]);
            ASSERT_FALSE(n >= 0x80 && n <= 0x9F) << "C1 control at " << i;
        }
    }
}

TEST_F(ScreenTest, ServerTextNeverReachesTheTerminalAsControls) {
    Open(6, 40);
    const char *kNames[] = {
        "evil\x1b]0;title\x07name",
        "\x1b[2J\x1b[31mred",
        ("c1\xc2\x9b"
         "31m\xc2\x9d"
         "0;t\xc2\x9c"),  // C1 CSI and OSC as UTF-8
        ("raw\x9b"
         "31m\x90q\x9c"),  // C1 bytes as they come
        "nul\x01\x02\x7f\x08\r\n\t",
        "\xff\xfe\xc0\xaf\xed\xa0\x80",
    };
    int row = 0;
    for (const char *name : kNames) {
        video_put_text(name, row++, 0);
    }
    // the fill and cell paths too
    video_fill_chars("\x1b", 5, 0, 30);
    const char32_t cells[] = {0x1B, 0x9B, 0x07, U'a'};
    video_put_cells(cells, nullptr, 4, 5, 30);
    ExpectOnlyOwnSequences(Update());
    ExpectOnlyOwnSequences(Update(1));
}

TEST_F(ScreenTest, PutTextAndFills) {
    Open(3, 10);
    video_put_text(
        "a\tb\rc\x7f"
        "d",
        0, 0);
    EXPECT_EQ(g_screen.chars[1], U' ');
    EXPECT_EQ(g_screen.chars[3], U' ');
    EXPECT_EQ(g_screen.chars[5], U' ');
    EXPECT_EQ(g_screen.chars[6], U'd');
    video_put_text("\xe2\x94\x80", 1, 0);  // box drawing stays
    EXPECT_EQ(g_screen.chars[10], U'\u2500');
    video_fill_chars("", 3, 2, 0);
    EXPECT_EQ(g_screen.chars[20], U' ');
    video_fill("#x", 0x70, 3, 2, 0);
    EXPECT_EQ(g_screen.chars[22], U'#');
    EXPECT_EQ(g_screen.attrs[22], 0x70);
    EXPECT_EQ(g_screen.chars[23], U' ');
    // with a count the text is cut or padded to exactly that many cells
    video_put_text("0123456789", 1, 0);
    EXPECT_EQ(video_put_text("ab", 4, 1, 2), 4);
    EXPECT_EQ(g_screen.chars[10 + 5], U' ');
    EXPECT_EQ(g_screen.chars[10 + 6], U'6');
    EXPECT_EQ(video_put_text("zzz", -3, 1, 0), 0);  // a negative count writes nothing
    EXPECT_EQ(video_put_text("abcdef", 2, 1, 0), 2);
    EXPECT_EQ(g_screen.chars[12], U'a');  // left from before: the cut text stopped at 2
}

TEST_F(ScreenTest, SaveAndRestoreClip) {
    Open(8, 20);
    video_put_text_attr("hello", 2, 3, 0x1F);
    SavedRect *s = video_save(2, 3, 2, 7);
    video_clear_box(0, 0, 7, 19, 7);
    video_restore(s);
    EXPECT_EQ(g_screen.chars[2 * 20 + 3], U'h');
    EXPECT_EQ(g_screen.attrs[2 * 20 + 7], 0x1F);
    // outside the screen: nothing restored, still freed (ASan checks)
    video_restore(video_save(8, 0, 9, 5));
    video_restore(video_save(0, 20, 3, 30));
    video_restore(video_save(-5, -5, -1, -1));
    // past the bottom and right edges: restored only inside
    video_put_text("edge", 7, 17);
    s = video_save(6, 16, 40, 40);
    video_clear_box(0, 0, 7, 19, 7);
    video_restore(s);
    EXPECT_EQ(g_screen.chars[7 * 20 + 17], U'e');
    EXPECT_EQ(g_screen.chars[7 * 20 + 19], U'g');
    // negative bounds save and restore the part inside
    video_put_text("ab", 0, 0);
    s = video_save(-3, -3, 0, 1);
    video_clear_box(0, 0, 0, 19, 7);
    video_restore(s);
    EXPECT_EQ(g_screen.chars[0], U'a');
    EXPECT_EQ(g_screen.chars[1], U'b');
    // a save taken before the screen shrank
    s = video_save(0, 0, 7, 19);
    video_resize(4, 10);
    video_restore(s);
    EXPECT_EQ(g_screen.chars[0], U'a');
}

TEST_F(ScreenTest, TinyScreenDrawsOnlyInside) {
    Open(8, 20);
    video_clear_box(-3, -10, 50, 100, 0x1F);
    video_put_text_attr("this text is far too long for the screen", 7, -4, 0x4F);
    video_put_text("x", -1, 3);
    video_put_text("x", 8, 3);
    video_fill_attrs(7, 1000, 3, -500);
    video_fill_chars("=", 1000, 4, 15);
    video_set_cursor(100, 100);
    std::string bytes = Update();
    EXPECT_NE(bytes.find("\x1b[8;20H"), std::string::npos);  // cursor clamped to the screen
    EXPECT_EQ(g_screen.chars[7 * 20 + 1], U't');             // "this " lost its first four cells
}

TEST_F(ScreenTest, CursorVisibility) {
    Open(4, 10);
    EXPECT_EQ(video_cursor_visible(0), 0);  // taken over with the cursor hidden
    EXPECT_EQ(video_cursor_visible(1), 0);
    EXPECT_EQ(out_, "\x1b[?25h");
    EXPECT_EQ(video_cursor_visible(0), 1);
    EXPECT_EQ(video_cursor_visible(0), 0);
    EXPECT_EQ(video_cursor_visible(1), 0);
    EXPECT_EQ(video_cursor_visible(1), 1);
}

TEST_F(ScreenTest, ResizeKeepsWhatFits) {
    Open(10, 20);
    video_put_text("top-left", 0, 0);
    video_put_text("\xe4\xb8\xad", 1, 8);  // a wide character across the new edge
    video_put_text("gone", 9, 0);
    video_set_cursor(9, 19);
    video_resize(5, 9);
    EXPECT_EQ(video_rows(), 5);
    EXPECT_EQ(video_cols(), 9);
    EXPECT_EQ(g_screen.chars[0], U't');
    EXPECT_EQ(g_screen.chars[1 * 9 + 8], U' ');
    int r, c;
    video_get_cursor(&r, &c);
    EXPECT_EQ(r, 4);
    EXPECT_EQ(c, 8);
    video_resize(12, 30);
    EXPECT_EQ(g_screen.chars[0], U't');
    EXPECT_EQ(g_screen.chars[11 * 30 + 29], U' ');
}

TEST_F(ScreenTest, CloseGivesTheScreenBackAndReopenStartsBlank) {
    Open(4, 10);
    video_put_text("x", 0, 0);
    video_update(0);
    out_.clear();
    video_close();
    EXPECT_NE(out_.find("\x1b[?1049l"), std::string::npos);
    EXPECT_NE(out_.find("\x1b[?25h"), std::string::npos);
    EXPECT_NE(out_.find("\x1b[?2004l"), std::string::npos);
    EXPECT_FALSE(g_screen.open);
    video_open();
    EXPECT_TRUE(g_screen.open);
    EXPECT_EQ(g_screen.chars[0], U' ');
}

TEST_F(ScreenTest, LinuxConsoleClearsAndLeavesTheCursorOnTheLastRow) {
    Open(24, 80, true);
    out_.clear();
    video_close();
    EXPECT_EQ(out_.find("\x1b[?1049"), std::string::npos);
    EXPECT_NE(out_.find("\x1b[H\x1b[2J\x1b[24;1H"), std::string::npos);
}

// The user's window title comes back when vorn ends, and ours when the screen is taken
// again after an external program; a terminal without titles gets neither sequence.
TEST_F(ScreenTest, WindowTitleIsPushedAndPopped) {
    ProcessState saved = g_process;
    for (bool titled : {true, false}) {
        SCOPED_TRACE(titled);
        g_process.title_checked = true;
        g_process.title_on = titled;
        g_process.title.clear();
        out_.clear();
        tty_setup();
        g_tty.capture = &out_;
        g_tty.alt_screen = true;
        g_tty.forced_rows = 4;
        g_tty.forced_cols = 10;
        video_open();
        EXPECT_EQ(out_.find("\x1b[22;0t") != std::string::npos, titled);
        EXPECT_EQ(out_.find("\x1b]0;"), std::string::npos);  // no title of ours yet
        set_window_title("VORN %s", "1.41");
        out_.clear();
        video_close();
        EXPECT_EQ(out_.find("\x1b[23;0t") != std::string::npos, titled);
        out_.clear();
        video_open();
        size_t push = out_.find("\x1b[22;0t"), ours = out_.find("\x1b]0;VORN 1.41\x07");
        EXPECT_EQ(push != std::string::npos && ours != std::string::npos && push < ours, titled);
        EXPECT_EQ(ours == std::string::npos, !titled);
    }
    g_process = saved;
}

}  // namespace
}  // namespace vorn
