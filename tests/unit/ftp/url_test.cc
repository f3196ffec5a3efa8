// FTP URLs to Site records and back.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../common/catalogue.h"
#include "ftp/site.h"

namespace vorn {
namespace {

struct ParseCase {
    const char *url;
    int rc;
    const char *host;
    const char *user;
    const char *pass;
    int port;
    const char *path;
};

const ParseCase kParseCases[] = {
    {"ftp://user:pw@host:2121/pub/file", 0, "host", "user", "pw", 2121, "/pub/file"},
    {"ftp://user:pw@host/pub/file", 0, "host", "user", "pw", 21, "/pub/file"},
    {"host", 0, "host", "", "", 21, ""},
    {"@host", 0, "host", "", "", 21, ""},                // empty login: anonymous later
    {"host/a@b", 0, "host", "", "", 21, "/a@b"},         // '@' after the first '/' is path
    {"u@h/x@y", 0, "h", "u", "", 21, "/x@y"},            // the first '@' ends the login
    {"u:p:q@h", 0, "h", "u", "p:q", 21, ""},             // the first ':' splits the login
    {"FTP://host", 0, "FTP", "", "", 21, "//host"},      // the prefix is case-sensitive
    {"host:\\pub\\x", 0, "host", "", "", 21, "/pub/x"},  // back-slashes become slashes
    {"host:2121:pub", 0, "host", "", "", 2121, "pub"},   // a second ':' is skipped
    {"host:2121/pub", 0, "host", "", "", 2121, "/pub"},
    {"host:pub", 0, "host", "", "", 21, "pub"},            // relative path, default port
    {"host:99999999/x", 0, "host", "", "", 999999, "/x"},  // out of range, never wrapped
    {"", 1, "", "", "", 21, ""},
    {"ftp://", 1, "", "", "", 21, ""},
    {"user@", 1, "", "user", "", 21, ""},
    {"ftp:///pub", 1, "", "", "", 21, "/pub"},
    {"ftp://[::1]:2121/pub", 0, "::1", "", "", 2121, "/pub"},  // IPv6 in brackets
    {"ftp://u:p@[2001:db8::1]/x", 0, "2001:db8::1", "u", "p", 21, "/x"},
    {"[::1]", 0, "::1", "", "", 21, ""},
    {"[::1]:pub", 0, "::1", "", "", 21, "pub"},
    {"ftp://[::1/pub", 0, "[", "", "", 21, ":1/pub"},  // no closing bracket: read as ever
};

TEST(ParseUrl, Table) {
    for (const ParseCase &c : kParseCases) {
        SCOPED_TRACE(c.url);
        Site s;
        EXPECT_EQ(parse_url(c.url, &s), c.rc);
        EXPECT_STREQ(s.hostname, c.host);
        EXPECT_STREQ(s.userid, c.user);
        EXPECT_STREQ(s.password, c.pass);
        EXPECT_EQ(s.port, c.port);
        EXPECT_STREQ(s.pathname, c.path);
        EXPECT_FALSE(s.addr.valid());
        EXPECT_EQ(s.flags, 0);
    }
}

TEST(ParseUrl, OverlongPartsAreCutToTheirFields) {
    std::string url = std::string(40, 'u') + ":" + std::string(40, 'p') + "@" +
                      std::string(200, 'h') + "/" + std::string(2000, 'd');
    Site s;
    EXPECT_EQ(parse_url(url, &s), 0);
    EXPECT_EQ(std::string(s.userid), std::string(31, 'u'));
    EXPECT_EQ(std::string(s.password), std::string(31, 'p'));
    EXPECT_EQ(std::string(s.hostname), std::string(127, 'h'));
    EXPECT_EQ(std::string(s.pathname).size(), 1023u);
}

Site make_site(const char *user, const char *pass, int port, const char *path) {
    Site s;
    init_site(&s);
    set_field(s.hostname, "h");
    set_field(s.userid, user);
    set_field(s.password, pass);
    set_field(s.pathname, path);
    s.port = port;
    return s;
}

TEST(ComposeUrl, Table) {
    struct Case {
        Site site;
        const char *file;
        bool with_password;
        const char *url;
    };
    const Case cases[] = {
        {make_site("anonymous", "me@x", 21, "/pub"), "a b", true, "ftp://h/pub/a%20b"},
        {make_site("FTP", "me@x", 21, "/pub"), "", true, "ftp://h/pub/"},
        {make_site("", "", 21, ""), "f", false, "ftp://h/f"},
        {make_site("bob", "pw", 2121, "/x"), "", false, "ftp://bob@h:2121/x/"},
        {make_site("bob", "pw", 2121, "/x"), "", true, "ftp://bob:pw@h:2121/x/"},
        {make_site("bob", "", 21, "/x"), "y", true, "ftp://bob@h/x/y"},
        {make_site("anonymous", "", 21, "/"), "x", false, "ftp://h//x"},
        {make_site("anonymous", "", 21, "pub"), "a#b", false, "ftp://h/pub/a%23b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(compose_url(c.site, c.file, c.with_password), c.url);
    }
}

TEST(UrlEncode, ReservedAndOutsideBytes) {
    EXPECT_EQ(url_encode(";?:@&=+ \"#%<>"), "%3B%3F%3A%40%26%3D%2B%20%22%23%25%3C%3E");
    EXPECT_EQ(url_encode("a-Z_0.~/!"), "a-Z_0.~/!");
    EXPECT_EQ(url_encode(std::string("\x1f\x7f\xe9\x80", 4)), "%1F%7F%E9%80");
    EXPECT_EQ(url_encode(std::string(1, '\0')), "%00");
}

TEST(UserUrl, AsPeopleWriteThem) {
    struct Case {
        const char *url;
        int rc;
        const char *user, *pass, *host;
        int port;
        const char *path;
        int flags;
    };
    const Case kCases[] = {
        {"ftp://my%20user:p%40ss%3Aw@host/wonder%20land/my%20file.txt", URL_OK, "my user", "p@ss:w",
         "host", 21, "/wonder land/my file.txt", 0},
        {"FTP://host/pub", URL_OK, "", "", "host", 21, "/pub", 0},  // the scheme in any case
        {"host:2121/pub", URL_OK, "", "", "host", 2121, "/pub", 0},
        {"ftp://host/100%", URL_OK, "", "", "host", 21, "/100%", 0},  // no escape: kept
        {"ftp://host/%zz%4", URL_OK, "", "", "host", 21, "/%zz%4", 0},
        {"ftp://host/%2Fpub/x", URL_OK, "", "", "host", 21, "/pub/x", SF_ROOT_PATH},
        {"ftp://host/%2fetc", URL_OK, "", "", "host", 21, "/etc", SF_ROOT_PATH},
        {"ftp://u@[::1]:2121/pub", URL_OK, "u", "", "::1", 2121, "/pub", 0},
        {"ftp://[fe80::1]/", URL_OK, "", "", "fe80::1", 21, "/", 0},
        {"FTPS://host/pub", URL_OK, "", "", "host", 990, "/pub", 0},
        {"ftpes://u:p%20w@host/pub", URL_OK, "u", "p w", "host", 21, "/pub", 0},
        {"SFTP://u@host/", URL_SCHEME, "", "", "", 21, "", 0},
        {"ftp://host/a%0D%0ADELE%20x", URL_CONTROL, "", "", "host", 21, nullptr, 0},
        {"ftp://u%0A:p@host/", URL_CONTROL, nullptr, "p", "host", 21, "/", 0},
        {"ftp://host/a%00b", URL_CONTROL, "", "", "host", 21, nullptr, 0},
        {"ftp:///pub", URL_NO_HOST, "", "", "", 21, "/pub", 0},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.url);
        Site s;
        std::string why;
        EXPECT_EQ(parse_user_url(c.url, &s, &why), c.rc);
        EXPECT_EQ(why.empty(), c.rc == URL_OK || c.rc == URL_NO_HOST) << why;
        if (c.user) {
            EXPECT_STREQ(s.userid, c.user);
        }
        EXPECT_STREQ(s.password, c.pass);
        EXPECT_STREQ(s.hostname, c.host);
        EXPECT_EQ(s.port, c.port);
        if (c.path) {
            EXPECT_STREQ(s.pathname, c.path);
        }
        EXPECT_EQ(s.flags, c.flags);
    }
    Site s;
    std::string why;
    ASSERT_EQ(load_english_catalogue(&why), 0) << why;
    EXPECT_EQ(parse_user_url("sftp://host/", &s, &why), URL_SCHEME);
    EXPECT_EQ(why, "sftp:// is not supported yet");
    ASSERT_EQ(parse_user_url("ftps://host/", &s, &why), URL_OK);
    EXPECT_EQ(s.tls, SITE_TLS_IMPLICIT);
    ASSERT_EQ(parse_user_url("ftpes://host/", &s, &why), URL_OK);
    EXPECT_EQ(s.tls, SITE_TLS_EXPLICIT);
}

// Nothing is cut silently, and a port is what was typed or refused.
TEST(UserUrl, OverLongPartsAndPortsOutOfRangeAreRefused) {
    std::string why;
    ASSERT_EQ(load_english_catalogue(&why), 0) << why;
    struct Case {
        std::string url;
        int rc;
        const char *said;
    };
    const Case kCases[] = {
        {"ftp://" + std::string(31, 'u') + ":" + std::string(31, 'p') + "@h/", URL_OK, ""},
        {"ftp://" + std::string(32, 'u') + "@h/", URL_TOO_LONG, "longer than vorn keeps"},
        {"ftp://u:" + std::string(40, 'p') + "@h/", URL_TOO_LONG, "longer than vorn keeps"},
        {"ftp://u:%41%41" + std::string(30, 'p') + "@h/", URL_TOO_LONG, "longer"},  // 32 decoded
        {"ftp://h/" + std::string(1100, 'd') + "/f", URL_TOO_LONG, "path 1023"},
        {"ftp://h:99999/f", URL_BAD_PORT, "Port 99999 is out of range"},
        {"ftp://h:65557/f", URL_BAD_PORT, "Port 65557"},
        {"ftp://h:65535/f", URL_OK, ""},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.url.substr(0, 60));
        Site s;
        why.clear();
        EXPECT_EQ(parse_user_url(c.url, &s, &why), c.rc);
        EXPECT_NE(why.find(c.said), std::string::npos) << why;
        EXPECT_EQ(why.find(std::string(40, 'p')), std::string::npos)
            << "no password in the message";
    }
}

TEST(UserUrl, ComposedUrlsReadBackAsTheSameSite) {
    struct Case {
        const char *user, *pass, *host;
        int port;
        const char *dir, *file;
        int flags;
    };
    const Case kCases[] = {
        {"me@example.org", "p:w@d%", "host", 21, "/my dir", "my file.txt", 0},
        {"a:b", "", "host", 2121, "/pub", "x#y?z", 0},
        {"bob", "secret", "::1", 2121, "/pub", "f", 0},
        {"bob", "pw", "host", 21, "/etc", "passwd", SF_ROOT_PATH},
        {"bob", "pw", "host", 21, "", "", 0},
    };
    for (const Case &c : kCases) {
        Site in;
        init_site(&in);
        set_field(in.userid, c.user);
        set_field(in.password, c.pass);
        set_field(in.hostname, c.host);
        in.port = c.port;
        set_field(in.pathname, c.dir);
        in.flags = c.flags;
        std::string url = compose_url(in, c.file, true);
        SCOPED_TRACE(url);
        Site out;
        std::string why;
        int rc = parse_user_url(url, &out, &why);
        EXPECT_EQ(rc, URL_OK) << why;
        EXPECT_STREQ(out.userid, c.user);
        EXPECT_STREQ(out.password, c.pass);
        EXPECT_STREQ(out.hostname, c.host);
        EXPECT_EQ(out.port, c.port);
        std::string path = std::string(c.dir) + (c.dir[0] ? "/" : "/") + c.file;
        EXPECT_EQ(out.pathname, path);
        EXPECT_EQ(out.flags, c.flags);
    }
}

TEST(SiteFlags, TableMatchesTheFlagBits) {
    int seen = 0;
    for (const SiteFlagDef &f : kSiteFlags) {
        EXPECT_EQ(seen & f.bit, 0) << f.name;
        seen |= f.bit;
    }
    EXPECT_EQ(seen, SF_SKIP_FWLOGIN | SF_PASSIVE | SF_RETRY);
    EXPECT_EQ(kSiteFlags[0].letter, 'f');
    EXPECT_EQ(kSiteFlags[1].letter, 'p');
    EXPECT_EQ(kSiteFlags[2].letter, 'r');
}

TEST(Url, ShownWithoutThePassword) {
    EXPECT_EQ(url_shown("ftp://bob:s3cret@h/pub/"), "ftp://bob:*@h/pub/");
    EXPECT_EQ(url_shown("ftp://bob@h/p:q@r"), "ftp://bob@h/p:q@r");
    EXPECT_EQ(url_shown("h:21/x"), "h:21/x");
    EXPECT_EQ(url_shown("ftps://u:p@h/"), "ftps://u:*@h/");
    EXPECT_EQ(url_shown("ftpes://u:pw@[::1]:2121/"), "ftpes://u:*@[::1]:2121/");
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

// The scheme says how the site is encrypted and, for ftps://, which port is the default.
TEST(ParseUrl, TlsSchemes) {
    struct Case {
        const char *url;
        int tls;
        int port;
        const char *host;
        const char *back;  // compose_url of the result
    };
    const Case cases[] = {
        {"ftps://h/pub", SITE_TLS_IMPLICIT, 990, "h", "ftps://h/pub/"},
        {"ftps://h:2990/x", SITE_TLS_IMPLICIT, 2990, "h", "ftps://h:2990/x/"},
        {"ftps://h:21/x", SITE_TLS_IMPLICIT, 21, "h", "ftps://h:21/x/"},
        {"ftpes://u@h/pub", SITE_TLS_EXPLICIT, 21, "h", "ftpes://u@h/pub/"},
        {"ftp://h/pub", SITE_TLS_SETTING, 21, "h", "ftp://h/pub/"},
        {"FTPS://h", SITE_TLS_SETTING, 21, "FTPS", nullptr},  // case-sensitive as ftp://
        {"ftps://[::1]:2990/x", SITE_TLS_IMPLICIT, 2990, "::1", "ftps://[::1]:2990/x/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        Site s;
        ASSERT_EQ(parse_url(c.url, &s), 0);
        EXPECT_EQ(s.tls, c.tls);
        EXPECT_EQ(s.port, c.port);
        EXPECT_STREQ(s.hostname, c.host);
        if (c.back) {
            EXPECT_EQ(compose_url(s, "", false), c.back);
        }
    }
}

}  // namespace
}  // namespace vorn
