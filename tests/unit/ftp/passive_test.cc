// Passive data connections: EPSV where the server offers it, PASV once it refuses, and no
// data connection at all for an EPSV reply that names no usable port.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/core_state.h"
#include "config/settings.h"
#include "ftp/control.h"
#include "ftp/site.h"
#include "ftp/transfer.h"
#include "scripted_server.h"

namespace vorn {
namespace {

using Lines = std::vector<std::string>;

class Passive : public ::testing::Test {
  protected:
    void SetUp() override {
        g_set = Settings{};
        g_set.login_retry = 0;
        g_set.network_timeout = 2;
        g_set.tls = "off";
        derive_settings(&g_set);
        g_core.unattended = true;
        g_ftp = FtpState{};
        g_xfer.max_restarts = 1;
    }
    void TearDown() override {
        close_control();
        g_ftp = FtpState{};
        g_set = Settings{};
        g_xfer = TransferState{};
    }
    static Outcome connect(const test::ScriptedServer &srv) {
        Site s;
        init_site(&s);
        set_field(s.hostname, "127.0.0.1");
        set_field(s.userid, "anonymous");
        set_field(s.password, "x");
        s.port = srv.port();
        if (Setup_site(s) != Outcome::done) return Outcome::failed;
        g_ftp.passive = true;
        return OpenControlConnection();
    }
    // One LIST into a scratch file; the outcome of the transfer.
    static Outcome list() {
        char path[] = "/tmp/vorn-passive-XXXXXX";
        int fd = mkstemp(path);
        TransferJob job;
        job.command = "LIST";
        job.fd = fd;
        job.kind = DISPLAY_MESSAGE;
        Outcome rc = transfer2(job);
        close(fd);
        unlink(path);
        return rc;
    }
    static Lines data_commands(const Lines &all) {
        Lines out;
        for (const std::string &c : all)
            if (c == "EPSV" || c == "PASV" || c == "LIST" || c == "#data") out.push_back(c);
        return out;
    }
};

TEST_F(Passive, EpsvIsUsedWhenOfferedAndARefusalIsRemembered) {
    struct Case {
        const char *script;
        Outcome rc;
        Lines sent;  // over two listings
    };
    const Case cases[] = {
        {R"({"feat": ["EPSV"]})",
         Outcome::done,
         {"EPSV", "LIST", "#data", "EPSV", "LIST", "#data"}},
        {R"({"feat": ["EPSV"], "replies": {"EPSV": "500 EPSV not understood"}})",
         Outcome::done,
         {"EPSV", "PASV", "LIST", "#data", "PASV", "LIST", "#data"}},
        // Not offered: as before.
        {R"({})", Outcome::done, {"PASV", "LIST", "#data", "PASV", "LIST", "#data"}},
        // A port of 0 or beyond 65535 opens nothing and never falls back to PASV.
        {R"js({"feat": ["EPSV"], "replies": {"EPSV": "229 Extended Passive Mode (|||0|)"}})js",
         Outcome::failed,
         {"EPSV", "EPSV"}},
        {R"js({"feat": ["EPSV"], "replies": {"EPSV": "229 Extended Passive Mode (|||70000|)"}})js",
         Outcome::failed,
         {"EPSV", "EPSV"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        SetUp();
        test::ScriptedServer srv(c.script);
        ASSERT_EQ(connect(srv), Outcome::done);
        EXPECT_EQ(list(), c.rc);
        EXPECT_EQ(list(), c.rc);
        EXPECT_EQ(data_commands(srv.commands()), c.sent);
        TearDown();
    }
}

}  // namespace
}  // namespace vorn
