// Lines that real servers write around the usual columns: each system's parser must
// read them by the shape of their fields, and drop what it cannot read with confidence
// rather than make an entry with a wrong name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../common/files.h"
#include "ftp/control.h"
#include "listing/parse.h"

namespace vorn {
namespace {

using Parser = int (*)(char *, ParsedEntry *);

struct Case {
    const char *line;
    const char *name;  // nullptr: the line gives no entry
    uint64_t size = 0;
    char kind = '-';
    const char *date = nullptr;  // "YYYY-MM-DD HH:MM" where the shape decides it
};

std::string date_of(const std::tm &t) {
    char buf[40];
    snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
             t.tm_hour, t.tm_min);
    return buf;
}

char kind_of(const ParsedEntry &fe) {
    return (fe.flags & FE_DIR) ? 'd' : (fe.flags & FE_LINK) ? 'l' : '-';
}

class VariantsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_parse = ParseState{};
        g_parse.fixed_now = true;
        g_parse.now.tm_year = 2024 - 1900;
        g_parse.now.tm_mon = 5;  // June
        g_parse.now.tm_mday = 1;
        g_parse.now.tm_hour = 12;
    }
    void TearDown() override { g_parse = ParseState{}; }

    // Lines are read in order, so a VMS name may wait for the line after it.
    static void run(Parser parse, const std::vector<Case> &cases) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.line);
            char buf[kLineBuffer] = {};
            ASSERT_LT(strlen(c.line), sizeof buf);
            strcpy(buf, c.line);
            ParsedEntry fe;
            int dropped = g_parse.dropped;
            int rc = parse(buf, &fe);
            if (!c.name) {
                EXPECT_NE(rc, 0) << "became an entry named \"" << (rc == 0 ? fe.name : "") << '"';
                continue;
            }
            ASSERT_EQ(rc, 0);
            EXPECT_EQ(g_parse.dropped, dropped);
            EXPECT_STREQ(fe.name, c.name);
            EXPECT_EQ(fe.size, c.size);
            EXPECT_EQ(kind_of(fe), c.kind);
            if (c.date) {
                EXPECT_EQ(date_of(fe.time), c.date);
            }
        }
    }
};

TEST_F(VariantsTest, UnixDatesInNumericForms) {
    run(parse_line_unix,
        {
            {"-rw-r----- 1 neeme neeme 346 2005-04-08 11:22 services.vsp", "services.vsp", 346, '-',
             "2005-04-08 11:22"},
            {"lrwxrwxrwx 1 neeme neeme    23 2005-03-02 18:06 prefs -> /home/neeme/.mozilla",
             "prefs", 23, 'l'},
            {"-rw-r--r-- 1 ftp ftp 1234 2005-04-08 11:22:33.000000000 +0200 full iso", "full iso",
             1234, '-', "2005-04-08 11:22"},
            {"drwxr-xr-x 2 ftp ftp 4096 2004-04-08 old dir", "old dir", 4096, 'd',
             "2004-04-08 00:00"},
            {"-rw-r--r--   1 ftp      ftp          1234 05-01 12:34 recent", "recent", 1234, '-',
             "2024-05-01 12:34"},
            // a time in a later month than today's is last year's
            {"-rw-r--r--   1 ftp      ftp          1234 11-30 08:15 last year", "last year", 1234,
             '-', "2023-11-30 08:15"},
            {"-rw-r--r--   1 ftp      ftp          1234 05-01  2000 with year", "with year", 1234,
             '-', "2000-05-01 00:00"},
            {"-rw-r--r--   1 ftp      ftp           999 08-Apr-05 dmy.txt", "dmy.txt", 999, '-',
             "2005-04-08 00:00"},
            {"-rw-r--r--   1 ftp      ftp           999 8-Apr-2005 10:01 dmy.txt", "dmy.txt", 999,
             '-', "2005-04-08 10:01"},
            // the month-name date stays the first reading: a numeric look-alike is the name
            {"-rw-r--r--   1 ftp      ftp            10 Jan  5  2020 2005-04-08 11:22 n",
             "2005-04-08 11:22 n", 10, '-', "2020-01-05 00:00"},
            {"-rw-r--r--   1 ftp      ftp          1234 13-01 12:34 bad month", nullptr},
            {"-rw-r--r--   1 ftp      ftp          1234 2005-04-31x 11:22 x", nullptr},
        });
}

