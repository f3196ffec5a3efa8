// The compact entries of a directory: the texts and ranks beside them, the sums kept as marks
// change, sorting and reversing by the key array, the listing read from a file in blocks, and
// the name arena while the remote cache grows.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "listing/directory.h"
#include "listing/marks.h"
#include "listing/parse.h"
#include "listing_fixture.h"

namespace vorn {
namespace {

// A real vsftpd listing with names that tie without regard to case, a link and a directory.
const char kListing[] =
    "drwxr-xr-x    3 0        0            4096 Dec 20 01:23 .\r\n"
    "drwxr-xr-x    3 0        0            4096 Dec 20 01:23 ..\r\n"
    "-rw-r--r--    1 0        0             300 Mar 01  2024 Readme\r\n"
    "-rw-r--r--    1 0        0              20 Dec 19 08:00 b.tar.gz\r\n"
    "drwxr-xr-x    2 0        0            4096 Jan 05  2025 src\r\n"
    "-rw-r--r--    1 0        0              20 Dec 20 01:23 README\r\n"
    "lrwxrwxrwx    1 0        0               6 Dec 20 01:23 latest -> b.tar.gz\r\n"
    "-rw-r--r--    1 0        0            5000 Jun 01  2023 a.c\r\n"
    "drwxr-xr-x    2 0        0            4096 Jun 01  2023 Docs\r\n"
    "-rw-r--r--    1 0        0               0 Jun 01  2023 readme\r\n";

std::vector<std::string> names(const Directory &d) {
    std::vector<std::string> out;
    for (int i = 0; i < d.count; i++) out.push_back(d.entries[size_t(i)].name);
    return out;
}

// The sums counted afresh, to hold the kept ones against.
DirSums recount(const Directory &d) {
    DirSums s;
    for (const FileEntry &fe : d.entries) {
        if (fe.flags & FE_DIR) continue;
        s.files++;
        s.bytes += fe.size;
        if (fe.flags & FE_MARKED) {
            s.marked++;
            s.marked_bytes += fe.size;
        }
    }
    return s;
}

using EntriesTest = ListingTest;

TEST_F(EntriesTest, RecordStaysSmall) {
    EXPECT_LE(sizeof(FileEntry), 32u);
}

TEST_F(EntriesTest, PackedTimeKeepsFieldsAndOrder) {
    struct Case {
        int year, mon, mday, hour, min, sec;
    };
    const Case kCases[] = {
        {0, 0, 1, 0, 0, 0},        // the cleared time
        {99, 11, 31, 23, 59, 59},  // one second before 2000
        {100, 0, 1, 0, 0, 0},       {126, 5, 5, 9, 7, 0},
        {126, 30, 5, 9, 7, 0},  // a damaged month survives to be shown as one
        {8099, 11, 31, 23, 59, 60},
    };
    int64_t last = INT64_MIN;
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.year * 100 + c.mon);
        std::tm t{};
        t.tm_year = c.year, t.tm_mon = c.mon, t.tm_mday = c.mday;
        t.tm_hour = c.hour, t.tm_min = c.min, t.tm_sec = c.sec;
        FileEntry fe;
        fe.time = pack_time(t);
        std::tm back = entry_tm(fe);
        EXPECT_EQ(back.tm_year, c.year);
        EXPECT_EQ(back.tm_mon, c.mon);
        EXPECT_EQ(back.tm_mday, c.mday);
        EXPECT_EQ(back.tm_hour, c.hour);
        EXPECT_EQ(back.tm_min, c.min);
        EXPECT_EQ(back.tm_sec, c.sec);
        if (c.mon <= 11) {
            EXPECT_GT(fe.time, last);
            last = fe.time;
        }
    }
}

