// Wildcard filters, subtrees of the remote cache, the marked statistics and the selection
// actions on a hand-made cache (no server: every directory is already cached).
#include <gtest/gtest.h>

#include "base/actions.h"
#include "base/user_port.h"
#include "ftp/site.h"
#include "listing/directory.h"
#include "listing/marks.h"
#include "listing/wildcard.h"
#include "ops/transfers.h"
#include "ui/selection.h"

namespace vorn {
namespace {

TEST(Wildcard, Matches) {
    struct Case {
        const char *pattern, *name;
        bool match;
    };
    // In "a**" against "ab" the first star is an inner one and takes the 'b', and the final star
    // then matches nothing. "a*c" fails on "ac" because no character is left for its star.
    const Case kCases[] = {
        {"*", "", true},
        {"*", "anything.txt", true},
        {"*.txt", "a.txt", true},
        {"*.txt", ".txt", false},  // an inner '*' stands for at least one character
        {"abc*", "abc", true},     // a final '*' matches nothing too
        {"abc*", "abcdef", true},
        {"ABC", "abc", false},  // case counts
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"a?c", "abbc", false},
        {"a*c*", "abc", true},
        {"a*c", "ac", false},
        {"a*b*c", "axxbyyc", true},
        {"a**", "ab", true},
        {"abc", "abcd", false},  // the pattern ended first
        {"abcd", "abc", false},
        {"", "", true},
        {"", "a", false},
    };
    for (const Case &c : kCases)
        EXPECT_EQ(wildcard_match(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
}

// The name holds no 'b', so the match has to fail, but a matcher that tried every way of sharing
// 3000 letters among 40 stars would practically never get there. No time limit is set: a slow
// matcher shows as a test that hangs.
TEST(Wildcard, ManyStarsStayFast) {
    std::string name(3000, 'a');
    std::string pattern;
    for (int i = 0; i < 40; i++) pattern += "a*";
    pattern += "b";
    EXPECT_FALSE(wildcard_match(pattern, name));
}

// A plain prefix comparison is not enough: "/pubx" begins with "/pub" but lies beside it, so the
// match must end at a '/' or at the end of the path. A top that itself ends in '/', such as the
// root, already carries that boundary.
TEST(Subtree, PathsBelowATop) {
    struct Case {
        const char *path, *top;
        bool in;
    };
    const Case kCases[] = {
        {"/pub", "/pub", true},   {"/pub/a/b", "/pub", true}, {"/pubx", "/pub", false},
        {"/pu", "/pub", false},   {"/x", "/", true},          {"/", "/", true},
        {"/pub/", "/pub/", true}, {"/pub/a", "/pub/", true},
    };
    for (const Case &c : kCases) EXPECT_EQ(in_subtree(c.path, c.top), c.in) << c.path;
    // The root ends in the separator, so joining must not add another and give "//pub".
    EXPECT_EQ(join_remote_path("/", "pub"), "/pub");
    EXPECT_EQ(join_remote_path("/pub", "a"), "/pub/a");
}

// Kind and mark share one flags word: the mark is or-ed onto the kind and can be set or cleared
// later without changing it.
FileEntry entry(const char *name, uint32_t kind, uint64_t size = 0, bool marked = false) {
    FileEntry fe;
    fe.name = name;
    fe.flags = kind | (marked ? uint32_t{FE_MARKED} : 0u);
    fe.size = size;
    return fe;
}

void add_dir(const char *path, std::vector<FileEntry> entries) {
    Directory d;
    d.path = path;
    d.entries = std::move(entries);
    // count is kept apart from the vector and has to agree with it. The size is read from
    // d.entries because the parameter has been moved from by now.
    d.count = static_cast<int32_t>(d.entries.size());
    g_listing.rdir.push_back(std::move(d));
}

// The path must be one that add_dir has put in the cache, because the index found is used without
// a check.
Directory &dir_at(const char *path) {
    return g_listing.rdir[find_cached_dir(path)];
}

// A name that is not listed adds a failure besides returning false; otherwise a misspelt name
// would let an EXPECT_FALSE pass.
bool marked(const char *path, const char *name) {
    for (const FileEntry &fe : dir_at(path).entries)
        if (std::string(fe.name) == name) return (fe.flags & FE_MARKED) != 0;
    ADD_FAILURE() << "no " << name << " in " << path;
    return false;
}

void no_title(const std::string &) {}

class MarksTest : public ::testing::Test {
  protected:
    // The sizes differ so that a sum tells which files went into it: 330 can only be 10 + 20 +
    // 300. /pubx shares its first letters with /pub and starts with a marked file, so code that
    // strays outside a subtree gives itself away.
    void SetUp() override {
        saved_hooks_ = g_user;
        g_user.set_title = no_title;
        g_listing.rdir.clear();
        add_dir("", {});  // the placeholder slot
        add_dir("/", {entry("..", FE_DIR), entry("pub", FE_DIR), entry("top.txt", FE_FILE, 7)});
        add_dir("/pub", {entry("..", FE_DIR), entry("sub", FE_DIR), entry("a.txt", FE_FILE, 10),
                         entry("b.txt", FE_FILE, 20), entry("link", FE_LINK),
                         entry("we/ird", FE_DIR), entry("..\\..", FE_DIR)});
        add_dir("/pub/sub", {entry("..", FE_DIR), entry("c.bin", FE_FILE, 300)});
        add_dir("/pubx", {entry("d.txt", FE_FILE, 4000, true)});
        // rdir_cur is an index, so it is looked up once the directories are in place.
        g_listing.rdir_cur = find_cached_dir("/pub");
        g_ftp.set_up = true;
    }
    // The hooks, the connection flag and the cache are global and would leak into later tests. The
    // current index goes back to 0 together with the emptied cache.
    void TearDown() override {
        g_user = saved_hooks_;
        g_ftp.set_up = false;
        g_listing.rdir.clear();
        g_listing.rdir_cur = 0;
    }
    UserPort saved_hooks_{};
};

TEST_F(MarksTest, StatisticsCountMarkedFilesAndTheirDirectories) {
    EXPECT_EQ(marked_statistics(false).files, 1);
    mark_subtree("/pub", true);
    MarkedStats all = marked_statistics(false);
    EXPECT_EQ(all.files, 4);  // a, b, c and d: directories marked too are not counted
    // The directories holding the marked files: /pub, /pub/sub and /pubx.
    EXPECT_EQ(all.dirs, 3);
    EXPECT_EQ(all.bytes, 4330u);
    // With true the count is limited to the subtree of the current directory, /pub, which drops
    // d.txt and its 4000 bytes.
    MarkedStats sub = marked_statistics(true);
    EXPECT_EQ(sub.files, 3);  // /pubx is not below /pub
    EXPECT_EQ(sub.dirs, 2);
    EXPECT_EQ(sub.bytes, 330u);
    EXPECT_FALSE(marked("/pub", "..")) << "the parent entry is never marked";
    EXPECT_FALSE(marked("/pub", "link")) << "links are not followed or marked";
    EXPECT_TRUE(marked("/pub", "sub"));
}

TEST_F(MarksTest, SubtreeIsCompleteOnlyWhenEverySubdirectoryIsCached) {
    // "we/ird" and "..\.." are never entered, so they are never missing either.
    EXPECT_TRUE(subtree_complete("/pub"));
    // The new name has no listing of its own in the cache. It sits two levels below /pub, so the
    // check must descend through sub to notice.
    dir_at("/pub/sub").entries.push_back(entry("deeper", FE_DIR));
    EXPECT_FALSE(subtree_complete("/pub"));
    // An empty listing will do: what matters is that the directory is cached, not what it holds.
    add_dir("/pub/sub/deeper", {});
    EXPECT_TRUE(subtree_complete("/pub"));
    EXPECT_FALSE(subtree_complete("/nowhere"));  // nothing cached there at all
    EXPECT_TRUE(subtree_complete("/"));
}

TEST_F(MarksTest, SelectionActionsOnTheRemotePanel) {
    Directory &pub = dir_at("/pub");
    EXPECT_TRUE(selection_action(true, ACT_SELECT_ALL));
    EXPECT_TRUE(marked("/pub", "a.txt") && marked("/pub", "b.txt"));
    EXPECT_FALSE(marked("/pub", "sub") || marked("/pub", "link"));
    selection_action(true, ACT_INVERT_SELECTION);
    EXPECT_FALSE(marked("/pub", "a.txt") || marked("/pub", "b.txt"));

    // select on a directory whose subtree is cached marks it without a question; the
    // cursor moves on. On ".." it only moves the cursor.
    pub.cursor = 0;
    selection_action(true, ACT_SELECT);
    EXPECT_EQ(pub.cursor, 1);
    EXPECT_FALSE(marked("/pub", ".."));
    selection_action(true, ACT_SELECT);
    EXPECT_TRUE(marked("/pub", "sub") && marked("/pub/sub", "c.bin"));
    EXPECT_EQ(pub.cursor, 2);

    // deselect-all in /pub unmarks files only; deselect-alldirs clears every mark.
    selection_action(true, ACT_SELECT_ALL);
    selection_action(true, ACT_DESELECT_ALL);
    EXPECT_FALSE(marked("/pub", "a.txt"));
    EXPECT_TRUE(marked("/pub", "sub"));
    // Files are marked in directories other than the current one too, but directory entries are
    // left alone.
    selection_action(true, ACT_SELECT_ALLDIRS);
    EXPECT_TRUE(marked("/", "top.txt") && marked("/pub", "b.txt"));
    EXPECT_FALSE(marked("/", "pub"));
    selection_action(true, ACT_DESELECT_ALLDIRS);
    // Reaching zero means that d.txt in /pubx, marked since SetUp, was cleared as well.
    EXPECT_EQ(marked_statistics(false).files, 0);
    EXPECT_FALSE(marked("/pub", "sub"));

    // Unmarking a marked directory unmarks its subtree.
    mark_subtree("/pub/sub", true);
    // The mark of sub itself sits on its entry in /pub, outside the subtree marked above, so it is
    // set by hand.
    pub.entries[1].flags |= FE_MARKED;
    pub.cursor = 1;
    selection_action(true, ACT_SELECT);
    EXPECT_FALSE(marked("/pub", "sub") || marked("/pub/sub", "c.bin"));
}

TEST_F(MarksTest, LocalPanelHasNoAllDirsActions) {
    // The fixture does not reset the local listing, so this test does so before and after.
    g_listing.local = Directory{};
    g_listing.local.entries = {entry("x", FE_FILE, 1, true), entry("d", FE_DIR, 0, true)};
    g_listing.local.count = 2;
    EXPECT_FALSE(selection_action(false, ACT_SELECT_ALLDIRS));
    // Local deselect-all unmarks every entry, directories included.
    selection_action(false, ACT_DESELECT_ALL);
    EXPECT_EQ(g_listing.local.entries[1].flags & FE_MARKED, 0u);
    mark_matching(&g_listing.local, "*", true, true);
    EXPECT_EQ(g_listing.local.entries[1].flags & FE_MARKED, 0u) << "marking touches files only";
    g_listing.local = Directory{};
}

TEST_F(MarksTest, TreeDownloadClearsTheMarksOfDirectoriesLeftWithoutFiles) {
    // Directories directly below the root lose their mark too.
    dir_at("/").entries[1].flags |= FE_MARKED;
    dir_at("/pub").entries[1].flags |= FE_MARKED;
    // Now two directories are marked but no file is. The download has nothing to fetch and can end
    // as done without a server.
    dir_at("/pubx").entries[0].flags &= ~FE_MARKED;
    EXPECT_EQ(download_tree(false), Outcome::done);
    EXPECT_FALSE(marked("/", "pub"));
    EXPECT_FALSE(marked("/pub", "sub"));
}

}  // namespace
}  // namespace vorn
