// The download program's command: the template's "%s" becomes the shell's first argument, so
// the list file's path reaches the program as one word whatever it holds; and the local
// operations act on exactly the named entry.
#include "ops/file_ops.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "ftp/site.h"
#include "listing/directory.h"
#include "toolkit/process.h"
#include "toolkit/util.h"

namespace vorn {
namespace {

// Each %s turns into "$1" inside double quotes, and other percent signs pass through unchanged.
// There is no %% escape: in the third row %%s keeps its first % and the rest is replaced, giving
// %"$1".
TEST(FileOps, WgetTemplateSubstitution) {
    struct Case {
        const char *templ;
        const char *want;
    };
    const Case kCases[] = {
        {"wget -a wget.log -i %s >/dev/null 2>&1 &",
         "wget -a wget.log -i \"$1\" >/dev/null 2>&1 &"},
        {"dl %s %s", "dl \"$1\" \"$1\""},
        {"dl --rate=50% %d %n %%s -i %s", "dl --rate=50% %d %n %\"$1\" -i \"$1\""},
        {"no list here", "no list here"},
        {"ends in %", "ends in %"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.templ);
        EXPECT_EQ(wget_command(c.templ), c.want);
    }
}

// A saved listing holds the server's lines without their control characters.
TEST(FileOps, SavedListingHoldsNoControlCharacters) {
    Site site;
    init_site(&site);
    set_field(site.hostname, "h");
    Directory dir;
    dir.path = "/pub\x1b[2J";
    FileEntry fe;
    fe.name = "x";
    fe.flags = FE_FILE;
    dir.entries = {fe};
    dir.count = 1;
    set_entry_text(&dir, 0, TEXT_RAW, "-rw-r--r-- 1 ftp ftp 3 Jan 05 12:34 a\x1b]0;pwned\x07b");
    std::string text = listing_text(dir, site);
    // The cast matters where char is signed: a byte of 0x80 or more would be negative there and
    // count as below 0x20.
    for (char c : text)
        EXPECT_FALSE((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7f) << text;
    // An empty result would pass the loop above, so the visible part of the entry must still be
    // there.
    EXPECT_NE(text.find("12:34 a"), std::string::npos) << text;
}

TEST(FileOps, WgetPathReachesTheProgramAsOneArgument) {
    const std::string path = "/tmp/x y;$(touch pwned)'\"`-rf";
    std::string out;
    // The command becomes echo "<""$1"">" 'lit%d'. Adjacent quoted pieces form one shell word, so
    // echo gets the path between < and > as a single argument.
    std::vector<std::string> argv = wget_argv(wget_command("echo \"<\"%s\">\" 'lit%d'"), path);
    ASSERT_EQ(run_capture(argv, "", &out, 10000), 0);
    EXPECT_EQ(out, "<" + path + "> lit%d\n");
}

// Runs each test with a fresh temporary directory as the working directory, so the tests can use
// bare names such as "-rf a", which a path in front would make harmless.
class LocalOps : public testing::Test {
  protected:
    void SetUp() override {
        char templ[] = "/tmp/vorn-fileops-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir_ = templ;
        ASSERT_NE(getcwd(old_, sizeof old_), nullptr);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
    }
    void TearDown() override {
        EXPECT_EQ(chdir(old_), 0);
        EXPECT_EQ(system(("rm -rf '" + dir_ + "'").c_str()), 0);
    }
    std::string dir_;
    char old_[4096] = {};
};

TEST_F(LocalOps, RenameNeverReplacesAndDeleteNeverFollowsLinks) {
    // A shell command built from this name would split it at the blank and take -rf as an option.
    ASSERT_EQ(save_file("-rf a", "1", 1), 1);
    ASSERT_EQ(save_file("b", "2", 1), 1);
    std::string why;
    EXPECT_EQ(local_rename("-rf a", "b", &why), -1);
    EXPECT_FALSE(why.empty());
    std::string text;
    ASSERT_GE(load_file("b", &text), 0);
    EXPECT_EQ(text, "2");
    EXPECT_EQ(local_rename("-rf a", "$(x) c", &why), 0);
    EXPECT_EQ(access("$(x) c", F_OK), 0);

    ASSERT_EQ(mkdir("target", 0755), 0);
    ASSERT_EQ(save_file("target/keep", "k", 1), 1);
    // The link points to a directory that is not empty, so a delete that followed it would fail or
    // lose target/keep.
    ASSERT_EQ(symlink("target", "link"), 0);
    EXPECT_EQ(local_delete("link", &why), 0);
    EXPECT_EQ(access("target/keep", F_OK), 0);
    EXPECT_EQ(local_delete("target", &why), -1);  // not empty
    EXPECT_EQ(access("target/keep", F_OK), 0);
}

TEST_F(LocalOps, ViewReadsRegularFilesOnly) {
    // Nobody writes to this FIFO, so a plain blocking open for reading would wait forever.
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    std::string text, why;
    EXPECT_EQ(read_regular_file("fifo", 100, &text, &why), -1);  // returns, never blocks
    EXPECT_EQ(read_regular_file("/dev/zero", 100, &text, &why), -1);
    ASSERT_EQ(save_file("f", "hello", 5), 5);
    // The limit cuts the text: 3 of the 5 bytes are returned, and that still counts as success.
    EXPECT_EQ(read_regular_file("f", 3, &text, &why), 0);
    EXPECT_EQ(text, "hel");
}

}  // namespace
}  // namespace vorn
