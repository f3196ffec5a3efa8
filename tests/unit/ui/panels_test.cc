// The panels and the control-connection view, painted on an in-memory terminal.
#include <gtest/gtest.h>

#include <string>

#include "../common/catalogue.h"
#include "../common/screen_text.h"
#include "base/actions.h"
#include "base/core_state.h"
#include "config/colours.h"
#include "config/messages.h"
#include "config/settings.h"
#include "ftp/site.h"
#include "ftp/transfer.h"
#include "listing/directory.h"
#include "listing/parse.h"
#include "toolkit/platform/tty.h"
#include "toolkit/screen.h"
#include "toolkit/util.h"
#include "ui/panels.h"
#include "ui/status_line.h"

namespace vorn {
namespace {

class PanelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        ASSERT_EQ(load_english_catalogue(&why), 0) << why;
        set_colour_defaults(false);
        g_tty.capture = &capture_;
        video_init();
        open_screen(24, 80);
        g_listing = ListingState{};
        reset_remote_cache();
        g_panels = PanelState{};
        g_panels.fixed_now = true;
        g_panels.now.tm_year = 126;  // December 2026
        g_panels.now.tm_mon = 11;
        g_panels.now.tm_mday = 20;
        g_ftp.set_up = true;
        g_ftp.mode = MODE_BINARY;
        set_field(g_ftp.site.hostname, "127.0.0.1");
        g_core.view = VIEW_REMOTE;
        g_set.monochrome = 0;
        g_set.auto_fetch_descriptions = 1;
    }
    void TearDown() override {
        if (g_screen.open) video_close();
        video_done();
        g_tty.capture = nullptr;
        g_ftp.set_up = false;
        g_ftp.cc_lines.clear();
        g_ftp.cc_first_shown = -1;
        g_listing = ListingState{};
        g_panels = PanelState{};
        g_set.monochrome = 0;
    }
    void open_screen(int rows, int cols) {
        if (g_screen.open) video_close();
        g_tty.forced_rows = rows;
        g_tty.forced_cols = cols;
        video_open();
    }
    static std::string row(int r) { return screen_row_text(r); }
    static std::string trimmed(int r) {
        std::string s = row(r);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    static int attr(int r, int c) { return g_screen.attrs[size_t(r * g_screen.cols + c)]; }

    // A listing read into the cache as the current remote directory.
    static void list(const std::string &text, const char *path = "/pub") {
        g_parse.fixed_now = true;
        g_parse.now.tm_year = 126;
        g_parse.now.tm_mon = 11;
        g_parse.now.tm_mday = 20;
        analyze_listing(text, -1, path, LISTFMT_UNIX);
    }

    std::string capture_;
};

TEST_F(PanelTest, ColumnsFormAndAge) {
    FileEntry fe;
    fe.name = "report.txt";
    fe.size = 1048576;
    std::tm t{};
    // The columns as they show the entry dated t.
    auto columns = [&](int offset, bool mono) {
        fe.time = pack_time(t);
        return format_entry_columns(fe, offset, mono, g_panels.now);
    };
    t.tm_mday = 5;
    t.tm_hour = 9;
    t.tm_min = 7;
    t.tm_year = 126;
    t.tm_mon = 5;  // six months before December: the time of day
    EXPECT_EQ(columns(0, false), "Jun  5  9:07     1,048,576 │ report.txt");
    t.tm_mon = 4;  // seven months: the year
    EXPECT_EQ(columns(0, false), "May  5  2026     1,048,576 │ report.txt");
    // An offset beyond the name hides all of it but keeps the date and size.
    EXPECT_EQ(columns(40, false), "May  5  2026     1,048,576 │ ");
    // Offsets count characters, never cutting one in half.
    fe.name = "\xc3\xa9t\xc3\xa9";
    EXPECT_EQ(columns(1, true), "May  5  2026     1,048,576 │  t\xc3\xa9");
    fe.flags = FE_MARKED;
    EXPECT_EQ(columns(0, true).substr(31), "*\xc3\xa9t\xc3\xa9");
    // A month out of range (a damaged date) never indexes past the month names.
    t.tm_mon = 30;
    EXPECT_EQ(columns(0, false).substr(0, 3), "Jan");
    // A cleared time is no date at all; midnight of 1 January 1901 still is one.
    t = std::tm{};
    t.tm_mday = 1;
    EXPECT_EQ(columns(0, false), "                 1,048,576 │ \xc3\xa9t\xc3\xa9");
    t.tm_year = 1;
    EXPECT_EQ(columns(0, false).substr(0, 12), "Jan  1  1901");
}

TEST_F(PanelTest, RemotePanelLayout) {
    list(
        "drwxr-xr-x    2 0 0 4096 Dec 20 01:23 sub\n"
        "-rw-r--r--    1 0 0 2048 Dec 20 01:23 b.txt\n"
        "-rw-r--r--    1 0 0 1024 Jan 02  2020 a.txt\n");
    sort_remote_dir();
    Directory &d = current_remote_dir();
    d.cursor = 1;
    set_marked(&d, 3, true);
    refresh_view();
    EXPECT_EQ(trimmed(0), " 2 files, 3.00 KiB, binary; marked 1 files, 2.00 KiB");
    std::string bar;
    for (int i = 0; i < 80; i++) bar += "─";
    EXPECT_EQ(row(1), bar);
    EXPECT_EQ(row(22), bar);
    // The parent entry we add has no date: its date columns stay blank.
    EXPECT_EQ(trimmed(2), "                         0 │ ..");
    EXPECT_EQ(trimmed(3), "Dec 20  1:23         4,096 │ sub");
    EXPECT_EQ(trimmed(4), "Jan  2  2020         1,024 │ a.txt");
    EXPECT_EQ(trimmed(5), "Dec 20  1:23         2,048 │ b.txt");
    EXPECT_EQ(trimmed(6), "");
    EXPECT_EQ(trimmed(23), " 127.0.0.1:/pub");
    EXPECT_EQ(attr(2, 0), colour(CLR_DIR));
    EXPECT_EQ(attr(3, 0), colour(CLR_POINTER_DIR));
    EXPECT_EQ(attr(4, 0), colour(CLR_REGULAR_FILE));
    EXPECT_EQ(attr(5, 79), colour(CLR_MARKED));
    EXPECT_EQ(attr(0, 0), colour(CLR_STATUS));

    // The raw form shows the server's lines, with the same offset rule.
    g_panels.remote_mode = DIRMODE_RAW;
    g_panels.remote_offset = 10;
    refresh_view();
    EXPECT_EQ(trimmed(3), "    2 0 0 4096 Dec 20 01:23 sub");
}

TEST_F(PanelTest, FooterCutsLongPaths) {
    std::string path = "/" + std::string(100, 'p') + "/tail";
    list("-rw-r--r-- 1 0 0 1 Dec 20 01:23 a\n", path.c_str());
    refresh_view();
    std::string footer = row(23);
    EXPECT_EQ(text_width(footer), 80);
    EXPECT_EQ(footer.substr(0, 14), " 127.0.0.1:...");
    EXPECT_EQ(footer.substr(footer.size() - 5), "/tail");
    // A host name wider than the screen still gives a footer of exactly one line.
    set_field(g_ftp.site.hostname, std::string(120, 'h'));
    refresh_view();
    EXPECT_EQ(text_width(row(23)), 80);
    EXPECT_EQ(row(23).substr(77), "...");
}

TEST_F(PanelTest, CursorStaysInViewWhenTheTerminalShrinks) {
    std::string text;
    for (int i = 0; i < 30; i++)
        text += "-rw-r--r-- 1 0 0 1 Dec 20 01:23 f" + std::to_string(i) + "\n";
    list(text);
    Directory &d = current_remote_dir();
    d.cursor = 15;  // entry "f14", on panel line 15 of 20 at 24 rows
    refresh_view();
    EXPECT_EQ(d.top, 0);
    EXPECT_EQ(attr(17, 0), colour(CLR_POINTER));
    open_screen(15, 80);  // 11 panel lines: the cursor would be below them
    refresh_view();
    EXPECT_EQ(d.top, 5);
    EXPECT_NE(row(12).find("f14"), std::string::npos) << row(12);
    EXPECT_EQ(attr(12, 0), colour(CLR_POINTER));
    // Back to a larger screen, a visible cursor stays where it is.
    open_screen(24, 80);
    refresh_view();
    EXPECT_EQ(d.top, 5);
}

TEST_F(PanelTest, ServerTextNeverReachesTheTerminalRaw) {
    // Escape sequences in a name are shown as blanks; a wide character that does
    // not fit at the right edge is left out, not cut in half.
    std::string wide = std::string(40, 'w') + "\xe4\xb8\xad";  // 40 cells, then a 2-cell character
    list(
        "-rw-r--r-- 1 0 0 1 Dec 20 01:23 evil\x1b]0;owned\x07name\n"
        "-rw-r--r-- 1 0 0 1 Dec 20 01:23 " +
        wide +
        "\n"
        // C1 controls: CSI as a UTF-8 character, and as a raw byte
        "-rw-r--r-- 1 0 0 1 Dec 20 01:23 zc1\xc2\x9b"
        "2Jx\n"
        "-rw-r--r-- 1 0 0 1 Dec 20 01:23 zraw\x9b"
        "2Jy\n");
    open_screen(24, 71);  // the wide character would start at column 69 of 71: it fits
    refresh_view();
    EXPECT_NE(row(3).find("evil ]0;owned name"), std::string::npos) << row(3);
    EXPECT_EQ(capture_.find("\x1b]0;owned"), std::string::npos);
    EXPECT_NE(row(5).find("zc1 2Jx"), std::string::npos) << row(5);
    EXPECT_NE(row(6).find("2Jy"), std::string::npos) << row(6);
    EXPECT_EQ(capture_.find("\xc2\x9b"), std::string::npos);
    // The bytes written are valid UTF-8 (a raw 0x9b would be CSI to some terminals) and
    // hold no C1 control at all.
    for (size_t pos = 0; pos < capture_.size();) {
        size_t start = pos;
        char32_t cp = utf8_next(capture_, &pos);
        EXPECT_FALSE(cp >= 0x80 && cp <= 0x9f) << "C1 control at byte " << start;
        EXPECT_FALSE(cp == kReplacementChar && pos - start != 3) << "invalid byte at " << start;
    }
    EXPECT_NE(row(4).find("\xe4\xb8\xad"), std::string::npos);
    open_screen(24, 70);
    refresh_view();
    EXPECT_EQ(row(4).find("\xe4\xb8\xad"), std::string::npos);
    EXPECT_EQ(text_width(row(4)), 70);
}

TEST_F(PanelTest, DescriptionsAndMonochromeMarks) {
    list("-rw-r--r-- 1 0 0 1 Dec 20 01:23 a\n-rw-r--r-- 1 0 0 1 Dec 20 01:23 b\n");
    Directory &d = current_remote_dir();
    set_entry_text(&d, 1, TEXT_DESCRIPTION, "the first file");
    set_marked(&d, 2, true);
    d.cursor = 1;
    g_set.monochrome = 1;
    refresh_view();
    // The description starts two columns behind the text it follows.
    EXPECT_EQ(trimmed(3), "Dec 20  1:23             1 │  a  the first file");
    EXPECT_EQ(attr(3, 40), colour(CLR_POINTER_DESC));
    EXPECT_EQ(trimmed(4), "Dec 20  1:23             1 │ *b");
}

TEST_F(PanelTest, RawModeShowsKeptLinesElseColumns) {
    const char *text = "-rw-r--r--    1 0 0 2048 Dec 20 01:23 b.txt\n";
    g_panels.remote_mode = DIRMODE_RAW;
    list(text);
    refresh_view();
    EXPECT_EQ(trimmed(3), "-rw-r--r--    1 0 0 2048 Dec 20 01:23 b.txt");
    // A directory read while the raw lines were not kept shows its columns, not blank lines.
    g_parse.keep_raw = false;
    list(text, "/other");
    g_parse.keep_raw = true;
    refresh_view();
    EXPECT_EQ(trimmed(3), "Dec 20  1:23         2,048 \u2502 b.txt");
}

TEST_F(PanelTest, StatusLineSums) {
    // Directories do not count; sums past 4 GiB are kept.
    list("drwxr-xr-x 2 0 0 4096 Dec 20 01:23 d1\ndrwxr-xr-x 2 0 0 4096 Dec 20 01:23 d2\n");
    refresh_view();
    EXPECT_EQ(trimmed(0), " 0 files, 0 B, binary; marked 0 files, 0 B");
    list(
        "-rw-r--r-- 1 0 0 5368709120 Dec 20 01:23 big\n-rw-r--r-- 1 0 0 5368709120 Dec 20 01:23 "
        "big2\n");
    g_ftp.mode = MODE_ASCII;
    g_panels.quick_search = "bi";
    refresh_view();
    EXPECT_EQ(trimmed(0), " 2 files, 10.0 GiB, ASCII; marked 0 files, 0 B");
    EXPECT_EQ(row(22).substr(0, 12 + 12), "──── Search: bi ");  // from column 4
    // Not connected: zeros and the welcome line.
    g_ftp.set_up = false;
    refresh_view();
    EXPECT_EQ(trimmed(0), " 0 files, 0 B, ASCII; marked 0 files, 0 B");
    EXPECT_EQ(row(23).substr(0, 10), " vorn 1.41");
    EXPECT_EQ(attr(5, 0), colour(CLR_BACKGROUND));
}

TEST_F(PanelTest, LocalPanel) {
    Directory &l = g_listing.local;
    l.path = "/home/me";
    FileEntry fe;
    fe.name = "..";
    fe.flags = FE_DIR;
    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = 1;
    fe.time = pack_time(t);
    l.entries.push_back(fe);
    fe.name = "notes";
    fe.flags = FE_FILE | FE_MARKED;
    fe.size = 12;
    l.entries.push_back(fe);
    l.count = 2;
    g_set.monochrome = 1;
    g_core.view = VIEW_LOCAL;
    refresh_view();
    EXPECT_EQ(trimmed(0), " 1 files, 12 B, binary; marked 1 files, 12 B");
    EXPECT_EQ(trimmed(2), "Dec  1  0:00             0 │  ..");
    EXPECT_EQ(trimmed(3), "Dec  1  0:00            12 │ *notes");
    EXPECT_EQ(trimmed(23), "/home/me");
    EXPECT_EQ(attr(0, 0), colour(CLR_STATUS_LOCAL));
    EXPECT_EQ(attr(2, 0), colour(CLR_POINTER_DIR));
}

TEST_F(PanelTest, ControlConnectionView) {
    g_core.view = VIEW_CC;
    g_ftp.cc_lines = {"(-)USER anonymous", "331 Please specify the password.", "[-]connected"};
    refresh_view();
    EXPECT_EQ(trimmed(0), " Control connection: 3 lines");
    EXPECT_EQ(trimmed(2), "USER anonymous");
    EXPECT_EQ(attr(2, 0), colour(CLR_CONTROLCONN_COMMAND));
    EXPECT_EQ(trimmed(3), "331 Please specify the password.");
    EXPECT_EQ(attr(3, 0), colour(CLR_CONTROLCONN_RESPLINE));
    EXPECT_EQ(trimmed(4), "connected");
    EXPECT_EQ(attr(4, 0), colour(CLR_CONTROLCONN_COMMENT));
    EXPECT_EQ(trimmed(5), "");
    // Following the end of a long log shows its last lines.
    g_ftp.cc_lines.clear();
    for (int i = 0; i < 50; i++) g_ftp.cc_lines.push_back("line " + std::to_string(i));
    refresh_view();
    EXPECT_EQ(trimmed(2), "line 28");
    EXPECT_EQ(trimmed(23), "line 49");
}

TEST_F(PanelTest, CursorMoveRepaintsOnlyChangedRows) {
    std::string text;
    for (int i = 0; i < 100000; i++) {
        char line[96];
        snprintf(line, sizeof line,
                 "-rw-r--r--    1 1000     1000     %9d Dec 20 01:23 file%06d\r\n", i, i);
        text += line;
    }
    list(text);
    sort_remote_dir();
    Directory &d = current_remote_dir();
    EXPECT_EQ(d.count, 100001);
    refresh_view();
    capture_.clear();
    d.cursor++;
    refresh_view();
    EXPECT_GT(capture_.size(), 0u);
    EXPECT_LT(capture_.size(), 1000u);
    // End, then the page above it.
    d.cursor = d.count - 1;
    show_cursor_entry();
    refresh_view();
    EXPECT_EQ(trimmed(21).substr(trimmed(21).size() - 10), "file099999");
}

}  // namespace
}  // namespace vorn
