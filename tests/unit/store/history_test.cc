// The history file: records, bad lines, the cleaning passes, rewrites and the lists.
#include "store/history.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "ftp/transport.h"
#include "store_fixture.h"

namespace vorn {
namespace {

// Passing 0 for `ip` gives a null pointer, so the address stays as init_site() left it and the
// record carries 0.0.0.0. The trailing defaults describe a visit with no user, no flags and the
// TLS scheme left to the settings.
Site visit(const char *host, const char *ip, int port, const char *path, const char *user = "",
           const char *password = "", int flags = 0, int tls = SITE_TLS_SETTING) {
    Site s;
    init_site(&s);
    set_field(s.hostname, host);
    if (ip != nullptr) parse_numeric_addr(ip, &s.addr);
    s.port = port;
    set_field(s.pathname, path);
    set_field(s.userid, user);
    set_field(s.password, password);
    s.flags = flags;
    s.tls = tls;
    return s;
}

// One record as the Part writes it, for generated files.
std::string rec(int64_t t, const std::string &host, const char *ip, const std::string &path,
                const char *port = "", const char *user = "", const char *pw = "") {
    return std::to_string(t) + "," + host + "," + ip + "," + port + "," + path + "," + user + "," +
           pw + ",,\n";
}

// The kept paths of a site, newest first.
std::vector<std::string> paths_of(int64_t site) {
    // A site holds indexes into g_history.entries rather than entries, so the history under test
    // must be in g_history before this is called, and `site` must be a valid index.
    std::vector<std::string> out;
    for (int64_t i : g_history.sites[site].entries) out.push_back(g_history.entries[i].path);
    return out;
}

using History_ = StoreTest;

const char *const kIp7 = "192.0.2.7";

TEST_F(History_, RecordsInTheFileFormat) {
    // A port equal to this setting is written as an empty field, so 21 disappears from the records
    // below while 2121 and 990 are written out.
    g_set.default_port = 21;
    struct Case {
        Site site;
        int keep;
        const char *line;  // nullptr: the record is not written
    };
    // The anonymous user with the password from the settings leaves both fields empty. For bob,
    // "*" says that a password existed and was withheld, while an empty field says that there was
    // none. Port 0 is written as empty, like the default port.
    const Case kCases[] = {
        {visit("ftp.example.org", kIp7, 21, "/pub", "anonymous", "guest@example.org"), 0,
         "1703437500,ftp.example.org,192.0.2.7,,/pub,,,,\n"},
        {visit("ftp.example.org", 0, 2121, "/in", "bob", "hunter2", SF_PASSIVE | SF_RETRY), 0,
         "1703437500,ftp.example.org,0.0.0.0,2121,/in,bob,*,pr,\n"},
        {visit("h", 0, 0, "", "bob", ""), 0, "1703437500,h,0.0.0.0,,,bob,,,\n"},
        // The address field holds the address as text, IPv6 too.
        {visit("ftp6.example.org", "2001:db8::5", 21, "/pub"), 0,
         "1703437500,ftp6.example.org,2001:db8::5,,/pub,,,,\n"},
        {visit("::1", "::1", 2121, "/"), 0, "1703437500,::1,::1,2121,/,,,,\n"},
        // The TLS scheme is a letter of the flags field, which older readers skip.
        {visit("h", 0, 990, "/", "", "", SF_PASSIVE, SITE_TLS_IMPLICIT), 0,
         "1703437500,h,0.0.0.0,990,/,,,ps,\n"},
        {visit("h", 0, 21, "/", "", "", 0, SITE_TLS_EXPLICIT), 0, "1703437500,h,0.0.0.0,,/,,,e,\n"},
        {visit("h", 0, 21, "/a,b"), 0, nullptr},
        {visit("h", 0, 21, "/a", "bo,b"), 0, nullptr},
        // A directory name with an escape sequence from a hostile server is not written.
        {visit("h", 0, 21, "/a\x1b]0;x\x07"), 0, nullptr},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.site.pathname);
        unlink(g_set.history_file.c_str());
        // record_history() skips a visit that repeats the last one, and that memory lives outside
        // the file. Removing the file alone would let one case influence the next.
        g_history_last = HistoryLast{};
        g_set.keep_passwords = c.keep;
        // A record refused for its contents still returns 0; only the unchanged file shows that it
        // was left out.
        ASSERT_EQ(record_history(c.site), 0);
        EXPECT_EQ(file_text(g_set.history_file), c.line ? c.line : "");
        if (c.line) {
            EXPECT_EQ(mode_of(g_set.history_file), 0600);
            History back;
            parse_history(c.line, &back);
            ASSERT_EQ(back.entries.size(), 1u);
            EXPECT_EQ(back.entries[0].ip, c.site.addr.valid() ? addr_text(c.site.addr) : "");
            EXPECT_EQ(back.entries[0].host, c.site.hostname);
            // The round trip must restore flags and TLS scheme separately although they share one
            // field: "ps" gives SF_PASSIVE and SITE_TLS_IMPLICIT.
            Site again = history_entry_site(back.entries[0]);
            EXPECT_EQ(again.tls, c.site.tls);
            EXPECT_EQ(again.flags, c.site.flags);
        }
    }

