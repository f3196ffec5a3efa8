// Every action code dispatched in every view, with and without a site: the
// views the action table names take the action (no beep), every other view
// lets it fall through to the beep; actions whose work is not built yet say so.
// The connected runs talk to the scripted server, so the handlers run for real.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "../ftp/scripted_server.h"
#include "base/actions.h"
#include "config/settings.h"
#include "core/dispatch.h"
#include "core_fixture.h"
#include "ftp/control.h"
#include "ftp/navigation.h"
#include "toolkit/util.h"
#include "ui/menu.h"

namespace vorn {
namespace {

// Everything shown while a dialog waited for a key during one dispatch.
std::string g_seen;

// Whether the view takes the action, read from the dispatch table: the same table the menus
// are enabled from.
bool expected_taken(int view, bool site, int code) {
    return dispatch_row(code, view, site) != nullptr;
}

// Every action is built: none may say it is not available.
bool expected_not_available(int, bool, int) {
    return false;
}

class DispatchWalk : public CoreTest {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        char templ[] = "/tmp/vorn-walk-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir_ = templ;
        ASSERT_NE(getcwd(old_cwd_, sizeof old_cwd_), nullptr);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        std::string ini, mnu, why;
        ASSERT_GE(load_file(std::string(VORN_SOURCE_DATA_DIR) + "/vorn.i", &ini), 0);
        ASSERT_EQ(save_file(dir_ + "/vorn.ini", ini.data(), static_cast<int64_t>(ini.size())),
                  static_cast<int64_t>(ini.size()));
        ASSERT_EQ(save_file(dir_ + "/upload.txt", "up", 2), 2);
        ASSERT_GE(load_file(std::string(VORN_SOURCE_DATA_DIR) + "/english.mnu", &mnu), 0);
        ASSERT_EQ(load_menu_text(mnu, &why), 0) << why;
        g_core.user_dir = dir_;
        g_hooks.key_wait = [] {
            for (int r = 0; r < g_screen.rows; r++) g_seen += row_text(r) + "\n";
            if (g_keys_script.empty()) return 27;  // questions, inputs and menus: Esc
            int k = g_keys_script.front();
            g_keys_script.pop_front();
            return k;
        };
        read_local_dir(nullptr);
    }
    void TearDown() override {
        close_control();
        g_ftp = FtpState{};
        g_set = Settings{};
        EXPECT_EQ(chdir(old_cwd_), 0);
        std::string cmd = "rm -rf '" + dir_ + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
        CoreTest::TearDown();
    }
    // Settings that keep every handler on loopback and quick; a reload of the
    // settings file (edit-inifile) brings their defaults back.
    static void quiet_settings() {
        g_set.update_server.clear();
        g_set.text_editor = "true";
        g_set.text_viewer = "true";
        g_set.login_retry = 0;
        g_set.network_timeout = 2;
        derive_settings(&g_set);
        g_set.autopaste_url = 0;
    }
    // Dispatches every code in the view and checks beeps and not-available notes.
    void walk(int view, bool site) {
        std::vector<int> codes;
        for (const ActionDef &a : action_table())
            if (a.code > 0) codes.push_back(a.code);
        codes.push_back(ACT_MENU_HELP);
        codes.push_back(ACT_CTRL_Z);
        for (int c = ACT_NAV_UP; c <= ACT_NAV_BACKSPACE; c++) codes.push_back(c);
        // What the menu offers in this state must be taken, never beep.
        g_core.view = view;
        menu_prepare(action_available);
        std::set<int> offered;
        for (const MenuGroup &g : g_menu.groups)
            for (const MenuItem &it : g.items)
                if (it.type == MENU_ACTION && it.enabled) offered.insert(it.action);
        for (int code : codes) {
            SCOPED_TRACE(testing::Message() << "view " << view << (site ? " with" : " without")
                                            << " a site, action " << code);
            quiet_settings();
            g_core.view = view;
            g_seen.clear();
            int beeps = g_beeps;
            do_key(kDirectAction + code);
            EXPECT_EQ(g_beeps - beeps, expected_taken(view, site, code) ? 0 : 1);
            if (offered.count(code)) {
                EXPECT_EQ(g_beeps, beeps) << "offered by the menu";
            }
            EXPECT_EQ(g_seen.find("not available yet") != std::string::npos,
                      expected_not_available(view, site, code))
                << g_seen;
            EXPECT_EQ(g_ftp.set_up, site);  // no handler loses or invents the site
            if (code == ACT_BOOKMARKS) {
                EXPECT_NE(g_seen.find(" Bookmark folders "), std::string::npos) << g_seen;
            }
        }
    }

    // Connects anonymously to the server, as `open-url` would.
    static void connect(const test::ScriptedServer &srv) {
        ASSERT_GT(srv.port(), 0);
        quiet_settings();
        Site site;
        init_site(&site);
        set_field(site.hostname, "127.0.0.1");
        site.port = srv.port();
        ASSERT_EQ(connect_site(site), Outcome::done);
        ASSERT_TRUE(g_ftp.connected);
    }

