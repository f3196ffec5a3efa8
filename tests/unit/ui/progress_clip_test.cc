// The transfer screen on a terminal too low for its layout: the sections are clipped, and the
// frame line at the bottom stays whole instead of mixing with the figures behind it.
#include <gtest/gtest.h>

#include <string>

#include "../common/catalogue.h"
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

TEST(TransferScreenClip, BottomFrameStaysWholeOnLowTerminals) {
    std::string why, capture;
    ASSERT_EQ(load_english_catalogue(&why), 0) << why;
    g_tty.capture = &capture;
    video_init();
    const char32_t bar = message_char(M_HBAR);
    for (int rows : {18, 12}) {
        SCOPED_TRACE(rows);
        g_tty.forced_rows = rows;
        g_tty.forced_cols = 80;
        video_open();
        g_xscreen = {};
        g_ftp.mode = 1;
        TransferRecord job{.size = 3000000, .offset = 0, .transferred = 0, .start = now_seconds()};
        update_transfer_screen(job, job, 1, 0, "/big.bin", DISPLAY_FULL, XFER_RECEIVE, true);
        int last = g_screen.rows - 1, bars = 0;
        for (int c = 0; c < g_screen.cols; c++)
            bars += g_screen.chars[size_t(last * g_screen.cols + c)] == bar;
        EXPECT_EQ(bars, 80);
        video_close();
    }
    video_done();
    g_tty.capture = nullptr;
    g_core.view = VIEW_REMOTE;
}

}  // namespace
}  // namespace vorn
