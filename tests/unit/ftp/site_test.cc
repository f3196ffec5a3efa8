// Site set-up: the connection state it resets and the look-ups it makes.

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/settings.h"
#include "ftp/control.h"
#include "ftp/resolve.h"
#include "ftp/site.h"

namespace vorn {
namespace {

// Runs Setup_site against a resolver that never touches the network and checks the state it leaves
// in g_ftp. The two fake look-ups note each call in g_lookups, so a test can compare not just the
// address found but which questions were asked and in what order. The fixture installs the fakes
// and clears the globals before a test, then puts the system resolver back. Settings such as
// default_port or firewall_host have to be in g_set before Setup_site is called.
std::vector<std::string> g_lookups;

// Any name but unknown.example resolves to 10.0.0.5. The call is noted before the failure is
// decided, so failed look-ups are listed too.
int fake_by_name(const char *name, std::vector<NetAddr> *addrs, std::string *official) {
    g_lookups.push_back(std::string("name ") + name);
    if (std::string(name) == "unknown.example") return 1;
    NetAddr ip;
    parse_numeric_addr("10.0.0.5", &ip);
    *addrs = {ip};
    *official = std::string(name) + ".official";
    return 0;
}

int fake_by_addr(const NetAddr &ip, std::string *name) {
    g_lookups.push_back("addr " + addr_text(ip));
    *name = "found.example";
    return 0;
}

class SetupSite : public ::testing::Test {
  protected:
    // Also called by hand from the loop in NumericAddresses, so it must leave a clean start each
    // time it runs.
    void SetUp() override {
        g_set = Settings{};
        g_ftp = FtpState{};
        g_lookups.clear();
        g_resolver = Resolver{.by_name = fake_by_name, .by_addr = fake_by_addr};
    }
    void TearDown() override {
        // The resolver is global; left in place, the fakes would answer for later tests in the
        // same program.
        g_resolver = Resolver{.by_name = system_by_name, .by_addr = system_by_addr};
        g_ftp = FtpState{};
        g_set = Settings{};
    }
    static Site site(const char *host) {
        Site s;
        init_site(&s);
        set_field(s.hostname, host);
        return s;
    }
};

TEST_F(SetupSite, ResetsTheConnectionStateAndAlwaysResolves) {
    // Stale values as an earlier connection could leave them; each must be back at its starting
    // value after the set-up.
    g_ftp.mode = 2;
    g_ftp.system_type = SYS_VMS;
    g_ftp.rest_accepted = true;
    g_ftp.last_rate = 99;
    Site s = site(" \tftp.example.org\n");
    set_field(s.userid, " bob\t");
    set_field(s.pathname, "/pub");
    parse_numeric_addr("192.0.2.1", &s.addr);  // an address from an older host name: never used
    // Port 0 means none given, so default_port, 2121 here, is expected in its place.
    s.port = 0;
    s.flags = SF_PASSIVE;
    g_set.default_port = 2121;
    ASSERT_EQ(Setup_site(s), Outcome::done);
    EXPECT_TRUE(g_ftp.set_up);
    EXPECT_EQ(addr_text(g_ftp.site.addr), "10.0.0.5");
    EXPECT_EQ(g_lookups, (std::vector<std::string>{"name ftp.example.org"}));
    // Blanks around the host and user are trimmed, and the host stays as typed: the resolver's
    // ftp.example.org.official does not replace it.
    EXPECT_STREQ(g_ftp.site.hostname, "ftp.example.org");
    EXPECT_STREQ(g_ftp.site.userid, "bob");
    EXPECT_STREQ(g_ftp.site.pathname, "");
    EXPECT_EQ(g_ftp.site.port, 2121);
    EXPECT_TRUE(g_ftp.passive);
    EXPECT_EQ(g_ftp.mode, -1);
    EXPECT_EQ(g_ftp.system_type, SYS_UNKNOWN);
    EXPECT_FALSE(g_ftp.rest_accepted);
    EXPECT_EQ(g_ftp.last_rate, 0);
    EXPECT_FALSE(g_ftp.connected);
}

TEST_F(SetupSite, NumericAddresses) {
    struct Case {
        const char *host;
        int dns_lookup;
        int rc;
        const char *ip;
        std::vector<std::string> lookups;
    };
    // Text that looks like a dotted address but is not valid fails at once and is not tried as a
    // name, hence the empty look-up lists. With dns_lookup set, a valid address is still used as
    // it is, but its name is asked for.
    const Case cases[] = {
        {"127.0.0.1", 0, 0, "127.0.0.1", {}},  // no look-up of any kind
        {"127.0.0.1", 1, 0, "127.0.0.1", {"addr 127.0.0.1"}},
        {" 10.1.2.3 ", 0, 0, "10.1.2.3", {}},
        {"300.1.1.1", 0, 2, nullptr, {}},  // never turned into another address
        {"1.2.3.4.5", 0, 2, nullptr, {}},
        {"...", 0, 2, nullptr, {}},
        {"::1", 0, 0, "::1", {}},  // IPv6 is numeric too
        {"[::1]", 0, 0, "::1", {}},
        {"[2001:db8::7]:2121", 0, 0, "2001:db8::7", {}},  // as typed into the site dialog
        {"[::1", 0, 0, "10.0.0.5", {"name [::1"}},        // no closing bracket: a name to look up
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.host);
        // The framework runs SetUp once per test, not per row; without this call the look-ups of
        // earlier rows would add up.
        SetUp();
        g_set.dns_lookup = c.dns_lookup;
        // Only zero or not matters in rc; the 2 in the table stands for any failure.
        EXPECT_EQ(Setup_site(site(c.host)), c.rc == 0 ? Outcome::done : Outcome::failed);
        EXPECT_EQ(g_ftp.set_up, c.rc == 0);
        if (c.ip) {
            EXPECT_EQ(addr_text(g_ftp.site.addr), c.ip);
        }
        // The port typed behind the bracket ends up in the site, and the brackets are gone from
        // the host name.
        if (std::string(c.host) == "[2001:db8::7]:2121") {
            EXPECT_EQ(g_ftp.site.port, 2121);
            EXPECT_STREQ(g_ftp.site.hostname, "2001:db8::7");
        }
        EXPECT_EQ(g_lookups, c.lookups);
    }
}

// The site is copied into g_ftp even when the look-up fails, so set_up, not the host name, tells
// whether it can be used.
TEST_F(SetupSite, UnresolvableHostLeavesTheSiteCurrentButNotSetUp) {
    EXPECT_EQ(Setup_site(site("unknown.example")), Outcome::failed);
    EXPECT_FALSE(g_ftp.set_up);
    EXPECT_STREQ(g_ftp.site.hostname, "unknown.example");
    EXPECT_FALSE(g_ftp.site.addr.valid());
}

TEST_F(SetupSite, WithAFirewallOnlyTheFirewallIsResolved) {
    g_set.firewall_type = 3;
    g_set.firewall_host = "fw.example";
    ASSERT_EQ(Setup_site(site("behind.example")), Outcome::done);
    // The site's own name is not looked up here; the address stored for the site is the
    // firewall's.
    EXPECT_EQ(g_lookups, (std::vector<std::string>{"name fw.example"}));
    EXPECT_EQ(addr_text(g_ftp.site.addr), "10.0.0.5");
    g_set.firewall_host = "unknown.example";
    // Fails although the fake would resolve behind.example, since the firewall's name is the one
    // that counts.
    EXPECT_EQ(Setup_site(site("behind.example")), Outcome::failed);
}

}  // namespace
}  // namespace vorn
