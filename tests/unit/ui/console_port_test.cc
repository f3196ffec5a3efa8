// The console's user port while a tree is walked: passing output is held to its pace, and
// what the user must see still comes at once.
#include "ui/console_port.h"

#include <gtest/gtest.h>

#include <string>

#include "ui_fixture.h"

namespace vorn {
namespace {

using ConsolePortTest = UiTest;

bool screen_shows(const std::string &text) {
    for (int r = 0; r < g_screen.rows; r++)
        if (screen_row_text(r).find(text) != std::string::npos) return true;
    return false;
}

TEST_F(ConsolePortTest, ThrottledPassingOutputWaitsItsTurnAndABoxNever) {
    UserPort port = console_user_port();
    throttle_transients(true);
    port.tell(Notice::busy, "Changing to /tree/d00");
    EXPECT_TRUE(screen_shows("Changing to /tree/d00"));
    // Both come within the interval of the first: neither is drawn.
    port.tell(Notice::busy, "Changing to /tree/d01");
    port.tell(Notice::status, "Reading the directory...");
    EXPECT_FALSE(screen_shows("/tree/d01"));
    EXPECT_FALSE(screen_shows("Reading the directory"));
    check([] { EXPECT_TRUE(screen_shows("Cannot open /tree/x")); });
    keys({KEY_ENTER});
    port.tell(Notice::warning, "Cannot open /tree/x");
    throttle_transients(false);
    port.tell(Notice::busy, "Changing to /tree/d02");
    EXPECT_TRUE(screen_shows("Changing to /tree/d02"));
}

}  // namespace
}  // namespace vorn
