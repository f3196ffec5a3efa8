// Line parsers of every listing format, on lines real servers send, and the
// date rules they share.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ftp/control.h"
#include "listing/parse.h"

namespace vorn {
namespace {

using Parser = int (*)(char *, ParsedEntry *);

// A line built from texts placed at fixed columns (blanks between them).
std::string at(std::initializer_list<std::pair<int, const char *>> parts) {
    // Parts must be listed by rising column. With "QSYS" at 0 and "77824" at 16, the string grows
    // from 4 to 16 characters and the number is then appended. A part that starts before the end
    // of the one in front overwrites its tail instead of moving right.
    std::string s;
    for (const auto &[col, text] : parts) {
        // Grows the string but never shortens it. Without the padding, replace() would throw
        // out_of_range for a column past the end; at exactly the end it appends.
        if (int(s.size()) < col) s.resize(col, ' ');
        s.replace(col, strlen(text), text);
    }
    return s;
}

// One listing line and what its parser must make of it. When rc is 1 the other expectations are
// not looked at, so such rows fill them with nulls and zeros.
struct Case {
    std::string line;
    int rc;  // 0 entry, 1 skipped
    const char *name;
    uint64_t size;
    char kind;         // 'd', 'l' or '-'
    const char *date;  // "YYYY-MM-DD HH:MM"
    // Left null, it is still an expectation: the entry must have no link target. That also holds
    // for the link line "-> y", whose arrow has no name before it.
    const char *target = nullptr;
};

// Undoes the offsets of std::tm, where years count from 1900 and months from 0, so 98 and 11 print
// as 1998-12. Seconds are left out, so no row of the tables checks them.
std::string date_of(const std::tm &t) {
    char buf[40];
    snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
             t.tm_hour, t.tm_min);
    return buf;
}

char kind_of(const ParsedEntry &fe) {
    // Each !! turns a masked flag into 0 or 1, so the sum is the number of kinds set. An entry
    // marked both directory and link would otherwise pass as 'd'.
    int kinds = !!(fe.flags & FE_DIR) + !!(fe.flags & FE_LINK) + !!(fe.flags & FE_FILE);
    EXPECT_EQ(kinds, 1) << "exactly one kind";
    return (fe.flags & FE_DIR) ? 'd' : (fe.flags & FE_LINK) ? 'l' : '-';
}

// Feeds the lines to one parser in order and does not reset g_parse between them. What a line
// leaves behind, such as a pending VMS name, is therefore seen by the next one.
void run_cases(Parser parse, const std::vector<Case> &cases) {
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // Parsers take a writable char *, so each line is copied out of its const Case. The zero
        // fill ends the text, as memcpy brings no terminator of its own.
        char buf[kLineBuffer] = {};
        // Strictly less, so that at least one zero byte stays behind the line. A failure here
        // leaves run_cases at once, and the rows after it are not run.
        ASSERT_LT(c.line.size(), sizeof buf);
        memcpy(buf, c.line.data(), c.line.size());
        ParsedEntry fe;
        int rc = parse(buf, &fe);
        EXPECT_EQ(rc, c.rc);
        // Fields are compared only if both sides say there is an entry. A wrong rc has been
        // reported by now, and going on with a skipped row would compare a std::string with its
        // null date.
        if (rc != 0 || c.rc != 0) continue;
        EXPECT_STREQ(fe.name, c.name);
        EXPECT_EQ(fe.size, c.size);
        EXPECT_EQ(kind_of(fe), c.kind);
        EXPECT_EQ(date_of(fe.time), c.date);
        if (c.target)
            EXPECT_STREQ(fe.link_target, c.target);
        else
            EXPECT_EQ(fe.link_target, nullptr);
    }
}

// Pins "today" and clears the global parser state around each test. Without the fixed clock, lines
// that give a time instead of a year would change their expected date as the real year passes.
class ParseTest : public ::testing::Test {
  protected:
    // Mid-March lets one table cover both years: "Jan 20 01:23" belongs to 1999, while "Dec 20
    // 01:23" has to be 1998.
    void SetUp() override { set_today(1999, 3, 15); }
    // g_parse is global, so a fixed clock, a system type or a pending name left in it would reach
    // whatever test runs next in the same process.
    void TearDown() override { g_parse = ParseState{}; }
    // Takes the month from 1, as people write it. It replaces the whole state and not just the
    // clock, so a test that needs a systype must set it after this call.
    static void set_today(int y, int m, int d) {
        g_parse = ParseState{};
        g_parse.fixed_now = true;
        g_parse.now.tm_year = y - 1900;
        g_parse.now.tm_mon = m - 1;
        g_parse.now.tm_mday = d;
        // Shows up in the results: AS/400 *MEM lines carry no date and are expected at 12:00 of
        // this day.
        g_parse.now.tm_hour = 12;
    }
};

