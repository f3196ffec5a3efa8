/*
 * Pins down the edge cases of the small number, text, path, memory and file helpers, largely with
 * tables of input and expected result. Several helpers edit their text in place, so the tests hand
 * them writable arrays or a copy of the table's literal. The file tests share a fixture that gives
 * each test a temporary directory of its own and removes it afterwards. The lock test also forks a
 * second process, because it needs a rival holder of the file.
 */
#include "toolkit/util.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace vorn {
namespace {

TEST(FormatSize, GroupsAndAligns) {
    struct Case {
        uint64_t n;
        const char *text;
    };
    // Results are padded on the left to 13 characters, so 1,234,567 with its nine gets four
    // spaces. Larger numbers exceed the width and are not cut.
    const Case kCases[] = {
        {0, "            0"},
        {999, "          999"},
        {1000, "        1,000"},
        {1234567, "    1,234,567"},
        {4294967295ULL, "4,294,967,295"},
        {4294967296ULL, "4,294,967,296"},    // past 32 bits, still 13 characters
        {9999999999ULL, "9,999,999,999"},    // the widest that fits
        {12345678901ULL, "12,345,678,901"},  // wider: given in full
        {UINT64_MAX, "18,446,744,073,709,551,615"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.n);
        EXPECT_STREQ(format_size(c.n), c.text);
        std::string text = c.text;
        // The trimmed form is derived from the same row by skipping the padding; every row holds a
        // digit, so the search always finds a position.
        EXPECT_EQ(format_size_trimmed(c.n), text.substr(text.find_first_not_of(' ')));
    }
}

TEST(HumanUnits, SizesAndRates) {
    struct Case {
        int64_t n;
        const char *text;
    };
    // Units step by 1024 and show about three digits: 3000000 / 1048576 is 2.861, given as 2.86,
    // while 150 needs no decimals. The unit is chosen with rounding in mind: 1023 * 1024 + 1000
    // bytes are 1023.98 KiB, which would round to 1024, so the next unit is used. Negative amounts
    // count as zero.
    const Case kCases[] = {
        {-5, "0 B"},
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.00 KiB"},
        {1536, "1.50 KiB"},
        {1023 * 1024 + 1000, "1.00 MiB"},  // never "1024 KiB"
        {3000000, "2.86 MiB"},
        {150LL << 20, "150 MiB"},
        {int64_t(1.5 * (1LL << 30)), "1.50 GiB"},
        {5000LL << 40, "5000 TiB"},  // the largest unit keeps growing
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(human_size(c.n), c.text);
    }
    EXPECT_EQ(human_rate(0), "0 B/s");
    EXPECT_EQ(human_rate(-1), "0 B/s");
    EXPECT_EQ(human_rate(2.5 * 1024 * 1024), "2.50 MiB/s");
}

TEST(FormatDayTime, TwoDigitFields) {
    std::tm tm{};
    // tm_mon counts from 0 and tm_year from 1900, so 2 and 101 mean March 2001, printed day first
    // as 05/03/01.
    tm.tm_mday = 5, tm.tm_mon = 2, tm.tm_year = 101, tm.tm_hour = 9, tm.tm_min = 7;
    EXPECT_EQ(format_day_time(tm), "05/03/01 09:07");
    tm.tm_year = 98;
    EXPECT_EQ(format_day_time(tm), "05/03/98 09:07");
    EXPECT_EQ(std::strlen(now_string()), 14u);
}

TEST(Diagnostics, FatalWritesToStderrAndEndsWithStatus1) {
    // The death test runs fatal in a child process, so its exit does not end the test program; the
    // text is matched against the child's stderr.
    EXPECT_EXIT(fatal("cannot read %s\n", "vorn.ini"), ::testing::ExitedWithCode(1),
                "cannot read vorn.ini");
    // debug_print without a log does nothing; with one it appends at once
    debug_print("dropped %d\n", 1);
    FILE *f = tmpfile();
    ASSERT_NE(f, nullptr);
    g_util.debug = f;
    debug_print("main: got key %d\n", 13);
    // Cleared before the file is closed, so that the global never points to a closed stream. The
    // rewind is also needed to switch the stream from writing to reading.
    g_util.debug = nullptr;
    rewind(f);
    char line[64] = {};
    ASSERT_NE(fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "main: got key 13\n");
    fclose(f);
}

TEST(NormalizePath, Folds) {
    struct Case {
        const char *in, *out;
    };
    // Backslashes turn into slashes, a drive letter becomes lower case, and empty and "." parts
    // vanish. Each ".." removes the part before it but stops at the root: /pub/./a/../b/ loses a
    // and gives /pub/b. A trailing slash goes unless it is the whole path, and an empty path stays
    // empty.
    const Case kCases[] = {
        {"/pub/./a/../b/", "/pub/b"},
        {"/../x", "/x"},
        {"/a/b/../../c/", "/c"},
        {"C:\\Dir\\", "c:/Dir"},
        {"/", "/"},
        {"///", "/"},
        {"/a/./././b", "/a/b"},
        {"a/../b", "/b"},
        {"", ""},
        {"/a/b/..", "/a"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.in);
        std::string p = c.in;
        normalize_path(&p);
        EXPECT_EQ(p, c.out);
    }
}

TEST(PathAppend, AddsOneSlash) {
    std::string p;
    // No slash is added to an empty path, nor below when the path already ends in one.
    path_append(&p, "a");
    EXPECT_EQ(p, "a");
    path_append(&p, "b");
    EXPECT_EQ(p, "a/b");
    p = "/";
    path_append(&p, "x");
    EXPECT_EQ(p, "/x");
}

TEST(StringRoutines, ReplaceAll) {
    struct Case {
        const char *text, *from, *to;
        int rescan, count;
        const char *out;
    };
    // With rescan the replaced text is searched again: a///b becomes a//b and then a/b, two
    // replacements. Without it the search goes on behind the replacement and stops at a//b. The
    // routine gets no buffer size, so a replacement longer than its pattern changes nothing and
    // counts 0.
    const Case kCases[] = {
        {"a///b", "//", "/", 1, 2, "a/b"}, {"a///b", "//", "/", 0, 1, "a//b"},
        {"abc", "b", "xyz", 0, 0, "abc"},  // longer replacement: nothing
        {"aaaa", "a", "a", 1, 4, "aaaa"},  // equal to its pattern: one pass, no hang
        {"ab", "", "", 1, 0, "ab"},        {"x\\y\\z", "\\", "", 0, 2, "xyz"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.text);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s", c.text);
        EXPECT_EQ(replace_all(buf, c.from, c.to, c.rescan), c.count);
        EXPECT_STREQ(buf, c.out);
    }
}

TEST(StringRoutines, EndsWithReportsZeroOnMatch) {
    // The result works like strcmp, with zero for a match, so it must not be used directly as a
    // truth value. A suffix longer than the text does not match, and an empty one always does.
    EXPECT_NE(ends_with("a", ";1"), 0);
    EXPECT_EQ(ends_with("FILE.TXT;1", ";1"), 0);
    EXPECT_EQ(ends_with("x", ""), 0);
    EXPECT_EQ(ends_with_nocase("README.TXT", ".txt"), 0);
    EXPECT_NE(ends_with("README.TXT", ".txt"), 0);
}

TEST(StringRoutines, SplitKeyValue) {
    std::string k, v;
    EXPECT_EQ(split_key_value("  login-retry \t=  300  ", &k, &v), 0);
    EXPECT_EQ(k, "login-retry");
    EXPECT_EQ(v, "300");
    // Only the first equals sign separates; later ones belong to the value.
    EXPECT_EQ(split_key_value("a = b = c", &k, &v), 0);
    EXPECT_EQ(v, "b = c");
    EXPECT_EQ(split_key_value("no equals", &k, &v), -1);
}

TEST(StringRoutines, SplitLines) {
    char text[] = "a\r\nb\n\rc\rd\ne";
    size_t n = split_lines(text);
    // Each line end becomes a single zero, with \r\n and \n\r counting as one end, so five letters
    // and five zeros remain. The returned size includes the final zero, which is why empty text
    // gives 1.
    EXPECT_EQ(n, 10u);
    EXPECT_EQ(std::memcmp(text, "a\0b\0c\0d\0e\0", 10), 0);
    char empty[] = "";
    EXPECT_EQ(split_lines(empty), 1u);
    char blank_lines[] = "\n\n";  // two lines, each its own zero
    EXPECT_EQ(split_lines(blank_lines), 3u);
}

TEST(StringRoutines, FindUnquoted) {
    struct Case {
        const char *text;
        char c;
        int at;  // -1: none
    };
    // Separators inside double quotes or after a backslash are passed over, so the text a\;b;c
    // gives index 4. A quote that is never closed hides everything after it.
    const Case kCases[] = {
        {"a;b", ';', 1},
        {";x", ';', 0},
        {"\"a;b\";c", ';', 5},
        {"a\\;b;c", ';', 4},
        {"\"never closed;", ';', -1},
        {"none", ';', -1},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.text);
        const char *p = find_unquoted(c.text, c.c);
        EXPECT_EQ(p == nullptr ? -1 : static_cast<int>(p - c.text), c.at);
    }
}