TEST_F(EntriesTest, SumsFollowEveryChangeOfMarks) {
    analyze_listing(kListing, -1, "/pub", LISTFMT_UNIX);
    int slot = g_listing.rdir_cur;
    auto dir = [slot]() -> Directory & { return g_listing.rdir[size_t(slot)]; };
    auto at = [&](const char *name) {
        for (int i = 0; i < dir().count; i++)
            if (std::string(dir().entries[size_t(i)].name) == name) return i;
        return -1;
    };
    struct Step {
        const char *what;
        std::function<void()> act;
        int64_t marked;
        uint64_t marked_bytes;
    };
    const Step kSteps[] = {
        {"read", [] {}, 0, 0},
        {"mark a.c", [&] { set_marked(&dir(), at("a.c"), true); }, 1, 5000},
        {"mark a.c again", [&] { set_marked(&dir(), at("a.c"), true); }, 1, 5000},
        {"mark a directory", [&] { set_marked(&dir(), at("src"), true); }, 1, 5000},
        {"sort by size", [&] { sort_directory(&dir(), SORT_SIZE, 1); }, 1, 5000},
        {"reverse", [&] { sort_directory(&dir(), SORT_SIZE, -1); }, 1, 5000},
        {"toggle files", [&] { toggle_marked_files(&dir()); }, 4, 340},
        {"unmark Readme", [&] { set_marked(&dir(), at("Readme"), false); }, 3, 40},
        {"wildcard *.gz", [&] { mark_matching(&dir(), "*.gz", false, true); }, 2, 20},
        {"mark all", [] { mark_all_cached(true); }, 5, 5340},
        {"unmark all", [] { mark_all_cached(false); }, 0, 0},
        {"mark then read again",
         [&] {
             mark_all_cached(true);
             analyze_listing(kListing, slot, "/pub", LISTFMT_UNIX);
         },
         0, 0},
    };
    for (const Step &s : kSteps) {
        SCOPED_TRACE(s.what);
        s.act();
        DirSums want = recount(dir());
        const DirSums &got = directory_sums(dir());
        EXPECT_EQ(got.files, 6);  // the link counts as a file, directories do not
        EXPECT_EQ(got.bytes, 5346u);
        EXPECT_EQ(got.files, want.files);
        EXPECT_EQ(got.bytes, want.bytes);
        EXPECT_EQ(got.marked, s.marked);
        EXPECT_EQ(got.marked_bytes, s.marked_bytes);
        EXPECT_EQ(got.marked, want.marked);
        EXPECT_EQ(got.marked_bytes, want.marked_bytes);
    }
}

TEST_F(EntriesTest, SortByEachKeyAndReverseInPlace) {
    using V = std::vector<std::string>;
    struct Case {
        int key;
        V up;  // direction 1; ties without regard to case keep the order they were read in
    };
    const Case kCases[] = {
        {SORT_NAME,
         {"..", "Docs", "src", "a.c", "b.tar.gz", "latest", "Readme", "README", "readme"}},
        {SORT_EXT,
         {"..", "Docs", "src", "latest", "Readme", "README", "readme", "a.c", "b.tar.gz"}},
        {SORT_SIZE,
         {"..", "Docs", "src", "a.c", "Readme", "b.tar.gz", "README", "latest", "readme"}},
        {SORT_TIME,
         {"..", "Docs", "src", "a.c", "readme", "Readme", "b.tar.gz", "latest", "README"}},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.key);
        analyze_listing(kListing, -1, "/pub", LISTFMT_UNIX);
        Directory &d = current_remote_dir();
        sort_directory(&d, c.key, 1);
        EXPECT_EQ(names(d), c.up);
        // Every neighbour pair is in the order the entry comparison gives.
        auto in_order = [](const Directory &x, int key, int dir) {
            for (int i = 0; i + 1 < x.count; i++)
                EXPECT_LE(compare_entries(x.entries[size_t(i)], x.entries[size_t(i + 1)], key, dir),
                          0)
                    << x.entries[size_t(i)].name << " before " << x.entries[size_t(i + 1)].name;
        };
        in_order(d, c.key, 1);
        // The reverse turns each group round and leaves ".." first.
        V down = c.up;
        std::reverse(down.begin() + 1, down.begin() + 3);
        std::reverse(down.begin() + 3, down.end());
        d.cursor = 4;
        std::string on = d.entries[4].name;
        sort_directory(&d, c.key, -1);
        EXPECT_EQ(names(d), down);
        in_order(d, c.key, -1);
        EXPECT_STRCASEEQ(d.entries[size_t(d.cursor)].name, on.c_str());
        // A fresh sort the other way round gives the same order as the reverse.
        Directory fresh;
        parse_listing_into(&fresh, kListing, "/pub", LISTFMT_UNIX);
        sort_directory(&fresh, SORT_TIME - c.key + 1, 1);
        sort_directory(&fresh, c.key, -1);
        EXPECT_EQ(names(fresh), down);
        // The texts beside the entries moved with them.
        for (int i = 0; i < d.count; i++) {
            const char *raw = entry_text_of(d, i, TEXT_RAW);
            ASSERT_NE(raw, nullptr);
            std::string line = raw, name = d.entries[size_t(i)].name;
            if (i > 0) {
                EXPECT_NE(line.find(" " + name), std::string::npos) << line;
            }
            bool link = name == "latest";
            EXPECT_EQ(entry_text_of(d, i, TEXT_LINK) != nullptr, link) << name;
        }
        sort_directory(&d, SORT_UNSORTED, 1);
        EXPECT_EQ(names(d), (V{"..", "Readme", "b.tar.gz", "src", "README", "latest", "a.c", "Docs",
                               "readme"}));
    }
}