TEST_F(VariantsTest, UnixSizesAndMissingColumns) {
    run(parse_line_unix,
        {
            {"-rw-r--r--   1 ftp      ftp         33.5k Jan  5 12:34 unit.txt", "unit.txt", 34304},
            {"-rw-r--r--   1 ftp      ftp            2M Jan  5 12:34 two", "two", 2097152},
            {"-rw-r--r--   1 ftp      ftp          1.1G Jan  5  2020 rounded", "rounded",
             1181116006ull},
            {"-rw-r--r--   1 ftp      ftp           512B Jan  5  2020 bytes", "bytes", 512},
            // no link count, the group written against the size
            {"-rw-r--r--   owner    group12345 Jan  5  2000 glued", "glued", 12345},
            {"-rw-r--r--   1 owner    ftp1234 Jan  5  2000 glued too", "glued too", 1234},
            {"drwxr-xr-x   2 ftp      ftp          512 incoming", "incoming", 512, 'd',
             "1900-01-01 00:00"},
            {"drwxr-xr-x   2 ftp          512 pub dir", "pub dir", 512, 'd'},
            // NetWare pads the name column with blanks
            {"d [R----F--] supervisor            512       Jan 16 18:53    login", "login", 512,
             'd', "2024-01-16 18:53"},
            {"- [R----F--] rhesus             214059       Oct 20 15:27    cx.exe", "cx.exe",
             214059, '-', "2023-10-20 15:27"},
            // a size no unit can make
            {"-rw-r--r--   1 ftp      ftp          2.5Q Jan  5 12:34 x", nullptr},
            {"-rw-r--r--   1 ftp      ftp          1.5B Jan  5 12:34 x", nullptr},
            // only directories go without a date, and never with one that is unreadable
            {"-rw-r--r--   2 ftp      ftp          512 nodate", nullptr},
            {"drwxr-xr-x   2 root     root         4096 Jam  4 00:03 zziplib", nullptr},
        });
}

TEST_F(VariantsTest, UnixLinesThatCannotBeTrusted) {
    // Each would once have become an entry with a wrong name, size or kind.
    run(parse_line_unix,
        {
            {"drwxr-xr-x   2 root     99           4096 Feb 23 30:01 zzplayer", nullptr},
            {"drwxr-xr-x   2 root     root         4096 Aug 36  2001 zztpp", nullptr},
            {"-rw-r--r--   1 14       staff       80284 Aug 22  zxJDBC-1.2.3.tar.gz", nullptr},
            {"-rw-r--r--   1 14       staff      119:26 Aug 22  2000 zxJDBC-1.2.3.zip", nullptr},
            {"-rw-r--r--   1 root     root       111325 Apr -7 18:79 zxJDBC-2.0.1b1.tar.gz",
             nullptr},
            {"dxrwr-xr-x   2 root     root         4096 Aug 24  2001 zxjdbc", nullptr},
            {"drwxr-xr-x    3 110      1002            3 Dec 02  209 pub", nullptr},
            // still read: link count against the owner, owners and groups with blanks
            {"drwxr-x---+1464 chrism   chrism     41472 Feb 25 13:17 20090225", "20090225", 41472,
             'd'},
            {"drwxr-xr-x   2 john smith     test group         4096 Mar  2 15:13 zxbox", "zxbox",
             4096, 'd'},
            {"-rw-r--r--        0   18446744073709551615 18446744073709551615 Nov 16  2006 "
             "VIDEO_TS.VOB",
             "VIDEO_TS.VOB", UINT64_MAX},
            {"-rwxr-xr-x    3 110      1002            1234567 Dec 02  2009  foo bar ", " foo bar ",
             1234567},
        });
    EXPECT_EQ(g_parse.dropped, 7);
}

