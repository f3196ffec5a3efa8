// The transfer commands and the tree walk against the scripted server: marks as the work
// list (what is done is unmarked, a stopped download continues where it stopped), refused and
// unsafe names, and Esc during a walk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../common/catalogue.h"
#include "../ftp/scripted_server.h"
#include "base/core_state.h"
#include "base/user_port.h"
#include "config/messages.h"
#include "config/settings.h"
#include "ftp/control.h"
#include "ftp/navigation.h"
#include "ftp/site.h"
#include "ftp/transfer.h"
#include "listing/directory.h"
#include "listing/marks.h"
#include "ops/transfers.h"
#include "ops/tree_walk.h"
#include "ops/unattended.h"
#include "toolkit/util.h"

namespace vorn {
namespace {

// Each data connection waits a little before its data, so that a key reaches the transfer.
const char *kTree = R"({"data_stall": 0.2, "tree": {"/pub": null, "/pub/d1": null,
    "/pub/d1/d2": null, "/pub/top.txt": "top", "/pub/d1/a.txt": "aaaa",
    "/pub/d1/b.txt": "bbbbbbbb", "/pub/d1/d2/c.txt": "cc"}})";

// The key the transfers and the walk "see": handed over once, when the trigger holds.
int g_key = 0;
std::string g_key_when_exists;  // a local file whose existence releases the key
int scripted_poll() {
    if (g_key == 0) return 0;
    if (!g_key_when_exists.empty() && access(g_key_when_exists.c_str(), F_OK) != 0) return 0;
    int k = g_key;
    g_key = 0;
    return k;
}
// The waits that look only for Esc ask this: the scripted key, when it is Esc.
bool scripted_stop() {
    return g_key == kKeyEsc && scripted_poll() == kKeyEsc;
}
void no_title(const std::string &) {}