TEST(StringRoutines, TrimDeleteCase) {
    char a[] = "  xx  ";
    trim_set(a, " ");
    EXPECT_STREQ(a, "xx");
    char b[] = "path///";
    trim_right_set(b, "/");
    EXPECT_STREQ(b, "path");
    char c[] = "abc";
    delete_char_at(c, 1);
    EXPECT_STREQ(c, "ac");
    // An index past the end leaves the text alone.
    delete_char_at(c, 5);
    EXPECT_STREQ(c, "ac");
    EXPECT_EQ(last_of_set("a/b\\c", "/\\"), 3);
    EXPECT_EQ(last_of_set("abc", "/"), -1);
    EXPECT_EQ(compare_nocase("ReadMe", "README"), 0);
    EXPECT_LT(compare_nocase("abc", "abd"), 0);
    EXPECT_GT(compare_nocase("abcd", "ABC"), 0);
    // The prefix is Pub/Li, six characters; n and b differ after it.
    EXPECT_EQ(common_prefix_nocase("Pub/Linux", "pub/lib"), 6u);
    EXPECT_EQ(count_char("a/b/c", '/'), 2);
    char d[] = "a,b";
    // Writing a zero splits the text in place, and the part behind it stays readable at its old
    // offset.
    replace_char(d, ',', '\0');
    EXPECT_STREQ(d, "a");
    EXPECT_STREQ(d + 2, "b");
}