TEST_F(VariantsTest, Os2) {
    run(parse_line_os2,
        {
            {"                 0           DIR   05-12-97   16:44  PSFONTS", "PSFONTS", 0, 'd',
             "1997-05-12 16:44"},
            // years counted from 1900, with or without an attribute beside DIR
            {"             36611      A    04-23-103   10:57  OS2 test1.file", "OS2 test1.file",
             36611, '-', "2003-04-23 10:57"},
            {"              1123      A    07-14-99   12:37  OS2 test2.file", "OS2 test2.file",
             1123, '-', "1999-07-14 12:37"},
            {"                 0 DIR       02-11-103   16:15  OS2 test1.dir", "OS2 test1.dir", 0,
             'd', "2003-02-11 16:15"},
            {"                 0 DIR    A  02-11-103   16:15  OS2 test3.dir", "OS2 test3.dir", 0,
             'd'},
            // short lines with no padding to the usual columns
            {"     0           DIR   12-30-97   12:32  jbrekke", "jbrekke", 0, 'd'},
            {"  1456      A    DIR   08-03-98   10:57  psfiles", "psfiles", 1456, 'd'},
            {"                 DIR   12-30-97   12:32  nosize", nullptr},
            {"     0    rsa    DIR   11-25-97   09:42  junk", nullptr},
            {"     0           dir   05-12-97   16:44  junk", nullptr},
            {"     0           DIR   05-19-2000 08:23  junk", nullptr},
            {"     0           DIR   13-05-97   25:49  junk", nullptr},
            {"     0           DIR   12-30-97   12:32  ", nullptr},
        });
}

TEST_F(VariantsTest, WindowsIsoDates) {
    run(parse_line_nt,
        {
            {"2019-03-04  14:07       <DIR>          iso dir", "iso dir", 0, 'd',
             "2019-03-04 14:07"},
            {"2019-03-04  02:07PM          1,234,567 iso file.txt", "iso file.txt", 1234567, '-',
             "2019-03-04 14:07"},
            {"2020-11-30  23:59              5368709120 big.iso", "big.iso", 5368709120ull},
            {"2020-13-30  23:59              5 bad month", nullptr},
            {"20-05-97  03:31PM                  681 .bash_history", nullptr},
            {"05-22-97  13:08PM                 5000 hour", nullptr},
        });
}

TEST_F(VariantsTest, As400NameAfterTheObjectType) {
    run(parse_line_os400,
        {
            {"PEP              4019 04/03/18 18:58:16 *STMF      einladung.zip", "einladung.zip",
             4019},
            // a longer owner moves the type and the name; the name keeps its first letters
            {"QPGMRLONGOWNER   4096 04/03/24 14:06:34 *DIR       test-as400 dir/", "test-as400 dir",
             4096, 'd'},
            {"EMIS  4096 04/03/24 14:06:34 *DIR  test-as400 dir/", "test-as400 dir", 4096, 'd'},
            {"PEP          6408296300 04/03/25 11:48:48 *STMF      bigfile.zip", "bigfile.zip",
             6408296300ull},
            {"PEP                  *FILE      PEPRSLTS.FILE", "PEPRSLTS.FILE", 0, '-',
             "1900-01-01 00:00"},
            // a month-name date keeps its time of day
            {"OWNER           4096  Feb 23 15:09      *DIR       dir with blanks/",
             "dir with blanks", 4096, 'd', "2024-02-23 15:09"},
            {"PEP               422 03/24 14:06:26 *STMF      readme", nullptr},
            {"PEP              6409 04/03/24 30:06:29 *STMF      build.xml", nullptr},
            {"PEP USR         36864 04/03/24 14:06:34 *DIR       dir1/", nullptr},
            {"PEP             3686404/03/24 14:06:47 *DIR       zdir2/", nullptr},
            {"PEP              4019 04/03/18 18:58:16 STMF       einladung.zip", nullptr},
        });
}

