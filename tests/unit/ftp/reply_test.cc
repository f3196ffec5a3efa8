// Reading replies, refusing command lines with line breaks, masking passwords, SYST.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ftp/control.h"
#include "ftp/site.h"

namespace vorn {
namespace {

// Feeds fixed text to the reply reader, the command line check, the password mask, the control log
// and the SYST rules, and compares what comes out. Replies go in one byte at a time, as they would
// from a socket, so that the tests can see at which byte a reply ends. Where many inputs share a
// rule, a table holds one row per edge case. The log test works on the global g_ftp and therefore
// empties it before and after.
struct ReplyCase {
    const char *bytes;
    int cls;  // -1: the reply is not complete
    const char *last;
    // Checked for incomplete replies too: 230-Welcome and 230-more are two stored lines although
    // the closing line has not come.
    size_t lines;
    size_t used;  // bytes taken by this reply
};

// After a code with a hyphen, the reply runs to a line with the same code and a blank, or to the
// bare code. In the second row the lines take 13, 11 and 11 bytes, and 230 done ends at its CR
// after 9 more, which gives 44.
const ReplyCase kReplyCases[] = {
    {"220 ready\r\n", 2, "220 ready", 1, 10},  // the LF is an empty line of the next
    {"230-Welcome\r\nfree text\r\n230-still\r\n230 done\r\n", 2, "230 done", 4, 44},
    {"230-Welcome\n230\n", 2, "230", 2, 16},       // bare number ends it
    {"230-a\n23\n2\n230 x\n", 2, "230 x", 4, 17},  // short lines never end it
    {"220-first\r\n221 other\r\n220 end\r\n", 2, "220 end", 3, 30},
    {"\r\n\r\n200 ok\n", 2, "200 ok", 1, 11},       // empty lines are skipped
    {"200 ok\r\n331 next\r\n", 2, "200 ok", 1, 7},  // the rest is the next reply
    {"550-a\r550 b\r", 5, "550 b", 2, 12},          // CR alone ends a line
    {"230-Welcome\r\n230-more\r\n", -1, "", 2, 0},
    {"150 Opening", -1, "", 0, 0},
    {"xyz\r\n", 0, "xyz", 1, 4},  // not a number: class 0
};

TEST(ReplyReader, Table) {
    for (const ReplyCase &c : kReplyCases) {
        SCOPED_TRACE(c.bytes);
        ReplyReader r;
        std::string in = c.bytes;
        size_t used = 0;
        // Feeding stops at the first whole reply, so used ends up counting the line end that
        // completed it but nothing behind it.
        int rc = RF_MORE;
        while (used < in.size() && rc != RF_REPLY) rc = reply_feed(&r, in[used++]);
        EXPECT_EQ(r.lines.size(), c.lines);
        if (c.cls < 0) {
            EXPECT_NE(rc, RF_REPLY);
            continue;
        }
        // Must stop the test on failure, because back() below needs at least one line.
        ASSERT_EQ(rc, RF_REPLY);
        EXPECT_EQ(r.lines.back(), c.last);
        EXPECT_EQ(reply_class(r.lines.back()), c.cls);
        EXPECT_EQ(used, c.used);
    }
}

TEST(ReplyReader, LongLinesKeepTheirFirstCharacters) {
    ReplyReader r;
    // 20004 characters before the line end: the surplus is dropped from the tail, so the code at
    // the front survives and the reply still completes.
    std::string in = "200 " + std::string(20000, 'x') + "\r\n";
    int rc = RF_MORE;
    for (size_t i = 0; i < in.size() && rc != RF_REPLY; i++) rc = reply_feed(&r, in[i]);
    ASSERT_EQ(rc, RF_REPLY);
    EXPECT_EQ(r.lines.back().size(), kReplyLineMax);
    EXPECT_EQ(r.lines.back().substr(0, 4), "200 ");
}

// A line break ends an FTP command, so text behind one would reach the server as a second command.
TEST(CommandLine, LineBreaksAreRefused) {
    EXPECT_TRUE(command_line_ok("CWD /pub/a b"));
    EXPECT_FALSE(command_line_ok("CWD a\r\nDELE x"));
    EXPECT_FALSE(command_line_ok("CWD a\nDELE x"));
    EXPECT_FALSE(command_line_ok("CWD a\r"));
    // The length of 7 is needed: without it the string would end at the NUL and be the acceptable
    // "CWD a".
    EXPECT_FALSE(command_line_ok(std::string("CWD a\0b", 7)));
}

TEST(MaskCommand, PasswordsNeverShow) {
    struct Case {
        const char *in, *out;
    };
    // Only the first word decides, in either case and after leading blanks, and it must match
    // whole: PASSWD and SITE PASS stay readable. All arguments shrink to one star, so not even
    // their number shows.
    const Case cases[] = {
        {"PASS secret", "PASS *"}, {"pass secret", "pass *"}, {"  Pass a b", "  Pass *"},
        {"ACCT 1234", "ACCT *"},   {"acct x", "acct *"},      {"PASS", "PASS"},
        {"PASSWD x", "PASSWD x"},  {"USER bob", "USER bob"},  {"SITE PASS x", "SITE PASS x"},
    };
    for (const Case &c : cases) EXPECT_EQ(mask_command(c.in), c.out) << c.in;
}

TEST(ControlLog, PastItsCapTheOldestLinesGo) {
    g_ftp = {};
    // Numbers run from 0 to kCcLogMaxLines + 4, five lines more than the cap.
    for (int i = 0; i < kCcLogMaxLines + 5; i++) cc_log("[-]line %d", i);
    // Less than the cap is accepted as well, so the log may drop several old lines at once.
    ASSERT_LE(static_cast<int>(g_ftp.cc_lines.size()), kCcLogMaxLines);
    EXPECT_EQ(g_ftp.cc_lines.back(), "[-]line " + std::to_string(kCcLogMaxLines + 4));
    EXPECT_NE(g_ftp.cc_lines.front(), "[-]line 0");
    // The newest lines stay in order behind each other.
    size_t n = g_ftp.cc_lines.size();
    EXPECT_EQ(g_ftp.cc_lines[n - 2], "[-]line " + std::to_string(kCcLogMaxLines + 3));
    g_ftp = {};
}

TEST(SystemTypes, TableIsIndexedByValueWithUniqueNames) {
    std::set<std::string> names;
    for (int i = 0; i < SYS_COUNT; i++) {
        // Lets a type value serve directly as the index of its row.
        EXPECT_EQ(kSystemTypes[i].type, i);
        // insert() reports false in second when the name is already in the set, which exposes a
        // duplicate.
        EXPECT_TRUE(names.insert(kSystemTypes[i].name).second) << kSystemTypes[i].name;
        EXPECT_STREQ(system_type_name(i), kSystemTypes[i].name);
    }
    EXPECT_STREQ(system_type_name(99), "SYS_UNKNOWN");
}

TEST(SystemTypes, SystRepliesInTableOrder) {
    struct Case {
        const char *reply;
        int type;
    };
    // Rows that satisfy several rules pin down their order: PowerWeb must be tried before plain
    // UNIX, and VMS MultiNet before plain VMS.
    const Case cases[] = {
        {"215 UNIX Type: L8", SYS_UNIX},
        {"215 UNIX Type: L8 PowerWeb", SYS_POWERWEB},  // before the plain unix rule
        {"215 OS/2 Neologic", SYS_OS2_COLUMNS},
        {"215 os/2 hethmon", SYS_OS2_COLUMNS},
        {"215 OS/2 operating system", SYS_OS2},
        {"215 Betriebssystem OS/2", SYS_OS2},
        {"215 OS/2 something else", SYS_UNKNOWN},
        {"215 Windows_NT version 4.0", SYS_NT},
        {"215 MSDOS A N (WFTPD)", SYS_WIN_UNIXLIST},
        {"215 War-FTPD", SYS_WIN_UNIXLIST},
        {"215 Worldgroup", SYS_WORLDGROUP},
        {"215 MACOS Peter's Server", SYS_MACOS},
        {"215 A Series FTP Version 1.0", SYS_ASERIES},
        {"215 OS/400 is the remote operating system.", SYS_OS400},
        {"215 VMS MultiNet V4.4", SYS_VMS_MULTINET},
        {"215 VMS VAX/VMS V7.3", SYS_VMS},
        {"215 MadGoat System Type", SYS_MADGOAT},
        {"215 UNIX emulated by VMS MultiNet", SYS_UNIX},  // the first rule that holds decides
        {"215 Plan 9", SYS_UNKNOWN},
    };
    for (const Case &c : cases) EXPECT_EQ(system_type_from_syst(c.reply, true), c.type) << c.reply;
    // A refused SYST counts as Unix, unlike an accepted reply that no rule knows, which gives
    // SYS_UNKNOWN.
    EXPECT_EQ(system_type_from_syst("500 SYST not understood", false), SYS_UNIX);
}

}  // namespace
}  // namespace vorn
