// The bookmark and history lists driven by scripted keys over small files: what each key
// does to the tables, what reaches the file, and that keys with nothing to act on do nothing.
#include <cstdlib>
#include <string>

#include "../common/files.h"
#include "config/colours.h"
#include "config/settings.h"
#include "store/bookmarks.h"
#include "store/history.h"
#include "ui/bookmark_lists.h"
#include "ui/history_list.h"
#include "ui/ui_private.h"
#include "ui_fixture.h"

namespace vorn {
namespace {

// Runs the modal bookmark and history lists from start to end with no user present. A list test
// writes a small file, queues keys and screen checks, and then calls the chooser, which takes the
// queue step by step until it returns. A check therefore sees the screen as the keys before it
// left it. The results are the site handed back and the file read again afterwards. The base
// fixture fails a test whose script was too short or too long, which is how a test shows that no
// extra question was asked.
constexpr int kCtrlE = 5;

const char kMarks[] =
    "[Work]\n"
    "ftp.example.org:/pub : *// : Example mirror\n"
    "files.example.net:2121/incoming : bob//p : Drop box\n"
    "[Empty]\n"
    "[Play]\n"
    "ftp.play.org:/games : *// : Games\n";

// Three visits of one site and one of another, a later one.
const char kHistory[] =
    "1703430000,ftp.a.org,0.0.0.0,,/pub,,,,\n"
    "1703431000,ftp.a.org,0.0.0.0,,/pub/x,,,,\n"
    "1703432000,ftp.b.org,0.0.0.0,2121,/data,bob,*,p,\n";

// The lists work on g_set, g_bookmarks and g_history, so these are reset around each test;
// otherwise paths, positions and loaded tables would pass from one test to the next.
class StoreListTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        char tmpl[] = "/tmp/vorn-lists-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        g_set = Settings{};
        g_set.bookmarks_file = dir_ + "/vorn.bmk";
        g_set.history_file = dir_ + "/vorn.hst";
        g_bookmarks = Bookmarks{};
        g_bookmarks.user_dir = dir_;
        g_history = History{};
        // The history holds seconds since 1970 and the list shows a local time. Under UTC,
        // 1703432000 is 24/12/23 15:33 on any machine; tzset makes the C library take up the new
        // zone.
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override {
        UiTest::TearDown();
        g_set = Settings{};
        g_bookmarks = Bookmarks{};
        g_history = History{};
        EXPECT_EQ(system(("rm -rf '" + dir_ + "'").c_str()), 0);
    }
    // ASSERT_EQ returns from this helper and not from the test, so after a failed write the test
    // still goes on, with the failure recorded.
    void put(const std::string &path, const std::string &text) {
        ASSERT_EQ(save_file(path, text.data(), static_cast<int64_t>(text.size()), 0600),
                  static_cast<int64_t>(text.size()));
    }
    // The folders of the file, each with the hosts of its bookmarks: "Work: a b | Play: c".
    std::string folders_in_file() {
        // Parsed into a table of its own and not g_bookmarks, so the result shows what was
        // written, not what the list held in memory.
        Bookmarks b;
        parse_bookmarks(file_text(g_set.bookmarks_file), &b);
        std::string out;
        for (const BookmarkFolder &f : b.folders) {
            if (!out.empty()) out += " | ";
            out += f.name + ":";
            for (const Site &s : f.marks) out += std::string(" ") + s.hostname;
        }
        return out;
    }
    // Looks at one row at a time: a text broken over two rows is not found.
    static bool screen_holds(const std::string &text) {
        for (int r = 0; r < g_screen.rows; r++)
            if (row_text(r).find(text) != std::string::npos) return true;
        return false;
    }
    std::string dir_;
};

// The folders start as Work, Empty, Play. D makes that Empty, Work, Play, INSERT adds Later, and
// deleting Work leaves Empty, Play, Later. ESC at the last question must leave the file in its
// first order.
TEST_F(StoreListTest, FolderEditsReachTheFileOnlyWhenTheQuestionIsAnsweredYes) {
    struct Case {
        int answer;  // to "The bookmarks have changed. Save them?"
        const char *file;
    };
    const Case kCases[] = {
        {KEY_ENTER, "Empty: | Play: ftp.play.org | Later:"},
        {KEY_ESC, "Work: ftp.example.org files.example.net | Empty: | Play: ftp.play.org"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.file);
        put(g_set.bookmarks_file, kMarks);
        // The position outlives a list, so without this the second case would start where the
        // first one stopped.
        g_bookmarks.pos = {};
        keys({'D'});  // Work below Empty, the cursor with it
        keys({KEY_INSERT});
        type("Later");
        keys({KEY_ENTER});
        check([] { EXPECT_TRUE(screen_holds("-> Later")); });
        keys({KEY_HOME, KEY_DOWN, KEY_DELETE});  // Work holds bookmarks: asked first
        check([] { EXPECT_TRUE(screen_holds("Delete it together with all of them?")); });
        // ENTER confirms the deletion, ESC leaves the list, and the third key answers the question
        // about saving.
        keys({KEY_ENTER, KEY_ESC, c.answer});
        Site site;
        EXPECT_EQ(choose_bookmark(&site), 0);
        EXPECT_EQ(folders_in_file(), c.file);
        EXPECT_FALSE(g_bookmarks.loaded);
    }
}

// A question at the end would ask for a key that the script does not hold, and that counts as an
// overrun; the unchanged file alone would not show it.
TEST_F(StoreListTest, KeysThatActOnABookmarkDoNothingInAnEmptyFolder) {
    put(g_set.bookmarks_file, kMarks);
    const std::string before = file_text(g_set.bookmarks_file);
    keys({KEY_DOWN, KEY_ENTER});
    check([] { EXPECT_TRUE(screen_holds(" Folder Empty ")); });
    keys({kCtrlE, KEY_DELETE, '<', KEY_CTRL_LEFT, 'U', 'D', KEY_ENTER});
    check([] { EXPECT_TRUE(screen_holds(" Folder Empty ")); });  // still here, nothing opened
    keys({KEY_LEFT, KEY_ESC});  // no question follows: nothing changed
    Site site;
    EXPECT_EQ(choose_bookmark(&site), 0);
    EXPECT_EQ(file_text(g_set.bookmarks_file), before);
}

// The first call picks the second bookmark of Work. The second call starts inside Work on that
// same line, so a single ENTER is enough, although the table itself was dropped in between.
TEST_F(StoreListTest, EnterChoosesTheBookmarkAndTheListRemembersWhereItStood) {
    put(g_set.bookmarks_file, kMarks);
    keys({KEY_ENTER});
    check([] {
        // The described bookmark shows its server in brackets.
        EXPECT_TRUE(screen_holds(" Example mirror   [ ftp.example.org - /pub]"));
        EXPECT_TRUE(screen_holds(" Drop box   [ bob@files.example.net:2121 - /incoming]"));
    });
    keys({KEY_DOWN, KEY_ENTER});
    Site site;
    ASSERT_EQ(choose_bookmark(&site), 1);
    EXPECT_STREQ(site.hostname, "files.example.net");
    EXPECT_STREQ(site.userid, "bob");
    EXPECT_STREQ(site.pathname, "/incoming");
    EXPECT_EQ(site.port, 2121);
    EXPECT_EQ(site.flags, SF_PASSIVE);
    EXPECT_FALSE(g_bookmarks.loaded);
    // The next list opens on the same bookmark.
    check([] { EXPECT_TRUE(screen_holds(" Folder Work ")); });
    keys({KEY_ENTER});
    ASSERT_EQ(choose_bookmark(&site), 1);
    EXPECT_STREQ(site.hostname, "files.example.net");
}

// The target folder is filled with h0 to h126, 127 in all, which is as many as it takes. The
// refused move must leave the bookmark in Work.
TEST_F(StoreListTest, AFullFolderTakesNoBookmarkAndTheBookmarkStays) {
    std::string text = "[Full]\n";
    for (int i = 0; i < 127; i++) text += "h" + std::to_string(i) + ".org:/ : *// : n\n";
    text += "[Work]\nftp.example.org:/pub : *// : Example mirror\n";
    put(g_set.bookmarks_file, text);
    const std::string before = file_text(g_set.bookmarks_file);
    keys({KEY_DOWN, KEY_ENTER, '<'});
    check([] { EXPECT_TRUE(screen_holds("Put the bookmark into which folder?")); });
    keys({KEY_HOME, KEY_ENTER});
    check([] { EXPECT_TRUE(screen_holds("The folder Full holds 127 bookmarks already")); });
    keys({KEY_ENTER, KEY_LEFT, KEY_ESC});  // nothing changed: no question
    Site site;
    EXPECT_EQ(choose_bookmark(&site), 0);
    EXPECT_EQ(file_text(g_set.bookmarks_file), before);
}

// The folder chooser can change the folder table while a move is waiting. With A gone, B slips
// from index 1 to 0 and C from 2 to 1, so a source index remembered from before would take the
// bookmark out of C instead of B.
TEST_F(StoreListTest, AMoveGoesRightAfterTheChooserDeletedAnEarlierFolder) {
    put(g_set.bookmarks_file,
        "[A]\na1.org:/ : *// : a\n[B]\nb1.org:/ : *// : b\nb2.org:/ : *// : b\n"
        "[C]\nc1.org:/ : *// : c\n");
    keys({KEY_DOWN, KEY_ENTER, KEY_DOWN, '<'});  // b2 of folder B
    keys({KEY_HOME, KEY_DELETE, KEY_ENTER});     // folder A goes, B and C move up
    keys({KEY_DOWN, KEY_ENTER});                 // into C
    check([] {
        EXPECT_TRUE(screen_holds(" Folder B "));
        EXPECT_TRUE(screen_holds("b1.org"));
        EXPECT_FALSE(screen_holds("b2.org"));
    });
    keys({KEY_ESC, KEY_ESC, KEY_ENTER});
    Site site;
    EXPECT_EQ(choose_bookmark(&site), 0);
    EXPECT_EQ(folders_in_file(), "B: b1.org | C: c1.org b2.org");
}

// With the setting at 1 the script is empty, so a question would count as an overrun. At 0 the
// question starts on yes, and RIGHT goes to no.
TEST_F(StoreListTest, SavingAHostThatHasABookmarkAsksFirstUnlessTheSettingSaysNot) {
    struct Case {
        int at_logoff;
        std::vector<int> answer;  // to "There is already a bookmark for ..."
        int added;
    };
    const Case kCases[] = {
        {1, {}, 0},  // neither asks nor adds
        {0, {KEY_RIGHT, KEY_ENTER}, 0},
        {0, {KEY_ENTER}, 1},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(testing::Message() << c.at_logoff << " " << c.answer.size());
        put(g_set.bookmarks_file, kMarks);
        g_set.save_bookmark_at_logoff = c.at_logoff;
        g_set.anonymous_name = "anonymous";
        Site site;
        init_site(&site);
        set_field(site.hostname, "ftp.example.org");
        set_field(site.userid, "anonymous");
        set_field(site.password, "guest@example.org");
        site.port = 21;
        // Queued only when a question is due: a check that is not reached stays in the script and
        // fails TearDown.
        if (!c.answer.empty())
            check([] {
                EXPECT_TRUE(screen_holds("There is already a bookmark for ftp.example.org"));
            });
        for (int k : c.answer) keys({k});
        if (c.added) {
            type("Again");
            keys({KEY_ENTER, KEY_ENTER});  // the description, then the first folder
        }
        EXPECT_EQ(add_bookmark(site, "/pub/new"), c.added);
        std::string text = file_text(g_set.bookmarks_file);
        // The anonymous login is kept as one: no user id, no password.
        EXPECT_EQ(text.find("ftp.example.org:/pub/new : *// : Again") != std::string::npos,
                  c.added == 1)
            << text;
    }
}

// The site list has the latest visit on top, so ftp.b.org stands above ftp.a.org and one UP
// reaches it. Its single entry is deleted in memory, and the answer at the end decides whether the
// file follows.
TEST_F(StoreListTest, HistoryDeletionsAreWrittenOnlyWhenTheAnswerIsYes) {
    struct Case {
        int answer;  // to "The history has changed. Save it?"
        bool b_kept;
    };
    const Case kCases[] = {{KEY_ENTER, false}, {KEY_ESC, true}};
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.b_kept);
        put(g_set.history_file, kHistory);
        Site site;
        init_site(&site);
        set_field(site.hostname, "ftp.a.org");  // the cursor starts on this site
        check([] {
            EXPECT_TRUE(screen_holds(" History: 2 sites, 3 entries "));
            EXPECT_TRUE(screen_holds(" 24/12/23 15:33  ftp.b.org (0.0.0.0) "));
        });
        keys({KEY_UP, KEY_ENTER});
        check([] { EXPECT_TRUE(screen_holds("24/12/23 15:33 bob  p :2121/data")); });
        keys({KEY_DELETE});
        check([] { EXPECT_TRUE(screen_holds("Forget ftp.b.org:/data?")); });
        keys({KEY_ENTER});
        // The site is left empty: back in the site list, without it.
        check([] { EXPECT_TRUE(screen_holds(" History: 1 sites, 2 entries ")); });
        keys({KEY_ESC, c.answer});
        EXPECT_EQ(choose_history(&site), 0);
        EXPECT_EQ(file_text(g_set.history_file).find("ftp.b.org") != std::string::npos, c.b_kept);
        // The table is dropped after either answer, so the second case reads the file that put
        // wrote anew.
        EXPECT_FALSE(g_history.loaded);
    }
}