// Rows without a group, or without a link count as well, show that fields can't be found by
// counting words from the left. The last five rows give no entry: a total, a device, a line that
// ends at its date with or without a blank behind it, and bare permissions.
TEST_F(ParseTest, Unix) {
    run_cases(
        parse_line_unix,
        {
            // vsftpd
            {"drwxr-xr-x    3 0        0            4096 Dec 20 01:23 sub", 0, "sub", 4096, 'd',
             "1998-12-20 01:23"},
            {"lrwxrwxrwx    1 0        0               5 Jan 20 01:23 link -> a.txt", 0, "link", 5,
             'l', "1999-01-20 01:23", "a.txt"},
            // pyftpdlib: a name with a blank
            {"drwxr-xr-x   2 root     root         4096 Mar 02 02:53 sub dir", 0, "sub dir", 4096,
             'd', "1999-03-02 02:53"},
            {"-rw-r--r--   1 root     root            5 Jan 01  2000 a.txt", 0, "a.txt", 5, '-',
             "2000-01-01 00:00"},
            // no group column
            {"-rw-r--r--   1 owner    1024 Feb 28  1997 nogroup.txt", 0, "nogroup.txt", 1024, '-',
             "1997-02-28 00:00"},
            // Windows servers: a group with a blank, a single-digit day
            {"-rwxrwxrwx   1 Administrator Domain Users  123456 Mar  5 10:00 report final.doc", 0,
             "report final.doc", 123456, '-', "1999-03-05 10:00"},
            // more than 10 digits of size, numeric owner and group
            {"-rw-r--r--   1 1000     1000     5368709120123 Jun  1  2023 big.iso", 0, "big.iso",
             5368709120123ull, '-', "2023-06-01 00:00"},
            // no link count either
            {"drwxr-xr-x folder 0 Jan  5  2020 pub", 0, "pub", 0, 'd', "2020-01-05 00:00"},
            // an ACL mark behind the permissions
            {"drwxr-xr-x+  3 alice    staff        4096 Jan 10  2020 acl", 0, "acl", 4096, 'd',
             "2020-01-10 00:00"},
            // a group named like a month, a name that looks like a date
            {"-rw-r--r--   1 bob      jan            77 Feb 11  2021 Jan 10  2020 x", 0,
             "Jan 10  2020 x", 77, '-', "2021-02-11 00:00"},
            // an arrow cuts only link lines, and never to an empty name
            {"-rw-r--r--   1 ftp      ftp            10 Jan  5  2020 a->b", 0, "a->b", 10, '-',
             "2020-01-05 00:00"},
            {"-rw-r--r--   1 ftp      ftp            10 Jan  5  2020 x -> y", 0, "x -> y", 10, '-',
             "2020-01-05 00:00"},
            {"lrwxrwxrwx   1 ftp      ftp            10 Jan  5  2020 -> y", 0, "-> y", 10, 'l',
             "2020-01-05 00:00"},
            // vsftpd: names beginning with blanks keep them (one blank separates the time)
            {"drwxr-xr-x    2 0        0            4096 Dec 20 03:55  lead dir", 0, " lead dir",
             4096, 'd', "1998-12-20 03:55"},
            {"lrwxrwxrwx    1 0        0               1 Jan  5  2020   sp -> x", 0, "  sp", 1, 'l',
             "2020-01-05 00:00", "x"},
            {"total 12", 1, nullptr, 0, 0, nullptr},
            {"crw-rw-rw-   1 root     root       1,   3 Dec 20 01:23 null", 1, nullptr, 0, 0,
             nullptr},
            {"-rw-r--r--   1 ftp      ftp            10 Jan  5  2020", 1, nullptr, 0, 0, nullptr},
            {"-rw-r--r--   1 ftp      ftp            10 Jan  5  2020 ", 1, nullptr, 0, 0, nullptr},
            {"drwxr-xr-x", 1, nullptr, 0, 0, nullptr},
        });
}