class Commands : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        load_english_catalogue(&why);
        g_set = Settings{};
        g_set.parallel_transfers = 1;  // the pool has its own cases below
        g_set.login_retry = 0;
        g_set.network_timeout = 3;
        derive_settings(&g_set);
        g_set.use_pasv_mode = 1;
        g_set.log_transfers = 0;
        g_set.transfer_pause = 0;
        g_set.transfer_bell = 0;
        g_core.unattended = true;
        g_ftp = FtpState{};
        saved_hooks_ = g_user;
        g_user.key_poll = scripted_poll;
        g_user.stop_requested = scripted_stop;
        g_user.set_title = no_title;
        g_key = 0;
        g_key_when_exists.clear();
        g_xfer.reget_check = reget_check;
        reset_remote_cache();
        char templ[] = "/tmp/vorn-ops-cmd-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir_ = templ;
        ASSERT_EQ(mkdir((dir_ + "/local").c_str(), 0755), 0);
        old_cwd_ = getcwd(nullptr, 0);
        ASSERT_EQ(chdir((dir_ + "/local").c_str()), 0);
    }
    void TearDown() override {
        close_control();
        g_ftp = FtpState{};
        g_set = Settings{};
        g_user = saved_hooks_;
        g_core.unattended = false;
        EXPECT_EQ(chdir(old_cwd_), 0);
        free(old_cwd_);
        EXPECT_EQ(system(("rm -rf '" + dir_ + "'").c_str()), 0);
    }
    Outcome connect(const test::ScriptedServer &srv, const std::string &path) {
        Site s;
        parse_url("127.0.0.1:" + std::to_string(srv.port()) + path, &s);
        return connect_site(s);
    }
    std::string local(const std::string &rel) const {
        std::string out;
        return load_file(dir_ + "/local/" + rel, &out) < 0 ? "<none>" : out;
    }
    // Walks d1 of kTree (from /pub), marks it and downloads it keeping the tree: every file
    // arrives, none fails, no mark is left.
    void expect_whole_d1_download() {
        ASSERT_EQ(walk_tree("d1"), Outcome::done);
        mark_subtree("/pub/d1", true);
        EXPECT_EQ(download_tree(true), Outcome::done);
        EXPECT_EQ(local("d1/a.txt"), "aaaa");
        EXPECT_EQ(local("d1/b.txt"), "bbbbbbbb");
        EXPECT_EQ(local("d1/d2/c.txt"), "cc");
        EXPECT_EQ(g_ops.last_tally.failed, 0);
        EXPECT_EQ(marked_statistics(false).files, 0);
    }
    bool cc_has(const std::string &text) const {
        for (const std::string &l : g_ftp.cc_lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    std::string dir_;
    char *old_cwd_ = nullptr;
    UserPort saved_hooks_{};
};

TEST_F(Commands, StoppedTreeDownloadContinuesWhereItStopped) {
    test::ScriptedServer srv(kTree);
    ASSERT_EQ(connect(srv, "/pub"), Outcome::done);
    ASSERT_EQ(walk_tree("d1"), Outcome::done);
    EXPECT_STREQ(current_remote_dir().path, "/pub") << "the walk comes back";
    mark_subtree("/pub/d1", true);
    EXPECT_EQ(marked_statistics(true).files, 3);

    // "q" as soon as b.txt is being written: a.txt is done, b.txt and c.txt stay marked.
    g_key = 'q';
    g_key_when_exists = dir_ + "/local/d1/b.txt";
    EXPECT_EQ(download_tree(true), Outcome::stopped);
    EXPECT_EQ(local("d1/a.txt"), "aaaa");
    EXPECT_EQ(marked_statistics(true).files, 2);
    EXPECT_TRUE(cc_has("Transfer of b.txt stopped"));

    EXPECT_EQ(download_tree(true), Outcome::done);
    EXPECT_EQ(local("d1/b.txt"), "bbbbbbbb");
    EXPECT_EQ(local("d1/d2/c.txt"), "cc");
    EXPECT_EQ(marked_statistics(false).files, 0);
    EXPECT_EQ(local("top.txt"), "<none>") << "top.txt was never marked";
}

// A local link where the tree wants a directory, and one where it wants a file: nothing is
// written through either, the rest of the tree arrives.
TEST_F(Commands, TreeDownloadNeverWritesThroughLocalLinks) {
    test::ScriptedServer srv(kTree);
    ASSERT_EQ(connect(srv, "/pub"), Outcome::done);
    ASSERT_EQ(walk_tree("d1"), Outcome::done);
    mark_subtree("/pub/d1", true);
    ASSERT_EQ(mkdir((dir_ + "/outside").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir_ + "/local/d1").c_str(), 0755), 0);
    ASSERT_EQ(symlink((dir_ + "/outside").c_str(), (dir_ + "/local/d1/d2").c_str()), 0);
    ASSERT_EQ(save_file(dir_ + "/outside/victim", "keep", 4), 4);
    ASSERT_EQ(symlink((dir_ + "/outside/victim").c_str(), (dir_ + "/local/d1/a.txt").c_str()), 0);
    ignore(download_tree(true));
    EXPECT_EQ(local("d1/b.txt"), "bbbbbbbb");
    std::string kept;
    ASSERT_GE(load_file(dir_ + "/outside/victim", &kept), 0);
    EXPECT_EQ(kept, "keep");
    struct stat st;
    EXPECT_NE(stat((dir_ + "/outside/c.txt").c_str(), &st), 0)
        << "nothing below the linked directory";
}

TEST_F(Commands, EscDuringAWalkStopsIt) {
    for (int connections : {1, 4}) {
        SCOPED_TRACE(connections);
        g_set.parallel_transfers = connections;
        reset_remote_cache();
        test::ScriptedServer srv(kTree);
        ASSERT_EQ(connect(srv, "/pub"), Outcome::done);
        g_key = kKeyEsc;
        EXPECT_EQ(walk_tree("d1"), Outcome::stopped);
        EXPECT_STREQ(current_remote_dir().path, "/pub");
        EXPECT_EQ(find_cached_dir("/pub/d1/d2"), -1) << "nothing below the top read";
        close_control();
    }
}