// A listing that comes in name order (as most servers send it) sorts as the same names in any
// other order do.
TEST_F(EntriesTest, ListingInOrderSortsAsAnyOther) {
    const char *lines[] = {
        "-rw-r--r-- 1 0 0 5 Dec 20 01:23 Alpha\n", "drwxr-xr-x 2 0 0 4096 Dec 20 01:23 beta\n",
        "-rw-r--r-- 1 0 0 7 Dec 20 01:23 Gamma\n", "-rw-r--r-- 1 0 0 1 Dec 20 01:23 zeta\n"};
    std::string in_order, shuffled;
    for (int i : {0, 1, 2, 3}) in_order += lines[i];
    for (int i : {2, 0, 3, 1}) shuffled += lines[i];
    for (int direction : {1, -1}) {
        Directory a, b;
        parse_listing_into(&a, in_order, "/pub", LISTFMT_UNIX);
        parse_listing_into(&b, shuffled, "/pub", LISTFMT_UNIX);
        sort_directory(&a, SORT_NAME, direction);
        sort_directory(&b, SORT_NAME, direction);
        EXPECT_EQ(names(a), names(b));
        EXPECT_EQ(names(a),
                  direction > 0
                      ? (std::vector<std::string>{"..", "beta", "Alpha", "Gamma", "zeta"})
                      : (std::vector<std::string>{"..", "beta", "zeta", "Gamma", "Alpha"}));
        sort_directory(&a, SORT_SIZE, 1);
        EXPECT_EQ(names(a), (std::vector<std::string>{"..", "beta", "Gamma", "Alpha", "zeta"}));
    }
}

TEST_F(EntriesTest, ReadAgainShorterDropsStaleEntriesAndTexts) {
    analyze_listing(kListing, -1, "/pub", LISTFMT_UNIX);
    int slot = g_listing.rdir_cur;
    sort_directory(&current_remote_dir(), SORT_EXT, 1);
    set_entry_text(&current_remote_dir(), 3, TEXT_DESCRIPTION, "kept text");
    set_marked(&current_remote_dir(), 3, true);
    analyze_listing(
        "-rw-r--r--    1 0        0             300 Mar 01  2024 zz\n"
        "-rw-r--r--    1 0        0              20 Dec 19 08:00 Aa\n",
        slot, "/pub", LISTFMT_UNIX);
    Directory &d = current_remote_dir();
    ASSERT_EQ(d.count, 3);
    EXPECT_EQ(d.entries.size(), 3u);
    for (int i = 0; i < d.count; i++) EXPECT_EQ(entry_text_of(d, i, TEXT_DESCRIPTION), nullptr);
    EXPECT_EQ(directory_sums(d).marked, 0);
    EXPECT_EQ(directory_sums(d).bytes, 320u);
    // The same key as before sorts the new entries, not the old order.
    sort_directory(&d, SORT_EXT, 1);
    EXPECT_EQ(names(d), (std::vector<std::string>{"..", "Aa", "zz"}));
    sort_directory(&d, SORT_EXT, -1);
    EXPECT_EQ(names(d), (std::vector<std::string>{"..", "zz", "Aa"}));
}

