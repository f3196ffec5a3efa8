// Start-up: the command line, the version check and the start prompt.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/actions.h"
#include "base/core_state.h"
#include "core/startup.h"

namespace vorn {
namespace {

struct CmdCase {
    std::vector<const char *> args;
    int rc;
    int mode;
    const char *arg;
    bool exit_after;
    bool mono, colour;
};

TEST(CommandLine, Table) {
    const CmdCase kCases[] = {
        {{}, 0, START_INTERACTIVE, "", false, false, false},
        {{"-t"}, 0, START_CHECK, "", false, false, false},
        {{"-m", "-c", "-t"}, 0, START_CHECK, "", false, true, true},
        {{"-g", "ftp://h/f"}, 0, START_GET, "ftp://h/f", false, false, false},
        {{"-f", "ftp://h/f"}, 0, START_GET, "ftp://h/f", false, false, false},
        {{"-G", "ftp://h/f"}, 0, START_GET, "ftp://h/f", true, false, false},
        {{"-F", "ftp://h/f"}, 0, START_GET, "ftp://h/f", true, false, false},
        {{"-p", "ftp://h/f"}, 0, START_PUT, "ftp://h/f", false, false, false},
        {{"-P", "ftp://h/f"}, 0, START_PUT, "ftp://h/f", true, false, false},
        {{"-@", "cmds.txt"}, 0, START_CMDFILE, "cmds.txt", false, false, false},
        {{"-b", "work"}, 0, START_BOOKMARK, "work", false, false, false},
        {{"-h", "gnu"}, 0, START_HISTORY, "gnu", false, false, false},
        {{"ftp://h/"}, 0, START_SITE, "ftp://h/", false, false, false},
        {{"ftp://h/", "ignored"}, 0, START_SITE, "ftp://h/", false, false, false},
        // -t is set without a conflict check, but a site after it is one mode too many.
        {{"-g", "a", "-t"}, 0, START_CHECK, "a", false, false, false},
        {{"-g", "a", "-p", "b"}, 1},
        {{"-b", "x", "ftp://h/"}, 1},
        {{"-t", "ftp://h/"}, 1},
        {{"-x"}, 1},
        {{"-g"}, 1},
        {{"--help"}, 2},
        {{"-m", "--version"}, 3},
        {{"--verbose"}, 1},
        // After the site URL a long option is no option either.
        {{"ftp://h/", "--help"}, 0, START_SITE, "ftp://h/", false, false, false},
        // Options after the site URL are not options (no permutation).
        {{"ftp://h/", "-g", "a"}, 0, START_SITE, "ftp://h/", false, false, false},
    };
    for (const CmdCase &c : kCases) {
        std::vector<char *> argv{const_cast<char *>("vorn")};
        std::string trace;
        for (const char *a : c.args) {
            argv.push_back(const_cast<char *>(a));
            trace += std::string(a) + " ";
        }
        SCOPED_TRACE(trace);
        argv.push_back(nullptr);
        g_core = {};
        ASSERT_EQ(parse_command_line(static_cast<int>(argv.size()) - 1, argv.data()), c.rc);
        if (c.rc != 0) continue;
        EXPECT_EQ(g_core.start_mode, c.mode);
        EXPECT_EQ(g_core.start_arg, c.arg);
        EXPECT_EQ(g_core.exit_after_transfer, c.exit_after);
        EXPECT_EQ(g_core.force_mono, c.mono);
        EXPECT_EQ(g_core.force_colour, c.colour);
    }
    // The vector given is left as it was (getopt works on a copy).
    char a0[] = "vorn", a1[] = "site", a2[] = "-m";
    char *argv[] = {a0, a1, a2, nullptr};
    ASSERT_EQ(parse_command_line(3, argv), 0);
    EXPECT_STREQ(argv[1], "site");
    EXPECT_STREQ(argv[2], "-m");
}

// What ps and /proc/PID/cmdline show of the arguments once they are read: no password.
TEST(CommandLine, PasswordsInUrlsAreHiddenInTheArguments) {
    struct Case {
        const char *arg, *after, *kept;
    };
    const Case kCases[] = {
        {"ftp://bob:s3cret@host/pub/f", "ftp://bob:******@host/pub/f",
         "ftp://bob:s3cret@host/pub/f"},
        {"bob:pw@host:2121/x", "bob:**@host:2121/x", "bob:pw@host:2121/x"},
        {"ftp://bob@host/a:b@c", "ftp://bob@host/a:b@c", nullptr},  // no password; '@' in the path
        {"ftp://host/pub/", "ftp://host/pub/", nullptr},
        {"-G", "-G", nullptr},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.arg);
        std::string prog = "vorn", arg = c.arg;
        char *argv[] = {prog.data(), arg.data(), nullptr};
        if (c.kept != nullptr) {
            int argc = 2;
            ASSERT_EQ(parse_command_line(argc, argv), 0);
            EXPECT_EQ(g_core.start_arg, c.kept) << "read before it is hidden";
        }
        hide_url_passwords(2, argv);
        EXPECT_STREQ(argv[1], c.after);
    }
    g_core = CoreState{};
}

TEST(Startup, VersionForSettings) {
    EXPECT_EQ(version_for_settings(" 1.41 "), "1.41");
    EXPECT_EQ(version_for_settings("1.41.2"), "1.41");
    EXPECT_EQ(version_for_settings("2"), "2");
}

TEST(Startup, VersionAnswer) {
    struct Case {
        const char *input;
        char answer;
    };
    const Case kCases[] = {
        {"", 'n'},  // end of input: no terminal to ask, the file is used as it is
        {"n\n", 'n'},    {"No\n", 'n'},   {"q\n", 'q'},
        {"Quit\n", 'q'}, {"\n", 'u'},  // an empty line updates
        {"y\n", 'u'},    {"update", 'u'},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.input);
        FILE *in = tmpfile();
        ASSERT_NE(in, nullptr);
        fputs(c.input, in);
        rewind(in);
        EXPECT_EQ(read_version_answer(in), c.answer);
        fclose(in);
    }
}

TEST(Startup, StartPromptKeys) {
    EXPECT_EQ(start_prompt_key(1), 100011);
    EXPECT_EQ(start_prompt_key(2), 100010);
    EXPECT_EQ(start_prompt_key(3), 100017);
    EXPECT_EQ(start_prompt_key(4), 100012);
    EXPECT_EQ(start_prompt_key(5), 100008);
    EXPECT_EQ(start_prompt_key(0), 0);
    EXPECT_EQ(start_prompt_key(6), 0);
}

}  // namespace
}  // namespace vorn
