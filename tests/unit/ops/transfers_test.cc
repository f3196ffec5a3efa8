// The decision for an existing download target, the description file, the names a server
// may give local files, and the split of file URLs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "../ui/ui_fixture.h"
#include "base/core_state.h"
#include "config/settings.h"
#include "ftp/site.h"
#include "ftp/transfer.h"
#include "ops/transfers.h"
#include "ops/unattended.h"
#include "toolkit/util.h"

namespace vorn {
namespace {

// With both times known, equal sizes skip, a shorter local file resumes and a longer one is
// overwritten. A local file older than the server's is overwritten whatever its size, and a newer
// one that is longer is kept: 200 against 100 bytes at R + 60 gives skip. With kTimeUnknown the
// sizes decide alone, so 200 against 100 at R + 60 is overwritten.
TEST(RegetDecision, UnattendedTable) {
    struct Case {
        int64_t local, remote, local_time, remote_time;
        int decision;
    };
    const int64_t R = 1700000000;
    const Case kCases[] = {
        {100, 100, R, R, REGET_SKIP},
        {100, 100, R + 60, R, REGET_SKIP},
        {100, 100, R - 60, R, REGET_OVERWRITE},
        {50, 100, R, R, REGET_RESUME},
        {50, 100, R + 60, R, REGET_RESUME},
        {50, 100, R - 60, R, REGET_OVERWRITE},
        {200, 100, R, R, REGET_OVERWRITE},
        {200, 100, R + 60, R, REGET_SKIP},
        {200, 100, R - 60, R, REGET_OVERWRITE},
        // Times before 1970 compare as the earlier ones they are, not as huge numbers.
        {50, 100, -2000000000, R, REGET_OVERWRITE},
        {50, 100, R, -2000000000, REGET_RESUME},
        {100, 0, R + 60, R, REGET_SKIP},  // size unknown: a newer local file stays
        // A file missing from the listing: neither size nor time is known, the partial copy
        // is resumed (the resume compares its tail with the server's bytes).
        {100, 0, R, kTimeUnknown, REGET_RESUME},
        {100, 100, R - 60, kTimeUnknown, REGET_SKIP},
        {50, 100, R - 60, kTimeUnknown, REGET_RESUME},
        {200, 100, R + 60, kTimeUnknown, REGET_OVERWRITE},
    };
    for (const Case &c : kCases)
        EXPECT_EQ(reget_decision(c.local, c.remote, c.local_time, c.remote_time), c.decision)
            << c.local << "/" << c.remote << " at " << c.local_time - c.remote_time;
}

// The first argument tells which question was asked. With true, resuming is offered as button 1
// and the other answers move up by one, so button 1 means resume in one question and overwrite in
// the other.
TEST(RegetDecision, ButtonsOfTheTwoQuestions) {
    EXPECT_EQ(reget_from_button(true, 1), REGET_RESUME);
    EXPECT_EQ(reget_from_button(true, 2), REGET_OVERWRITE);
    EXPECT_EQ(reget_from_button(true, 3), REGET_RENAME);
    EXPECT_EQ(reget_from_button(true, 4), REGET_SKIP);
    EXPECT_EQ(reget_from_button(false, 1), REGET_OVERWRITE);
    EXPECT_EQ(reget_from_button(false, 2), REGET_RENAME);
    EXPECT_EQ(reget_from_button(false, 3), REGET_SKIP);
    // A number that belongs to no button, 0 included, stops; it must not fall through to an answer
    // that touches the file.
    for (int b : {0, 5, 17}) EXPECT_EQ(reget_from_button(true, b), REGET_STOP) << b;
    for (int b : {0, 4}) EXPECT_EQ(reget_from_button(false, b), REGET_STOP) << b;
}

// Adds a temporary directory to the UI fixture, so that reget_check can work on real files while
// its questions are answered by queued keys.
class TempDir : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        char templ[] = "/tmp/vorn-ops-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir_ = templ;
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + dir_ + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
        // The flag is global; left set, it would make later tests take decisions without asking.
        g_core.unattended = false;
        UiTest::TearDown();
    }
    std::string path(const char *name) const { return dir_ + "/" + name; }
    // An mtime of 0 means the file keeps the time it was written at; any other value is set in
    // whole seconds, so comparisons with a listing time are exact.
    void write(const char *name, const std::string &data, time_t mtime = 0) const {
        ASSERT_EQ(save_file(path(name), data.data(), static_cast<int64_t>(data.size())),
                  static_cast<int64_t>(data.size()));
        if (mtime != 0) {
            timespec ts[2] = {{mtime, 0}, {mtime, 0}};
            utimensat(AT_FDCWD, path(name).c_str(), ts, 0);
        }
    }
    std::string read(const char *name) const {
        std::string out;
        load_file(path(name), &out);
        return out;
    }
    // reget_check on a file; returns its result and closes what it opened.
    Outcome reget(const char *name, int64_t size, time_t when, int *flags, bool *created) const {
        // Starting from -1 lets the check below show that a descriptor is handed over only with
        // Outcome::done; the caller then owns it and must close it.
        int fd = -1;
        Outcome rc = reget_check(path(name), size, when, &fd, flags, created);
        if (rc == Outcome::done) {
            EXPECT_GE(fd, 0);
            close(fd);
        } else {
            EXPECT_EQ(fd, -1);
        }
        return rc;
    }
    std::string dir_;
};