TEST_F(EntriesTest, NamesSurviveTheCacheGrowing) {
    analyze_listing(kListing, -1, "/pub", LISTFMT_UNIX);
    const char *name = current_remote_dir().entries[3].name;
    std::string was = name;
    for (int i = 0; i < 1500; i++)  // past the cache's first reservation: the slots move
        analyze_listing("-rw-r--r-- 1 0 0 1 Dec 20 01:23 x\n", -1,
                        ("/d" + std::to_string(i)).c_str(), LISTFMT_UNIX);
    EXPECT_EQ(std::string(name), was);
    EXPECT_EQ(std::string(g_listing.rdir[1].entries[3].name), was);
    // A copy writes its own names and leaves the first directory's alone.
    Directory copy = g_listing.rdir[1];
    const char *mine = arena_copy(&copy.names, "a name of the copy only");
    EXPECT_EQ(std::string(g_listing.rdir[1].entries[3].name), was);
    EXPECT_STREQ(mine, "a name of the copy only");
    const char *theirs = arena_copy(&g_listing.rdir[1].names, "another name");
    EXPECT_STREQ(mine, "a name of the copy only");
    EXPECT_STREQ(theirs, "another name");
}

TEST_F(EntriesTest, ListingFileReadInBlocksAsTheWholeText) {
    // Lines cross the reader's block boundary, one is longer than a parser sees, the last has
    // no line break, and CR LF, bare CR and bare LF all end lines.
    std::string text;
    for (int i = 0; text.size() < (3u << 20); i++) {
        text += "-rw-r--r--    1 0        0       " + std::to_string(i) + " Dec 20 01:23 file " +
                std::to_string(i);
        text += i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r";
        if (i == 7) text += "-rw-r--r-- 1 0 0 9 Dec 20 01:23 " + std::string(3000, 'L') + "\n";
    }
    text += "-rw-r--r-- 1 0 0 9 Dec 20 01:23 unfinished";
    char name[] = "/tmp/vorn-entries-XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
    Directory whole, blocks;
    parse_listing_into(&whole, text, "/pub", LISTFMT_UNIX);
    ASSERT_EQ(parse_listing_file(&blocks, fd, "/pub", LISTFMT_UNIX), 0);
    close(fd);
    unlink(name);
    ASSERT_GT(whole.count, 40000);
    ASSERT_EQ(blocks.count, whole.count);
    EXPECT_EQ(blocks.entries.capacity(), blocks.entries.size() + 1) << "one allocation, no growth";
    for (int i = 0; i < whole.count; i++) {
        const FileEntry &a = whole.entries[size_t(i)], &b = blocks.entries[size_t(i)];
        ASSERT_STREQ(a.name, b.name) << i;
        ASSERT_EQ(a.size, b.size) << i;
        ASSERT_STREQ(entry_text_of(whole, i, TEXT_RAW), entry_text_of(blocks, i, TEXT_RAW)) << i;
    }
    EXPECT_EQ(std::string(whole.entries[9].name), std::string(1023 - 32, 'L'));
    EXPECT_NE(std::string(whole.entries[size_t(whole.count - 1)].name), "unfinished");
}

