// Test fixture for the modal windows: an in-memory terminal of a chosen size,
// the language file of the source tree, and a scripted key source that can
// look at the screen before it hands over a key.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "../common/catalogue.h"
#include "../common/screen_text.h"
#include "base/core_state.h"
#include "config/colours.h"
#include "config/messages.h"
#include "toolkit/keys.h"
#include "toolkit/platform/tty.h"
#include "toolkit/screen.h"
#include "toolkit/util.h"
#include "ui/dialogs.h"

namespace vorn {

struct ScriptStep {
    int key = 0;
    char32_t ch = 0;
    std::function<void()> check;  // runs before the key is handed over
};

inline std::deque<ScriptStep> g_script;
inline int g_script_overrun = 0;

inline int scripted_key(char32_t *ch) {
    for (;;) {
        if (g_script.empty()) {
            // A window that wants more keys than the test gave: end it.
            g_script_overrun++;
            *ch = 0;
            return KEY_ESC;
        }
        ScriptStep s = std::move(g_script.front());
        g_script.pop_front();
        if (s.check) s.check();
        if (s.key == 0) continue;  // a look at the screen only
        *ch = s.ch ? s.ch : (s.key < 256 ? static_cast<char32_t>(s.key) : 0);
        return s.key;
    }
}

// Keys for a script: plain key codes, or the characters of a text typed.
inline void keys(std::initializer_list<int> codes) {
    for (int k : codes) g_script.push_back({k, 0, nullptr});
}
inline void type(std::string_view utf8) {
    size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp = utf8_next(utf8, &pos);
        g_script.push_back({cp < 256 ? static_cast<int>(cp) : KEY_UNICODE, cp, nullptr});
    }
}
inline void check(std::function<void()> f) {
    g_script.push_back({0, 0, std::move(f)});
}

class UiTest : public ::testing::Test {
  protected:
    void open_screen(int rows, int cols) {
        if (g_screen.open) video_close();
        g_tty.forced_rows = rows;
        g_tty.forced_cols = cols;
        video_open();
    }
    void SetUp() override {
        std::string why;
        load_english_catalogue(&why);
        g_tty.capture = &capture_;
        video_init();
        open_screen(24, 80);
        g_ui = {};
        g_ui.key_source = scripted_key;
        g_script.clear();
        g_script_overrun = 0;
        g_core.unattended = false;
    }
    void TearDown() override {
        if (fed_fd_ >= 0) {
            close(fed_fd_);
            g_tty.in_fd = saved_in_fd_;
            fed_fd_ = -1;
        }
        EXPECT_EQ(g_script_overrun, 0) << "the window asked for more keys than scripted";
        EXPECT_TRUE(g_script.empty()) << "keys left over: the window ended early";
        g_script.clear();
        if (g_screen.open) video_close();
        video_done();
        g_tty.capture = nullptr;
        g_ui = {};
    }

    // The text of one screen row (wide-character tails left out).
    static std::string row_text(int row) { return screen_row_text(row); }
    // The text of n cells of a row from col on.
    static std::string row_cells(int row, int col, int n) { return screen_cells_text(row, col, n); }
    static int attr_at(int row, int col) {
        return g_screen.attrs[static_cast<size_t>(row * g_screen.cols + col)];
    }
    // Fills the screen with a pattern that every window must give back.
    static void paint_pattern() {
        for (int r = 0; r < g_screen.rows; r++) {
            for (int c = 0; c < g_screen.cols; c++) {
                size_t i = static_cast<size_t>(r * g_screen.cols + c);
                g_screen.chars[i] = static_cast<char32_t>('A' + (r * 7 + c) % 26);
                g_screen.attrs[i] = static_cast<uint8_t>((r + c) % 128);
            }
        }
    }

    // The windows read these bytes as if typed at the terminal, through the
    // real key decoder (bracketed pastes included), instead of the script.
    void feed_terminal(std::string_view bytes) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(fds[1]);
        if (fed_fd_ >= 0) close(fed_fd_);
        if (fed_fd_ < 0) saved_in_fd_ = g_tty.in_fd;
        fed_fd_ = fds[0];
        g_tty.in_fd = fds[0];
        g_ui.key_source = nullptr;
    }

    std::string capture_;
    int fed_fd_ = -1, saved_in_fd_ = -1;
};

}  // namespace vorn