// Every cached remote directory with the names it lists, sorted: what a walk leaves behind.
std::vector<std::string> cached_tree() {
    std::vector<std::string> out;
    for (size_t i = 1; i < g_listing.rdir.size(); i++) {
        const Directory &d = g_listing.rdir[i];
        if (d.path[0] == '\0') continue;
        std::vector<std::string> names;
        for (const FileEntry &fe : d.entries) names.emplace_back(fe.name);
        std::sort(names.begin(), names.end());
        std::string line = std::string(d.path) + ":";
        for (const std::string &n : names) line += " " + n;
        out.push_back(line);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A walk on four connections caches what the walk on one does: every level, directories
// cached before looked into and not listed again, and whatever a worker could not do (its
// login refused, a directory refused to its session) done on the walk's own connection.
TEST_F(Commands, WalkOnFourConnectionsCachesWhatOneDoes) {
    const char *tree = R"("tree": {"/pub": null, "/pub/w": null, "/pub/w/a": null,
        "/pub/w/a/x": null, "/pub/w/a/y": null, "/pub/w/b": null, "/pub/w/b/z": null,
        "/pub/w/c": null, "/pub/w/d": null, "/pub/w/a/x/f.txt": "f", "/pub/w/b/g.txt": "g", "/pub/w/top.txt": "t"})";
    struct Case {
        const char *script;
        const char *why;
        const char *logged = nullptr;  // a line the control log must hold
    };
    const Case cases[] = {
        {"{", "every directory on the pool"},
        {R"({"mute_on": [2, 3, 4, 5], )", "every worker's login held", "not logged in after 3 s"},
        {R"({"reply_421_at": {"USER": 2}, )", "a worker's login refused"},
        {R"({"refuse_on": {"CWD /pub/w/b": [2, 3, 4, 5]}, )", "a directory refused to workers"},
        {R"({"feat": ["MLST type*;size*;modify*;", "EPSV"], )", "MLSD listings"},
    };
    std::vector<std::string> one;
    {
        test::ScriptedServer srv(std::string("{") + tree + "}");
        ASSERT_EQ(connect(srv, "/pub"), Outcome::done);
        ASSERT_EQ(change_dir("w/c"), Outcome::done);  // cached before the walk
        ASSERT_EQ(change_dir("/pub"), Outcome::done);
        ASSERT_EQ(walk_tree("w"), Outcome::done);
        one = cached_tree();
        close_control();
    }
    ASSERT_EQ(one.size(), 9u);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        reset_remote_cache();
        g_ftp = FtpState{};
        g_set.parallel_transfers = 4;
        test::ScriptedServer srv(std::string(c.script) + tree + "}");
        ASSERT_EQ(connect(srv, "/pub"), Outcome::done);
        ASSERT_EQ(change_dir("w/c"), Outcome::done);
        ASSERT_EQ(change_dir("/pub"), Outcome::done);
        ASSERT_EQ(walk_tree("w"), Outcome::done);
        EXPECT_STREQ(current_remote_dir().path, "/pub") << "the walk comes back";
        EXPECT_EQ(cached_tree(), one);
        std::vector<std::string> cmds = srv.commands();
        EXPECT_GT(std::count(cmds.begin(), cmds.end(), "#connect"), 2) << "logins of their own";
        EXPECT_EQ(std::count(cmds.begin(), cmds.end(), "CWD /pub/w/c"), 1) << "listed once";
        if (c.logged) {
            EXPECT_TRUE(cc_has(c.logged));
        }
        close_control();
    }
}

