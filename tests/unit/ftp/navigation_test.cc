// Connecting to a site and changing directory, against the scripted server; PWD replies and
// VMS directory forms.

#include <gtest/gtest.h>

#include "../common/catalogue.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/core_state.h"
#include "base/user_port.h"
#include "config/settings.h"
#include "ftp/control.h"
#include "ftp/listing_fetch.h"
#include "ftp/navigation.h"
#include "ftp/site.h"
#include "listing/directory.h"
#include "scripted_server.h"

namespace vorn {
namespace {

using Lines = std::vector<std::string>;

TEST(PwdReply, Table) {
    struct Case {
        const char *line;
        int type;
        int rc;
        const char *dir;
    };
    const Case cases[] = {
        {"257 \"/\" is the current directory", SYS_UNIX, 0, "/"},
        {"257 \"/pub/a \"\"q\"\" b\" is current", SYS_UNIX, 0, "/pub/a \"q\" b"},  // doubled quote
        {"257 '/pub' is current", SYS_UNIX, 0, "/pub"},
        {"257 \"C:\\dir\\sub\"", SYS_NT, 0, "C:/dir/sub"},
        {"257 \"DISK$USER:[ANONYMOUS.PUB]\" is current directory.", SYS_VMS, 0, "ANONYMOUS/PUB"},
        {"257 \"/DISK/000000/ANON/PUB\"", SYS_MADGOAT, 0, "/ANON/PUB"},
        {"257 \"/pub", SYS_UNIX, 2, nullptr},  // no closing quote
        {"257 /pub is current", SYS_UNIX, 2, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        std::string dir = "unchanged";
        EXPECT_EQ(parse_pwd_reply(c.line, c.type, &dir), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(dir, c.dir);
        }
    }
}

TEST(ServerDirText, VmsPathsBecomeDirectorySpecifications) {
    EXPECT_EQ(server_dir_text("ANONYMOUS/PUB", SYS_VMS), "[000000.ANONYMOUS.PUB]");
    EXPECT_EQ(server_dir_text("000000/X", SYS_VMS), "[000000.X]");
    EXPECT_EQ(server_dir_text("DISK:[A.B]", SYS_VMS), "DISK:[A.B]");
    EXPECT_EQ(server_dir_text("/", SYS_VMS), "[000000]");
    EXPECT_EQ(server_dir_text("/A/B", SYS_VMS), "[000000.A.B]");
    EXPECT_EQ(server_dir_text("/pub/x", SYS_UNIX), "/pub/x");
}

class Navigation : public ::testing::Test {
  protected:
    void SetUp() override {
        g_set = Settings{};
        g_set.login_retry = 0;
        g_set.network_timeout = 3;
        derive_settings(&g_set);
        g_set.use_pasv_mode = 1;
        g_set.anonymous_password = "me@here";
        g_core.unattended = true;
        g_ftp = FtpState{};
    }
    void TearDown() override {
        close_control();
        g_ftp = FtpState{};
        g_set = Settings{};
    }
    // Connects to the URL on the server; the URL's port is filled in.
    Outcome connect(const test::ScriptedServer &srv, const std::string &path) {
        Site s;
        parse_url("127.0.0.1:" + std::to_string(srv.port()) + path, &s);
        return connect_site(s);
    }
    // The commands after the login, without the data connections' own lines.
    static Lines after_login(const Lines &all) {
        Lines out;
        auto it = std::find(all.begin(), all.end(), "TYPE I");
        for (++it; it < all.end(); ++it)
            if (*it != "PASV" && *it != "#data" && it->rfind("LIST", 0) != 0) out.push_back(*it);
        return out;
    }
    static int count(const Lines &all, const std::string &what) {
        return static_cast<int>(std::count_if(
            all.begin(), all.end(), [&](const std::string &l) { return l.rfind(what, 0) == 0; }));
    }
};

const char *kTree = R"("tree": {"/pub": null, "/pub/sub": null, "/pub/a.txt": "x"})";

TEST_F(Navigation, InitialPaths) {
    struct Case {
        const char *path;
        Lines sent;  // after the login, data connections left out
        const char *shown;
    };
    const Case cases[] = {
        {"", {"PWD"}, "/"},                    // no path: PWD only, no CWD
        {":pub", {"CWD pub", "PWD"}, "/pub"},  // relative: CWD, then PWD's name
        {"/pub/sub", {"CWD /pub/sub"}, "/pub/sub"},
        // Refused, also relative to the login directory: the login directory.
        {"/nope", {"CWD /nope", "CWD nope", "PWD"}, "/"},
        {":nope", {"CWD nope", "PWD"}, "/"},
        {":.", {"CWD .", "PWD"}, "/"},  // one character is relative too
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        SetUp();
        test::ScriptedServer srv(std::string("{") + kTree + "}");
        EXPECT_EQ(connect(srv, c.path), Outcome::done);
        EXPECT_EQ(after_login(srv.commands()), c.sent);
        EXPECT_STREQ(current_remote_dir().path, c.shown);
        EXPECT_EQ(count(srv.commands(), "LIST"), 1);
        TearDown();
    }
}

int g_failures_told = 0;
void count_failure(Notice kind, const std::string &) {
    if (kind == Notice::failure) g_failures_told++;
}

TEST_F(Navigation, UrlPathsFromALoginDirectoryOtherThanTheRoot) {
    struct Case {
        const char *url_path;
        Lines sent;
        const char *shown;
        bool refused;  // the login directory is shown instead of the path asked for
    };
    const Case cases[] = {
        {"/pub", {"CWD /pub", "CWD pub", "PWD"}, "/home/u/pub", false},
        {"/%2Fpub", {"CWD /pub", "PWD"}, "/home/u", true},  // the root, explicitly
        {"/%2Fetc", {"CWD /etc"}, "/etc", false},
        {"/wonder%20land",
         {"CWD /wonder land", "CWD wonder land", "PWD"},
         "/home/u/wonder land",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url_path);
        SetUp();
        test::ScriptedServer srv(R"({"home": "/home/u", "tree": {"/home": null, "/home/u": null,
            "/home/u/pub": null, "/home/u/wonder land": null, "/etc": null}})");
        Site s;
        std::string why;
        ASSERT_EQ(
            parse_user_url("ftp://127.0.0.1:" + std::to_string(srv.port()) + c.url_path, &s, &why),
            URL_OK);
        // A person started this: a path that could not be reached is told on the status line.
        g_core.unattended = false;
        UserPort saved = g_user;
        g_user.tell = count_failure;
        g_failures_told = 0;
        EXPECT_EQ(connect_site(s), Outcome::done);
        g_user = saved;
        EXPECT_EQ(after_login(srv.commands()), c.sent);
        EXPECT_STREQ(current_remote_dir().path, c.shown);
        EXPECT_EQ(g_ftp.start_dir_refused, c.refused);
        EXPECT_EQ(g_failures_told, c.refused ? 1 : 0);
        TearDown();
    }
}

TEST_F(Navigation, PwdRefusedOrUnreadable) {
    {
        // Refused: the directory is taken as "." and listed.
        test::ScriptedServer srv(R"({"replies": {"PWD": "550 Not telling."}})");
        EXPECT_EQ(connect(srv, ""), Outcome::done);
        EXPECT_STREQ(current_remote_dir().path, ".");
        TearDown();
    }
    SetUp();
    test::ScriptedServer srv(R"({"replies": {"PWD": "257 somewhere"}})");
    EXPECT_EQ(connect(srv, ""), Outcome::failed);  // no quoted name
    EXPECT_EQ(count(srv.commands(), "LIST"), 0);
}

TEST_F(Navigation, CachedDirectoriesAreEnteredWithoutTheServer) {
    test::ScriptedServer srv(std::string("{") + kTree + "}");
    ASSERT_EQ(connect(srv, "/pub"), Outcome::done);
    ASSERT_EQ(change_dir("sub"), Outcome::done);
    EXPECT_STREQ(current_remote_dir().path, "/pub/sub");
    ASSERT_EQ(change_dir(".."), Outcome::done);
    EXPECT_STREQ(current_remote_dir().path, "/pub");
    ASSERT_EQ(change_dir("sub"), Outcome::done);
    Lines c = srv.commands();
    EXPECT_EQ(count(c, "CWD"), 2);
    EXPECT_EQ(count(c, "LIST"), 2);
    // A later refused CWD changes nothing.
    EXPECT_EQ(change_dir("/nope"), Outcome::refused);
    EXPECT_STREQ(current_remote_dir().path, "/pub/sub");
    // The server is still where the last accepted CWD took it, and is moved only when needed.
    EXPECT_EQ(set_server_dir("/pub/sub"), Outcome::done);
    EXPECT_EQ(srv.commands().back(), "CWD /nope");
    EXPECT_EQ(set_server_dir("/pub"), Outcome::done);
    EXPECT_EQ(srv.commands().back(), "CWD /pub");
}

// A server that answers FEAT gets the listing's passive request right behind the CWD; each
// request serves one listing, also when the CWD before it was refused, and the replies stay in
// step with the commands.
TEST_F(Navigation, PassiveRequestGoesWithTheCwdOfADirectoryToList) {
    test::ScriptedServer srv(std::string(R"({"feat": ["EPSV"], )") + kTree + "}");
    ASSERT_EQ(connect(srv, "/pub"), Outcome::done);
    EXPECT_EQ(change_dir("/nope"), Outcome::refused);
    ASSERT_EQ(change_dir("/pub/sub"), Outcome::done);
    EXPECT_STREQ(current_remote_dir().path, "/pub/sub");
    ASSERT_EQ(change_dir(".."), Outcome::done);  // cached: nothing sent
    ASSERT_EQ(change_dir("/"), Outcome::done);
    EXPECT_EQ(current_remote_dir().count, 2);  // ".." and "pub"
    Lines sent;
    for (const std::string &l : after_login(srv.commands()))
        if (l != "#data") sent.push_back(l);
    EXPECT_EQ(sent,
              (Lines{"CWD /pub", "EPSV", "CWD /nope", "EPSV", "CWD /pub/sub", "CWD /", "EPSV"}));
    EXPECT_EQ(count(srv.commands(), "LIST"), 3);
}

// An endless listing is abandoned at max-listing-mb: nothing of it is kept, and the directory
// shown is the one before (here the placeholder of a site just reached).
TEST_F(Navigation, AListingPastItsBoundIsAbandoned) {
    std::string why;
    ASSERT_EQ(load_english_catalogue(&why), 0) << why;
    test::ScriptedServer srv(std::string("{") + kTree + ", \"list_endless\": true}");
    g_set.max_listing_mb = 2;
    EXPECT_EQ(connect(srv, "/pub"), Outcome::failed);
    EXPECT_EQ(g_listing.rdir_cur, 0);
    EXPECT_EQ(find_cached_dir("/pub"), -1);
    bool told = false;
    for (const std::string &l : g_ftp.cc_lines)
        if (l.find("max-listing-mb") != std::string::npos) told = true;
    EXPECT_TRUE(told);
}

TEST_F(Navigation, VmsPaths) {
    test::ScriptedServer srv(
        std::string(R"({"syst": "215 VMS VAX/VMS V7.3", "pwd": "vms", )") +
        R"("home": "/ANONYMOUS/PUB", "tree": {"/ANONYMOUS": null, "/ANONYMOUS/PUB": null, )" +
        R"("/ANONYMOUS/PUB/INCOMING": null}})");
    ASSERT_EQ(connect(srv, ""), Outcome::done);
    EXPECT_STREQ(current_remote_dir().path, "ANONYMOUS/PUB");
    ASSERT_EQ(change_dir("INCOMING"), Outcome::done);
    EXPECT_STREQ(current_remote_dir().path, "ANONYMOUS/PUB/INCOMING");
    Lines c = after_login(srv.commands());
    EXPECT_EQ(c, (Lines{"PWD", "CWD [000000.ANONYMOUS.PUB.INCOMING]", "PWD"}));
    // Going up folds ".." away: back into the cached directory, then one level higher, then
    // to the master directory.
    ASSERT_EQ(change_dir(".."), Outcome::done);
    EXPECT_STREQ(current_remote_dir().path, "ANONYMOUS/PUB");
    ASSERT_EQ(change_dir(".."), Outcome::done);
    EXPECT_STREQ(current_remote_dir().path, "ANONYMOUS");
    ASSERT_EQ(change_dir("/"), Outcome::done);
    EXPECT_STREQ(current_remote_dir().path, "000000");
    c = after_login(srv.commands());
    EXPECT_EQ(Lines(c.begin() + 3, c.end()),
              (Lines{"CWD [000000.ANONYMOUS]", "PWD", "CWD [000000]", "PWD"}));
}

TEST_F(Navigation, VmsRelativeInitialPathIsNotJoinedToThePlaceholder) {
    test::ScriptedServer srv(R"({"syst": "vms", "pwd": "vms", "tree": {"/PUB": null}})");
    ASSERT_EQ(connect(srv, ":PUB"), Outcome::done);
    EXPECT_EQ(after_login(srv.commands()), (Lines{"CWD [000000.PUB]", "PWD"}));
    EXPECT_STREQ(current_remote_dir().path, "PUB");
}

TEST_F(Navigation, SameHostPortAndUserReusesTheConnection) {
    test::ScriptedServer srv(std::string("{") + kTree + "}");
    ASSERT_EQ(connect(srv, "/pub"), Outcome::done);
    ASSERT_EQ(connect(srv, "/pub/sub"), Outcome::done);
    Lines c = srv.commands();
    EXPECT_EQ(count(c, "#connect"), 1);
    EXPECT_EQ(count(c, "USER"), 1);
    EXPECT_STREQ(current_remote_dir().path, "/pub/sub");
}

TEST_F(Navigation, AnotherSiteClosesTheOldConnectionAndLogsIn) {
    test::ScriptedServer a(std::string("{") + kTree + "}");
    test::ScriptedServer b(std::string("{") + kTree + "}");
    ASSERT_EQ(connect(a, "/pub"), Outcome::done);
    ASSERT_EQ(connect(b, "/pub/sub"), Outcome::done);
    EXPECT_EQ(g_ftp.site.port, b.port());
    EXPECT_EQ(count(b.commands(), "USER"), 1);
    EXPECT_STREQ(current_remote_dir().path, "/pub/sub");
    // The first server's connection is gone: nothing more reaches it.
    size_t before = a.commands().size();
    EXPECT_EQ(SendToServer(nullptr, nullptr, "NOOP"), Outcome::done);
    EXPECT_EQ(a.commands().size(), before);
    EXPECT_EQ(b.commands().back(), "NOOP");
}

TEST_F(Navigation, ReconnectReturnsToTheDirectory) {
    test::ScriptedServer srv(std::string(R"({"drop_at": {"NOOP": 1}, )") + kTree + "}");
    ASSERT_EQ(connect(srv, "/pub/sub"), Outcome::done);
    int code = 0;
    EXPECT_EQ(SendToServer(&code, nullptr, "NOOP"), Outcome::done);
    Lines c = srv.commands();
    auto second = std::find(c.begin() + 1, c.end(), "#connect");
    ASSERT_NE(second, c.end());
    auto logged_in = std::find(second, c.end(), "TYPE I");
    ASSERT_NE(logged_in, c.end());
    EXPECT_EQ(Lines(logged_in + 1, c.end()), (Lines{"CWD /pub/sub", "NOOP"}));
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

// Directories come from MLSD where FEAT offers it; a refusal or an unreadable answer lists
// with LIST, at once and for the rest of the session.
TEST_F(Navigation, MlsdWhereOfferedAndListAfterItFails) {
    struct Case {
        const char *script;
        Lines lists;  // listing commands over two directories
        bool exact;   // names read from the facts: the leading blank of " sub" stays
    };
    const char *tree = R"("tree": {"/pub": null, "/pub/ sub": null, "/pub/a b.txt": "x"})";
    const Case cases[] = {
        {R"({"feat": ["MLST type*;size*;modify*;"], )", {"MLSD", "MLSD"}, true},
        {R"({"feat": ["MLST type*;"], "replies": {"MLSD": "500 Unknown command."}, )",
         {"MLSD", "LIST -lLa", "LIST -lLa"},
         false},
        {R"({"feat": ["MLST type*;"], "mlsd_text": "total 0\r\n<html>junk</html>\r\n", )",
         {"MLSD", "LIST -lLa", "LIST -lLa"},
         false},
        {"{", {"LIST -lLa", "LIST -lLa"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        SetUp();
        test::ScriptedServer srv(std::string(c.script) + tree + "}");
        ASSERT_EQ(connect(srv, "/pub"), Outcome::done);
        const Directory &d = current_remote_dir();
        std::vector<std::string> names;
        for (const FileEntry &fe : d.entries) names.push_back(fe.name);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(d.count, 3);
        if (c.exact) {
            EXPECT_EQ(names, (std::vector<std::string>{" sub", "..", "a b.txt"}));
        }
        ASSERT_EQ(set_server_dir("/pub/ sub"), Outcome::done);
        ASSERT_EQ(retrieve_dir("/pub/ sub", -1), Outcome::done);
        Lines lists;
        for (const std::string &l : srv.commands())
            if (l.rfind("MLSD", 0) == 0 || l.rfind("LIST", 0) == 0) lists.push_back(l);
        EXPECT_EQ(lists, c.lists);
        TearDown();
    }
}

}  // namespace
}  // namespace vorn
