// Loading the settings at start: the template, the first-run copy and the
// version question, which is offered once and ends at the end of input.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/core_state.h"
#include "config/settings.h"
#include "core/startup.h"
#include "core_fixture.h"

namespace vorn {
namespace {

struct SettingsStepTest : CoreTest {
    std::string root;
    void SetUp() override {
        CoreTest::SetUp();
        char tmpl[] = "/tmp/vorn-step-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        mkdir((root + "/user").c_str(), 0700);
        mkdir((root + "/prog").c_str(), 0700);
        g_core.user_dir = root + "/user";
        g_core.program_dir = root + "/prog";
        saved_ = g_settings_hooks;
        g_settings_hooks.official_host_name = [] { return std::string("host.example"); };
        g_settings_hooks.wait_key = [] {};
    }
    void TearDown() override {
        g_settings_hooks = saved_;
        std::string cmd = "rm -rf '" + root + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
        CoreTest::TearDown();
    }
    void write(const std::string &path, const std::string &text) {
        FILE *f = fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(text.c_str(), f);
        fclose(f);
    }
    std::string read(const std::string &path) {
        std::string out;
        load_file(path, &out);
        return out;
    }
    // Runs the step with `answers` as standard input.
    int step(const char *answers, std::string *why) {
        FILE *in = tmpfile();
        fputs(answers, in);
        rewind(in);
        int rc = load_settings_step(why, in);
        fclose(in);
        return rc;
    }
    SettingsHooks saved_;
};

TEST_F(SettingsStepTest, NoTemplateAnywhere) {
    std::string why;
    EXPECT_EQ(step("", &why), 1);
    EXPECT_NE(why.find(g_core.user_dir), std::string::npos) << why;
    EXPECT_NE(why.find(g_core.program_dir), std::string::npos) << why;
    EXPECT_NE(access((g_core.user_dir + "/vorn.ini").c_str(), F_OK), 0);
}

TEST_F(SettingsStepTest, FirstRunCopiesTheTemplatePrivately) {
    const std::string tmpl = "[options]\n;debug = no\nversion = 1.41\n";
    write(g_core.program_dir + "/vorn.i", tmpl);
    std::string why;
    ASSERT_EQ(step("", &why), 0) << why;
    EXPECT_EQ(read(g_core.user_dir + "/vorn.ini"), tmpl);
    struct stat st;
    ASSERT_EQ(stat((g_core.user_dir + "/vorn.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SettingsStepTest, VersionQuestionAnswers) {
    const std::string old = "[options]\nversion = 1.00\n";
    write(g_core.program_dir + "/vorn.i", "[options]\n;debug = no\nversion = 1.41\n");
    std::string why;
    write(g_core.user_dir + "/vorn.ini", old);
    EXPECT_EQ(step("", &why), 0);  // end of input: as N
    EXPECT_EQ(read(g_core.user_dir + "/vorn.ini"), old);
    EXPECT_EQ(step("n\n", &why), 0);
    EXPECT_EQ(read(g_core.user_dir + "/vorn.ini"), old);
    EXPECT_EQ(step("q\n", &why), -2);
    EXPECT_EQ(read(g_core.user_dir + "/vorn.ini"), old);
}

TEST_F(SettingsStepTest, AStaleTemplateIsOfferedOnce) {
    // The user's own template is preferred and is itself out of date: one
    // update, one backup, and the start goes on instead of asking for ever.
    write(g_core.user_dir + "/vorn.i", "[options]\n;debug = no\nversion = 1.30\n");
    write(g_core.program_dir + "/vorn.i", "[options]\n;debug = no\nversion = 1.41\n");
    write(g_core.user_dir + "/vorn.ini", "[options]\nversion = 1.00\ndebug = yes\n");
    std::string why;
    ASSERT_EQ(step("\n\n\n\n", &why), 0) << why;
    EXPECT_EQ(g_set.version, "1.30");
    EXPECT_EQ(access((g_core.user_dir + "/vorn.ini.001").c_str(), F_OK), 0);
    EXPECT_NE(access((g_core.user_dir + "/vorn.ini.002").c_str(), F_OK), 0);
    debug_log_close();  // `debug = yes` opened the log
}

}  // namespace
}  // namespace vorn