    // With keep-passwords on, the password is scrambled and reads back clear.
    unlink(g_set.history_file.c_str());
    // From here the password field holds text that parse_history() can turn back into the
    // password, instead of "*".
    g_set.keep_passwords = 1;
    ASSERT_EQ(record_history(visit("h", 0, 21, "/x", "bob", "hunter2")), 0);
    std::string text = file_text(g_set.history_file);
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
    History h;
    parse_history(text, &h);
    ASSERT_EQ(h.entries.size(), 1u);
    EXPECT_EQ(h.entries[0].password, "hunter2");
}

TEST_F(History_, RecordingSkipsRepeatsAndHonoursActive) {
    Site a = visit("ftp.example.org", kIp7, 21, "/pub");
    ASSERT_EQ(record_history(a), 0);
    ASSERT_EQ(record_history(a), 0);  // the same listing again
    Site b = visit("ftp.example.org", kIp7, 21, "/pub/sub");
    ASSERT_EQ(record_history(b), 0);
    // Only the last recorded visit counts as a repeat, so a, a, b, a leaves three records.
    ASSERT_EQ(record_history(a), 0);  // back again: a new visit
    History h;
    parse_history(file_text(g_set.history_file), &h);
    EXPECT_EQ(h.entries.size(), 3u);

    // A looser file is tightened by the next record; with `active` off nothing is appended.
    ASSERT_EQ(chmod(g_set.history_file.c_str(), 0644), 0);
    // The last record was for a, so b is really appended. A skipped repeat would not show whether
    // appending corrects the mode.
    ASSERT_EQ(record_history(b), 0);
    EXPECT_EQ(mode_of(g_set.history_file), 0600);
    g_set.history_active = 0;
    std::string before = file_text(g_set.history_file);
    // With history off, doing nothing counts as success, so the caller gets 0 and no error to
    // show.
    ASSERT_EQ(record_history(visit("other", 0, 21, "/")), 0);
    EXPECT_EQ(file_text(g_set.history_file), before);

    // Neither a link nor a read-only file is appended to.
    g_set.history_active = 1;
    std::string target = path("target");
    put_file(target, "", 0644);
    g_set.history_file = path("link.hst");
    ASSERT_EQ(symlink(target.c_str(), g_set.history_file.c_str()), 0);
    std::string why;
    // Here the visit should have been recorded and could not be, so the result is 1. The link's
    // target must stay empty as well.
    EXPECT_EQ(record_history(visit("x", 0, 21, "/"), &why), 1);
    EXPECT_EQ(file_text(target), "");
    g_set.history_file = path("ro.hst");
    put_file(g_set.history_file, "", 0400);
    EXPECT_EQ(record_history(visit("y", 0, 21, "/"), &why), 1);
    EXPECT_EQ(file_text(g_set.history_file), "");
}

TEST_F(History_, BadLinesAreSkippedTheRestRead) {
    // A value other than the usual FTP port 21 shows that an empty port field is filled from the
    // setting and not from a constant.
    g_set.default_port = 2121;
    struct Case {
        std::string line;
        bool good;
    };
    const std::string long_host(200, 'h');
    // One carriage return at the end of a line is accepted, but one inside a field spoils the
    // record. The case with a nul byte passes its length, 21, because a string built from the bare
    // literal would end at the nul and test a short record instead.
    const Case kCases[] = {
        {"1,h,0.0.0.0,,/p,,,,", true},
        {"1,h,0.0.0.0,,/p,,,,\r", true},
        {"1,h,0.0.0.0,,/a,b,,,,", false},  // a comma in the path: nine commas
        {"1,h,0.0.0.0,,/p,,,", false},
        {"x,h,0.0.0.0,,/p,,,,", false},
        {",h,0.0.0.0,,/p,,,,", false},
        {"1,,0.0.0.0,,/p,,,,", false},
        {"1,h,300.1.1.1,,/p,,,,", false},
        {"1,h,0.0.0.0,70000,/p,,,,", false},
        {"1," + long_host + ",0.0.0.0,,/p,,,,", false},
        {std::string("1,h,0.0.0.0,,/p\0q,,,,", 21), false},
        {"1,h,0.0.0.0,,/p\rq,,,,", false},
        {"", false},
    };
    std::string text;
    int good = 0;
    // Each case becomes one line, and the expected totals come from the table, so a new case needs
    // no other change.
    for (const Case &c : kCases) {
        text += c.line + "\n";
        good += c.good;
    }
    History h;
    parse_history(text, &h);
    EXPECT_EQ(static_cast<int>(h.entries.size()), good);
    // With 2 good lines out of 13 this expects 11. The empty line counts as bad, but the newline
    // that ends the text does not start another line.
    EXPECT_EQ(h.bad_lines, static_cast<int64_t>(std::size(kCases)) - good);
    ASSERT_FALSE(h.entries.empty());
    EXPECT_EQ(h.entries[0].port, 2121);  // an empty port is default-port

    // The password field: "*" and empty give none; a user-less entry keeps none.
    parse_history(
        "1,h,0.0.0.0,,/a,bob,*,,\n"
        "1,h,0.0.0.0,,/b,,122115120142136158007,,\n"
        "1,h,0.0.0.0,,/c,bob,122115120142136158007,fp,\n"
        "1,h,0.0.0.0,,/d,bob,001000,,\n",
        &h);
    // The same History held two entries from the parse above. Exactly four now means that
    // parse_history() replaces the contents and does not add to them.
    ASSERT_EQ(h.entries.size(), 4u);
    EXPECT_EQ(h.entries[0].password, "");
    EXPECT_TRUE(h.entries[0].password_withheld);
    EXPECT_EQ(h.entries[1].password, "");
    EXPECT_EQ(h.entries[2].password, "secret");
    // Each letter of the field sets its own flag: "f" gives SF_SKIP_FWLOGIN and "p" gives
    // SF_PASSIVE.
    EXPECT_EQ(h.entries[2].flags, SF_SKIP_FWLOGIN | SF_PASSIVE);
    EXPECT_EQ(h.entries[3].password, "");  // a control character is never sent
    // Three of the four entries end up without a password, yet only one counts as dropped.
    EXPECT_EQ(h.dropped_passwords, 1);
}

TEST_F(History_, CleaningPasses) {
    // The limits are low enough for small inputs to cross them: 51 directories against 50, and
    // five sites against three.
    g_set.persite_watermark = 50;
    g_set.sites_watermark = 3;
    struct Case {
        const char *name;
        std::string text;
        std::vector<std::vector<std::string>> sites;  // kept paths per site, newest site first
    };
    std::string many;
    // Times run from 1000 to 1050, so /d0 is the oldest and the one that must go; the expected
    // list runs from /d50 down to /d1.
    for (int i = 0; i < 51; i++) many += rec(1000 + i, "big", "0.0.0.0", "/d" + std::to_string(i));
    std::vector<std::string> newest50;
    for (int i = 50; i >= 1; i--) newest50.push_back("/d" + std::to_string(i));
    std::string five_sites;
    for (int i = 0; i < 5; i++)
        five_sites += rec(1000 + i, "s" + std::to_string(i), "0.0.0.0", "/");
    // In the case with two names for one address, /one is visited at times 1 and 3. The later
    // visit wins, which puts /one before /two. In the case before it, b keeps its empty path
    // because it has no other entry.
    const Case kCases[] = {
        {"the same directory twice gives one entry",
         rec(1, "a", "0.0.0.0", "/pub") + rec(2, "a", "0.0.0.0", "/pub"),
         {{"/pub"}}},
        {"a connect without a path goes when the site has a path",
         rec(1, "a", "0.0.0.0", "") + rec(2, "a", "0.0.0.0", "/x") + rec(3, "b", "0.0.0.0", ""),
         {{""}, {"/x"}}},
        {"same address, other name: one site",
         rec(1, "a.example", "192.0.2.7", "/one") + rec(2, "b.example", "192.0.2.7", "/two") +
             rec(3, "b.example", "192.0.2.7", "/one"),
         {{"/one", "/two"}}},
        {"unknown addresses are no match",
         rec(1, "a", "0.0.0.0", "/") + rec(2, "b", "0.0.0.0", "/"),
         {{"/"}, {"/"}}},
        {"the 51st newest directory of a site goes", many, {newest50}},
        {"beyond sites-watermark the oldest sites go", five_sites, {{"/"}, {"/"}, {"/"}}},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        History h;
        parse_history(c.text, &h);
        clean_history(&h);
        // paths_of() reads the global history, so the cleaned copy has to be put there first.
        g_history = h;
        ASSERT_EQ(g_history.sites.size(), c.sites.size());
        for (size_t s = 0; s < c.sites.size(); s++) EXPECT_EQ(paths_of(s), c.sites[s]);
    }
    // These checks use what the last case of the loop left in g_history, so the five-site case
    // must stay last in the table. Of s0 to s4, the three newest remain: s4, s3, s2.
    EXPECT_EQ(g_history.sites[0].host, "s4");
    EXPECT_EQ(g_history.sites[2].host, "s2");

    // The newest visit of a directory is the one kept, and the file's end is read too.
    g_set.entries_watermark = 4;
    std::string text;
    // /old0 to /old9 get times 100 to 109, and /old3 comes again at 200. With room for four
    // entries, /old3 leads, followed by /old9, /old8 and /old7.
    for (int i = 0; i < 10; i++) text += rec(100 + i, "h", "0.0.0.0", "/old" + std::to_string(i));
    text += rec(200, "h", "0.0.0.0", "/old3");
    History h;
    parse_history(text, &h);
    clean_history(&h);
    g_history = h;
    ASSERT_EQ(g_history.sites.size(), 1u);
    EXPECT_EQ(paths_of(0), (std::vector<std::string>{"/old3", "/old9", "/old8", "/old7"}));
    // The path alone would not tell which of the two visits to /old3 was kept; the time does, 200
    // and not 103.
    EXPECT_EQ(g_history.entries[g_history.sites[0].entries[0]].time, 200);
}

TEST_F(History_, AHundredThousandRecordsOpenAtOnce) {
    g_set.persite_watermark = 500;
    g_set.entries_watermark = 5000;
    std::string text;
    // 997 and 1500 share no factor, so no host and directory pair repeats within 100000 records,
    // and duplicate removal cannot shrink the work. A host gets at most 101 records, well below
    // the limit of 500 per site.
    for (int i = 0; i < 100000; i++) {
        int site = i % 997;
        text += rec(1000000 + i, "host" + std::to_string(site) + ".example", "0.0.0.0",
                    "/dir" + std::to_string(i % 1500));
    }
    put_file(g_set.history_file, text);
    // The clock starts after the file is on disk, so only reading and cleaning are timed.
    auto t0 = std::chrono::steady_clock::now();
    std::string why;
    ASSERT_EQ(read_history(&why), 0) << why;
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(secs, 10.0);  // well under a second even with the sanitizers; pairwise takes minutes
    EXPECT_EQ(history_entry_count(), 5000);
    // The newest record, number 99999, must head the newest site after the cut to 5000.
    EXPECT_EQ(g_history.entries[g_history.sites[0].entries[0]].time, 1000000 + 99999);
}

TEST_F(History_, HandWrittenFileReopensTheRightSite) {
    // The fixture is copied into the test's own directory because write_history() below replaces
    // the file.
    put_file(g_set.history_file, fixture_text("hand.hst"), 0644);
    std::string why;
    ASSERT_EQ(read_history(&why), 0) << why;
    EXPECT_EQ(g_history.bad_lines, 1);  // the record with a comma in its path
    ASSERT_EQ(g_history.sites.size(), 2u);
    EXPECT_EQ(g_history.sites[0].host, "files.example.net");
    EXPECT_EQ(paths_of(0), (std::vector<std::string>{"/incoming/new", "/incoming"}));
    EXPECT_EQ(paths_of(1), (std::vector<std::string>{"/pub", "/pub/linux"}));
    EXPECT_EQ(history_entry_count(), 4);
    EXPECT_EQ(history_site_of_host("ftp.example.org"), 1);

    // The search ignores case and returns indexes into g_history.entries. Here the older /incoming
    // comes before /incoming/new, the reverse of the order in the site list.
    std::vector<int64_t> found = find_history("INCOMING");
    ASSERT_EQ(found.size(), 2u);
    Site s = history_entry_site(g_history.entries[found[1]]);
    EXPECT_STREQ(s.hostname, "files.example.net");
    EXPECT_EQ(s.port, 2121);
    EXPECT_STREQ(s.pathname, "/incoming/new");
    EXPECT_STREQ(s.userid, "bob");
    EXPECT_STREQ(s.password, "secret");
    EXPECT_EQ(s.flags, SF_RETRY);
    EXPECT_EQ(addr_text(s.addr), "198.51.100.4");

    // The site line shows the time of the site's newest visit. 1700000600 is 22:23 in UTC, the
    // zone set by the fixture.
    EXPECT_EQ(history_site_line(g_history.sites[0]),
              " 14/11/23 22:23  files.example.net (198.51.100.4) ");
    // The port appears only when it is not the default: this line has :2121, the next one checked
    // has none.
    EXPECT_EQ(history_entry_line(g_history.entries[g_history.sites[0].entries[0]]),
              "14/11/23 22:23 bob* r :2121/incoming/new");
    EXPECT_EQ(history_entry_line(g_history.entries[g_history.sites[1].entries[1]]),
              "14/11/23 22:16   p /pub/linux");

    // The cleaned file, with passwords off: no password left in it, and 0600.
    ASSERT_EQ(write_history(&why), 0) << why;
    std::string text = file_text(g_set.history_file);
    // The file runs from oldest to newest, opposite to the lists, so later visits can be appended.
    // The bad line is gone after the rewrite.
    EXPECT_EQ(text,
              "1700000200,ftp.example.org,192.0.2.7,,/pub/linux,,,p,\n"
              "1700000300,files.example.net,198.51.100.4,2121,/incoming,bob,*,,\n"
              "1700000400,ftp.example.org,192.0.2.7,,/pub,,,,\n"
              "1700000600,files.example.net,198.51.100.4,2121,/incoming/new,bob,*,r,\n");
    EXPECT_EQ(mode_of(g_set.history_file), 0600);
}

TEST_F(History_, FindListsHostMatchesThenPathMatches) {
    g_history.entries = {
        {.host = "word.example", .path = "/word"},
        {.host = "x", .path = "/Word/y"},
        {.host = "z", .path = "/", .removed = true},
    };
    // Entry 0 matches by host and again by path, so it is listed twice: once in the host pass, and
    // once ahead of entry 1 in the path pass.
    EXPECT_EQ(find_history("word"), (std::vector<int64_t>{0, 0, 1}));
}

TEST_F(History_, DeletionsAndRewrites) {
    std::string text =
        rec(1, "a", "0.0.0.0", "/1") + rec(2, "a", "0.0.0.0", "/2") + rec(3, "b", "0.0.0.0", "/3");
    put_file(g_set.history_file, text);
    std::string why;
    EXPECT_EQ(write_history(&why), 1);  // a history never read would empty the file
    EXPECT_EQ(file_text(g_set.history_file), text);
    ASSERT_EQ(read_history(&why), 0);
    ASSERT_EQ(g_history.sites.size(), 2u);  // b, then a
    // The three results differ: 0 when the entry went and the site stays, -1 when the index is out
    // of range and nothing changed, 1 when the site went too.
    EXPECT_EQ(delete_history_entry(1, 0), 0);
    EXPECT_EQ(delete_history_entry(1, 5), -1);
    EXPECT_EQ(delete_history_entry(1, 0), 1);  // a's last entry: the site goes
    ASSERT_EQ(g_history.sites.size(), 1u);
    EXPECT_TRUE(g_history.changed);

    // Another vorn appends while the list is open: its record survives the rewrite.
    ASSERT_EQ(record_history(visit("c", 0, 21, "/new")), 0);
    ASSERT_EQ(write_history(&why), 0) << why;
    // The deleted records of a were still in the file, and c was never in the list. The rewrite
    // has to drop the former and keep the latter.
    EXPECT_EQ(file_text(g_set.history_file),
              rec(3, "b", "0.0.0.0", "/3") + rec(1703437500, "c", "0.0.0.0", "/new"));
    // ... and a second rewrite keeps it as well.
    EXPECT_EQ(delete_history_site(0), 0);
    EXPECT_EQ(delete_history_site(0), 1);
    ASSERT_EQ(write_history(&why), 0) << why;
    EXPECT_EQ(file_text(g_set.history_file), rec(1703437500, "c", "0.0.0.0", "/new"));

    // A rewrite that fails leaves the old file as it was.
    const std::string before = file_text(g_set.history_file);
    // The added entry makes the rewrite differ from the file on disk, so a partly successful write
    // would show in the comparison below.
    g_history.entries.push_back({.time = 9, .host = "d", .path = "/"});
    // The stub fails as a full disk does, with -1 and errno set, and the reason must reach the
    // caller through `why`.
    g_store_io.write = [](int, const void *, size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    };
    EXPECT_EQ(write_history(&why), 1);
    EXPECT_NE(why.find("No space"), std::string::npos) << why;
    EXPECT_EQ(file_text(g_set.history_file), before);

    // A missing file is an empty history; a directory in its place cannot be read.
    g_store_io.write = ::write;
    release_history();
    unlink(g_set.history_file.c_str());
    ASSERT_EQ(read_history(&why), 0);
    EXPECT_TRUE(g_history.sites.empty());
    // The file was removed above, so its name is free for a directory. Unlike a missing file, this
    // must be reported as an error.
    ASSERT_EQ(mkdir(g_set.history_file.c_str(), 0700), 0);
    EXPECT_EQ(read_history(&why), 1);
}

}  // namespace
}  // namespace vorn