TEST_F(Commands, MarkedDownloadKeepsRefusedAndUnsafeNamesMarked) {
    test::ScriptedServer srv(kTree);
    ASSERT_EQ(connect(srv, "/pub/d1"), Outcome::done);
    Directory &d1 = current_remote_dir();
    // Names the server could list: one it then refuses, two that would leave the directory.
    for (const char *name : {"ghost.txt", "../up.txt", "/tmp/abs.txt"}) {
        FileEntry fe;
        fe.name = pool_strdup(name);
        fe.flags = FE_FILE;
        fe.size = 4;
        d1.entries.push_back(fe);
    }
    d1.count = static_cast<int32_t>(d1.entries.size());
    mark_matching(&d1, "*", true, true);
    EXPECT_EQ(transfer_marked(XFER_RECEIVE), Outcome::refused);  // the last file tried: ghost.txt

    EXPECT_EQ(local("a.txt"), "aaaa");
    EXPECT_EQ(local("b.txt"), "bbbbbbbb");
    EXPECT_EQ(marked_statistics(true).files, 3);
    // A refused RETR is a failure of that file, not a skip; every failed name is listed.
    EXPECT_TRUE(cc_has("Transfer of ghost.txt failed"));
    EXPECT_TRUE(cc_has("../up.txt: not a name for a local file"));
    EXPECT_TRUE(cc_has("/tmp/abs.txt: not a name for a local file"));
    EXPECT_TRUE(cc_has("2 done, 0 skipped, 3 failed"));
    EXPECT_TRUE(cc_has("  failed: ghost.txt"));
    EXPECT_FALSE(cc_has("[-]Transfer complete"));
    EXPECT_EQ(local("../up.txt"), "<none>");
    struct stat st;
    EXPECT_NE(stat("/tmp/abs.txt", &st), 0);
}

TEST_F(Commands, MarkedUploadSendsEachFileAndUnmarksIt) {
    test::ScriptedServer srv(R"({"tree": {"/in": null}})");
    ASSERT_EQ(connect(srv, "/in"), Outcome::done);
    for (const char *name : {"one.txt", "two.txt", "three.txt"})
        ASSERT_EQ(save_file(name, name, 3), 3);
    read_local_dir(nullptr);
    mark_matching(&g_listing.local, "t*", true, true);
    EXPECT_EQ(transfer_marked(XFER_SEND), Outcome::done);
    std::vector<std::string> sent = srv.commands();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "STOR two.txt"), 1);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "STOR three.txt"), 1);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "STOR one.txt"), 0);
    for (const FileEntry &fe : g_listing.local.entries)
        EXPECT_EQ(fe.flags & FE_MARKED, 0u) << fe.name;
}

TEST_F(Commands, GetByUrlOfAFileTheServerDoesNotList) {
    test::ScriptedServer srv(
        R"({"replies": {"LIST": "550 Permission denied."},
            "tree": {"/pub": null, "/pub/hidden.txt": "secret"}})");
    std::string url = "ftp://127.0.0.1:" + std::to_string(srv.port()) + "/pub/hidden.txt";
    EXPECT_EQ(get_by_url(url), Outcome::done);
    EXPECT_EQ(local("hidden.txt"), "secret");
}

TEST_F(Commands, CommandFileRunsPlusAndMinusLinesOnly) {
    test::ScriptedServer srv(
        R"({"tree": {"/pub": null, "/pub/a.txt": "A", "/pub/b.txt": "B", "/in": null}})");
    ASSERT_EQ(save_file("up.txt", "UP", 2), 2);
    std::string base = "ftp://127.0.0.1:" + std::to_string(srv.port());
    std::string text = "+" + base + "/pub/a.txt \t\r\n" +   // trailing blanks go
                       " +" + base + "/pub/b.txt\n" +       // a leading blank: ignored
                       "# +" + base + "/pub/b.txt\n" +      // so is anything else
                       "+" + base + "/pub/missing.txt\n" +  // a failure does not stop it
                       "-" + base + "/in/up.txt";           // no line end at the end
    FILE *f = fmemopen(text.data(), text.size(), "r");
    ASSERT_NE(f, nullptr);
    g_core.unattended = false;
    run_commands(f);
    fclose(f);
    EXPECT_FALSE(g_core.unattended) << "restored";
    EXPECT_EQ(local("a.txt"), "A");
    EXPECT_EQ(local("b.txt"), "<none>");
    std::vector<std::string> sent = srv.commands();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "RETR missing.txt"), 1);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "STOR up.txt"), 1);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "#connect"), 1) << "one server, one login";
}

// What the user was told at the end of a single download: the pause line and the notices.
std::string g_paused;
std::vector<std::string> g_failures;
void record_pause(const std::string &text) {
    g_paused = text;
}
void record_tell(Notice kind, const std::string &text) {
    if (kind == Notice::failure) g_failures.push_back(text);
}
int accept_name(const std::string &, char *, int, int) {
    return EDIT_OK;
}
TransferProgress g_last_frame;
void record_progress(const TransferProgress &p) {
    g_last_frame = p;
}

