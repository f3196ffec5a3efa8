// The engine's questions go through the user port: unattended runs are never asked, and what
// the log-off question says comes from the marks of the cache.
#include <gtest/gtest.h>

#include "../common/catalogue.h"
#include "../common/recording_port.h"
#include "base/core_state.h"
#include "base/user_port.h"
#include "ftp/control.h"
#include "ftp/site.h"
#include "listing/directory.h"

namespace vorn {
namespace {

// Swaps the recording double into g_user for the length of each test, so a question lands in
// recorded().asked and its reply is popped from recorded().answers. SetUp keeps the port that was
// installed, and TearDown puts it back along with the unattended flag, g_ftp and the cached remote
// directories, because these globals outlive a test.
class UserPortTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        ASSERT_EQ(load_english_catalogue(&why), 0) << why;
        saved_ = g_user;
        g_user = test::recording_port();
    }
    void TearDown() override {
        g_user = saved_;
        g_core.unattended = false;
        g_ftp = FtpState{};
        g_listing.rdir.clear();
    }
    UserPort saved_{};
};

TEST_F(UserPortTest, UnattendedQuestionsAreNeverAsked) {
    g_core.unattended = true;
    EXPECT_EQ(ask_yes_no(1, "Really?"), 1);
    EXPECT_EQ(ask_yes_no(0, "Really?"), 0);
    EXPECT_TRUE(test::recorded().asked.empty());
    g_core.unattended = false;
    // Replies are taken from the front: 1 beats the default 0 in the first call, 0 beats the
    // default 1 in the second.
    test::recorded().answers = {1, 0};
    EXPECT_EQ(ask_yes_no(0, "Really?"), 1);
    EXPECT_EQ(ask_yes_no(1, "Really?"), 0);  // No (or Esc) is no, whatever the default
    EXPECT_EQ(test::recorded().asked, (std::vector<std::string>{"Really?", "Really?"}));
}

TEST_F(UserPortTest, LogOffQuestionCountsTheMarkedFiles) {
    g_ftp.connected = true;
    set_field(g_ftp.site.hostname, "ftp.example.org");
    g_listing.rdir.assign(2, Directory{});
    g_listing.rdir[1].path = "/pub";
    FileEntry marked;
    marked.name = "a.bin";
    marked.flags = FE_FILE | FE_MARKED;
    marked.size = 2048;
    g_listing.rdir[1].entries = {marked};
    g_listing.rdir[1].count = 1;
    g_listing.rdir_cur = 1;
    test::recorded().answers = {0};
    // The result is the reverse of the reply: 0 (no) returns 1, and 1 (yes) returns 0.
    EXPECT_EQ(confirm_log_off(), 1) << "declined";
    ASSERT_EQ(test::recorded().asked.size(), 1u);
    EXPECT_EQ(test::recorded().asked[0].find("1 marked files in 1 directories"), 0u)
        << test::recorded().asked[0];
    // The entry stays in the cache and loses only its mark, which is enough to drop the count from
    // the question.
    g_listing.rdir[1].entries[0].flags = FE_FILE;
    test::recorded().answers = {1};
    EXPECT_EQ(confirm_log_off(), 0);
    EXPECT_EQ(test::recorded().asked[1], "Log off from ftp.example.org?");
}

}  // namespace
}  // namespace vorn
