// The transfer screen on an in-memory terminal: where the sections go, what the bars and the
// figures show for resumed, empty and very large transfers, and the listing's message window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../common/catalogue.h"
#include "../common/screen_text.h"
#include "base/actions.h"
#include "base/core_state.h"
#include "config/messages.h"
#include "ftp/site.h"
#include "toolkit/platform/tty.h"
#include "toolkit/screen.h"
#include "toolkit/util.h"
#include "ui/transfer_screen.h"

namespace vorn {
namespace {

class TransferScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        ASSERT_EQ(load_english_catalogue(&why), 0) << why;
        g_tty.capture = &capture_;
        video_init();
        open(25, 80);
        g_xscreen = {};
        g_core.view = VIEW_REMOTE;
        g_ftp.mode = 1;
    }
    void TearDown() override {
        if (g_screen.open) video_close();
        video_done();
        g_tty.capture = nullptr;
    }
    void open(int rows, int cols) {
        if (g_screen.open) video_close();
        g_tty.forced_rows = rows;
        g_tty.forced_cols = cols;
        video_open();
    }
    static std::string row_text(int row) { return screen_row_text(row); }
    static int count_cells(int row, char32_t ch) {
        int n = 0;
        for (int c = 0; c < g_screen.cols; c++)
            n += g_screen.chars[size_t(row * g_screen.cols + c)] == ch;
        return n;
    }
    std::string capture_;
};

TEST_F(TransferScreenTest, SectionRowsFollowTheHeight) {
    struct Case {
        int rows;
        int r1, r2, r3, r4;
    };
    const Case kCases[] = {
        {25, 2, 6, 13, 20},
        {50, 7, 16, 28, 40},
        {24, 2, 6, 13, 20},
        {10, 2, 6, 13, 20},  // laid out as 25 rows and clipped, never above row 0
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.rows);
        TransferLayout l = transfer_layout(c.rows, 80);
        EXPECT_EQ(l.r1, c.r1);
        EXPECT_EQ(l.r2, c.r2);
        EXPECT_EQ(l.r3, c.r3);
        EXPECT_EQ(l.r4, c.r4);
        EXPECT_EQ(l.c2, 46);
        EXPECT_EQ(l.bar, 78);
    }
}

TEST_F(TransferScreenTest, BarsAndPercentIn64Bits) {
    const int64_t GiB = int64_t(1) << 30;
    struct Case {
        int64_t done, total;
        int fill;
    };
    const Case kCases[] = {
        {0, 0, 78},              // nothing to move: full
        {400000, 1000000, 31},   // truncated
        {3 * GiB, 6 * GiB, 39},  // 32-bit products would wrap here
        {7 * GiB, 6 * GiB, 78},  // more than expected stays full
        {0, 6 * GiB, 0},
    };
    for (const Case &c : kCases) EXPECT_EQ(bar_fill(c.done, c.total, 78), c.fill) << c.done;

    TransferRecord job{.size = 10 * GiB, .offset = 0, .transferred = 4 * GiB, .start = 1};
    TransferRecord file{.size = 2 * GiB, .offset = GiB, .transferred = GiB / 2, .start = 1};
    TransferFigures f = transfer_figures(job, file);
    EXPECT_EQ(f.file_done, GiB + GiB / 2);
    EXPECT_EQ(f.job_done, 4 * GiB + GiB + GiB / 2);
    EXPECT_EQ(f.job_left, 10 * GiB - f.job_done);
    EXPECT_EQ(f.percent, 55);
    EXPECT_EQ(transfer_figures(TransferRecord{}, TransferRecord{}).percent, 100);
    // More bytes than expected never give a negative amount left.
    TransferRecord grown{.size = 100, .offset = 0, .transferred = 150, .start = 1};
    EXPECT_EQ(transfer_figures(grown, grown).file_left, 0);
}