TEST_F(Commands, SingleDownloadEndsWithItsOwnOutcome) {
    struct Case {
        const char *name;
        int key;  // pressed once the local file exists
        const char *pause;
        const char *notice;  // "" for none
    };
    const Case kCases[] = {
        {"a.txt", 0, " Transfer complete. Press any key. ", ""},
        {"ghost.txt", 0, " Transfer of ghost.txt failed. Press any key. ",
         "RETR ghost.txt refused: 550"},
        {"b.txt", 'q', " Transfer of b.txt stopped. Press any key. ", ""},
        {"b.txt", 's', " Skipped b.txt. Press any key. ", ""},
    };
    test::ScriptedServer srv(kTree);
    ASSERT_EQ(connect(srv, "/pub/d1"), Outcome::done);
    g_set.transfer_pause = 1;
    g_user.pause = record_pause;
    g_user.tell = record_tell;
    g_user.input = accept_name;
    g_user.progress = record_progress;
    g_core.unattended = false;
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        unlink((dir_ + "/local/" + c.name).c_str());
        Directory &d = current_remote_dir();
        place_cursor(&d, c.name);
        if (d.cursor < 0 || std::string(d.entries[d.cursor].name) != c.name) {
            FileEntry fe;
            fe.name = pool_strdup(c.name);
            fe.flags = FE_FILE;
            fe.size = 4;
            d.entries.push_back(fe);
            d.count = static_cast<int32_t>(d.entries.size());
            d.cursor = d.count - 1;
        }
        g_key = c.key;
        g_key_when_exists = dir_ + "/local/" + c.name;
        g_paused.clear();
        g_failures.clear();
        g_ftp.last_rate = 0;
        transfer_current(XFER_RECEIVE);
        EXPECT_EQ(g_paused, c.pause);
        if (c.key == 0 && c.notice[0] == '\0') {
            // A transfer far shorter than half a second still has its real rate, and the last
            // frame shows the file as it ended: all its bytes, the file counted as done.
            EXPECT_GT(g_ftp.last_rate, 0);
            EXPECT_EQ(g_last_frame.file.offset + g_last_frame.file.transferred, 4);
            EXPECT_EQ(g_last_frame.files_done, 1);
        }
        if (c.notice[0] == '\0') {
            EXPECT_TRUE(g_failures.empty()) << g_failures.front();
        } else {
            ASSERT_EQ(g_failures.size(), 1u);
            EXPECT_EQ(g_failures[0].rfind(c.notice, 0), 0u) << g_failures[0];
        }
    }
}

// 10,000 bytes that differ from one KiB to the next, so that a misplaced overlap shows.
std::string remote_payload() {
    std::string s;
    for (int i = 0; i < 10000; i++) s += static_cast<char>('a' + (i * 7 + i / 1024) % 26);
    return s;
}

TEST_F(Commands, ResumeOnlyExtendsTheSameFile) {
    const std::string data = remote_payload();
    struct Case {
        const char *what;
        std::string local;   // the local file before the run
        const char *script;  // extra server behaviour
        const char *rest;    // the REST sent, or "" for none
    };
    const Case kCases[] = {
        {"a true prefix is resumed", data.substr(0, 6000), "", "REST 1904"},
        {"a short true prefix is compared whole", data.substr(0, 100), "", ""},
        {"another file of 6000 bytes is overwritten", std::string(6000, 'Z'), "", "REST 1904"},
        {"two other bytes are overwritten", "XY", "", ""},
        {"a server that ignores REST", data.substr(0, 6000), R"("rest_ignored": true,)",
         "REST 1904"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        std::string script = std::string("{") + c.script +
                             R"("tree": {"/pub": null, "/pub/big.bin": ")" + data + "\"}}";
        test::ScriptedServer srv(script);
        std::string path = dir_ + "/local/big.bin";
        ASSERT_EQ(save_file(path, c.local.data(), int64_t(c.local.size())),
                  int64_t(c.local.size()));
        // Newer than the server's file: the rules resume whatever is shorter.
        ASSERT_EQ(get_by_url("ftp://127.0.0.1:" + std::to_string(srv.port()) + "/pub/big.bin"),
                  Outcome::done);
        EXPECT_EQ(local("big.bin"), data);
        std::vector<std::string> cmds = srv.commands();
        bool rest_sent = std::find_if(cmds.begin(), cmds.end(), [](const std::string &l) {
                             return l.rfind("REST", 0) == 0;
                         }) != cmds.end();
        if (c.rest[0] == '\0')
            EXPECT_FALSE(rest_sent);
        else
            EXPECT_NE(std::find(cmds.begin(), cmds.end(), c.rest), cmds.end());
        close_control();
        reset_remote_cache();
        g_ftp = FtpState{};
    }
}

