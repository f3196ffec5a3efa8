// The dispatcher: translation of keys, beeps and redraws, the scrolling of the
// control-connection view, panel switching and quick search.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/actions.h"
#include "core/dispatch.h"
#include "core_fixture.h"
#include "toolkit/keys.h"

namespace vorn {
namespace {

using DispatchTest = CoreTest;

TEST_F(DispatchTest, TranslateKey) {
    g_keys.primary[int{'Q'}] = ACT_QUOTE;
    g_keys.fallback[int{'Q'}] = ACT_EXIT;
    g_keys.fallback[int{'W'}] = ACT_SHOW_VERSION;  // primary `nothing` exposes the fall-back
    EXPECT_EQ(translate_key('Q'), ACT_QUOTE);
    EXPECT_EQ(translate_key('W'), ACT_SHOW_VERSION);
    EXPECT_EQ(translate_key('E'), ACT_NOTHING);
    EXPECT_EQ(translate_key(kDirectAction + ACT_DOWNLOAD), ACT_DOWNLOAD);  // no map lookup
    EXPECT_EQ(translate_key(512), ACT_NOTHING);
    EXPECT_EQ(translate_key(kDirectAction), ACT_NOTHING);
    EXPECT_EQ(translate_key(-5), ACT_NOTHING);
}

TEST_F(DispatchTest, BeepsAndRedraws) {
    do_key(0);  // nothing at all
    EXPECT_EQ(g_beeps, 0);
    EXPECT_EQ(g_redraws, 0);
    do_key(KEY_F12);  // bound to nothing in any view
    EXPECT_EQ(g_beeps, 1);
    EXPECT_EQ(g_redraws, 1);
    do_key(KEY_RESIZE);  // only a repaint
    EXPECT_EQ(g_beeps, 1);
    EXPECT_EQ(g_redraws, 2);
    do_key(kDirectAction + ACT_CTRL_Z);  // no handler anywhere
    EXPECT_EQ(g_beeps, 2);
    do_key(kDirectAction + ACT_CHANGE_LOCAL_DRIVE);  // no drives here
    EXPECT_EQ(g_beeps, 3);
}

TEST_F(DispatchTest, ControlViewScrolling) {
    g_ftp.set_up = true;
    g_core.view = VIEW_CC;
    g_ftp.cc_lines.assign(100, "line");  // 25 rows: the last page starts at 77
    struct Case {
        int pos, action, want;
    };
    const Case kCases[] = {
        {-1, ACT_NAV_UP, 76},     {-1, ACT_NAV_DOWN, 78}, {-1, ACT_NAV_PGUP, 54},
        {-1, ACT_NAV_PGDN, 77},   {-1, ACT_NAV_HOME, 0},  {10, ACT_NAV_END, -1},
        {10, ACT_NAV_ESCAPE, -1}, {0, ACT_NAV_UP, 0},     {99, ACT_NAV_DOWN, 99},
        {5, ACT_NAV_PGDN, 28},    {60, ACT_NAV_PGDN, 77}, {20, ACT_NAV_PGUP, 0},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(testing::Message() << c.pos << " " << c.action);
        g_ftp.cc_first_shown = c.pos;
        do_key(kDirectAction + c.action);
        EXPECT_EQ(g_ftp.cc_first_shown, c.want);
    }
    EXPECT_EQ(g_beeps, 0);
    // A short log: the last page starts at line 0.
    g_ftp.cc_lines.assign(5, "line");
    g_ftp.cc_first_shown = -1;
    do_key(kDirectAction + ACT_NAV_PGDN);
    EXPECT_EQ(g_ftp.cc_first_shown, 0);
    // Without a site the view takes nothing but help.
    g_ftp.set_up = false;
    do_key(kDirectAction + ACT_NAV_UP);
    EXPECT_EQ(g_beeps, 1);
}

TEST_F(DispatchTest, SwitchingViews) {
    g_core.view = VIEW_LOCAL;
    do_key(kDirectAction + ACT_SWITCH_TO_CC);
    EXPECT_EQ(g_core.view, VIEW_CC);
    do_key(kDirectAction + ACT_SWITCH_LOCAL_REMOTE);  // not taken in the control view
    EXPECT_EQ(g_core.view, VIEW_CC);
    EXPECT_EQ(g_beeps, 1);
    do_key(kDirectAction + ACT_SWITCH_TO_CC);
    EXPECT_EQ(g_core.view, VIEW_LOCAL);
    do_key(kDirectAction + ACT_SWITCH_LOCAL_REMOTE);
    EXPECT_EQ(g_core.view, VIEW_REMOTE);
    do_key(kDirectAction + ACT_SWITCH_LOCAL_REMOTE);
    EXPECT_EQ(g_core.view, VIEW_LOCAL);
    EXPECT_EQ(g_beeps, 1);
}

struct QuickSearchTest : CoreTest {
    void SetUp() override {
        CoreTest::SetUp();
        for (const char *n : {"..", "Alpha", "abacus", "abc.txt", "bravo"}) {
            FileEntry fe;
            fe.name = n;
            g_listing.local.entries.push_back(fe);
        }
        g_listing.local.count = static_cast<int>(g_listing.local.entries.size());
        g_core.view = VIEW_LOCAL;
    }
};

TEST_F(QuickSearchTest, TypingMovesToTheLongestMatch) {
    struct Step {
        int key;
        const char *text;
        int cursor;
        int beeps;
    };
    const Step kSteps[] = {
        {'a', "a", 1, 0},    // Alpha: case does not count
        {'b', "ab", 2, 0},   // abacus
        {'c', "abc", 3, 0},  // abc.txt
        {'z', "abc", 3, 0},  // matches nothing: dropped again
        {'A', "abc", 3, 1},  // capitals are not searched
        {304, "abc", 3, 2},  // Alt-B: no character, however its low bits read
        {KEY_BACKSPACE, "ab", 3, 2},
        {KEY_ESC, "", 3, 2},
        {'q', "", 0, 2},  // no name starts with q
    };
    g_keys.primary[KEY_BACKSPACE] = ACT_NAV_BACKSPACE;
    g_keys.primary[KEY_ESC] = ACT_NAV_ESCAPE;
    for (const Step &s : kSteps) {
        SCOPED_TRACE(s.key);
        do_key(s.key);
        EXPECT_EQ(g_panels.quick_search, s.text);
        EXPECT_EQ(g_listing.local.cursor, s.cursor);
        EXPECT_EQ(g_beeps, s.beeps);
    }
}

TEST_F(QuickSearchTest, CappedAndGuarded) {
    // 79 characters at most; a longer name keeps matching without growing it.
    std::string long_name(100, 'x');
    FileEntry fe;
    fe.name = long_name.c_str();
    g_listing.local.entries.push_back(fe);
    g_listing.local.count++;
    for (int i = 0; i < 90; i++) do_key('x');
    EXPECT_EQ(g_panels.quick_search.size(), 79u);
    EXPECT_EQ(g_listing.local.cursor, 5);
    // An empty directory has no first entry.
    g_listing.local = Directory{};
    do_key('a');
    EXPECT_EQ(g_panels.quick_search, "");
    EXPECT_EQ(g_listing.local.cursor, 0);
    // The remote panel without a site takes no quick search.
    g_core.view = VIEW_REMOTE;
    do_key('a');
    EXPECT_EQ(g_beeps, 1);
}

}  // namespace
}  // namespace vorn