// No keys are queued here: every decision has to come without a question. The variables flags and
// created are reused from call to call, so the checks also show that reget_check sets them itself
// and leaves no old value behind.
TEST_F(TempDir, RegetCheckUnattended) {
    g_core.unattended = true;
    const time_t R = 1700000000;
    int flags = 0;
    bool created = false;

    EXPECT_EQ(reget("new", 10, R, &flags, &created), Outcome::done);
    EXPECT_TRUE(created);
    EXPECT_EQ(flags, 0);

    // An empty file has nothing to resume or protect, so it is opened as it is, but it does not
    // count as created.
    write("empty", "");
    EXPECT_EQ(reget("empty", 10, R, &flags, &created), Outcome::done);
    EXPECT_FALSE(created);
    EXPECT_EQ(flags, 0);

    write("complete", "0123456789", R);
    EXPECT_EQ(reget("complete", 10, R, &flags, &created), Outcome::skipped);
    EXPECT_TRUE(g_ops.skipped_complete);

    write("short", "01234", R);
    EXPECT_EQ(reget("short", 10, R, &flags, &created), Outcome::done);
    EXPECT_EQ(flags, 0) << "resumed from its length";
    EXPECT_EQ(read("short"), "01234");

    // One hour older than the server's file, so it is to be overwritten although the sizes match.
    // The contents must survive this call, because a transfer that never starts would otherwise
    // cost the old copy.
    write("old", "0123456789", R - 3600);
    EXPECT_EQ(reget("old", 10, R, &flags, &created), Outcome::done);
    EXPECT_EQ(flags, XF_FROM_ZERO) << "rewritten, but only once the server sends";
    EXPECT_EQ(read("old"), "0123456789");

    // Longer than the server's 5 bytes but a minute newer, so it stays. The skipped_complete flag
    // that "complete" set above must be false again, since this skip does not mean the file is
    // complete.
    write("bigger", "0123456789", R + 60);
    EXPECT_EQ(reget("bigger", 5, R, &flags, &created), Outcome::skipped);
    EXPECT_FALSE(g_ops.skipped_complete);

    // A directory in the way and a missing parent directory skip this one file; neither gives
    // Outcome::stopped.
    ASSERT_EQ(mkdir(path("adir").c_str(), 0755), 0);
    EXPECT_EQ(reget("adir", 5, R, &flags, &created), Outcome::skipped);
    EXPECT_EQ(reget("no/such/dir/file", 5, R, &flags, &created), Outcome::skipped);

    // A link in the way, and a FIFO: neither is written through nor waited on.
    write("target", "01234", R);
    // The target has 5 of 10 bytes and the same time, which would be resumed as a regular file, so
    // the skip can only come from the link.
    ASSERT_EQ(symlink(path("target").c_str(), path("link").c_str()), 0);
    EXPECT_EQ(reget("link", 10, R, &flags, &created), Outcome::skipped);
    EXPECT_EQ(read("target"), "01234");
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    EXPECT_EQ(reget("fifo", 10, R, &flags, &created), Outcome::skipped);
}

TEST_F(TempDir, RenameAnswerMovesTheOldFileAside) {
    write("f", "old contents");
    int flags = 0;
    bool created = false;
    // Keys are queued before the call because the question is asked inside it. The local file has
    // 12 of 100 bytes, so resuming is offered, and two steps right from the first button reach the
    // third, Rename.
    keys({KEY_RIGHT, KEY_RIGHT, KEY_ENTER});  // Rename
    // End puts the cursor behind the name already in the field, so the typed .1 is appended and f
    // becomes f.1.
    keys({KEY_END});
    type(".1");
    keys({KEY_ENTER});
    EXPECT_EQ(reget("f", 100, 0, &flags, &created), Outcome::done);
    // The rename frees the name, so f is made anew and empty.
    EXPECT_TRUE(created);
    EXPECT_EQ(read("f.1"), "old contents");
    EXPECT_EQ(read("f"), "");
}

TEST_F(TempDir, RenameNeverReplacesAThirdFile) {
    write("f", "old contents");
    write("f.1", "precious");
    int flags = 0;
    bool created = false;
    keys({KEY_RIGHT, KEY_RIGHT, KEY_ENTER});  // Rename
    keys({KEY_END});
    type(".1");
    keys({KEY_ENTER});
    // Queued between the keys, so it looks at the screen while the error box is still open, before
    // the next Enter closes it.
    check([] {
        bool shown = false;
        for (int r = 0; r < g_screen.rows; r++)
            if (row_text(r).find("f.1") != std::string::npos) shown = true;
        EXPECT_TRUE(shown) << "the box names the target";
    });
    keys({KEY_ENTER});  // the "cannot rename" box
    // A refused rename skips the file and leaves both old ones as they were; it does not fall back
    // to overwriting.
    EXPECT_EQ(reget("f", 100, 0, &flags, &created), Outcome::skipped);
    EXPECT_EQ(read("f"), "old contents");
    EXPECT_EQ(read("f.1"), "precious");
}