TEST_F(Commands, GetByUrlFailsRatherThanFetchTheWrongThing) {
    struct Case {
        const char *what;
        const char *replies;
    };
    const Case kCases[] = {
        // A copy in ASCII would have its line ends changed.
        {"TYPE I refused", R"("TYPE": "504 Type not allowed.")"},
        // Only 2xx means the server went there; the login directory holds another a.txt.
        {"CWD refused", R"("CWD": "550 No such directory.")"},
        {"CWD answered 3xx", R"("CWD": "350 Maybe later.")"},
        {"CWD answered 1xx", R"("CWD": "150 Thinking.")"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        std::string script = std::string(R"({"replies": {)") + c.replies +
                             R"(}, "tree": {"/a.txt": "wrong", "/pub": null, "/pub/d1": null,
                             "/pub/d1/a.txt": "aaaa"}})";
        test::ScriptedServer srv(script);
        EXPECT_EQ(get_by_url("ftp://127.0.0.1:" + std::to_string(srv.port()) + "/pub/d1/a.txt"),
                  Outcome::failed);
        EXPECT_EQ(local("a.txt"), "<none>");
        std::vector<std::string> cmds = srv.commands();
        EXPECT_EQ(std::find(cmds.begin(), cmds.end(), "RETR a.txt"), cmds.end());
        close_control();
        reset_remote_cache();
        g_ftp = FtpState{};
    }
}

TEST_F(Commands, OneDirectoryTreeDownloadNeverReplacesItsOwnFiles) {
    test::ScriptedServer srv(R"({"tree": {"/pub": null, "/pub/a": null, "/pub/d": null,
        "/pub/a/f1.txt": "from a", "/pub/d/f1.txt": "from d", "/pub/d/f2.txt": "two"}})");
    ASSERT_EQ(connect(srv, "/pub"), Outcome::done);
    ASSERT_EQ(walk_tree("a"), Outcome::done);
    ASSERT_EQ(walk_tree("d"), Outcome::done);
    mark_subtree("/pub/a", true);
    mark_subtree("/pub/d", true);
    ignore(download_tree(false));
    EXPECT_EQ(local("f1.txt"), "from a");  // the first one listed stays
    EXPECT_EQ(local("f2.txt"), "two");
    EXPECT_TRUE(cc_has("/pub/d/f1.txt: a file of that name came from another directory"));
    EXPECT_TRUE(cc_has("2 done, 1 skipped, 0 failed"));
    std::vector<std::string> cmds = srv.commands();
    EXPECT_EQ(std::count(cmds.begin(), cmds.end(), "RETR f1.txt"), 1);
}

TEST_F(Commands, EveryRetryOfATransferSetsUpItsDataConnectionAgain) {
    // The first RETR meets "421 Timeout." and a closed connection.
    test::ScriptedServer srv(R"({"reply_421_at": {"RETR": 1},
        "tree": {"/pub": null, "/pub/a.txt": "aaaa"}})");
    EXPECT_EQ(get_by_url("ftp://127.0.0.1:" + std::to_string(srv.port()) + "/pub/a.txt"),
              Outcome::done);
    EXPECT_EQ(local("a.txt"), "aaaa");
    std::vector<std::string> cmds = srv.commands();
    int retr = 0;
    for (size_t i = 0; i < cmds.size(); i++) {
        if (cmds[i] != "RETR a.txt") continue;
        retr++;
        // Within the same session, a PASV went before every RETR.
        bool pasv = false;
        for (size_t j = i; j-- > 0 && cmds[j] != "#connect";)
            if (cmds[j] == "PASV") pasv = true;
        EXPECT_TRUE(pasv) << "RETR number " << retr;
    }
    EXPECT_EQ(retr, 2);
}

