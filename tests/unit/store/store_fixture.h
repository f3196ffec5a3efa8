// A fresh directory and default settings for every store test, with the English catalogue.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "../common/catalogue.h"
#include "../common/files.h"
#include "config/settings.h"
#include "store/bookmarks.h"
#include "store/history.h"
#include "toolkit/private_file.h"
#include "toolkit/util.h"

namespace vorn {

inline int64_t fixed_now() {
    return 1703437500;  // 2023-12-24 17:05 UTC
}

// lstat() reports on a link itself and not on its target. A missing file gives -1, which no real
// mode equals.
inline int mode_of(const std::string &path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return -1;
    return static_cast<int>(st.st_mode & 07777);
}

// A failed ASSERT returns only from this helper; the calling test carries on with the failure
// recorded.
inline void put_file(const std::string &path, const std::string &text, int mode = 0600) {
    ASSERT_EQ(save_file(path, text.data(), static_cast<int64_t>(text.size()), mode),
              static_cast<int64_t>(text.size()))
        << path;
    ASSERT_EQ(chmod(path.c_str(), static_cast<mode_t>(mode)), 0);  // whatever the umask says
}

inline std::string fixture_text(const char *name) {
    return file_text(std::string(VORN_FIXTURES) + "/store/" + name);
}

// The store keeps its state in globals, so each test starts and ends by resetting them.
class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        ASSERT_EQ(load_english_catalogue(&why), 0) << why;
        // mkdtemp() writes the final name into this buffer, so it must be an array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/vorn-store-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // The reset must come before the paths are set, or it would wipe them.
        g_set = Settings{};
        g_set.anonymous_password = "guest@example.org";
        g_set.bookmarks_file = dir_ + "/vorn.bmk";
        g_set.history_file = dir_ + "/vorn.hst";
        g_bookmarks = Bookmarks{};
        g_bookmarks.user_dir = dir_;
        g_history = History{};
        g_history_last = HistoryLast{};
        g_history_hooks.now = fixed_now;
        g_store_io.write = ::write;
        // The list lines show local time, so the zone is fixed.
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override {
        // A test may stop early with its failing stub still installed.
        g_store_io.write = ::write;
        g_set = Settings{};
        g_bookmarks = Bookmarks{};
        g_history = History{};
        g_history_last = HistoryLast{};
        // Permissions are restored first, since rm cannot empty a directory it may not write to.
        std::string cmd = "chmod -R u+rwx '" + dir_ + "' && rm -rf '" + dir_ + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
    std::string path(const char *name) const { return dir_ + "/" + name; }

    std::string dir_;
};

}  // namespace vorn
