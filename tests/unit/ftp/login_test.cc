// Logging in directly and through each kind of firewall, and the send-and-read operation,
// against the scripted server.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "base/core_state.h"
#include "base/user_port.h"
#include "config/settings.h"
#include "ftp/control.h"
#include "ftp/navigation.h"
#include "ftp/site.h"
#include "ftp/transfer.h"
#include "listing/directory.h"
#include "scripted_server.h"

namespace vorn {
namespace {

using Lines = std::vector<std::string>;

class Login : public ::testing::Test {
  protected:
    void SetUp() override {
        g_set = Settings{};
        g_set.login_retry = 0;  // a refused login gives up at once
        g_set.network_timeout = 2;
        derive_settings(&g_set);
        g_core.unattended = true;
        g_ftp = FtpState{};
    }
    void TearDown() override {
        close_control();
        g_ftp = FtpState{};
        g_set = Settings{};
    }
    // Sets up a site on the server (or, with a firewall, a named host behind it) and logs in.
    Outcome login(const test::ScriptedServer &srv, const char *user, const char *pass,
                  const char *host = "127.0.0.1", int port = 0, int flags = 0) {
        Site s;
        init_site(&s);
        set_field(s.hostname, host);
        set_field(s.userid, user);
        set_field(s.password, pass);
        s.port = port ? port : srv.port();
        s.flags = flags;
        if (g_set.firewall_type != 0) {
            g_set.firewall_host = "127.0.0.1";
            g_set.firewall_port = srv.port();
        }
        if (Setup_site(s) != Outcome::done) return Outcome::failed;
        return OpenControlConnection();
    }
    static bool log_holds(const std::string &text) {
        for (const std::string &l : g_ftp.cc_lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
};

TEST_F(Login, DirectLoginSendsUserPassSystType) {
    test::ScriptedServer srv(R"({"users": {"bob": "s3cret"}})");
    ASSERT_EQ(login(srv, "bob", "s3cret"), Outcome::done);
    EXPECT_TRUE(g_ftp.connected);
    EXPECT_FALSE(g_ftp.in_login);
    EXPECT_EQ(g_ftp.system_type, SYS_UNIX);
    EXPECT_EQ(g_ftp.mode, 1);
    EXPECT_TRUE(same_host(g_ftp.local_addr, g_ftp.peer_addr));  // both 127.0.0.1
    EXPECT_EQ(srv.commands(),
              (Lines{"#connect", "FEAT", "AUTH TLS", "USER bob", "PASS s3cret", "SYST", "TYPE I"}));
    // The password shows in no log line, only as the masked command.
    EXPECT_FALSE(log_holds("s3cret"));
    EXPECT_TRUE(log_holds("(-)PASS *"));
}

// A server that answers FEAT is asked again once logged in, and what it offers is kept; of
// the MLSD facts it sends only those the listing reads are asked for (a refusal changes nothing).
TEST_F(Login, FeaturesAreAskedBeforeAndAfterTheLogin) {
    test::ScriptedServer srv(
        R"({"users": {"bob": "pw"}, "feat": ["EPSV", "MLST type*;size*;unique*;", "UTF8"]})");
    ASSERT_EQ(login(srv, "bob", "pw"), Outcome::done);
    EXPECT_EQ(srv.commands(), (Lines{"#connect", "FEAT", "AUTH TLS", "USER bob", "PASS pw", "FEAT",
                                     "OPTS UTF8 ON", "OPTS MLST type;size;", "SYST", "TYPE I"}));
    EXPECT_TRUE(g_ftp.feat.answered && g_ftp.feat.epsv && g_ftp.feat.mlsd);
    EXPECT_FALSE(g_ftp.feat.size);
}

// Where TLS is required and refused, the password never leaves; under auto the refusal means
// plain FTP, and off sends no AUTH at all.
TEST_F(Login, TlsRefusedByTheServer) {
    struct Case {
        int mode;
        int site_tls;
        Outcome rc;
        Lines sent;
    };
    const Case cases[] = {
        {TLS_REQUIRE, SITE_TLS_SETTING, Outcome::failed, {"#connect", "FEAT", "AUTH TLS"}},
        {TLS_OFF, SITE_TLS_EXPLICIT, Outcome::failed, {"#connect", "FEAT", "AUTH TLS"}},
        {TLS_AUTO,
         SITE_TLS_SETTING,
         Outcome::done,
         {"#connect", "FEAT", "AUTH TLS", "USER bob", "PASS pw", "SYST", "TYPE I"}},
        {TLS_OFF,
         SITE_TLS_SETTING,
         Outcome::done,
         {"#connect", "FEAT", "USER bob", "PASS pw", "SYST", "TYPE I"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode * 10 + c.site_tls);
        SetUp();
        g_set.tls_mode = c.mode;
        test::ScriptedServer srv(R"({"users": {"bob": "pw"}})");
        Site s;
        init_site(&s);
        set_field(s.hostname, "127.0.0.1");
        set_field(s.userid, "bob");
        set_field(s.password, "pw");
        s.port = srv.port();
        s.tls = c.site_tls;
        ASSERT_EQ(Setup_site(s), Outcome::done);
        EXPECT_EQ(OpenControlConnection(), c.rc);
        EXPECT_EQ(srv.commands(), c.sent);
        EXPECT_EQ(log_holds("not encrypted"), c.mode == TLS_AUTO);
        TearDown();
    }
}

// A server that accepts AUTH TLS and then speaks plain text gets no login, whatever tls says.
TEST_F(Login, FailedHandshakeAfterAuthNeverFallsBackToPlain) {
    test::ScriptedServer srv(R"({"replies": {"AUTH": "234 Proceed with negotiation."}})");
    EXPECT_EQ(login(srv, "anonymous", "x"), Outcome::failed);
    Lines c = srv.commands();
    ASSERT_GE(c.size(), 3u);
    EXPECT_EQ(Lines(c.begin(), c.begin() + 3), (Lines{"#connect", "FEAT", "AUTH TLS"}));
    EXPECT_EQ(std::count(c.begin(), c.end(), "USER anonymous"), 0);
    EXPECT_TRUE(log_holds("TLS handshake with 127.0.0.1 failed"));
    EXPECT_FALSE(g_ftp.connected);
}

TEST_F(Login, MultiLineGreetingIsReadWholeAndLogged) {
    test::ScriptedServer srv(
        R"({"greeting": ["220-Welcome", "(-)USER spoof", "free text", "221 other", "220 ready"]})");
    ASSERT_EQ(login(srv, "anonymous", "x"), Outcome::done);
    for (const char *line : {"220-Welcome", "free text", "221 other", "220 ready"})
        EXPECT_TRUE(log_holds(line)) << line;
    // A server line never passes for a command of ours.
    EXPECT_NE(std::find(g_ftp.cc_lines.begin(), g_ftp.cc_lines.end(), " (-)USER spoof"),
              g_ftp.cc_lines.end());
    EXPECT_EQ(srv.commands()[1], "FEAT");  // the greeting ended at "220 ready"
}

TEST_F(Login, FirewallTypesSendTheirSequences) {
    struct Case {
        int type;
        bool fwbug1;
        int flags;
        int port;  // of the site behind the firewall; 21 is default-port
        Lines sent;
    };
    const Case cases[] = {
        {1,
         false,
         0,
         21,
         {"#connect", "USER fwuser", "PASS fwpass", "SITE ftp.example.org", "USER bob", "PASS pw",
          "FEAT", "SYST", "TYPE I"}},
        {2,
         false,
         0,
         21,
         {"#connect", "USER fwuser", "PASS fwpass", "USER bob@ftp.example.org", "PASS pw", "FEAT",
          "SYST", "TYPE I"}},
        {2,
         true,
         0,
         2121,
         {"#connect", "USER fwuser", "PASS fwpass", "bob@ftp.example.org:2121", "PASS pw", "FEAT",
          "SYST", "TYPE I"}},
        {3,
         false,
         0,
         2121,
         {"#connect", "USER bob@ftp.example.org:2121", "PASS pw", "FEAT", "SYST", "TYPE I"}},
        {3, true, 0, 21, {"#connect", "bob@ftp.example.org", "PASS pw", "FEAT", "SYST", "TYPE I"}},
        {4,
         false,
         0,
         21,
         {"#connect", "OPEN ftp.example.org", "USER bob", "PASS pw", "FEAT", "SYST", "TYPE I"}},
        // SF_SKIP_FWLOGIN drops the firewall's own login; types 2 and 3 keep user@host.
        {1,
         false,
         SF_SKIP_FWLOGIN,
         21,
         {"#connect", "USER bob", "PASS pw", "FEAT", "SYST", "TYPE I"}},
        {2,
         false,
         SF_SKIP_FWLOGIN,
         21,
         {"#connect", "USER bob@ftp.example.org", "PASS pw", "FEAT", "SYST", "TYPE I"}},
        {4,
         false,
         SF_SKIP_FWLOGIN,
         21,
         {"#connect", "USER bob", "PASS pw", "FEAT", "SYST", "TYPE I"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " fwbug1 " + std::to_string(c.fwbug1) +
                     " flags " + std::to_string(c.flags));
        SetUp();
        // A firewall that is told to skip its own login wants none: the server plays type 3.
        int plays = (c.flags & SF_SKIP_FWLOGIN) ? 3 : c.type;
        std::string script =
            R"({"users": {"bob": "pw"}, "firewall": )" + std::to_string(plays) + "}";
        test::ScriptedServer srv(script);
        g_set.firewall_type = c.type;
        g_set.fwbug1 = c.fwbug1;
        g_set.firewall_login = "fwuser";
        g_set.firewall_password = "fwpass";
        // The site's host is never resolved with a firewall: the name need not exist here.
        EXPECT_EQ(login(srv, "bob", "pw", "ftp.example.org", c.port, c.flags), Outcome::done);
        EXPECT_EQ(srv.commands(), c.sent);
        EXPECT_FALSE(log_holds("fwpass"));
        TearDown();
    }
}

TEST_F(Login, RefusedFirewallLoginClosesAndClearsInLogin) {
    test::ScriptedServer srv(R"({"users": {"bob": "pw"}, "firewall": 1})");
    g_set.firewall_type = 1;
    g_set.firewall_login = "fwuser";
    g_set.firewall_password = "wrong";
    EXPECT_EQ(login(srv, "bob", "pw", "ftp.example.org", 21), Outcome::failed);
    EXPECT_FALSE(g_ftp.connected);
    EXPECT_FALSE(g_ftp.in_login);
    EXPECT_EQ(srv.commands(), (Lines{"#connect", "USER fwuser", "PASS wrong"}));
}

TEST_F(Login, Failures) {
    struct Case {
        const char *script;
        const char *user;
        const char *pass;
        int flags;
        int rc;
        Lines sent;
    };
    const Case cases[] = {
        // A refused password of a named user fails at once.
        {R"({"users": {"bob": "pw"}})",
         "bob",
         "bad",
         0,
         2,
         {"#connect", "FEAT", "AUTH TLS", "USER bob", "PASS bad"}},
        // With SF_RETRY it goes to the retry pause, which login-retry 0 gives up.
        {R"({"users": {"bob": "pw"}})",
         "bob",
         "bad",
         SF_RETRY,
         4,
         {"#connect", "FEAT", "AUTH TLS", "USER bob", "PASS bad"}},
        // USER refused: the retry pause.
        {R"({"replies": {"USER": "530 Not now."}})",
         "bob",
         "pw",
         0,
         4,
         {"#connect", "FEAT", "AUTH TLS", "USER bob"}},
        // A greeting of class 4 does not stop the login.
        {R"({"greeting": "450 Busy, but go on", "users": {"bob": "pw"}})",
         "bob",
         "pw",
         0,
         0,
         {"#connect", "FEAT", "AUTH TLS", "USER bob", "PASS pw", "SYST", "TYPE I"}},
        // A server that drops the connection right after the login: the retry pause, which
        // login-retry 0 gives up; no loop.
        {R"({"users": {"bob": "pw"}, "drop_after_login": true})",
         "bob",
         "pw",
         0,
         4,
         {"#connect", "FEAT", "AUTH TLS", "USER bob", "PASS pw"}},
        // 421 at the greeting: the server is closing.
        {R"({"greeting": "421 Too many users"})", "bob", "pw", 0, 4, {"#connect"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        SetUp();
        test::ScriptedServer srv(c.script);
        // rc: 0 logged in, 1 connection lost, 2 failed, 4 given up.
        const Outcome kWant[] = {Outcome::done, Outcome::lost, Outcome::failed, Outcome::failed,
                                 Outcome::stopped};
        Outcome want = kWant[c.rc];
        EXPECT_EQ(login(srv, c.user, c.pass, "127.0.0.1", 0, c.flags), want);
        EXPECT_FALSE(g_ftp.in_login);
        EXPECT_EQ(g_ftp.connected, c.rc == 0);
        EXPECT_EQ(srv.commands(), c.sent);
        TearDown();
    }
}

TEST_F(Login, ServerSlowerThanTheControlTimeoutCountsAsLost) {
    test::ScriptedServer srv(R"({"slow": 1.5})");
    g_set.network_timeout = 0;  // the control time-out is then its floor of one second
    derive_settings(&g_set);
    EXPECT_EQ(login(srv, "anonymous", "x"), Outcome::stopped);
    EXPECT_FALSE(g_ftp.connected);
    EXPECT_FALSE(g_ftp.in_login);
}

// A greeting sent a byte at a time: the deadline is for the whole reply, not for each read.
TEST_F(Login, AReplyTrickledOutEndsAtItsDeadline) {
    test::ScriptedServer srv(R"({"trickle": 0.2})");
    g_set.control_timeout_ms = 1000;
    auto start = std::chrono::steady_clock::now();
    EXPECT_NE(login(srv, "anonymous", "x"), Outcome::done);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(took, 10.0) << "the greeting's 27 bytes would take 5.4 s; the wait ends at 1 s";
    EXPECT_FALSE(g_ftp.connected);
}

int g_polls = 0;
bool esc_on_third_poll() {
    return ++g_polls >= 3;
}

// A server that never answers PASS: Esc ends the wait, the login stops and nothing is retried.
TEST_F(Login, EscEndsAWaitForTheServer) {
    test::ScriptedServer srv(R"({"users": {"bob": "pw"}, "silent": ["PASS"]})");
    g_set.control_timeout_ms = 600000;
    g_set.login_retry = 5;
    g_core.unattended = false;
    UserPort saved = g_user;
    g_polls = 0;
    g_user.stop_requested = esc_on_third_poll;
    Outcome rc = login(srv, "bob", "pw");
    g_user = saved;
    EXPECT_EQ(rc, Outcome::stopped);
    EXPECT_FALSE(g_ftp.connected);
    Lines sent = srv.commands();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "#connect"), 1) << "no retry after Esc";
}

// A multi-line reply that never ends is refused once it holds more than the bound.
TEST(ReplyBound, AnEndlessMultiLineReplyIsRefused) {
    ReplyReader r;
    std::string line = "230-" + std::string(1000, 'x') + "\r\n";
    int rc = RF_MORE;
    size_t fed = 0;
    while (rc != RF_TOO_LONG && fed < 2 * kReplyBytesMax) {
        for (char c : line) {
            rc = reply_feed(&r, c);
            if (rc == RF_TOO_LONG || rc == RF_REPLY) break;
        }
        ASSERT_NE(rc, RF_REPLY);
        fed += line.size();
    }
    EXPECT_EQ(rc, RF_TOO_LONG);
    EXPECT_LE(r.bytes, kReplyBytesMax + 1100);
    EXPECT_EQ(reply_feed(&r, '\n'), RF_MORE) << "nothing more is taken";
}

TEST_F(Login, NothingListeningGivesUpWithLoginRetryZero) {
    int port = 0;
    {
        test::ScriptedServer gone("{}");
        port = gone.port();
    }
    Site s;
    init_site(&s);
    set_field(s.hostname, "127.0.0.1");
    set_field(s.userid, "bob");
    s.port = port;
    ASSERT_EQ(Setup_site(s), Outcome::done);
    EXPECT_EQ(OpenControlConnection(), Outcome::stopped);
    EXPECT_FALSE(g_ftp.in_login);
}

// Keys the retry pause gets, one per wait.
std::vector<int> g_keys;
int scripted_key_read(int) {
    if (g_keys.empty()) return 0;
    int k = g_keys.front();
    g_keys.erase(g_keys.begin());
    return k;
}

TEST_F(Login, RetryPauseTriesAgainUntilEsc) {
    test::ScriptedServer srv(R"({"replies": {"USER": "530 Too busy, come back later."}})");
    g_set.login_retry = 1;
    g_core.unattended = false;
    UserPort saved = g_user;
    g_user.key_read = scripted_key_read;
    g_keys = {'x', kKeyEsc};  // any key tries at once; Esc gives up
    EXPECT_EQ(login(srv, "bob", "pw"), Outcome::stopped);
    g_user = saved;
    EXPECT_TRUE(g_keys.empty());
    EXPECT_EQ(srv.commands(), (Lines{"#connect", "FEAT", "AUTH TLS", "USER bob", "#connect", "FEAT",
                                     "AUTH TLS", "USER bob"}));
    EXPECT_FALSE(g_ftp.in_login);
    EXPECT_FALSE(g_ftp.connected);
}

TEST_F(Login, DropRightAfterTheLoginIsSetUpAgain) {
    test::ScriptedServer srv(R"({"users": {"bob": "pw"}, "drop_after_login": 1})");
    g_set.login_retry = 1;
    UserPort saved = g_user;
    g_user.key_read = scripted_key_read;
    g_keys = {'x'};  // the pause ends at once
    EXPECT_EQ(login(srv, "bob", "pw"), Outcome::done);
    g_user = saved;
    EXPECT_TRUE(g_ftp.connected);
    EXPECT_EQ(srv.commands(),
              (Lines{"#connect", "FEAT", "AUTH TLS", "USER bob", "PASS pw", "#connect", "FEAT",
                     "AUTH TLS", "USER bob", "PASS pw", "SYST", "TYPE I"}));
}

TEST_F(Login, SystemTypesAndTheirFollowUps) {
    struct Case {
        const char *syst;
        int type;
        const char *extra;  // command sent after SYST, or null
    };
    const Case cases[] = {
        {"215 OS/400 is the remote operating system.", SYS_OS400, "SITE NAMEFMT 1"},
        {"215 VMS MultiNet V4.4", SYS_VMS_MULTINET, "CWD /"},
        {"215 MadGoat System Type", SYS_MADGOAT, "CWD /"},
        {"215 Windows_NT version 4.0", SYS_NT, nullptr},
        {"500 SYST not understood", SYS_UNIX, nullptr},
        {"215 Plan 9", SYS_UNKNOWN, nullptr},  // unattended: no box
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.syst);
        SetUp();
        test::ScriptedServer srv(std::string(R"({"syst": ")") + c.syst + R"("})");
        ASSERT_EQ(login(srv, "anonymous", "me@here"), Outcome::done);
        EXPECT_EQ(g_ftp.system_type, c.type);
        Lines want = {"#connect", "FEAT", "AUTH TLS", "USER anonymous", "PASS me@here", "SYST"};
        if (c.extra) want.push_back(c.extra);
        want.push_back("TYPE I");
        EXPECT_EQ(srv.commands(), want);
        TearDown();
    }
}

TEST_F(Login, Os2ServerTurnsListOptionsOff) {
    test::ScriptedServer srv(R"({"syst": "215 OS/2 operating system"})");
    g_set.use_flags = true;
    ASSERT_EQ(login(srv, "anonymous", "x"), Outcome::done);
    EXPECT_EQ(g_ftp.system_type, SYS_OS2);
    EXPECT_FALSE(g_set.use_flags);
    g_set.use_flags = true;
}

// The server dropping the connection, or announcing that it closes it, makes the next command
// log in again, return to the directory and repeat the command once.
TEST_F(Login, LostConnectionIsReestablishedAndTheCommandRepeated) {
    struct Case {
        const char *script;
    };
    const Case cases[] = {
        {R"({"tree": {"/pub": null}, "drop_at": {"NOOP": 1}})"},
        {R"({"tree": {"/pub": null}, "reply_421_at": {"NOOP": 1}})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        SetUp();
        test::ScriptedServer srv(c.script);
        ASSERT_EQ(login(srv, "anonymous", "x"), Outcome::done);
        ASSERT_EQ(set_server_dir("/pub"), Outcome::done);
        int code = 0;
        std::string reply;
        EXPECT_EQ(SendToServer(&code, &reply, "NOOP"), Outcome::done);
        EXPECT_EQ(code, 2);
        EXPECT_EQ(reply, "200 NOOP ok.");
        Lines login = {"#connect", "FEAT", "AUTH TLS", "USER anonymous",
                       "PASS x",   "SYST", "TYPE I"};
        Lines want = login;
        want.insert(want.end(), {"CWD /pub", "NOOP"});
        want.insert(want.end(), login.begin(), login.end());
        want.insert(want.end(), {"CWD /pub", "NOOP"});
        EXPECT_EQ(srv.commands(), want);
        TearDown();
    }
}

TEST_F(Login, ChosenAsciiModeSurvivesAReconnect) {
    test::ScriptedServer srv(R"({"drop_at": {"NOOP": 1}})");
    ASSERT_EQ(login(srv, "anonymous", "x"), Outcome::done);
    ASSERT_EQ(SetTransferMode(MODE_ASCII), Outcome::done);
    EXPECT_EQ(SendToServer(nullptr, nullptr, "NOOP"), Outcome::done);
    Lines c = srv.commands();
    EXPECT_EQ(Lines(c.end() - 4, c.end()), (Lines{"SYST", "TYPE I", "TYPE A", "NOOP"}));
    EXPECT_EQ(g_ftp.mode, MODE_ASCII);
}

TEST_F(Login, IdleTimeoutReplyFromTheServerIsHidden) {
    test::ScriptedServer srv(R"({"idle_timeout": 1})");
    ASSERT_EQ(login(srv, "anonymous", "x"), Outcome::done);
    usleep(2000 * 1000);  // the server has said "421 Timeout." and closed
    int code = 0;
    EXPECT_EQ(SendToServer(&code, nullptr, "PWD"), Outcome::done);
    EXPECT_EQ(code, 2);
    Lines c = srv.commands();
    EXPECT_EQ(std::count(c.begin(), c.end(), "#connect"), 2);
    EXPECT_EQ(c.back(), "PWD");
}

TEST_F(Login, ServerDroppingEveryCommandEndsInFailure) {
    test::ScriptedServer srv(R"({"drop_at": {"NOOP": 0}})");
    ASSERT_EQ(login(srv, "anonymous", "x"), Outcome::done);
    int code = 0;
    EXPECT_EQ(SendToServer(&code, nullptr, "NOOP"), Outcome::lost);
    Lines c = srv.commands();
    EXPECT_EQ(std::count(c.begin(), c.end(), "#connect"), 3);  // the first and two more
    EXPECT_EQ(std::count(c.begin(), c.end(), "NOOP"), 3);
    EXPECT_FALSE(g_ftp.in_login);
    EXPECT_FALSE(g_ftp.reconnecting);
}

TEST_F(Login, CommandsWithLineBreaksAreNotSent) {
    test::ScriptedServer srv("{}");
    ASSERT_EQ(login(srv, "anonymous", "x"), Outcome::done);
    int code = 0;
    EXPECT_EQ(SendToServer(&code, nullptr, "CWD a\r\nDELE x"), Outcome::done);
    EXPECT_EQ(code, 5);
    EXPECT_EQ(SendToServer(&code, nullptr, "NOOP"), Outcome::done);
    EXPECT_EQ(code, 2);
    Lines c = srv.commands();
    EXPECT_EQ(c.back(), "NOOP");
    EXPECT_EQ(std::count(c.begin(), c.end(), "DELE x"), 0);
    // The log names the refused command's word, and never the rest (it may be a password).
    EXPECT_TRUE(log_holds("[-]CWD not sent"));
    EXPECT_EQ(SendToServer(&code, nullptr, "PASS hidden-pw\nNOOP"), Outcome::done);
    EXPECT_TRUE(log_holds("[-]PASS not sent"));
    EXPECT_FALSE(log_holds("hidden-pw"));
}

TEST_F(Login, QuitWhileClosedIsSwallowedAndPasswordsTypedByHandAreMasked) {
    test::ScriptedServer srv("{}");
    ASSERT_EQ(login(srv, "anonymous", "x"), Outcome::done);
    int code = 0;
    EXPECT_EQ(SendToServer(&code, nullptr, "pass typed-secret"), Outcome::done);
    EXPECT_FALSE(log_holds("typed-secret"));
    EXPECT_TRUE(log_holds("(-)pass *"));
    close_control();
    EXPECT_EQ(SendToServer(&code, nullptr, "QUIT"), Outcome::done);
    Lines c = srv.commands();
    EXPECT_EQ(std::count(c.begin(), c.end(), "#connect"), 1);
}

}  // namespace
}  // namespace vorn