int g_forced_frames = 0;
int g_frames = 0;
void count_frames(const TransferProgress &p) {
    g_frames++;
    if (p.force) g_forced_frames++;
}

// Small files pay nothing beyond the protocol: the screen is drawn whole for the first file and
// the last, SIZE is asked only where a local copy is to be decided about, and the transfer log
// gets its lines when the command ends.
TEST_F(Commands, TreeDownloadOfSmallFilesAsksAndDrawsOnlyWhatItNeeds) {
    test::ScriptedServer srv(R"({"feat": ["SIZE"], "tree": {"/pub": null, "/pub/d": null,
        "/pub/d/a.txt": "aaaa", "/pub/d/b.txt": "bbbb", "/pub/d/c.txt": "cccc",
        "/pub/d/e.txt": "eeee"}})");
    ASSERT_EQ(connect(srv, "/pub"), Outcome::done);
    ASSERT_EQ(walk_tree("d"), Outcome::done);
    mark_subtree("/pub/d", true);
    ASSERT_EQ(mkdir((dir_ + "/local/d").c_str(), 0755), 0);
    ASSERT_EQ(system(("printf bb > '" + dir_ + "/local/d/b.txt'").c_str()), 0);
    g_set.log_transfers = 1;
    g_set.log_transfers_name = dir_ + "/transfers.log";
    g_user.progress = count_frames;
    g_forced_frames = g_frames = 0;
    EXPECT_EQ(download_tree(true), Outcome::done);
    EXPECT_EQ(local("d/b.txt"), "bbbb") << "the shorter copy was resumed";
    EXPECT_EQ(g_forced_frames, 2) << g_frames << " frames";
    std::vector<std::string> cmds = srv.commands();
    std::vector<std::string> sizes;
    for (const std::string &c : cmds)
        if (c.compare(0, 5, "SIZE ") == 0) sizes.push_back(c);
    EXPECT_EQ(sizes, std::vector<std::string>{"SIZE /pub/d/b.txt"});
    // The passive connections asked for ahead, with the end of the file before, are each used.
    auto count = [&](const char *word) {
        return std::count_if(cmds.begin(), cmds.end(),
                             [&](const std::string &c) { return c.rfind(word, 0) == 0; });
    };
    EXPECT_EQ(count("PASV"), count("LIST") + count("RETR"));
    EXPECT_EQ(count("RETR"), 4);
    std::string log;
    ASSERT_GE(load_file(dir_ + "/transfers.log", &log), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 4);
    EXPECT_NE(log.find("127.0.0.1:/pub/d/e.txt"), std::string::npos);
}

// The same commands on four connections end as on one: every file there, the marks gone, the
// tally the same; a stop leaves what it did not finish marked for the next run.
TEST_F(Commands, TreeDownloadOnFourConnectionsEndsAsOnOne) {
    g_set.parallel_transfers = 4;
    test::ScriptedServer srv(kTree);
    ASSERT_EQ(connect(srv, "/pub"), Outcome::done);
    ASSERT_EQ(walk_tree("d1"), Outcome::done);
    mark_subtree("/pub/d1", true);
    g_key = 'q';
    g_key_when_exists = dir_ + "/local/d1/a.txt";
    EXPECT_EQ(download_tree(true), Outcome::stopped);
    EXPECT_TRUE(g_ops.last_tally.stopped);
    EXPECT_GT(marked_statistics(true).files, 0);
    g_key = 0;
    // A file whose bytes had all come when the stop struck is skipped as complete here.
    EXPECT_NE(download_tree(true), Outcome::stopped);
    EXPECT_EQ(g_ops.last_tally.failed, 0);
    EXPECT_EQ(local("d1/a.txt"), "aaaa");
    EXPECT_EQ(local("d1/b.txt"), "bbbbbbbb");
    EXPECT_EQ(local("d1/d2/c.txt"), "cc");
    EXPECT_EQ(marked_statistics(false).files, 0);
    EXPECT_FALSE(g_ops.last_tally.stopped);
    std::vector<std::string> cmds = srv.commands();
    EXPECT_GT(std::count(cmds.begin(), cmds.end(), "#connect"), 2) << "logins of their own";
}