// No host is set in the site, so the cursor starts on the top line, ftp.b.org. After the second
// deletion nothing is left to show, and the question about saving comes without an ESC.
TEST_F(StoreListTest, DeletingEverySiteEndsTheHistoryList) {
    put(g_set.history_file, kHistory);
    keys({KEY_DELETE});
    check([] { EXPECT_TRUE(screen_holds("Forget ftp.b.org and its 1 history entries?")); });
    keys({KEY_ENTER, KEY_DELETE, KEY_ENTER});
    keys({KEY_ENTER});  // save the change: the list ended by itself
    Site site;
    init_site(&site);
    EXPECT_EQ(choose_history(&site), 0);
    EXPECT_EQ(file_text(g_set.history_file), "");
}

// The second call reuses the site filled by the first, so the earlier choice must be overwritten:
// the empty user becomes bob and port 21 becomes 2121.
TEST_F(StoreListTest, AChosenHistoryEntryBecomesTheSite) {
    put(g_set.history_file, kHistory);
    Site site;
    init_site(&site);
    set_field(site.hostname, "ftp.a.org");
    keys({KEY_RIGHT, KEY_DOWN, KEY_ENTER});  // newest first: /pub/x, then /pub
    ASSERT_EQ(choose_history(&site), 1);
    EXPECT_STREQ(site.hostname, "ftp.a.org");
    EXPECT_STREQ(site.pathname, "/pub");
    EXPECT_STREQ(site.userid, "");
    EXPECT_EQ(site.port, 21);
    // The withheld password of a named login comes back empty, to be asked for.
    keys({KEY_HOME, KEY_ENTER, KEY_ENTER});
    ASSERT_EQ(choose_history(&site), 1);
    EXPECT_STREQ(site.userid, "bob");
    EXPECT_STREQ(site.password, "");
    EXPECT_EQ(site.port, 2121);
    EXPECT_EQ(site.flags, SF_PASSIVE);
}