TEST_F(TempDir, EscapeOnTheQuestionStops) {
    // Sizes are equal and the local file is newer, which the unattended table would skip. Here the
    // question still comes up, and Escape gives stopped, not skipped.
    write("f", "0123456789");
    int flags = 0;
    bool created = false;
    keys({KEY_ESC});
    EXPECT_EQ(reget("f", 10, 0, &flags, &created), Outcome::stopped);
    EXPECT_EQ(read("f"), "0123456789");
}

TEST_F(TempDir, DescriptionFileKeepsOneLinePerName) {
    std::string file = path("descript.ion");
    EXPECT_EQ(add_description_line("a.zip", "first archive", file), 0);
    EXPECT_EQ(add_description_line("b.zip", "second\narchive", file), 0);
    EXPECT_EQ(add_description_line("a.zip", "first, again", file), 0);
    // The second line for a.zip replaces the first and goes to the end, which is why b.zip now
    // leads. The line end inside b.zip's text became a blank, or its rest would read as another
    // entry.
    EXPECT_EQ(read("descript.ion"), "b.zip second archive\na.zip first, again\n");

    // Foreign lines stay, empty ones go, NUL bytes become blanks; a name that only begins
    // like another keeps its line.
    write("descript.ion", std::string("a.zip.old kept\n\n\r\nx\0y z\r\n", 25));
    // The explicit length of 25 above keeps the bytes after the NUL, where a plain C string would
    // end.
    EXPECT_EQ(add_description_line("a.zip", "new", file), 0);
    EXPECT_EQ(read("descript.ion"), "a.zip.old kept\nx y z\na.zip new\n");

    // A file that cannot be created is reported as -1.
    EXPECT_EQ(add_description_line("a", "b", path("missing/dir/file")), -1);
}

TEST(LocalNames, OnlyPlainNamesFromServers) {
    for (const char *bad : {"", ".", "..", "../evil", "/etc/passwd", "a/b", "dir/", "\x1b[2Jname",
                            "bell\a", "tab\tname", "del\x7f", "nl\n", "c1\xc2\x9b[2J",
                            "c1\xc2\x80"})  // U+009B CSI, U+0080 in UTF-8
        EXPECT_FALSE(plain_local_name(bad)) << bad;
    // The length is passed along, since as a C string this would end at the NUL and look like the
    // harmless name "a".
    EXPECT_FALSE(plain_local_name(std::string_view("a\0b", 3)));
    // Raw 0x80-0x9F in a name that is not UTF-8 (a Windows-1252 "\x80uro", KOI8-R letters)
    // are letters there; U+00A0 and up in UTF-8 are ordinary too.
    for (const char *good : {"a.txt", "...", "..x", ".hidden", "a\\b", "\x80uro.txt",
                             "\x9b\xe1\x9f", "caf\xc3\xa9", "\xc2\xa0nbsp"})
        EXPECT_TRUE(plain_local_name(good)) << good;
}

// Only a name without any lower-case letter is converted; digits and punctuation do not matter.
// ReadMe.TXT has mixed case, so it is kept as it is.
TEST(LocalNames, LowerCaseRule) {
    g_set.lowercase_names = 1;
    EXPECT_EQ(local_download_name("README.TXT"), "readme.txt");
    EXPECT_EQ(local_download_name("FILE_1-2.ZIP"), "file_1-2.zip");
    EXPECT_EQ(local_download_name("ReadMe.TXT"), "ReadMe.TXT");
    g_set.lowercase_names = 0;
    EXPECT_EQ(local_download_name("README.TXT"), "README.TXT");
}

// The last slash divides directory and file, and a file at the top gets "/" as its directory. A
// URL with no name after the last slash, or with no path at all, returns 2.
TEST(FileUrls, Split) {
    struct Case {
        const char *url;
        int rc;
        const char *dir, *file;
    };
    const Case kCases[] = {
        {"ftp://h/pub/file.bin", 0, "/pub", "file.bin"},
        {"ftp://h/file.bin", 0, "/", "file.bin"},
        {"ftp://u:pw@h:2121/a/b/c.txt", 0, "/a/b", "c.txt"},
        {"ftp://h/pub/", 2, "", ""},
        {"ftp://h", 2, "", ""},
        {"ftp://", 2, "", ""},
    };
    for (const Case &c : kCases) {
        Site site;
        std::string file;
        EXPECT_EQ(split_file_url(c.url, &site, &file), c.rc) << c.url;
        // On failure only the return code is checked; the empty strings in those rows are fillers.
        if (c.rc != 0) continue;
        EXPECT_STREQ(site.pathname, c.dir) << c.url;
        EXPECT_EQ(file, c.file) << c.url;
    }
}

}  // namespace
}  // namespace vorn