// Here the month alone decides: on 15 March 1999, "Mar 30" stays in 1999 and "Apr 1" goes back to
// 1998. parse_date with style 4 also looks at the day and puts "Mar 16" in 1998, as DateStyles
// expects, so the two rules can't simply be merged.
TEST_F(ParseTest, UnixYearInference) {
    // A time instead of a year means within the last twelve months.
    struct {
        int y, m, d;
        const char *line;
        const char *date;
    } cases[] = {
        {1999, 3, 15, "-rw-r--r-- 1 u g 1 Jan  5 12:34 a", "1999-01-05 12:34"},
        {1999, 1, 10, "-rw-r--r-- 1 u g 1 Dec 30 12:34 a", "1998-12-30 12:34"},
        {1999, 3, 15, "-rw-r--r-- 1 u g 1 Mar 30 12:34 a", "1999-03-30 12:34"},  // own month
        {1999, 3, 15, "-rw-r--r-- 1 u g 1 Apr  1  9:05 a", "1998-04-01 09:05"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        // Replaces the day chosen by SetUp, and has to come before the parse, which reads the
        // clock from g_parse.
        set_today(c.y, c.m, c.d);
        char buf[kLineBuffer] = {};
        strcpy(buf, c.line);
        ParsedEntry fe;
        // Stops the whole test on a line that gives no entry, because fe.time would then mean
        // nothing.
        ASSERT_EQ(parse_line_unix(buf, &fe), 0);
        EXPECT_EQ(date_of(fe.time), c.date);
    }
}

// Both names contain ";1", but only the one that ends there loses it. Matching ";1" as a mere
// prefix of the version would turn README.TXT;12 into a wrong name.
TEST_F(ParseTest, MultiNetDropsOnlyVersionOne) {
    // Comes after SetUp, which would have wiped it, and is cleared again by TearDown.
    g_parse.systype = SYS_VMS_MULTINET;
    run_cases(parse_line_unix,
              {
                  {"-rw-r--r--   1 SYSTEM   SYSTEM        512 Jan  5  2020 README.TXT;1", 0,
                   "README.TXT", 512, '-', "2020-01-05 00:00"},
                  {"-rw-r--r--   1 SYSTEM   SYSTEM        512 Jan  5  2020 README.TXT;12", 0,
                   "README.TXT;12", 512, '-', "2020-01-05 00:00"},
              });
}

// Dates are month first: 04-11-99 is 11 April. The 19-digit size needs 64 bits, and both wide rows
// fail if size, DIR mark or name are cut at fixed columns. A line that stops after the time has no
// name and gives no entry.
TEST_F(ParseTest, Os2) {
    run_cases(
        parse_line_os2,
        {
            {"                 0           DIR   12-31-98   23:59  BIN", 0, "BIN", 0, 'd',
             "1998-12-31 23:59"},
            {"              1234                 04-11-99   14:37  README.TXT", 0, "README.TXT",
             1234, '-', "1999-04-11 14:37"},
            {"              1234      A          04-11-99   14:37  My File.txt", 0, "My File.txt",
             1234, '-', "1999-04-11 14:37"},
            // a size wider than its column moves everything behind it
            {"         123456789012345           04-11-99   14:37  BIG.ISO", 0, "BIG.ISO",
             123456789012345ull, '-', "1999-04-11 14:37"},
            {"   1234567890123456789    DIR     12-31-98   23:59  DEEP", 0, "DEEP",
             1234567890123456789ull, 'd', "1998-12-31 23:59"},
            {"              1234                 04-11-99   14:37", 1, nullptr, 0, 0, nullptr},
        });
}

// The first character gives the kind. The date ends either in a year or in a time, and a time
// takes its year from the fixed day, so "Jan 05 12:34" is 1999. The 15-digit size pushes date and
// name to the right of their usual columns.
TEST_F(ParseTest, Os2Columns) {
    run_cases(parse_line_os2_columns,
              {
                  {"d                0 Feb 28  1997 pub", 0, "pub", 0, 'd', "1997-02-28 00:00"},
                  {"-             5120 Jan 05 12:34 file.zip", 0, "file.zip", 5120, '-',
                   "1999-01-05 12:34"},
                  {"-        123456789012345 Jan 05 12:34 wide.iso", 0, "wide.iso",
                   123456789012345ull, '-', "1999-01-05 12:34"},
                  {"-             5120 Jan 05 12:34", 1, nullptr, 0, 0, nullptr},
              });
}

// Twelve o'clock is the special case of the AM/PM clock: 11:59PM becomes 23:59, but 12:05PM stays
// 12:05 and 12:05AM becomes 00:05. One blank separates size and name, so in "2048  lead.txt" the
// second blank belongs to the name, and "2048 " with nothing behind it gives no entry.
TEST_F(ParseTest, WindowsNt) {
    run_cases(parse_line_nt,
              {
                  {"12-31-98  11:59PM                 2048 file.txt", 0, "file.txt", 2048, '-',
                   "1998-12-31 23:59"},
                  {"12-31-98  12:05PM                 2048 noon.txt", 0, "noon.txt", 2048, '-',
                   "1998-12-31 12:05"},
                  {"01-16-02  12:05AM       <DIR>          epsgroup", 0, "epsgroup", 0, 'd',
                   "2002-01-16 00:05"},
                  // four-digit years and a 24-hour clock
                  {"03-04-2019  14:07       <DIR>          twentyfour", 0, "twentyfour", 0, 'd',
                   "2019-03-04 14:07"},
                  // sizes wider than their column, names with blanks
                  {"05-06-2021  09:15AM         5368709120123 big name.iso", 0, "big name.iso",
                   5368709120123ull, '-', "2021-05-06 09:15"},
                  {"12-31-98  11:59PM                 2048  lead.txt", 0, " lead.txt", 2048, '-',
                   "1998-12-31 23:59"},
                  {"12-31-98  11:59PM                 2048 ", 1, nullptr, 0, 0, nullptr},
                  {"Volume in drive C has no label", 1, nullptr, 0, 0, nullptr},
              });
}

// Of the types here, DATA and FTPDATA give entries and CODE does not. The date is month first with
// a two-digit year, so 01/02/03 is 2 January 2003, while a four-digit year drops the line.
TEST_F(ParseTest, ASeries) {
    run_cases(parse_line_aseries,
              {
                  {"REPORT DATA 1234 12/31/98 12:34", 0, "REPORT", 1234, '-', "1998-12-31 12:34"},
                  {"LOG FTPDATA 9 01/02/03 07:08", 0, "LOG", 9, '-', "2003-01-02 07:08"},
                  {"REPORT CODE 1234 12/31/98 12:34", 1, nullptr, 0, 0, nullptr},
                  {"REPORT DATA 1234 12/31/1998 12:34", 1, nullptr, 0, 0, nullptr},
                  {"REPORT DATA 1234", 1, nullptr, 0, 0, nullptr},
              });
}

// A file line has three numbers, and the size is the last one, here the sum of the other two: 326
// + 1391972 = 1392298. A folder line has the word "folder" and one number. Link lines give no
// entry here, unlike in parse_line_unix.
TEST_F(ParseTest, MacOs) {
    run_cases(parse_line_macos,
              {
                  {"-------r--         326  1391972  1392298 Nov 22  1995 MegaPhone.sit", 0,
                   "MegaPhone.sit", 1392298, '-', "1995-11-22 00:00"},
                  {"drwxrwxr-x               folder        2 May 10  1996 network", 0, "network", 2,
                   'd', "1996-05-10 00:00"},
                  {"lrwxrwxr-x               folder        2 May 10  1996 up -> ..", 1, nullptr, 0,
                   0, nullptr},
              });
}

// Sizes placed with at() end in column 20 whatever their length: 77824 starts at 16 and 1024 at
// 17. A directory loses its closing slash, which leaves nothing of "/", and blanks behind a name
// are cut. *PGM objects are skipped both at the usual columns and when the fields have moved.
TEST_F(ParseTest, Os400) {
    run_cases(parse_line_os400,
              {
                  {at({{0, "QSYS"},
                       {16, "77824"},
                       {22, "02/23/00"},
                       {31, "15:09:55"},
                       {40, "*DIR"},
                       {51, "QDLS/"}}),
                   0, "QDLS", 77824, 'd', "2000-02-23 15:09"},
                  {at({{0, "OWNER"},
                       {17, "1024"},
                       {22, "12/31/98"},
                       {31, "08:00:00"},
                       {40, "*STMF"},
                       {51, "data.txt   "}}),
                   0, "data.txt", 1024, '-', "1998-12-31 08:00"},
                  {at({{0, "OWNER"}, {40, "*MEM"}, {51, "QCLSRC.FILE/ABC.MBR"}}), 0,
                   "QCLSRC.FILE/ABC.MBR", 0, '-',
                   "1999-03-15 12:00"},  // a member takes the time of the listing
                  {at({{0, "OWNER"},
                       {17, "1024"},
                       {22, "12/31/98"},
                       {31, "08:00:00"},
                       {40, "*PGM"},
                       {51, "prog"}}),
                   1, nullptr, 0, 0, nullptr},
                  {at({{0, "OWNER"}, {40, "*DIR"}, {51, "/"}}), 1, nullptr, 0, 0, nullptr},
                  // columns moved by a long owner or size
                  {"VERYLONGOWNER  123456789012 02/23/00 15:09:55 *STMF      /home/u/big.dat", 0,
                   "/home/u/big.dat", 123456789012ull, '-', "2000-02-23 15:09"},
                  {"QSYS *MEM QGPL.LIB/QCLSRC.FILE/X.MBR", 0, "QGPL.LIB/QCLSRC.FILE/X.MBR", 0, '-',
                   "1999-03-15 12:00"},
                  {"QSYS 1024 02/23/00 15:09:55 *PGM prog", 1, nullptr, 0, 0, nullptr},
                  // the integrated file system in Unix style
                  {"drwxrwsrwx   3 QSYS     0            8192 Feb 23 15:09 QOpenSys", 0, "QOpenSys",
                   8192, 'd', "1999-02-23 15:09"},
              });
}

// Sizes are blocks of 512 bytes, so 12 gives 6144, and of 213/216 the used blocks count. A name
// ending in .DIR;1 makes a directory and loses that ending. The line without a name follows an
// error message on purpose of order: had the message been kept as a pending name, the fields would
// become an entry.
TEST_F(ParseTest, Vms) {
    run_cases(
        parse_line_vms,
        {
            {"FOO.TXT;1              12             12-JAN-1999 12:34:56", 0, "FOO.TXT", 6144, '-',
             "1999-01-12 12:34"},
            {"PUB.DIR;1               1             05-MAR-2001 09:07:00", 0, "PUB", 512, 'd',
             "2001-03-05 09:07"},
            // only version 1 is dropped
            {"NOTES.TXT;12            3             01-FEB-2000 10:00:00", 0, "NOTES.TXT;12", 1536,
             '-', "2000-02-01 10:00"},
            // servers whose columns differ: blocks used/allocated, a one-digit day
            {"CII-MANUAL.TEX;1        213/216  29-JAN-1996 03:33:12  [ANONYMOU,ANONYMOUS]   "
             "(RWED,RWED,,)",
             0, "CII-MANUAL.TEX", 213 * 512, '-', "1996-01-29 03:33"},
            {"DISK$USER.DIR;1         1/3          5-MAR-1993 18:09:45  [ANONYMOUS]  "
             "(RWED,RWED,RWED,RE)",
             0, "DISK$USER", 512, 'd', "1993-03-05 18:09"},
            {"Directory DISK$USER:[ANONYMOUS]", 1, nullptr, 0, 0, nullptr},
            {"Total of 3 files, 16 blocks.", 1, nullptr, 0, 0, nullptr},
            {"Grand total of 2 directories, 10 files, 30 blocks.", 1, nullptr, 0, 0, nullptr},
            {"%RMS-E-PRV, insufficient privilege or file protection violation", 1, nullptr, 0, 0,
             nullptr},
            {"                        4             01-FEB-2000 10:00:00", 1, nullptr, 0, 0,
             nullptr},
            {"A_NAME_THAT_IS_LONGER_THAN_TWENTY_SIX 4   01-FEB-2000 10:00:00 [X] (RWED,RWED,RE,)",
             1, nullptr, 0, 0, nullptr},
        });
}

// The order of rows is the test. The same continuation line is sent twice: the first takes the
// pending name, the second finds none and gives no entry. The joined name follows the usual rules,
// so ";3" stays and ".DIR;1" goes.
TEST_F(ParseTest, VmsNameOnItsOwnLine) {
    // The pending name outlives the line and is taken by the continuation.
    run_cases(parse_line_vms,
              {
                  {"A_VERY_LONG_FILE_NAME_THAT_FILLS.TXT;3", 1, nullptr, 0, 0, nullptr},
                  {"                        4             01-FEB-2000 10:00:00", 0,
                   "A_VERY_LONG_FILE_NAME_THAT_FILLS.TXT;3", 2048, '-', "2000-02-01 10:00"},
                  {"                        4             01-FEB-2000 10:00:00", 1, nullptr, 0, 0,
                   nullptr},
                  {"LONG_DIRECTORY_NAME_FOR_THE_TEST.DIR;1", 1, nullptr, 0, 0, nullptr},
                  {"                        1             01-FEB-2000 10:00:00", 0,
                   "LONG_DIRECTORY_NAME_FOR_THE_TEST", 512, 'd', "2000-02-01 10:00"},
              });
}

TEST_F(ParseTest, LongLinesStayInsideTheBuffer) {
    // Real lines stretched with blanks to the longest line the parsers take, and cut
    // at every length near it: parsers that look ahead must stop at the line's end.
    // (The buffer is on the heap so that a read past it is caught.)
    const std::pair<Parser, const char *> kSamples[] = {
        {parse_line_unix, "lrwxrwxrwx    1 0        0               5 Jan 20 01:23 link -> a.txt"},
        {parse_line_unix, "-rw-r--r--   1 owner    1024 Feb 28  1997 nogroup.txt"},
        {parse_line_os2, "                 0           DIR   12-31-98   23:59  BIN"},
        {parse_line_os2_columns, "-        123456789012345 Jan 05 12:34 wide.iso"},
        {parse_line_os2_columns, "-        123456789012345 Jan 5 1 x"},
        {parse_line_nt, "05-06-2021  09:15AM         5368709120123 big name.iso"},
        {parse_line_aseries, "REPORT DATA 1234 12/31/98 12:34"},
        {parse_line_macos, "drwxrwxr-x               folder        2 May 10  1996 network"},
        {parse_line_os400, "QSYS 1024 02/23/00 15:09:55 *STMF a.txt"},
        {parse_line_vms, "DISK$USER.DIR;1         1/3          5-MAR-1993 18:09:45  [ANONYMOUS]"},
    };
    // Exactly kLineBuffer bytes, with no slack that could hide a read one byte too far.
    std::vector<char> buf(kLineBuffer);
    for (const auto &[parse, sample] : kSamples) {
        std::string base = sample;
        // The gap opens behind the first character, in the middle and before the last one, so a
        // parser meets the long run of blanks before, inside and after its fields.
        for (size_t at : {size_t(1), base.size() / 2, base.size() - 1}) {
            std::string line = base;
            // Brings the line to exactly kLineBuffer - 1 characters. Samples must be shorter than
            // that, or the unsigned count would wrap around to a huge number.
            line.insert(at, kLineBuffer - 1 - base.size(), ' ');
            // Tries the 40 longest lengths. The greatest is kLineBuffer - 1, which leaves the last
            // byte of the buffer as the terminator.
            for (size_t len = kLineBuffer - 40; len < size_t(kLineBuffer); len++) {
                // Needed before each parse: bytes of a longer line from the previous gap position
                // would otherwise stand where the shorter one must end.
                std::fill(buf.begin(), buf.end(), 0);
                memcpy(buf.data(), line.data(), len);
                ParsedEntry fe;
                // The result is ignored, since a cut line may or may not still make an entry. What
                // counts is which bytes the parser touches.
                parse(buf.data(), &fe);
                // A cut VMS line can look like a name alone on its line. Left pending, it would be
                // joined to the next line and change what that one exercises.
                g_parse.has_vms_pending = false;
            }
        }
    }
}

// Text that does not fit its style gives 1 January of the current year, here 1999-01-01. The time
// is 00:00 in every row, even for "Mar 15 10:00": parse_date gives only the day, and the hour is
// left to parse_time.
TEST_F(ParseTest, DateStyles) {
    struct {
        // As the rows show, 1 is day-month name-year, 2 day/month/year, 3 month/day/year, 4 month
        // name, day and a year or time, and 5 year/month/day.
        int style;
        const char *text;
        const char *date;
    } cases[] = {
        {1, "12-JAN-1999", "1999-01-12 00:00"},
        {1, "12/JAN/1999", "1999-01-01 00:00"},         // not the style: defaults
        {1, "2019-1-23 08:00:00", "1999-01-01 00:00"},  // two dashes, not the shape
        // An ISO date is read as one whatever the style (an AS/400 set to *ISO).
        {1, "2019-12-23 08:00:00", "2019-12-23 00:00"},
        {3, "2019-12-23", "2019-12-23 00:00"},
        {5, "2019-12-23", "2019-12-23 00:00"},
        {2, "31/12/98", "1998-12-31 00:00"},
        {2, "31-12-98", "1998-12-31 00:00"},
        {3, "12/31/98", "1998-12-31 00:00"},
        {3, "02/23/05", "2005-02-23 00:00"},  // two-digit years below 70 are 20xx
        {3, "1231", "1999-01-01 00:00"},
        {4, "Feb 28  1997", "1997-02-28 00:00"},
        {4, "Mar 16 10:00", "1998-03-16 00:00"},  // a day after today: last year
        {4, "Mar 15 10:00", "1999-03-15 00:00"},
        {5, "98/12/31", "1998-12-31 00:00"},
        {5, "9", "1999-01-01 00:00"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // An all-zero tm would print as 1900-01-00, so the 1999-01-01 of the fallback rows must
        // have been written by parse_date itself.
        std::tm t{};
        parse_date(c.style, c.text, &t);
        EXPECT_EQ(date_of(t), c.date);
    }
    std::tm t{};
    parse_time("23:59:58", &t);
    // Packs the three fields into one number, 23 * 10000 + 59 * 100 + 58, so a single check covers
    // them all.
    EXPECT_EQ(t.tm_hour * 10000 + t.tm_min * 100 + t.tm_sec, 235958);
    // Reuses t while it still holds 23:59:58. Text without colons must therefore set the time to
    // zero, not just leave it alone.
    parse_time("2359", &t);
    EXPECT_EQ(t.tm_hour + t.tm_min + t.tm_sec, 0);
    // Months count from 0, as in std::tm. Unknown and empty names also give 0, the number of
    // January, so a caller can't tell them apart by the result.
    EXPECT_EQ(month_from_name("DEC"), 11);
    EXPECT_EQ(month_from_name("xyz"), 0);
    EXPECT_EQ(month_from_name(""), 0);
}

// The offset points behind the last dot, 4 in "a.b.c". A dot at the very start does not count, and
// a name without an extension gives its full length, so name + offset is then an empty string and
// still valid to read.
TEST_F(ParseTest, ExtensionOffset) {
    struct {
        const char *name;
        int offset;
    } cases[] = {{"a.txt", 2}, {"a.b.c", 4}, {".profile", 8}, {"noext", 5}, {"dot.", 4}};
    for (const auto &c : cases) EXPECT_EQ(extension_offset(c.name), c.offset) << c.name;
}

// The system type is passed by pointer because the first line can correct it: an NT server that
// sends a Unix line is changed to SYS_NT_UNIXLIST, while an NT line leaves it as it was.
TEST_F(ParseTest, FormatBySystemType) {
    int sys = SYS_NT;
    EXPECT_EQ(choose_listing_format(&sys, "01-16-02  12:05AM <DIR> x"), LISTFMT_NT);
    EXPECT_EQ(sys, SYS_NT);
    EXPECT_EQ(choose_listing_format(&sys, "-rw-r--r-- 1 owner group 5 Jan 1 2000 x"), LISTFMT_UNIX);
    EXPECT_EQ(sys, SYS_NT_UNIXLIST);
    // Indexed by the number of the system type. If SYS_COUNT grows, the new slots are filled with
    // 0, so extend this table together with the enum; renumbering systems or formats also shows up
    // here.
    const int expect[SYS_COUNT] = {1, 1, 2, 1, 1, 3, 1, 4, 1, 5, 6, 7, 1, 8, 1};
    for (int s = 0; s < SYS_COUNT; s++) {
        // A copy, since the call may write through the pointer and would otherwise disturb the
        // loop counter.
        int t = s;
        EXPECT_EQ(choose_listing_format(&t, ""), expect[s]) << s;
    }
    // The first number past the table. Like -1 below, it gives the result -1 instead of a format,
    // so callers have to check for that.
    sys = 15;
    EXPECT_EQ(choose_listing_format(&sys, ""), -1);
    sys = -1;
    EXPECT_EQ(choose_listing_format(&sys, ""), -1);
}

}  // namespace
}  // namespace vorn