// A server session that dies on a passive request (vsftpd when it finds no port to listen on:
// two "500 OOPS" replies, then the connection closes) is logged into again, and the tree goes
// on: no directory is passed over for the stray second reply.
TEST_F(Commands, ASessionThatDiesMidTreeIsLoggedIntoAgain) {
    for (int nth : {2, 3, 4}) {
        SCOPED_TRACE(nth);
        reset_remote_cache();
        g_ftp = FtpState{};
        std::string script = kTree;
        script.insert(1, R"("feat": ["EPSV"], "die_at": {"EPSV": )" + std::to_string(nth) + "}, ");
        test::ScriptedServer srv(script);
        ASSERT_EQ(connect(srv, "/pub"), Outcome::done);
        expect_whole_d1_download();
        std::vector<std::string> cmds = srv.commands();
        EXPECT_EQ(std::count(cmds.begin(), cmds.end(), "#connect"), 2);
        close_control();
        EXPECT_EQ(chdir(dir_.c_str()), 0);
        EXPECT_EQ(system("rm -rf local && mkdir local"), 0);
        EXPECT_EQ(chdir((dir_ + "/local").c_str()), 0);
    }
}

// A directory a worker's server session refuses (a session in trouble: the parent reads it
// fine) is tried again on the parent's connection, which decides as one connection does.
TEST_F(Commands, ADirectoryRefusedToAWorkerIsTriedOnTheParentsConnection) {
    g_set.parallel_transfers = 4;
    std::string script = kTree;
    script.insert(1, R"("refuse_on": {"CWD /pub/d1/d2": [2, 3, 4, 5, 6, 7, 8, 9]}, )");
    test::ScriptedServer srv(script);
    ASSERT_EQ(connect(srv, "/pub"), Outcome::done);
    expect_whole_d1_download();
}

// Logins the server holds (no greeting ever comes) do not hold up the job. With one worker in,
// it does the files and the job ends with them, not when the held logins time out; with none
// in, the parent's connection does them once the patience (at most the network time-out) is
// over, and the control log says why the connections left.
TEST_F(Commands, LoginsTheServerHoldsDoNotHoldUpTheJob) {
    struct Case {
        const char *held;  // control connections, the parent's being the first
        int timeout;
        const char *logged;
    };
    const Case cases[] = {
        {"[3, 4, 5]", 3600, nullptr},
        {"[2, 3, 4, 5]", 1, "A connection left the pool of this transfer: not logged in after 1 s"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.held);
        reset_remote_cache();
        g_ftp = FtpState{};
        g_set.parallel_transfers = 4;
        g_set.network_timeout = c.timeout;
        derive_settings(&g_set);
        std::string script = kTree;
        script.insert(1, std::string(R"("mute_on": )") + c.held + ", ");
        test::ScriptedServer srv(script);
        ASSERT_EQ(connect(srv, "/pub"), Outcome::done);
        expect_whole_d1_download();
        std::vector<std::string> cmds = srv.commands();
        EXPECT_GT(std::count(cmds.begin(), cmds.end(), "#connect"), 2) << "the held logins came";
        if (c.logged) {
            EXPECT_TRUE(cc_has(c.logged));
        }
        close_control();
        EXPECT_EQ(chdir(dir_.c_str()), 0);
        EXPECT_EQ(system("rm -rf local && mkdir local"), 0);
        EXPECT_EQ(chdir((dir_ + "/local").c_str()), 0);
    }
}

}  // namespace
}  // namespace vorn