// A listing read while it arrives ends as the file read afterwards, however the network cut
// it; a transfer begun again starts the reading over, and bytes it did not see leave the slot
// to the file.
TEST_F(EntriesTest, ListingReadWhileItArrivesAsTheFile) {
    std::string text;
    for (int i = 0; i < 3000; i++) {
        text += "-rw-r--r--    1 0        0       " + std::to_string(i) + " Dec 20 01:23 f " +
                std::to_string(i);
        text += i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r";
        if (i == 7) text += "-rw-r--r-- 1 0 0 9 Dec 20 01:23 " + std::string(3000, 'L') + "\n";
    }
    text += "-rw-r--r-- 1 0 0 9 Dec 20 01:23 unfinished";
    Directory whole;
    parse_listing_into(&whole, text, "/pub", LISTFMT_UNIX);
    auto feed = [&](ListingStream *s, size_t piece) {
        for (size_t at = 0; at < text.size(); at += piece)
            listing_stream_feed(s, int64_t(at), text.data() + at,
                                std::min(piece, text.size() - at));
    };
    for (size_t piece : {size_t(1), size_t(2), size_t(7), size_t(4096), text.size()}) {
        SCOPED_TRACE(piece);
        ListingStream *s = listing_stream_new();
        listing_stream_start(s, "/pub", LISTFMT_UNIX);
        feed(s, 997);  // a first attempt, then the transfer again from 0
        feed(s, piece);
        ASSERT_EQ(listing_stream_finish(s, int64_t(text.size()), -1, "/pub", LISTFMT_UNIX), 0);
        listing_stream_free(s);
        const Directory &d = current_remote_dir();
        ASSERT_EQ(d.count, whole.count);
        for (int i = 0; i < d.count; i++)
            ASSERT_STREQ(d.entries[size_t(i)].name, whole.entries[size_t(i)].name) << i;
        EXPECT_STREQ(d.path, "/pub");
    }
    // A gap, a size that differs, another format or no start: the file must be read instead.
    struct Case {
        const char *what;
        int64_t skip_at;  // bytes at this offset are not fed (-1: none)
        int64_t size_delta;
        int finish_format;
        bool started;
    };
    const Case cases[] = {{"gap", 4096, 0, LISTFMT_UNIX, true},
                          {"longer file", -1, 1, LISTFMT_UNIX, true},
                          {"other format", -1, 0, LISTFMT_MLSD, true},
                          {"not started", -1, 0, LISTFMT_UNIX, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int slots = int(g_listing.rdir.size());
        ListingStream *s = listing_stream_new();
        if (c.started) listing_stream_start(s, "/pub", LISTFMT_UNIX);
        for (size_t at = 0; at < text.size(); at += 4096)
            if (int64_t(at) != c.skip_at)
                listing_stream_feed(s, int64_t(at), text.data() + at,
                                    std::min(size_t(4096), text.size() - at));
        EXPECT_EQ(listing_stream_finish(s, int64_t(text.size()) + c.size_delta, -1, "/pub",
                                        c.finish_format),
                  -1);
        listing_stream_free(s);
        EXPECT_EQ(int(g_listing.rdir.size()), slots) << "no slot was touched";
    }
}

TEST_F(EntriesTest, RawLinesKeptOnlyWhenAsked) {
    g_parse.keep_raw = false;
    Directory d;
    parse_listing_into(&d, kListing, "/pub", LISTFMT_UNIX);
    EXPECT_FALSE(d.raw_kept);
    EXPECT_EQ(d.texts[TEXT_RAW].size(), 0u);
    EXPECT_STREQ(entry_text_of(d, 5, TEXT_LINK), "b.tar.gz");
    // A saved listing then shows what the entry holds.
    EXPECT_EQ(listed_line(d.entries[5]), "l            6 2026-12-20 01:23 latest");
    EXPECT_EQ(listed_line(d.entries[3]), "d         4096 2025-01-05 00:00 src");
}

}  // namespace
}  // namespace vorn
