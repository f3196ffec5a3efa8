// The menus are enabled from the dispatcher's table: an item is on exactly where its action
// does something.
#include <gtest/gtest.h>

#include <string>

#include "base/actions.h"
#include "base/core_state.h"
#include "core/dispatch.h"
#include "ftp/site.h"
#include "toolkit/util.h"
#include "ui/menu.h"

namespace vorn {
namespace {

TEST(MenuEnabling, EnglishMenuItemsFollowTheDispatchTable) {
    std::string text, why;
    ASSERT_GE(load_file(std::string(VORN_SOURCE_DATA_DIR) + "/english.mnu", &text), 0);
    ASSERT_EQ(load_menu_text(text, &why), 0) << why;
    auto enabled = [](int action) {
        bool found = false, on = false;
        for (const MenuGroup &g : g_menu.groups)
            for (const MenuItem &it : g.items)
                if (it.type == MENU_ACTION && it.action == action) {
                    found = true;
                    on = it.enabled;
                }
        EXPECT_TRUE(found) << action;
        return on;
    };
    struct Case {
        int view;
        bool site;
        int action;
        bool on;
    };
    const Case kCases[] = {
        {VIEW_CC, false, ACT_EXIT, true},
        {VIEW_CC, false, ACT_DOWNLOAD, false},
        {VIEW_CC, false, ACT_SWITCH_LOCAL_REMOTE, false},
        {VIEW_CC, true, ACT_SORT_NAME, false},
        {VIEW_CC, true, ACT_LOGOFF, true},
        {VIEW_REMOTE, false, ACT_SORT_NAME, false},
        {VIEW_REMOTE, true, ACT_DOWNLOAD, true},
        {VIEW_REMOTE, true, ACT_UPLOAD, false},
        {VIEW_LOCAL, false, ACT_SORT_NAME, true},
        {VIEW_LOCAL, false, ACT_UPLOAD, false},
        {VIEW_LOCAL, true, ACT_UPLOAD, true},
        {VIEW_LOCAL, true, ACT_DOWNLOAD, false},
        {VIEW_LOCAL, true, ACT_HIDE_DESCRIPTIONS, false},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(testing::Message() << c.view << " " << c.site << " " << c.action);
        g_core.view = c.view;
        g_ftp.set_up = c.site;
        menu_prepare(action_available);
        EXPECT_EQ(enabled(c.action), c.on);
    }
    g_core.view = VIEW_CC;
    g_ftp.set_up = false;
}

}  // namespace
}  // namespace vorn
