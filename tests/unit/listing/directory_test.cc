// Whole listings into the remote directory cache, the local directory read, and
// the sort orders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/settings.h"
#include "ftp/control.h"
#include "ftp/site.h"
#include "listing/directory.h"
#include "listing/parse.h"
#include "listing_fixture.h"

namespace vorn {
namespace {

// Reads the bytes unchanged: binary mode keeps CR LF line ends from being translated on the way to
// the parser. A file that cannot be opened yields an empty string rather than an error, so a
// missing fixture shows up as a failed name comparison in the test.
std::string fixture(const char *name) {
    std::ifstream in(std::string(VORN_FIXTURES) + "/listing/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Walks count, not entries.size(), so entries left beyond count would not show here; a test that
// cares about them has to look at entries.size() as well.
std::vector<std::string> names(const Directory &d) {
    std::vector<std::string> out;
    for (int i = 0; i < d.count; i++) out.push_back(d.entries[i].name);
    return out;
}

TEST_F(ListingTest, RealServerListings) {
    // Slot -1 asks for a new cache slot. Slot 0 already exists after the fixture's reset, so this
    // listing lands in slot 1 and the next new one in slot 2.
    analyze_listing(fixture("vsftpd.txt"), -1, "/pub", LISTFMT_UNIX);
    Directory &d = current_remote_dir();
    EXPECT_EQ(g_listing.rdir_cur, 1);
    EXPECT_STREQ(d.path, "/pub");
    // "." is never listed; the server's ".." replaces ours.
    EXPECT_EQ(names(d), (std::vector<std::string>{"..", "a.txt", "link", "sub", "big.iso"}));
    EXPECT_EQ(entry_text_of(d, 0, TEXT_RAW),
              std::string("drwxr-xr-x    3 0        0            4096 Dec 20 01:23 .."));
    // 5 * 2^30 bytes, more than 32 bits can hold, so a size cut to 32 bits anywhere on the way
    // would fail here.
    EXPECT_EQ(d.entries[4].size, 5368709120ull);
    EXPECT_STREQ(entry_text_of(d, 2, TEXT_LINK), "a.txt");
    // index is the place in reading order, counted from 0 at "..". The skipped "." takes no
    // number, so there is no gap.
    for (int i = 0; i < d.count; i++) EXPECT_EQ(d.entries[i].index, i);

    analyze_listing(fixture("pyftpdlib.txt"), -1, "/", LISTFMT_UNIX);
    // Fetched again instead of reusing d: adding a slot can move the elements of rdir, and a
    // reference taken before that may no longer be valid.
    Directory &p = current_remote_dir();
    EXPECT_EQ(names(p), (std::vector<std::string>{"..", ".hidden", "a.txt", "link", "sub dir"}));
    EXPECT_EQ(entry_text_of(p, 0, TEXT_RAW), std::string(parent_entry_line()));
    EXPECT_EQ(find_cached_dir("/pub"), 1);
    EXPECT_EQ(find_cached_dir("/"), 2);
    // Cached paths are matched with regard to case, and -1 means not found.
    EXPECT_EQ(find_cached_dir("/PUB"), -1);
}

TEST_F(ListingTest, LineBreaksAndHostileBytes) {
    // Every kind of line end reads the same; text after the last one is not a line.
    const char *line = "-rw-r--r--   1 u g 5 Jan  5  2020 f";
    // With "\n\r" or "\r\n" an empty line may appear between the two bytes, depending on how they
    // are split; it must not add an entry.
    for (const char *eol : {"\r\n", "\n", "\r", "\n\r"}) {
        std::string text;
        for (int i = 0; i < 3; i++) text += std::string(line) + char('0' + i) + eol;
        text += std::string(line) + "9";
        Directory d;
        parse_listing_into(&d, text, "/x", LISTFMT_UNIX);
        EXPECT_EQ(names(d), (std::vector<std::string>{"..", "f0", "f1", "f2"})) << int(eol[0]);
    }
    // Bad lines are skipped and the rest is read.
    std::string text = std::string("garbage\n") + std::string(100 * 1024, 'x') + "\n" +
                       std::string("-rw-r--r-- 1 u g 5 Jan  5  2020 a\0b\n", 36) +
                       "\x1a-rw-r--r-- 1 u g 5 Jan  5  2020 eof\n" + "\xff\xfe\x01\x1b[2J\n" +
                       "-rw-r--r-- 1 u g 5 Jan  5  2020 \xc3\xa9t\xc3\xa9\x1b]0;t\x07\n" + "x\n" +
                       "-rw-r--r-- 1 u g 5 Jan  5  2020 last\n";
    Directory d;
    parse_listing_into(&d, text, "/x", LISTFMT_UNIX);
    // The line with the NUL is built with its length, 36 bytes, or it would end at the "a"; the
    // parsed name does stop there. A line starting with 0x1a gives no entry but does not end the
    // listing either, as "last" is still read. Escape and UTF-8 bytes inside a name are kept as
    // they came.
    EXPECT_EQ(names(d),
              (std::vector<std::string>{"..", "a", "\xc3\xa9t\xc3\xa9\x1b]0;t\x07", "last"}));
}

TEST_F(ListingTest, ParentEntries) {
    // A rejected line ending in ".." leaves our parent entry alone.
    Directory d;
    parse_listing_into(&d, "lrwxrwxr-x               folder        2 May 10  1996 up -> ..\n", "/x",
                       LISTFMT_MACOS);
    ASSERT_EQ(d.count, 1);
    EXPECT_STREQ(entry_text_of(d, 0, TEXT_RAW), parent_entry_line());
    // At the root the server's ".." is dropped; elsewhere it replaces ours once.
    std::string text =
        "drwxr-xr-x 2 u g 4096 Jan  5  2020 ..\ndrwxr-xr-x 2 u g 4096 Jan  5  2020 .\n"
        "-rw-r--r-- 1 u g 5 Jan  5  2020 file..\n";
    // The same Directory is filled again without clearing it, so each parse has to start afresh
    // instead of appending. "file.." only ends in two dots and remains an ordinary entry.
    parse_listing_into(&d, text, "/", LISTFMT_UNIX);
    EXPECT_EQ(names(d), (std::vector<std::string>{"..", "file.."}));
    EXPECT_STREQ(entry_text_of(d, 0, TEXT_RAW), parent_entry_line());
    parse_listing_into(&d, text, "/x", LISTFMT_UNIX);
    EXPECT_EQ(names(d), (std::vector<std::string>{"..", "file.."}));
    // tm_year counts from 1900, so 120 is the 2020 of the server's line, which shows that entry 0
    // is now the server's.
    EXPECT_EQ(entry_tm(d.entries[0]).tm_year, 120);
}

TEST_F(ListingTest, RereadInPlaceAndCursorReturn) {
    analyze_listing(fixture("vsftpd.txt"), -1, "/pub", LISTFMT_UNIX);
    analyze_listing("drwxr-xr-x 2 u g 4096 Jan  5  2020 deep\n", -1, "/pub/sub", LISTFMT_UNIX);
    // Going up leaves the cursor on the directory just left.
    g_listing.rdir_cur = 2;
    // Slot 1 is read again while slot 2, "/pub/sub", is current. The cursor is found from the path
    // being left: its part below "/pub" is "sub".
    analyze_listing(fixture("vsftpd.txt"), 1, "/pub", LISTFMT_UNIX);
    EXPECT_EQ(g_listing.rdir_cur, 1);
    // The slot from the reset, "/pub" and "/pub/sub": rereading in place adds none.
    EXPECT_EQ(g_listing.rdir.size(), 3u);
    Directory &d = current_remote_dir();
    EXPECT_STREQ(d.entries[d.cursor].name, "sub");
    // A shorter listing leaves no entries of the longer one behind.
    analyze_listing("-rw-r--r-- 1 u g 5 Jan  5  2020 only\n", 1, "/pub", LISTFMT_UNIX);
    EXPECT_EQ(names(current_remote_dir()), (std::vector<std::string>{"..", "only"}));
    EXPECT_EQ(current_remote_dir().entries.size(), 2u);
}

TEST_F(ListingTest, VmsListing) {
    analyze_listing(fixture("vms.txt"), -1, "ANONYMOUS", LISTFMT_VMS);
    EXPECT_EQ(names(current_remote_dir()),
              (std::vector<std::string>{"..", "FOO.TXT", "PUB", "NOTES.TXT;12",
                                        "A_VERY_LONG_FILE_NAME_THAT_FILLS.TXT;3"}));
}

TEST_F(ListingTest, As400DayMonthCorrection) {
    // Builds a line with fixed columns: owner at 0, size at 17, date at 22, time at 31, type at
    // 40, name from 51. The copies write no NUL, so the blanks between the fields survive. A date
    // must be exactly 8 characters or empty, and a type at most 11, or it would run past the
    // padding.
    auto line = [](const char *date, const char *type, const char *name) {
        std::string s(51, ' ');
        memcpy(&s[0], "OWNER", 5);
        memcpy(&s[17], "1024", 4);
        if (*date) memcpy(&s[22], date, 8), memcpy(&s[31], "08:00:00", 8);
        memcpy(&s[40], type, strlen(type));
        return s + name + "\r\n";
    };
    g_parse.now.tm_mday = 28;  // a member's date (the snapshot) must not be swapped
    std::string text = line("05/12/98", "*STMF", "a") + line("25/12/98", "*STMF", "b") +
                       line("", "*MEM", "M.FILE/X.MBR");
    reset_parse_state(3);
    analyze_listing(text, -1, "/lib", LISTFMT_OS400);
    Directory &d = current_remote_dir();
    ASSERT_EQ(d.count, 4);
    // "05/12/98" alone could be May 12 or 5 December. The 25 in the next line cannot be a month,
    // which settles day first for the whole listing, so the entry already read becomes month 11
    // (December, counted from 0), day 5.
    EXPECT_EQ(entry_tm(d.entries[1]).tm_mon, 11);
    EXPECT_EQ(entry_tm(d.entries[1]).tm_mday, 5);
    EXPECT_EQ(entry_tm(d.entries[2]).tm_mon, 11);
    EXPECT_EQ(entry_tm(d.entries[2]).tm_mday, 25);
    EXPECT_EQ(entry_tm(d.entries[3]).tm_mon, 11);
    EXPECT_EQ(entry_tm(d.entries[3]).tm_mday, 28);
    // The next listing of the site is read day first.
    EXPECT_EQ(g_parse.as400_style, 2);
    analyze_listing(line("25/12/98", "*STMF", "c"), -1, "/lib2", LISTFMT_OS400);
    EXPECT_EQ(entry_tm(current_remote_dir().entries[1]).tm_mon, 11);
    EXPECT_EQ(entry_tm(current_remote_dir().entries[1]).tm_mday, 25);
}

// Entries for the sort tests: name, flags, size, year.
Directory sample() {
    struct {
        const char *name;
        uint32_t flags;
        uint64_t size;
        int year;
    } rows[] = {
        {"zeta.txt", FE_FILE, 10, 100}, {"..", FE_DIR, 0, 0},
        {"Alpha.c", FE_FILE, 300, 90},  {"docs", FE_DIR, 0, 120},
        {"beta.txt", FE_FILE, 20, 110}, {"bin", FE_DIR, 0, 80},
        {"ABC", FE_FILE, 5, 100},       {"lnk", FE_LINK, 7, 105},
    };
    Directory d;
    for (const auto &r : rows) {
        FileEntry fe;
        // Taken before push_back, so it equals the entry's own place; SORT_UNSORTED goes back to
        // this order.
        fe.index = int(d.entries.size());
        // Points at a string literal, which outlives every Directory, so nothing has to go into
        // the name arena.
        fe.name = r.name;
        fe.ext_offset = extension_offset(r.name);
        fe.flags = r.flags;
        fe.size = r.size;
        std::tm t{};
        t.tm_year = r.year;
        t.tm_mday = 1;
        fe.time = pack_time(t);
        d.entries.push_back(fe);
    }
    // count is kept apart from the vector and must be set by hand when entries are pushed
    // directly; names() would otherwise see an empty directory.
    d.count = int(d.entries.size());
    return d;
}

TEST_F(ListingTest, SortOrders) {
    using V = std::vector<std::string>;
    // Direction 1 is not ascending for every key: names and extensions run from a to z and times
    // from oldest, but sizes from largest (300, 20, 10, 7, 5). Ties fall back to the name, as with
    // ABC and zeta.txt, both of year 100. Direction -1 turns directories and files round
    // separately, so directories still come first.
    struct {
        int key, dir;
        V order;
    } cases[] = {
        {SORT_NAME, 1, {"..", "bin", "docs", "ABC", "Alpha.c", "beta.txt", "lnk", "zeta.txt"}},
        {SORT_NAME, -1, {"..", "docs", "bin", "zeta.txt", "lnk", "beta.txt", "Alpha.c", "ABC"}},
        {SORT_EXT, 1, {"..", "bin", "docs", "ABC", "lnk", "Alpha.c", "beta.txt", "zeta.txt"}},
        {SORT_SIZE, 1, {"..", "bin", "docs", "Alpha.c", "beta.txt", "zeta.txt", "lnk", "ABC"}},
        {SORT_SIZE, -1, {"..", "docs", "bin", "ABC", "lnk", "zeta.txt", "beta.txt", "Alpha.c"}},
        {SORT_TIME, 1, {"..", "bin", "docs", "Alpha.c", "ABC", "zeta.txt", "lnk", "beta.txt"}},
        {SORT_TIME, -1, {"..", "docs", "bin", "beta.txt", "lnk", "zeta.txt", "ABC", "Alpha.c"}},
        {SORT_UNSORTED, -1, {"zeta.txt", "..", "Alpha.c", "docs", "beta.txt", "bin", "ABC", "lnk"}},
        {9, 1, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " dir " << c.dir);
        Directory d = sample();
        sort_directory(&d, c.key, c.dir);
        if (c.key == SORT_UNSORTED) {
            // ".." still first: it sorts before everything under every key.
            V order = c.order;
            // The table holds the rows as sample() lists them, with ".." second. Apart from moving
            // it to the front nothing changes: direction -1 does not reverse this order, and
            // directories stay among the files.
            order.erase(order.begin() + 1);
            order.insert(order.begin(), "..");
            EXPECT_EQ(names(d), order);
        } else if (c.key == 9) {
            // An unknown key only puts directories first.
            V n = names(d);
            EXPECT_EQ(n[0], "..");
            // sample() has three directories, so besides ".." exactly places 1 and 2 must hold the
            // others; their order is left open.
            for (int i = 1; i < 3; i++) EXPECT_TRUE(d.entries[i].flags & FE_DIR) << n[i];
        } else {
            EXPECT_EQ(names(d), c.order);
        }
    }
}

TEST_F(ListingTest, SortKeepsCursorNameAndTwoParents) {
    Directory d = sample();
    d.cursor = 6;  // "ABC"
    // By size, ABC with its 5 bytes goes from place 6 to the last place, 7, so the cursor has to
    // follow the entry and not keep its number.
    sort_directory(&d, SORT_SIZE, 1);
    EXPECT_STREQ(d.entries[d.cursor].name, "ABC");
    place_cursor(&d, "abc");  // case does not count
    EXPECT_STREQ(d.entries[d.cursor].name, "ABC");
    d.top = 3;
    // A name that is not there sends the cursor to 0 but leaves the scroll position alone.
    place_cursor(&d, "missing");
    EXPECT_EQ(d.cursor, 0);
    EXPECT_EQ(d.top, 3);

    // Two entries named ".." (an OS/400 "../") still sort without going astray.
    Directory two;
    for (int i = 0; i < 200; i++) {
        FileEntry fe;
        fe.index = i;
        fe.name = i % 50 == 0 ? ".." : (i % 2 ? "b" : "a");
        fe.flags = FE_FILE;
        two.entries.push_back(fe);
    }
    two.count = 200;
    // The ".." entries are at 0, 50, 100 and 150 and carry no directory flag, so the name alone
    // puts them first. If each compared as less than the other, the comparison would be no
    // consistent order to sort by; they keep their reading order instead, even in direction -1.
    sort_directory(&two, SORT_NAME, -1);
    for (int i = 0; i < 4; i++) {
        EXPECT_STREQ(two.entries[i].name, "..");
        EXPECT_EQ(two.entries[i].index, i * 50);
    }
}

TEST_F(ListingTest, DefaultSortSetting) {
    // The sign gives the direction and the number the key. The setting is read by
    // reset_remote_cache(), so it has to be in place before that call.
    g_set.default_sort = -4;
    reset_remote_cache();
    EXPECT_EQ(g_listing.remote_sort_key, SORT_TIME);
    EXPECT_EQ(g_listing.remote_sort_dir, -1);
    // The fixture renews g_parse and g_listing but not g_set, so without this later tests in the
    // same process would start with the changed setting.
    g_set.default_sort = 1;
}

TEST_F(ListingTest, LocalDirectory) {
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char tmpl[] = "/tmp/vorn-local-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    std::string dir = tmpl;
    mkdir((dir + "/sub").c_str(), 0700);
    { std::ofstream(dir + "/file.txt") << "12345"; }
    // The target does not exist; the link must still be listed, and sorted among the files.
    symlink("gone", (dir + "/dangling").c_str());
    Directory d;
    read_local_dir_into(&d, dir.c_str());
    // The system returns directory entries in no set order, so they are sorted before they are
    // compared.
    sort_directory(&d, SORT_NAME, 1);
    EXPECT_EQ(names(d), (std::vector<std::string>{"..", "sub", "dangling", "file.txt"}));
    EXPECT_EQ(d.entries[3].size, 5u);
    EXPECT_TRUE(d.entries[1].flags & FE_DIR);
    // No server line lies behind a local entry, so there is no raw text.
    EXPECT_EQ(entry_text_of(d, 2, TEXT_RAW), nullptr);

    // Going up from a subdirectory leaves the cursor on it.
    char old[4096];
    ASSERT_TRUE(getcwd(old, sizeof old));
    ASSERT_EQ(chdir(dir.c_str()), 0);
    // The entries come from the working directory; the argument is the path being left. Two levels
    // down, the cursor goes to the first part below the working directory, "sub", not to "deeper".
    read_local_dir((dir + "/sub/deeper").c_str());
    EXPECT_STREQ(g_listing.local.entries[g_listing.local.cursor].name, "sub");
    ASSERT_EQ(chdir(old), 0);

    // d still holds the four entries from before; a failed read must leave none of them, not even
    // "..".
    read_local_dir_into(&d, "/nonexistent-vorn");
    EXPECT_EQ(d.count, 0);
    read_local_dir_into(&d, "/");
    for (int i = 0; i < d.count; i++) EXPECT_STRNE(d.entries[i].name, "..");
    // rmdir removes only empty directories, so the contents go first; unlink takes away the link
    // itself.
    unlink((dir + "/dangling").c_str());
    unlink((dir + "/file.txt").c_str());
    rmdir((dir + "/sub").c_str());
    rmdir(dir.c_str());
}

}  // namespace
}  // namespace vorn
