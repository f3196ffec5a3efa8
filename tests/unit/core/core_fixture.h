// Test fixture for the dispatcher and the menus: an in-memory terminal, the
// language file of the source tree, counted beeps and redraws, and a scripted
// key source.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "../common/catalogue.h"
#include "../common/screen_text.h"
#include "base/core_state.h"
#include "config/keybind.h"
#include "config/messages.h"
#include "core/seams.h"
#include "ftp/site.h"
#include "listing/directory.h"
#include "toolkit/platform/tty.h"
#include "toolkit/screen.h"
#include "toolkit/util.h"
#include "ui/panels.h"

namespace vorn {

inline int g_beeps = 0;
inline int g_redraws = 0;
inline std::deque<int> g_keys_script;

class CoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        load_english_catalogue(&why);
        saved_hooks_ = g_hooks;
        g_hooks.beep = [] { g_beeps++; };
        g_hooks.redraw = [] { g_redraws++; };
        g_hooks.key_wait = [] {
            if (g_keys_script.empty()) return 27;  // a run that wants more keys ends
            int k = g_keys_script.front();
            g_keys_script.pop_front();
            return k;
        };
        g_beeps = g_redraws = 0;
        g_keys_script.clear();
        g_tty.capture = &capture_;
        g_tty.forced_rows = 25;
        g_tty.forced_cols = 80;
        video_init();
        video_open();
        keymaps_clear();
        g_core = {};
        g_panels = {};
        g_listing.local = Directory{};
        g_ftp.set_up = false;
        g_ftp.connected = false;
        g_ftp.cc_lines.clear();
        g_ftp.cc_first_shown = -1;
    }
    void TearDown() override {
        EXPECT_TRUE(g_keys_script.empty()) << "keys left over";
        if (g_screen.open) video_close();
        video_done();
        g_tty.capture = nullptr;
        g_hooks = saved_hooks_;
    }
    static std::string row_text(int row) { return screen_row_text(row); }

    CoreHooks saved_hooks_;
    std::string capture_;
};

}  // namespace vorn