// EXAMPLE finds ftp.example.org, so case does not count. Without a match a message waits for a
// key, and the call returns 0.
TEST_F(StoreListTest, AWordPicksFromTheMatchesOrSaysThereAreNone) {
    put(g_set.bookmarks_file, kMarks);
    put(g_set.history_file, kHistory);
    Site site;
    init_site(&site);
    check([] { EXPECT_TRUE(screen_holds("No bookmark matches nowhere")); });
    keys({KEY_ENTER});
    EXPECT_EQ(choose_bookmark_by_word("nowhere", &site), 0);
    // Both hosts match, and the first by its description too: it is listed once.
    check([] {
        EXPECT_TRUE(screen_holds(" Choose a bookmark "));
        int mirrors = 0;
        for (int r = 0; r < g_screen.rows; r++)
            mirrors += row_text(r).find("Example mirror") != std::string::npos;
        EXPECT_EQ(mirrors, 1);
    });
    keys({KEY_DOWN, KEY_ENTER});
    ASSERT_EQ(choose_bookmark_by_word("EXAMPLE", &site), 1);
    EXPECT_STREQ(site.hostname, "files.example.net");
    EXPECT_STREQ(site.pathname, "/incoming");
    // The blank after /pub keeps the second text from being found in the line of /pub/x.
    check([] {
        EXPECT_TRUE(screen_holds(" ftp.a.org:/pub/x "));
        EXPECT_TRUE(screen_holds(" ftp.a.org:/pub "));
    });
    // One step down is /pub/x here, while in the entry list of the site itself one step down from
    // the start is /pub.
    keys({KEY_DOWN, KEY_ENTER});
    ASSERT_EQ(choose_history_by_word("a.org", &site), 1);
    EXPECT_STREQ(site.hostname, "ftp.a.org");
    EXPECT_STREQ(site.pathname, "/pub/x");
}