    std::string dir_;
    char old_cwd_[4096] = {};
};

const char kTree[] =
    R"({"tree": {"/pub": null, "/pub/a.txt": "text", "/pub/sub": null}, "home": "/pub"})";

TEST_F(DispatchWalk, EveryActionInEveryViewWithoutASite) {
    for (int view : {VIEW_REMOTE, VIEW_CC, VIEW_LOCAL}) walk(view, false);
}

TEST_F(DispatchWalk, EveryActionInEveryViewWithASite) {
    test::ScriptedServer srv(kTree);
    connect(srv);
    for (int view : {VIEW_REMOTE, VIEW_CC, VIEW_LOCAL}) walk(view, true);
}

TEST_F(DispatchWalk, TheMenuOffersEveryActionThatDoesSomething) {
    // Left out on purpose: no effect here, or only a key's job.
    const std::set<int> kNotInMenu = {ACT_SCROLL_10_RIGHT,   ACT_SCROLL_10_LEFT, ACT_ENTER_MENU,
                                      ACT_UPLOAD_ALL_DIRS,   ACT_SEARCH,         ACT_REPEAT_SEARCH,
                                      ACT_CHANGE_LOCAL_DRIVE};
    std::set<int> in_menu;
    for (const MenuGroup &g : g_menu.groups)
        for (const MenuItem &it : g.items)
            if (it.type == MENU_ACTION) in_menu.insert(it.action);
    for (const ActionDef &a : action_table())
        if (a.code > 0 && kNotInMenu.count(a.code) == 0) {
            EXPECT_EQ(in_menu.count(a.code), 1u) << a.name;
        }
    EXPECT_EQ(in_menu.count(ACT_MENU_HELP), 1u);
    // Every pull-down is reached from the bar and has a hot key there.
    for (const MenuItem &it : g_menu.groups[static_cast<size_t>(g_menu.bar)].items) {
        EXPECT_EQ(it.type, MENU_SUBMENU) << it.text;
        EXPECT_NE(it.hot_key, 0) << it.text;
    }
}

TEST_F(DispatchWalk, HelpTopicsFollowTheViewAndTheSite) {
    struct Case {
        int view;
        bool site;
        int action;
        const char *topic;  // the topic's first line
    };
    const Case kCases[] = {
        {VIEW_REMOTE, false, ACT_CONTEXT_SENSITIVE_HELP, "vorn in short"},
        {VIEW_CC, false, ACT_CONTEXT_SENSITIVE_HELP, "vorn in short"},
        {VIEW_LOCAL, false, ACT_CONTEXT_SENSITIVE_HELP, "The local panel"},
        {VIEW_LOCAL, false, ACT_MAIN_HELP, "vorn shows three views"},
        {VIEW_CC, false, ACT_CONCISE_HELP, "vorn in short"},
        {VIEW_REMOTE, false, ACT_MENU_HELP, "Using the menu"},
        {VIEW_REMOTE, true, ACT_CONTEXT_SENSITIVE_HELP, "The remote panel"},
        {VIEW_CC, true, ACT_CONTEXT_SENSITIVE_HELP, "The control connection"},
        {VIEW_LOCAL, true, ACT_CONTEXT_SENSITIVE_HELP, "The local panel"},
    };
    test::ScriptedServer srv(kTree);
    for (const Case &c : kCases) {
        SCOPED_TRACE(testing::Message() << c.view << " " << c.site << " " << c.action);
        if (c.site && !g_ftp.set_up) connect(srv);
        g_core.view = c.view;
        g_seen.clear();
        do_key(kDirectAction + c.action);
        EXPECT_NE(g_seen.find(c.topic), std::string::npos) << g_seen;
    }
}

TEST_F(DispatchWalk, LogOffAsksUnlessUnattendedAndKeepsTheSite) {
    test::ScriptedServer srv(kTree);
    connect(srv);
    g_core.console_open = true;  // paint the panel for real
    g_hooks.redraw = [] { refresh_view(); };
    g_core.view = VIEW_REMOTE;
    g_seen.clear();
    do_key(kDirectAction + ACT_LOGOFF);  // Esc: no
    EXPECT_NE(g_seen.find("Log off from 127.0.0.1?"), std::string::npos) << g_seen;
    EXPECT_TRUE(g_ftp.connected);
    g_keys_script = {13};  // Yes
    do_key(kDirectAction + ACT_LOGOFF);
    EXPECT_FALSE(g_ftp.connected);
    EXPECT_TRUE(g_ftp.set_up);  // the next command logs in again
    // The listing stays, and the status names the mode the next login restores.
    EXPECT_NE(row_text(0).find("binary"), std::string::npos) << row_text(0);
    EXPECT_NE(row_text(4).find("a.txt"), std::string::npos) << row_text(4);
    // Walking on reconnects.
    do_key(kDirectAction + ACT_REREAD);
    EXPECT_TRUE(g_ftp.connected);
    // Unattended: no question at all.
    g_core.unattended = true;
    g_seen.clear();
    do_key(kDirectAction + ACT_LOGOFF);
    EXPECT_FALSE(g_ftp.connected);
    EXPECT_EQ(g_seen, "");
    g_core.console_open = false;
}

}  // namespace
}  // namespace vorn