TEST_F(VariantsTest, VmsFieldsInAnyOrder) {
    run(parse_line_vms,
        {
            {"OWNERFIRST.TXT;3  [SYSTEM,ANON]  12/16  29-JAN-1996 03:33  (RWED,RWED,RE,)",
             "OWNERFIRST.TXT;3", 12 * 512, '-', "1996-01-29 03:33"},
            {"DATEFIRST.TXT;1  29-JAN-1996 03:33:12  7/8  [ANONYMOUS]  (RWED,RWED,RE,)",
             "DATEFIRST.TXT", 7 * 512},
            {"UNITS.TXT;1      2KB  29-JAN-1996 03:33:12  [ANONYMOUS]  (RWED,RWED,RE,)",
             "UNITS.TXT", 2048},
            {"HALF.TXT;2       1.5MB  29-JAN-1996 03:33:12  [ANONYMOUS]", "HALF.TXT;2", 1572864},
            {"CORE.DIR;1          1  8-SEP-1996 16:09 [SYSTEM] (RWE,RWE,RE,RE)", "CORE", 512, 'd'},
            {"FREEWARE40.DIR;1        27/36         16-FEB-1999 10:01:46  [AP_HTTPD,APACHE$WWW  "
             "(RWE,RWE,RE,RE)",
             "FREEWARE40", 27 * 512, 'd'},
            {"[VMSSERV.FILES]ALARM.DIR;1      1/3          5-MAR-1993 18:09", "ALARM", 512, 'd'},
            // the usual order still reads what follows the time as it comes
            {"120196.TXT;1           118/126        14-APR-1997 12:45:27 PM  [GROUP,OWNER]",
             "120196.TXT", 118 * 512},
            // a long name on the line of its fields needs a version and known fields
            {"A_LONG_NAME_ON_THE_SAME_LINE_AS_ITS_FIELDS.TXT;2  5  29-JAN-1996 03:33:12  [X]",
             "A_LONG_NAME_ON_THE_SAME_LINE_AS_ITS_FIELDS.TXT;2", 2560},
            {"A_LONG_NAME_ON_THE_SAME_LINE_AS_ITS_FIELDS.TXT;2  5  29-JAN-1996 03:33:12  ???",
             nullptr},
        });
}

TEST_F(VariantsTest, VmsNameAloneOnItsLine) {
    run(parse_line_vms,
        {
            {"UCX$REXECD_STARTUP.LOG;1098", nullptr},
            {"       4/15          24-FEB-2003 13:17:24  [POSTWARE,LP]    (RWED,RWED,RE,)",
             "UCX$REXECD_STARTUP.LOG;1098", 2048, '-', "2003-02-24 13:17"},
            // the fields written from column 0 are not an entry named by its size
            {"ALONE.TXT;1", nullptr},
            {"2/3          24-FEB-2003 13:17:24  [POSTWARE,LP]    (RWED,RWED,RE,)", "ALONE.TXT",
             1024},
            {"2/3          24-FEB-2003 13:17:24  [POSTWARE,LP]    (RWED,RWED,RE,)", nullptr},
            // fifty characters and more
            {"THIS_IS_A_VERY_LONG_FILE_NAME_OF_MORE_THAN_FIFTY_CHARACTERS.DIR;1", nullptr},
            {"                  5  29-JAN-1996 03:33:12  [ANONYMOUS]  (RWED,RWED,RE,)",
             "THIS_IS_A_VERY_LONG_FILE_NAME_OF_MORE_THAN_FIFTY_CHARACTERS", 2560, 'd'},
        });
}

TEST_F(VariantsTest, VmsListingThroughTheReader) {
    std::string text = file_text(VORN_FIXTURES "/listing/vms_variants.txt");
    ASSERT_FALSE(text.empty());
    Directory dir;
    parse_listing_into(&dir, text, "/pub", LISTFMT_VMS);
    std::vector<std::string> got;
    for (int i = 1; i < dir.count; i++)
        got.push_back(std::string(dir.entries[i].name) + " " + std::to_string(dir.entries[i].size));
    EXPECT_EQ(got, (std::vector<std::string>{
                       "UCX$REXECD_STARTUP.LOG;1098 2048", "ALONE.TXT 1024",
                       "THIS_IS_A_VERY_LONG_FILE_NAME_OF_MORE_THAN_FIFTY_CHARACTERS.TXT 2560",
                       "CORE 512"}));
    EXPECT_EQ(g_parse.dropped, 1);  // the fields with no name before them
}

}  // namespace
}  // namespace vorn
