// Reading the facts of MLSD lines, and MLSD listings into a directory.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "listing/directory.h"
#include "listing/parse.h"

namespace vorn {
namespace {

TEST(Mlsd, FactsOfOneLine) {
    struct Case {
        const char *line;
        int rc;
        int type;
        int64_t size;        // -1: none
        const char *modify;  // "YYYY-MM-DD HH:MM:SS" in UTC, or null for none
        int mode;
        const char *name;
    };
    const Case cases[] = {
        // pyftpdlib, vsftpd-like and proftpd wordings.
        {"type=file;size=1024;modify=20240131235959;perm=r;unix.mode=0644; a.txt", 0, MLSD_FILE,
         1024, "2024-01-31 23:59:59", 0644, "a.txt"},
        {"Type=DIR;Modify=20240101000000.123;Perm=el; pub", 0, MLSD_DIR, -1, "2024-01-01 00:00:00",
         -1, "pub"},
        {"type=OS.unix=slink:/etc/x;size=6; link", 0, MLSD_LINK, 6, nullptr, -1, "link"},
        {"type=OS.unix=symlink;unix.mode=0777; l2", 0, MLSD_LINK, -1, nullptr, 0777, "l2"},
        {"type=cdir;sizd=4096; .", 0, MLSD_CDIR, 4096, nullptr, -1, "."},
        {"type=pdir; ..", 0, MLSD_PDIR, -1, nullptr, -1, ".."},
        {"type=device;size=0; dev", 0, MLSD_OTHER, 0, nullptr, -1, "dev"},
        // The name is everything behind the first blank: blanks, semicolons and '=' included.
        {"type=file;size=1;   lead and  trail  ", 0, MLSD_FILE, 1, nullptr, -1,
         "  lead and  trail  "},
        {"type=file; a;b=c d", 0, MLSD_FILE, -1, nullptr, -1, "a;b=c d"},
        {"type=file; \xe9t\xe9 \xff", 0, MLSD_FILE, -1, nullptr, -1, "\xe9t\xe9 \xff"},
        {" bare name", 0, MLSD_FILE, -1, nullptr, -1, "bare name"},  // no facts at all
        // Values that cannot be read are left out, not guessed.
        {"type=file;size=12x;modify=20241301000000; bad", 0, MLSD_FILE, -1, nullptr, -1, "bad"},
        {"type=file;size=99999999999999999999;modify=2024; big", 0, MLSD_FILE, -1, nullptr, -1,
         "big"},
        {"type=file;unix.mode=0899; m", 0, MLSD_FILE, -1, nullptr, -1, "m"},
        // No entry.
        {"type=file;size=1;", 1, 0, 0, nullptr, 0, nullptr},   // no blank, no name
        {"type=file;size=1; ", 1, 0, 0, nullptr, 0, nullptr},  // empty name
        {"garbage here", 1, 0, 0, nullptr, 0, nullptr},        // a fact without '='
        {"", 1, 0, 0, nullptr, 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        MlsdFacts f;
        ASSERT_EQ(parse_mlsd_facts(c.line, &f), c.rc);
        if (c.rc != 0) continue;
        EXPECT_EQ(f.type, c.type);
        EXPECT_EQ(f.has_size, c.size >= 0);
        EXPECT_EQ(f.size, c.size >= 0 ? uint64_t(c.size) : 0u);
        EXPECT_EQ(f.has_modify, c.modify != nullptr);
        if (c.modify) {
            char buf[32];
            strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &f.modify);
            EXPECT_STREQ(buf, c.modify);
        }
        EXPECT_EQ(f.unix_mode, c.mode);
        EXPECT_EQ(f.name, c.name);
    }
}

// A listing from a server that lists its directory and its parent, with odd names; the
// times are shown in local time.
TEST(Mlsd, ListingIntoADirectory) {
    setenv("TZ", "UTC", 1);
    tzset();
    const char *text =
        "type=cdir;modify=20240101000000; /pub\r\n"
        "type=pdir;modify=20240101000000; ..\r\n"
        "type=dir;modify=20240102030405; sub dir\r\n"
        "type=file;size=7;modify=20231231235959;   two leading\r\n"
        "type=OS.unix=slink:x;size=1; ln\r\n"
        "not a line of facts\r\n";
    Directory d;
    parse_listing_into(&d, text, "/pub", LISTFMT_MLSD);
    ASSERT_EQ(d.count, 4);  // ".." and three entries
    EXPECT_STREQ(d.entries[0].name, "..");
    EXPECT_STREQ(d.entries[1].name, "sub dir");
    EXPECT_EQ(d.entries[1].flags & (FE_DIR | FE_FILE | FE_LINK), uint32_t(FE_DIR));
    EXPECT_EQ(entry_tm(d.entries[1]).tm_hour, 3);
    EXPECT_STREQ(d.entries[2].name, "  two leading");
    EXPECT_EQ(d.entries[2].size, 7u);
    EXPECT_EQ(entry_tm(d.entries[2]).tm_year, 123);
    EXPECT_EQ(entry_tm(d.entries[2]).tm_mon, 11);
    EXPECT_EQ(d.entries[2].flags & (FE_DIR | FE_FILE | FE_LINK), uint32_t(FE_FILE));
    EXPECT_STREQ(d.entries[3].name, "ln");
    EXPECT_EQ(d.entries[3].flags & (FE_DIR | FE_FILE | FE_LINK), uint32_t(FE_LINK));
    unsetenv("TZ");
    tzset();
}

}  // namespace
}  // namespace vorn