TEST(Pool, OversizedStringThenSmallOnes) {
    // A string larger than a block gets a block of its own; the next one must not be
    // written past that block's end (ASan watches).
    std::string big(300000, 'x');
    char *p = pool_strdup(big);
    EXPECT_EQ(std::strlen(p), big.size());
    for (int i = 0; i < 1000; i++) {
        char *s = pool_strdup("name");
        ASSERT_STREQ(s, "name");
    }
    EXPECT_STREQ(pool_strdup(""), "");
    // The first string must still be intact after a thousand later allocations.
    EXPECT_EQ(p[0], 'x');
}

class FileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vorn-util-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        std::string cmd = "rm -rf " + dir_;
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    std::string dir_;
};

TEST_F(FileTest, SaveLoadCopyAndModes) {
    std::string a = dir_ + "/a", b = dir_ + "/b";
    const char data[] = "line\0with zero";
    // sizeof counts the zero inside the text and the one at its end, 15 bytes in all. A helper
    // that relied on strlen would stop after 4.
    EXPECT_EQ(save_file(a, data, sizeof data, 0666), static_cast<int64_t>(sizeof data));
    std::string got = "untouched";
    EXPECT_EQ(load_file(a, &got), static_cast<int64_t>(sizeof data));
    EXPECT_EQ(got, std::string(data, sizeof data));
    EXPECT_EQ(copy_file(a, b), 0);
    struct stat st;
    ASSERT_EQ(stat(b.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // backups may hold passwords
    ASSERT_EQ(stat(a.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0111, 0u);  // never executable
    // A failed load must leave the caller's string as it was, so callers can keep a default in it.
    got = "untouched";
    EXPECT_EQ(load_file(dir_ + "/missing", &got), -1);
    EXPECT_EQ(got, "untouched");
    // On Linux, opening a directory for reading can succeed, so a successful open alone does not
    // prove that it is a file.
    EXPECT_EQ(load_file(dir_, &got), -1);  // a directory is not a file
    EXPECT_EQ(copy_file(dir_ + "/missing", b), 1);
    EXPECT_EQ(save_file(dir_ + "/no/such/dir", data, 1), -1);
}

TEST_F(FileTest, FileSizeKeepsPosition) {
    std::string a = dir_ + "/a";
    ASSERT_EQ(save_file(a, "0123456789", 10), 10);
    FILE *f = fopen(a.c_str(), "r");
    ASSERT_NE(f, nullptr);
    // Moves off the start, so a size found by seeking to the end must also put the position back.
    ASSERT_EQ(fseek(f, 3, SEEK_SET), 0);
    EXPECT_EQ(file_size(f), 10);
    EXPECT_EQ(ftell(f), 3);
    fclose(f);
}

TEST_F(FileTest, OpenWithRetriesWaitsForALock) {
    std::string a = dir_ + "/history";
    ASSERT_EQ(save_file(a, "old", 3), 3);
    // Another process holds the file: every try fails, then none.
    pid_t child = fork();
    if (child == 0) {
        int fd = open(a.c_str(), O_RDONLY);
        flock(fd, LOCK_EX);
        sleep(3);
        // _exit skips the exit handlers and the flushing of stdio buffers that the child copied
        // from the test program.
        _exit(0);
    }
    // Gives the child time to take the lock; if the parent came first, its open would succeed.
    usleep(200000);
    double t0 = now_seconds();
    EXPECT_EQ(open_with_retries(a, "w", 3, 100), nullptr);
    double took = now_seconds() - t0;
    // Three tries have at least two pauses of 100 ms between them; 0.18 leaves some slack below
    // 0.2 seconds.
    EXPECT_GE(took, 0.18);
    kill(child, SIGKILL);
    // The child's death drops its lock, and waiting for it makes sure that this has happened
    // before the next open.
    waitpid(child, nullptr, 0);
    // Once free, "w" truncates only after taking the lock.
    FILE *f = open_with_retries(a, "w", 3, 100);
    ASSERT_NE(f, nullptr);
    fputs("new", f);
    // Closing flushes the text and gives up the lock, so the load below sees the new content.
    fclose(f);
    std::string got;
    EXPECT_EQ(load_file(a, &got), 3);
    EXPECT_EQ(got, "new");
    EXPECT_EQ(open_with_retries(dir_ + "/missing", "r", 5, 1000), nullptr);  // no waiting
}

}  // namespace
}  // namespace vorn
