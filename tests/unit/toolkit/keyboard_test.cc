#include "toolkit/keyboard.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "toolkit/keys.h"
#include "toolkit/platform/tty.h"
#include "toolkit/util.h"

namespace vorn {
namespace {

// Keys come from a pipe that the test types into.
class KeyReadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tty_setup();
        ASSERT_EQ(pipe(fds_), 0);
        saved_in_ = g_tty.in_fd;
        g_tty.in_fd = fds_[0];
    }
    void TearDown() override {
        while (key_read(kEscDelaySeconds * 2000) != KEY_NONE) {
        }
        g_tty.in_fd = saved_in_;
        close(fds_[0]);
        if (fds_[1] >= 0) close(fds_[1]);
    }
    void Type(std::string_view bytes) {
        ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    int fds_[2] = {-1, -1};
    int saved_in_ = -1;
};

TEST_F(KeyReadTest, TimeOuts) {
    double t0 = now_seconds();
    EXPECT_EQ(key_poll(), KEY_NONE);
    EXPECT_LT(now_seconds() - t0, 0.05);
    t0 = now_seconds();
    EXPECT_EQ(key_read(200), KEY_NONE);
    double took = now_seconds() - t0;
    EXPECT_GE(took, 0.19);
    EXPECT_LT(took, 1.0);
    // keys typed before the call come at once, in order
    Type("ab\x1b[A");
    t0 = now_seconds();
    EXPECT_EQ(key_poll(), 'a');
    EXPECT_EQ(key_read(2000), 'b');
    EXPECT_EQ(key_wait(), KEY_UP);
    EXPECT_LT(now_seconds() - t0, 0.05);
}

// A key looked at and given back is the next one read, before what was typed after it, with
// its own character.
TEST_F(KeyReadTest, AKeyGivenBackComesFirst) {
    Type("\xc3\xa9x");
    int first = key_poll();
    ASSERT_NE(first, KEY_NONE);
    char32_t ch = key_last_char();
    key_unread(first);
    EXPECT_EQ(key_poll(), first);
    EXPECT_EQ(key_last_char(), ch);
    EXPECT_EQ(key_read(2000), 'x');
    key_unread(KEY_NONE);  // nothing to give back
    EXPECT_EQ(key_poll(), KEY_NONE);
}

TEST_F(KeyReadTest, LoneEscArrivesAfterItsDelay) {
    Type("\x1b");
    EXPECT_EQ(key_poll(), KEY_NONE);  // still waiting for what may follow
    double t0 = now_seconds();
    EXPECT_EQ(key_wait(), KEY_ESC);
    double took = now_seconds() - t0;
    EXPECT_LT(took, kEscDelaySeconds + 0.1);
    // an Esc during a positive time-out ends it early (the login-retry pause)
    Type("\x1b");
    t0 = now_seconds();
    EXPECT_EQ(key_read(5000), KEY_ESC);
    EXPECT_LT(now_seconds() - t0, 1.0);
}

TEST_F(KeyReadTest, PasteWaitsForTheClipboardReader) {
    std::string text;
    EXPECT_FALSE(key_take_paste(&text));
    Type("\x1b[200~first line\r\nsecond\x1b[201~");
    EXPECT_EQ(key_wait(), KEY_SHIFT_INSERT);
    EXPECT_TRUE(key_take_paste(&text));
    EXPECT_EQ(text, "first line\nsecond");
    EXPECT_FALSE(key_take_paste(&text));
    // a typed character above U+00FF keeps its code point
    Type("\xe2\x82\xac");
    EXPECT_EQ(key_wait(), KEY_UNICODE);
    EXPECT_EQ(key_last_char(), U'\u20ac');
}

TEST_F(KeyReadTest, ResizeSignalBecomesAKey) {
    tty_install_handlers();
    raise(SIGWINCH);
    EXPECT_EQ(key_read(1000), KEY_RESIZE);
    EXPECT_EQ(key_poll(), KEY_NONE);
}

TEST_F(KeyReadTest, ClosedInputIsNoKey) {
    close(fds_[1]);
    fds_[1] = -1;
    EXPECT_EQ(key_read(100), KEY_NONE);
}

}  // namespace
}  // namespace vorn