// Checks the text of a line and the byte range of the server in it, then paints the line shifted.
// For "  Mirror" the range starts at byte 10 and is 22 long; painted from byte 3 on, it covers
// cells 7 to 28.
TEST_F(StoreListTest, ABookmarkLineShowsTheServerColouredApart) {
    struct Case {
        const char *desc;
        int show_server;
        const char *text;
        const char *server;  // the part coloured bookmark-hostpath; "" none
    };
    const Case kCases[] = {
        {"", 1, " ftp.x.org:2121 - /p", " ftp.x.org:2121 - /p"},
        {"   ", 0, " ftp.x.org:2121 - /p", " ftp.x.org:2121 - /p"},  // blanks are no description
        {"  Mirror", 1, " Mirror   [ ftp.x.org:2121 - /p]", "[ ftp.x.org:2121 - /p]"},
        {"Mirror", 0, " Mirror", ""},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.text);
        // At 0 the server is left out only when there is a description to show in its place.
        g_set.bmk_show_server_info = c.show_server;
        Site site;
        init_site(&site);
        set_field(site.hostname, "ftp.x.org");
        set_field(site.pathname, "/p");
        set_field(site.description, c.desc);
        site.port = 2121;
        BookmarkLine line = bookmark_line(site);
        EXPECT_EQ(line.text, c.text);
        EXPECT_EQ(line.text.substr(line.server_from, line.server_len), c.server);
        // Painted three characters in, the coloured part moves with the text.
        paint_list_text(line.text, 40, 5, 6, false, 3, line.server_from, line.server_len);
        EXPECT_EQ(row_cells(5, 6, 40), fit_to_width(line.text.substr(3), 40));
        // The text is ASCII, so cell i shows byte i + 3. Without a description the range starts at
        // byte 0, left of the painted part, and cells 0 to 16 stay coloured. Cells past the end of
        // the text are padding in the background colour.
        for (int i = 0; i < 40; i++) {
            size_t byte = static_cast<size_t>(i) + 3;
            bool marked = byte >= line.server_from && byte < line.server_from + line.server_len &&
                          byte < line.text.size();
            EXPECT_EQ(attr_at(5, 6 + i),
                      colour(marked ? CLR_BOOKMARK_HOSTPATH : CLR_BOOKMARK_BACKGROUND))
                << "cell " << i;
        }
    }
}

}  // namespace
}  // namespace vorn
