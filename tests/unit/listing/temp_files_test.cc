// Temporary files: the private directory, fresh names, and the stale-file sweep.
#include "listing/temp_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace vorn {
namespace {

// Runs make_temp_file, temp_dir and sweep_temp_files on the real file system, with a new scratch
// directory for each test. SetUp stores its path in base and points TMPDIR there, and TearDown
// unsets the variable and deletes the tree. The sweep test passes base and its own clock value
// directly, and touch gives its files the ages it needs.
struct TempDirTest : ::testing::Test {
    std::string base;
    void SetUp() override {
        char tmpl[] = "/tmp/vorn-test-XXXXXX";
        // mkdtemp writes the chosen name over the X's, so tmpl must be a writable array and base
        // is copied from it only afterwards.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        base = tmpl;
        setenv("TMPDIR", base.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("TMPDIR");
        std::string cmd = "rm -rf '" + base + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    void touch(const std::string &path, time_t mtime) {
        FILE *f = fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fclose(f);
        struct utimbuf t = {mtime, mtime};
        ASSERT_EQ(utime(path.c_str(), &t), 0);
    }
};

TEST_F(TempDirTest, FreshNamesInAPrivateDirectory) {
    std::string a, b;
    int fa = make_temp_file(&a), fb = make_temp_file(&b);
    ASSERT_GE(fa, 0);
    ASSERT_GE(fb, 0);
    close(fa);
    close(fb);
    EXPECT_NE(a, b);
    std::string dir = base + "/vorn-" + std::to_string(getuid());
    // rfind with position 0 tries only the start of the string, so a result of 0 means that a
    // begins with this prefix.
    EXPECT_EQ(a.rfind(dir + "/vorn", 0), 0u) << a;
    EXPECT_EQ(a.size(), dir.size() + 1 + 12);  // vornPPPP.NNN
    struct stat st;
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(a.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The per-user name taken (a link, or another account's open directory) leaves a fresh
// private directory of our own: nothing goes through the link, and listings still work.
TEST_F(TempDirTest, ATakenDirectoryNameGivesAPrivateOneInstead) {
    std::string dir = base + "/vorn-" + std::to_string(getuid());
    ASSERT_EQ(mkdir((base + "/elsewhere").c_str(), 0700), 0);
    // The target is this user's own directory with mode 0700, so owner and mode read through the
    // link look right; only the link itself tells the two apart.
    ASSERT_EQ(symlink((base + "/elsewhere").c_str(), dir.c_str()), 0);
    std::string name;
    int fd = make_temp_file(&name);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(name.rfind(dir + "-", 0), 0u) << name;
    struct stat st;
    // lstat does not follow a link in the last component, so S_ISDIR below would fail if the
    // directory returned were itself a link.
    ASSERT_EQ(lstat(name.substr(0, name.rfind('/')).c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, getuid());
    EXPECT_EQ(temp_dir(), name.substr(0, name.rfind('/'))) << "the same one for the whole run";
}

TEST_F(TempDirTest, AnotherAccountsDirectoryIsNotUsed) {
    if (getuid() != 0) GTEST_SKIP() << "making a directory of another account needs root";
    std::string dir = base + "/vorn-" + std::to_string(getuid());
    ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
    // The umask cuts the mode given to mkdir (022 would leave 0755); chmod sets the full 0777.
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
    std::string got = temp_dir();
    EXPECT_NE(got, dir);
    EXPECT_EQ(got.rfind(dir + "-", 0), 0u) << got;
    struct stat st;
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u) << "the other account's directory is left as it was";
}

TEST_F(TempDirTest, MissingTmpdirFallsBackToTmp) {
    setenv("TMPDIR", (base + "/does-not-exist").c_str(), 1);
    EXPECT_EQ(temp_dir(), "/tmp/vorn-" + std::to_string(getuid()));
}

TEST_F(TempDirTest, SweepDeletesOnlyOldFilesNamedLikeOurs) {
    // A fixed clock makes the age limit exact to the second: a week is 604800, so a file stamped
    // 1699395200 goes and one stamped 1699395201 stays.
    const time_t now = 1700000000;
    const time_t week = 7 * 24 * 3600;
    struct Case {
        const char *name;
        time_t mtime;
        bool survives;
    };
    // Apart from vorn0012.004, the survivors are two weeks old, so only their names can save them.
    const Case kCases[] = {
        {"vorn0012.003", now - week, false},  // exactly seven days
        {"vorn0012.004", now - week + 1, true}, {"vorn0012.003.bak", now - 2 * week, true},
        {"vornabcd.001", now - 2 * week, true}, {"vorn0012x003", now - 2 * week, true},
        {"other", now - 2 * week, true},
    };
    for (const Case &c : kCases) touch(base + "/" + c.name, c.mtime);
    // A link named like ours is not followed and not deleted.
    touch(base + "/target", now - 2 * week);
    ASSERT_EQ(symlink((base + "/target").c_str(), (base + "/vorn0099.001").c_str()), 0);
    ASSERT_EQ(mkdir((base + "/vorn0098.001").c_str(), 0700), 0);

    sweep_temp_files(base, now);
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(access((base + "/" + c.name).c_str(), F_OK) == 0, c.survives);
    }
    struct stat st;
    // lstat asks about the link itself, where access would report on its target.
    EXPECT_EQ(lstat((base + "/vorn0099.001").c_str(), &st), 0);
    EXPECT_EQ(access((base + "/target").c_str(), F_OK), 0);
    EXPECT_EQ(access((base + "/vorn0098.001").c_str(), F_OK), 0);
}

}  // namespace
}  // namespace vorn