TEST_F(TransferScreenTest, ResumedDownloadBeforeAnyByteMoved) {
    const TransferLayout l = transfer_layout(25, 80);
    double t = now_seconds();
    TransferRecord job{.size = 1000000, .offset = 0, .transferred = 0, .start = t};
    TransferRecord file{.size = 1000000, .offset = 400000, .transferred = 0, .start = t};
    update_transfer_screen(job, file, 1, 0, "/pub/big.iso", DISPLAY_FULL, XFER_RECEIVE, true);

    EXPECT_EQ(g_core.view, VIEW_TRANSFER);
    EXPECT_NE(row_text(l.r3).find("/pub/big.iso"), std::string::npos);
    EXPECT_EQ(row_text(l.r3 + 2).substr(1, 13), "    1,000,000");
    EXPECT_EQ(row_text(l.r3 + 3).substr(1, 13), "      400,000");
    EXPECT_EQ(row_text(l.r3 + 4).substr(1, 13), "      600,000");
    const char32_t filled = message_char(M_FILLED);
    EXPECT_EQ(count_cells(l.r3 + 5, filled), 31);  // 40 percent of 78 cells
    EXPECT_EQ(count_cells(l.r2 + 5, filled), 31);
    // No speed yet: nothing remains to wait for, and the expected time is the elapsed one.
    EXPECT_EQ(row_text(l.r3 + 4).substr(size_t(l.c2 + 23), 9), "     0:00");
    EXPECT_EQ(row_text(l.r2 + 2).substr(size_t(l.c2 + 23), 9), "     0:00");
    EXPECT_NE(row_text(l.r1).find(message(M_BINARY)), std::string::npos);
}

TEST_F(TransferScreenTest, EmptyFileShowsFullBar) {
    const TransferLayout l = transfer_layout(25, 80);
    TransferRecord none{.size = 0, .offset = 0, .transferred = 0, .start = now_seconds()};
    update_transfer_screen(none, none, 2, 1, "empty", DISPLAY_FULL, XFER_SEND, true);
    EXPECT_EQ(count_cells(l.r3 + 5, message_char(M_FILLED)), 78);
    EXPECT_EQ(row_text(l.r1 + 2).substr(1, 13), "            1");  // files left
}

TEST_F(TransferScreenTest, ListingShowsOnlyAMessage) {
    TransferRecord none{.size = 0, .offset = 0, .transferred = 0, .start = now_seconds()};
    TransferRecord file = none;
    file.transferred = 12345;
    update_transfer_screen(none, file, 1, 0, "", DISPLAY_MESSAGE, XFER_RECEIVE, true);
    EXPECT_NE(g_core.view, VIEW_TRANSFER);
    std::string all;
    for (int r = 0; r < g_screen.rows; r++) all += row_text(r) + "\n";
    EXPECT_EQ(all.find(message(M_TRANSFER_IMAGE05)), std::string::npos);
    EXPECT_NE(all.find("12345"), std::string::npos) << all;
}

// Several connections: the file section becomes a line per file on the way, as many as fit
// above the speed, and the rest counted.
TEST_F(TransferScreenTest, ActiveFilesTakeTheFileSection) {
    std::vector<std::string> names;
    for (int i = 0; i < 9; i++) names.push_back("/pub/f" + std::to_string(i) + ".bin");
    std::vector<ActiveFile> active;
    for (const std::string &n : names)
        active.push_back(ActiveFile{.name = n, .size = 65536, .done = 4096});
    active[0].size = 0;  // unknown: no share of it
    TransferRecord job{.size = 1 << 20, .offset = 0, .transferred = 0, .start = 1};
    TransferRecord file{.size = 0, .offset = 0, .transferred = 4096 * 9, .start = 1};
    update_transfer_screen(job, file, 20, 3, names[0], 1, 1, true, active);
    const TransferLayout l = transfer_layout(25, 80);
    EXPECT_EQ(row_text(l.r3), " /pub/f0.bin" + std::string(62, ' ') + "4,096 ");
    EXPECT_NE(row_text(l.r3 + 1).find("/pub/f1.bin"), std::string::npos);
    EXPECT_NE(row_text(l.r3 + 1).find("4,096 of 65,536  6%"), std::string::npos);
    EXPECT_EQ(count_cells(l.r3 + 5, U'░'), 0) << "no file bar under the list";
    // Rows r3 .. r4 - 2 hold files (six at 25 rows); the row above the speed counts the rest.
    EXPECT_NE(row_text(l.r3 + 5).find("/pub/f5.bin"), std::string::npos);
    EXPECT_EQ(row_text(l.r3 + 6).substr(0, 3), " +3");
    EXPECT_NE(row_text(l.r4).find("Speed:"), std::string::npos);
}

}  // namespace
}  // namespace vorn
