// The bookmarks file: lines, round trips, passwords, the scramble, the tables and bad input.
#include "store/bookmarks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "store_fixture.h"

namespace vorn {
namespace {

Site make_site(const char *host, int port, const char *path, const char *user = "",
               const char *password = "", int flags = 0, const char *desc = "") {
    Site s;
    init_site(&s);
    set_field(s.hostname, host);
    s.port = port;
    set_field(s.pathname, path);
    set_field(s.userid, user);
    set_field(s.password, password);
    s.flags = flags;
    set_field(s.description, desc);
    return s;
}

using Bookmarks_ = StoreTest;

TEST_F(Bookmarks_, LinesInEveryLoginForm) {
    struct Case {
        const char *line;
        const char *host, *path, *user, *password, *desc;
        int port, flags;
        bool dropped;
    };
    const Case kCases[] = {
        {"host:/pub : *//fp : Mirror", "host", "/pub", "", "", "Mirror", 21, 3, false},
        {"host:/pub : ftp : x", "host", "/pub", "ftp", "", "x", 21, 0, false},
        {"host:/pub : u/122115120142136158007/r : x", "host", "/pub", "u", "secret", "x", 21, 4,
         false},
        {"host:/pub : u/615356109624366136500 : x", "host", "/pub", "u", "secret", "x", 21, 0,
         false},  // one '/': all after it is the password field
        {"host:/pub : u/pw/ : x", "host", "/pub", "u", "", "x", 21, 0, true},
        {"host:/pub : u/*/ : x", "host", "/pub", "u", "", "x", 21, 0, false},
        {"host:/pub : u/001000/ : x", "host", "/pub", "u", "", "x", 21, 0, true},  // a control
        {"host:2121/pub : */ : Desc : with : colons", "host", "/pub", "", "",
         "Desc : with : colons", 2121, 0, false},
        {"host:2121:rel : */ :", "host", "rel", "", "", "", 2121, 0, false},
        {"host:rel : */ :", "host", "rel", "", "", "", 21, 0, false},
        {"host: : */ :", "host", "", "", "", "", 21, 0, false},
        {"  host:/p  :  */  :  d  \r", "host", "/p", "", "", "d", 21, 0, false},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.line);
        Site s;
        bool dropped = false;
        ASSERT_EQ(parse_bookmark_line(c.line, &s, &dropped), 0);
        EXPECT_STREQ(s.hostname, c.host);
        EXPECT_STREQ(s.pathname, c.path);
        EXPECT_STREQ(s.userid, c.user);
        EXPECT_STREQ(s.password, c.password);
        EXPECT_STREQ(s.description, c.desc);
        EXPECT_EQ(s.port, c.port);
        EXPECT_EQ(s.flags, c.flags);
        EXPECT_FALSE(s.addr.valid());
        EXPECT_EQ(dropped, c.dropped);
    }
}

TEST_F(Bookmarks_, BadLinesAreRefused) {
    const std::string long_host(130, 'h');
    const std::string long_user(40, 'u');
    const std::string long_path = "/" + std::string(1100, 'p');
    const std::string kLines[] = {
        "host:/pub",                             // no separator
        "host:/pub : */",                        // no second separator
        ":/pub : */ : x",                        // no host
        long_host + ":/pub : */ : x",            // a host the Site cannot hold
        "host:" + long_path + " : */ : x",       // a directory the Site cannot hold
        "host:/pub : " + long_user + "// : x",   // a user id the Site cannot hold
        "host:99999/pub : */ : x",               // no such port
        std::string("host:/p\0b : */ : x", 18),  // NUL
        "host:/a\rb : */ : x",                   // a CR inside the line
        "host:/a\x1b[2Jb : */ : x",              // an escape sequence
        "my host:/x : */ : d",                   // kept, it could not be written back
    };
    for (const std::string &line : kLines) {
        SCOPED_TRACE(line.substr(0, 40));
        Site s;
        EXPECT_EQ(parse_bookmark_line(line, &s), 1);
    }
}

TEST_F(Bookmarks_, EverySiteReadsBackAsWritten) {
    g_set.enable_passwords_in_bookmarks = 1;
    g_set.default_port = 2121;
    const Site kSites[] = {
        make_site("ftp.example.org", 21, "/pub", "", "", 0, "Mirror : of : things"),
        make_site("ftp.example.org", 2121, "/pub", "bob", "s3cr:t/x", 7, "default-port, not 21"),
        make_site("ftp.example.org", 990, "", "alice", "", SF_PASSIVE, ""),
        make_site("10.0.0.5", 21, "123abc", "", "", 0, "a directory like a port"),
        make_site("10.0.0.5", 4021, "rel/dir", "u", "p\xc3\xa4ss", 0, "UTF-8 password"),
        make_site("h", 21, "/a:b/c d", "u:x", "", SF_RETRY, "d"),
        make_site("ftp", 21, "//h", "", "", 0, "not the URL ftp://h"),
        make_site("h", 21, "/a :b", "", "", 0, ""),
    };
    Bookmarks b;
    b.folders.push_back({"First", {kSites, kSites + 3}});
    b.folders.push_back({"Second [with] brackets", {kSites + 3, kSites + 8}});
    b.folders.push_back({"Empty", {}});
    std::string text = format_bookmarks(b);
    // The port equal to default-port is written out: the reader takes 21 for none.
    EXPECT_NE(text.find("ftp.example.org:2121/pub : bob/"), std::string::npos) << text;
    Bookmarks back;
    parse_bookmarks(text, &back);
    EXPECT_TRUE(back.bad_lines.empty());
    ASSERT_EQ(back.folders.size(), 3u);
    for (size_t f = 0; f < 3; f++) {
        EXPECT_EQ(back.folders[f].name, b.folders[f].name);
        ASSERT_EQ(back.folders[f].marks.size(), b.folders[f].marks.size());
        for (size_t i = 0; i < b.folders[f].marks.size(); i++) {
            const Site &w = b.folders[f].marks[i], &r = back.folders[f].marks[i];
            SCOPED_TRACE(format_bookmark_line(w));
            EXPECT_STREQ(r.hostname, w.hostname);
            EXPECT_EQ(r.port, w.port);
            EXPECT_STREQ(r.pathname, w.pathname);
            EXPECT_STREQ(r.userid, w.userid);
            EXPECT_STREQ(r.password, w.password);
            EXPECT_EQ(r.flags, w.flags);
            EXPECT_STREQ(r.description, w.description);
        }
    }
    // The explanation comes first and is all comments.
    EXPECT_EQ(text.rfind("; ", 0), 0u);
}

TEST_F(Bookmarks_, SchemesAndIpv6AddressesReadBackAsWritten) {
    struct Case {
        const char *host;
        int port, tls;
        const char *path, *location;
    };
    const Case kCases[] = {
        // Plain sites with a host name keep the form files have always had.
        {"ftp.example.org", 21, SITE_TLS_SETTING, "/pub", "ftp.example.org:/pub"},
        {"ftp.example.org", 2121, SITE_TLS_SETTING, "rel", "ftp.example.org:2121:rel"},
        {"ftps", 21, SITE_TLS_SETTING, "//h", "ftps:21//h"},  // not the URL ftps://h
        {"ftp.example.org", 21, SITE_TLS_EXPLICIT, "/pub", "ftpes://ftp.example.org:/pub"},
        {"ftp.example.org", 2121, SITE_TLS_EXPLICIT, "", "ftpes://ftp.example.org:2121:"},
        {"ftp.example.org", 990, SITE_TLS_IMPLICIT, "/pub", "ftps://ftp.example.org:/pub"},
        // After ftps:// a location without a port reads as 990, so 21 must be written.
        {"ftp.example.org", 21, SITE_TLS_IMPLICIT, "/pub", "ftps://ftp.example.org:21/pub"},
        {"h", 990, SITE_TLS_IMPLICIT, "123abc", "ftps://h:990:123abc"},
        // A line that began with the bracket would be a folder: IPv6 takes a scheme.
        {"::1", 2121, SITE_TLS_SETTING, "/pub", "ftp://[::1]:2121/pub"},
        {"2001:db8::5", 21, SITE_TLS_SETTING, "", "ftp://[2001:db8::5]:"},
        {"2001:db8::5", 21, SITE_TLS_EXPLICIT, "/a:b", "ftpes://[2001:db8::5]:/a:b"},
        {"fe80::1%eth0", 990, SITE_TLS_IMPLICIT, "/x", "ftps://[fe80::1%eth0]:/x"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.location);
        Site w = make_site(c.host, c.port, c.path, "bob", "", SF_PASSIVE, "d");
        w.tls = c.tls;
        ASSERT_EQ(bookmark_unwritable(w), "");
        std::string line = format_bookmark_line(w);
        EXPECT_EQ(line, std::string(c.location) + " : bob//p : d");
        Bookmarks b;
        b.folders.push_back({"F", {w}});
        Bookmarks back;
        parse_bookmarks(format_bookmarks(b), &back);
        ASSERT_TRUE(back.bad_lines.empty());
        ASSERT_EQ(back.folders.size(), 1u);
        ASSERT_EQ(back.folders[0].marks.size(), 1u);
        const Site &r = back.folders[0].marks[0];
        EXPECT_STREQ(r.hostname, c.host);
        EXPECT_EQ(r.port, c.port);
        EXPECT_EQ(r.tls, c.tls);
        EXPECT_STREQ(r.pathname, c.path);
        EXPECT_STREQ(r.userid, "bob");
        EXPECT_EQ(r.flags, SF_PASSIVE);
    }
    // Only an IPv6 address goes in brackets; a scheme-less bracket is a folder.
    for (const char *host : {"[::1]", "::1]", "::1%a]", "a:b", "::g"}) {
        SCOPED_TRACE(host);
        EXPECT_NE(bookmark_unwritable(make_site(host, 21, "/")), "");
    }
    Bookmarks folder;
    parse_bookmarks("[::1]:/pub : */ : x\n", &folder);
    ASSERT_EQ(folder.folders.size(), 1u);
    EXPECT_TRUE(folder.folders[0].marks.empty());
}

TEST_F(Bookmarks_, PasswordsReachTheFileOnlyWhenAllowed) {
    Bookmarks b;
    b.folders.push_back({"F",
                         {make_site("a", 21, "/", "bob", "hunter2"),
                          make_site("b", 21, "/", "anonymous", "guest@example.org")}});
    std::string off = format_bookmarks(b);
    EXPECT_NE(off.find("a:/ : bob// : "), std::string::npos) << off;
    g_set.enable_passwords_in_bookmarks = 1;
    std::string on1 = format_bookmarks(b), on2 = format_bookmarks(b);
    // The anonymous password is never kept; the other one only scrambled, fresh each time.
    EXPECT_NE(on1.find("b:/ : anonymous// : "), std::string::npos) << on1;
    EXPECT_EQ(on1.find("hunter2"), std::string::npos);
    EXPECT_NE(on1, on2);
    for (const std::string &text : {on1, on2}) {
        Bookmarks back;
        parse_bookmarks(text, &back);
        ASSERT_EQ(back.folders.size(), 1u);
        EXPECT_STREQ(back.folders[0].marks[0].password, "hunter2");
    }
}

TEST_F(Bookmarks_, ScrambleBoundAndRoundTrip) {
    // The bound is part of the file format: these texts must read the same in every build.
    EXPECT_EQ(scramble_password("secret", 7), "122115120142136158007");
    EXPECT_EQ(scramble_password("secret", 500), "615356109624366136500");
    // Every byte of the longest password stays within three digits for every salt.
    std::string worst(31, '\xff');
    for (int salt = 0; salt <= 999; salt++)
        ASSERT_EQ(scramble_password(worst, salt).size(), 3u * 32) << salt;
    std::set<std::string> seen;
    for (const char *pw : {"a", "hunter2", "~!@#$%^&*()_+ {}|:<>?", "p\xc3\xa4ss"}) {
        for (int i = 0; i < 20; i++) {
            std::string s = scramble_password(pw), back;
            seen.insert(s);
            ASSERT_EQ(descramble_password(s, &back), 0) << s;
            EXPECT_EQ(back, pw);
            // Salts 0 and 745 would leave every code as it is.
            EXPECT_NE(s.substr(s.size() - 3), "000");
            EXPECT_NE(s.substr(s.size() - 3), "745");
        }
    }
    EXPECT_GT(seen.size(), 60u);

    struct Bad {
        const char *text;
        int rc;
    };
    const Bad kBad[] = {
        {"", 0},       {"000", 0},                       // nothing scrambled: no password
        {"12", 1},     {"12a000", 1}, {"-01000", 1},     // not groups of digits
        {"999000", 1},                                   // not a byte
        {"031000", 1}, {"127000", 1}, {"194128000", 1},  // controls (the last is U+0080)
        {"128000", 1}, {"200000", 1},                    // not UTF-8
    };
    for (const Bad &c : kBad) {
        std::string out = "junk";
        EXPECT_EQ(descramble_password(c.text, &out), c.rc) << c.text;
        EXPECT_EQ(out, "") << c.text;
    }
}

TEST_F(Bookmarks_, HandWrittenFileReadsAndReopensTheRightSite) {
    put_file(g_set.bookmarks_file, fixture_text("hand.bmk"));
    std::string why;
    ASSERT_EQ(read_bookmarks(&why), 0) << why;
    const Bookmarks &b = g_bookmarks;
    EXPECT_FALSE(b.file_missing);
    EXPECT_EQ(b.bad_lines, (std::vector<int64_t>{9}));
    ASSERT_EQ(b.folders.size(), 3u);
    EXPECT_EQ(b.folders[0].name, "Work servers");
    EXPECT_EQ(b.folders[1].name, "Empty folder");
    EXPECT_TRUE(b.folders[1].marks.empty());
    ASSERT_EQ(b.folders[0].marks.size(), 3u);
    const Site &drop = b.folders[0].marks[1];
    EXPECT_STREQ(drop.hostname, "files.example.net");
    EXPECT_EQ(drop.port, 2121);
    EXPECT_STREQ(drop.pathname, "/incoming");
    EXPECT_STREQ(drop.userid, "bob");
    EXPECT_STREQ(drop.password, "secret");
    EXPECT_STREQ(drop.description, "Bob's drop box");  // the CR is gone
    EXPECT_STREQ(b.folders[0].marks[2].pathname, "relative/dir");
    EXPECT_STREQ(b.folders[2].marks[0].userid, "ftp");
    EXPECT_STREQ(b.folders[2].marks[0].description, "Plain ftp user");

    std::vector<BookmarkRef> found = find_bookmarks("DROP");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], (BookmarkRef{0, 1}));
    Site *s = bookmark_at(found[0]);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->hostname, "files.example.net");

    // Saved again with passwords off, the file holds none and stays 0600.
    ASSERT_EQ(write_bookmarks(&why), 0) << why;
    std::string text = file_text(g_set.bookmarks_file);
    EXPECT_EQ(text.find("615356109624366136500"), std::string::npos);
    // Locations without a scheme stay without one.
    for (const char *location :
         {"\nftp.example.org:/pub : ", "\nfiles.example.net:2121/incoming : ",
          "\n10.0.0.5:2121:relative/dir : ", "\nftp.other.example:/a/b : "})
        EXPECT_NE(text.find(location), std::string::npos) << location;
    for (const BookmarkFolder &f : g_bookmarks.folders)
        for (const Site &m : f.marks) EXPECT_EQ(m.tls, SITE_TLS_SETTING) << m.hostname;
    EXPECT_EQ(mode_of(g_set.bookmarks_file), 0600);
    release_bookmarks();
    ASSERT_EQ(read_bookmarks(&why), 0);
    EXPECT_TRUE(g_bookmarks.bad_lines.empty());
    EXPECT_EQ(g_bookmarks.folders[0].marks.size(), 3u);
}

TEST_F(Bookmarks_, BookmarksAboveTheFirstFolderAreKept) {
    put_file(g_set.bookmarks_file, "a:/x : */ : one\n[Later]\nb:/y : */ : two\n");
    std::string why;
    ASSERT_EQ(read_bookmarks(&why), 0) << why;
    ASSERT_EQ(g_bookmarks.folders.size(), 2u);
    EXPECT_EQ(g_bookmarks.folders[0].name, "Bookmarks");
    EXPECT_STREQ(g_bookmarks.folders[0].marks[0].hostname, "a");
}

TEST_F(Bookmarks_, MissingFileAndOldNameCarriedOver) {
    std::string why;
    ASSERT_EQ(read_bookmarks(&why), 0);
    EXPECT_TRUE(g_bookmarks.file_missing);
    ASSERT_EQ(g_bookmarks.folders.size(), 1u);
    EXPECT_EQ(g_bookmarks.folders[0].name, "Bookmarks");
    EXPECT_EQ(mode_of(g_set.bookmarks_file), -1);  // reading creates nothing

    // The user directory's old file wins over the program directory's; the copy is 0600 even
    // from a file anyone may read, and the old files stay.
    std::string prog = path("prog");
    ASSERT_EQ(mkdir(prog.c_str(), 0755), 0);
    g_bookmarks.program_dir = prog;
    put_file(prog + "/vorn.bm", "[P]\nprog:/ : */ : from program\n", 0644);
    put_file(path("vorn.bm"), "[U]\nuser:/ : */ : from user\n", 0644);
    ASSERT_EQ(read_bookmarks(&why), 0) << why;
    EXPECT_FALSE(g_bookmarks.file_missing);
    ASSERT_EQ(g_bookmarks.folders.size(), 1u);
    EXPECT_EQ(g_bookmarks.folders[0].name, "U");
    EXPECT_EQ(mode_of(g_set.bookmarks_file), 0600);
    EXPECT_NE(mode_of(prog + "/vorn.bm"), -1);

    unlink(g_set.bookmarks_file.c_str());
    unlink(path("vorn.bm").c_str());
    ASSERT_EQ(read_bookmarks(&why), 0) << why;
    EXPECT_EQ(g_bookmarks.folders[0].name, "P");
}

TEST_F(Bookmarks_, ModesAndDirectories) {
    // A looser file is tightened by reading it; a rewrite is 0600.
    put_file(g_set.bookmarks_file, "[F]\na:/ : */ : x\n", 0644);
    std::string why;
    ASSERT_EQ(read_bookmarks(&why), 0);
    EXPECT_EQ(mode_of(g_set.bookmarks_file), 0600);
    ASSERT_EQ(chmod(g_set.bookmarks_file.c_str(), 0664), 0);
    ASSERT_EQ(write_bookmarks(&why), 0) << why;
    EXPECT_EQ(mode_of(g_set.bookmarks_file), 0600);

    // A directory vorn makes is 0700; one that exists keeps its mode.
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    g_set.bookmarks_file = dir_ + "/new/deeper/vorn.bmk";
    ASSERT_EQ(write_bookmarks(&why), 0) << why;
    EXPECT_EQ(mode_of(dir_ + "/new"), 0700);
    EXPECT_EQ(mode_of(dir_ + "/new/deeper"), 0700);
    EXPECT_EQ(mode_of(g_set.bookmarks_file), 0600);
    EXPECT_EQ(mode_of(dir_), 0755);
}

TEST_F(Bookmarks_, FilesThatMustNotBeWritten) {
    std::string why;
    const std::string original = "[F]\na:/ : */ : x\n";
    // A link elsewhere is neither read nor written through, and stays a link.
    std::string target = path("elsewhere.bmk");
    put_file(target, original, 0644);
    ASSERT_EQ(symlink(target.c_str(), g_set.bookmarks_file.c_str()), 0);
    EXPECT_EQ(read_bookmarks(&why), 1);
    EXPECT_NE(why.find("symbolic link"), std::string::npos) << why;
    g_bookmarks.folders = {{"G", {}}};
    g_bookmarks.loaded = true;
    EXPECT_EQ(write_bookmarks(&why), 1);
    EXPECT_EQ(file_text(target), original);
    EXPECT_EQ(mode_of(target), 0644);
    struct stat st;
    ASSERT_EQ(lstat(g_set.bookmarks_file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    unlink(g_set.bookmarks_file.c_str());

    // A directory name with an escape sequence from a server is refused, not written.
    ASSERT_EQ(read_bookmarks(&why), 0) << why;
    EXPECT_EQ(insert_bookmark(0, make_site("b", 21, "/x\x1b]0;t\x07"), &why), -1);
    EXPECT_NE(why.find("control character"), std::string::npos) << why;
    release_bookmarks();

    // A read-only file is read, but not replaced (also when root runs vorn).
    put_file(g_set.bookmarks_file, original, 0400);
    ASSERT_EQ(read_bookmarks(&why), 0) << why;
    ASSERT_EQ(insert_bookmark(0, make_site("b", 21, "/"), &why), 1);
    EXPECT_EQ(write_bookmarks(&why), 1);
    EXPECT_NE(why.find("read-only"), std::string::npos) << why;
    EXPECT_EQ(file_text(g_set.bookmarks_file), original);
    unlink(g_set.bookmarks_file.c_str());

    // Something that is not a file cannot be opened.
    ASSERT_EQ(mkdir(g_set.bookmarks_file.c_str(), 0700), 0);
    EXPECT_EQ(read_bookmarks(&why), 1);
    EXPECT_FALSE(g_bookmarks.loaded);
}

ssize_t failing_write(int fd, const void *data, size_t size) {
    // Half of it goes out, then the disk is full.
    static bool first = true;
    if (first && size > 1) {
        first = false;
        return ::write(fd, data, size / 2);
    }
    first = true;
    errno = ENOSPC;
    return -1;
}

TEST_F(Bookmarks_, FailedWriteKeepsTheOldFile) {
    const std::string original = "[F]\na:/ : */ : x\n";
    put_file(g_set.bookmarks_file, original);
    std::string why;
    ASSERT_EQ(read_bookmarks(&why), 0);
    ASSERT_GE(insert_bookmark(0, make_site("b", 21, "/new"), &why), 0);
    g_store_io.write = failing_write;
    EXPECT_EQ(write_bookmarks(&why), 1);
    EXPECT_NE(why.find(g_set.bookmarks_file), std::string::npos) << why;
    EXPECT_EQ(file_text(g_set.bookmarks_file), original);
    EXPECT_TRUE(g_bookmarks.changed);
    std::string cmd = "ls -A '" + dir_ + "' | grep -v '^vorn.bmk$' | grep -q .";
    EXPECT_NE(system(cmd.c_str()), 0) << "a temporary file was left behind";

    // A path below a regular file fails the same way, for root as well.
    g_store_io.write = ::write;
    g_set.bookmarks_file = g_set.bookmarks_file + "/below";
    EXPECT_EQ(write_bookmarks(&why), 1);
    EXPECT_EQ(file_text(dir_ + "/vorn.bmk"), original);
}

TEST_F(Bookmarks_, TableOperations) {
    std::string why;
    put_file(g_set.bookmarks_file, "[F]\na:/ : */ : x\n");
    EXPECT_EQ(write_bookmarks(&why), 1);  // tables never read would empty the file
    EXPECT_NE(file_text(g_set.bookmarks_file), "");
    unlink(g_set.bookmarks_file.c_str());
    ASSERT_EQ(read_bookmarks(&why), 0);
    int64_t work = add_folder("Work");
    ASSERT_EQ(work, 1);
    EXPECT_EQ(add_folder(""), -1);
    EXPECT_EQ(add_folder("a\nb"), -1);
    ASSERT_EQ(insert_bookmark(0, make_site("one.example", 21, "/a"), &why), 0);
    ASSERT_EQ(insert_bookmark(0, make_site("two.example", 21, "/b"), &why), 1);
    ASSERT_EQ(insert_bookmark(work, make_site("three.example", 21, "/c"), &why), 0);

    // Fields the format cannot carry are refused with a reason, never written wrongly.
    for (const Site &bad : {make_site("a:b", 21, "/"), make_site("h", 21, "/x : y"),
                            make_site("h", 21, "/", "*"), make_site("h", 21, "/", "a/b"),
                            make_site("h", 21, "rel@x"), make_site("h", 21, "/p\n")}) {
        why.clear();
        EXPECT_EQ(insert_bookmark(0, bad, &why), -1) << bad.hostname << bad.pathname;
        EXPECT_FALSE(why.empty());
    }

    EXPECT_EQ(move_bookmark({0, 1}, -1), 0);
    EXPECT_STREQ(g_bookmarks.folders[0].marks[0].hostname, "two.example");
    EXPECT_EQ(move_bookmark({0, 0}, -1), 0);  // at the top it stays
    EXPECT_EQ(move_bookmark_to({0, 0}, work), 1);
    EXPECT_EQ(g_bookmarks.folders[0].marks.size(), 1u);
    EXPECT_EQ(move_folder(work, -1), 0);
    EXPECT_EQ(g_bookmarks.folders[0].name, "Work");
    EXPECT_EQ(rename_folder(0, "Jobs"), 0);
    Site edited = make_site("four.example", 2121, "/d", "", "", 0, "edited");
    EXPECT_EQ(edit_bookmark({0, 0}, edited, &why), 0);
    EXPECT_EQ(edit_bookmark({0, 9}, edited, &why), 1);
    EXPECT_EQ(delete_bookmark({5, 0}), 1);

    // Deleting a folder with bookmarks drops them from the file at the next save.
    EXPECT_EQ(delete_folder(0), 0);
    ASSERT_EQ(write_bookmarks(&why), 0) << why;
    std::string text = file_text(g_set.bookmarks_file);
    EXPECT_EQ(text.find("Jobs"), std::string::npos);
    EXPECT_EQ(text.find("four.example"), std::string::npos);
    EXPECT_NE(text.find("one.example:/a"), std::string::npos);

    // The last folder deleted leaves an empty default folder, so the list is never empty.
    EXPECT_EQ(delete_folder(0), 0);
    ASSERT_EQ(g_bookmarks.folders.size(), 1u);
    EXPECT_TRUE(g_bookmarks.folders[0].marks.empty());
    EXPECT_EQ(delete_bookmark({0, 0}), 1);
    EXPECT_EQ(move_bookmark_to({0, 0}, 0), -1);
}

TEST_F(Bookmarks_, TablesGrowButTheChooserStopsAt127) {
    std::string why;
    ASSERT_EQ(read_bookmarks(&why), 0);
    for (int i = 0; i < 600; i++) {
        std::string host = "h" + std::to_string(i) + ".example";
        ASSERT_GE(insert_bookmark(0, make_site(host.c_str(), 21, "/"), &why), 0);
        if (i == 125) {
            EXPECT_TRUE(folder_takes_more(0));
        }
        if (i == 126) {
            EXPECT_FALSE(folder_takes_more(0));
        }
    }
    for (int i = 0; i < 70; i++) ASSERT_GE(add_folder("f" + std::to_string(i)), 0);
    ASSERT_EQ(write_bookmarks(&why), 0) << why;
    release_bookmarks();
    ASSERT_EQ(read_bookmarks(&why), 0);
    EXPECT_EQ(g_bookmarks.folders.size(), 71u);
    EXPECT_EQ(g_bookmarks.folders[0].marks.size(), 600u);
}

TEST_F(Bookmarks_, FindOrderWithoutRepeats) {
    g_bookmarks.folders = {
        {"A",
         {make_site("path.example", 21, "/word"), make_site("x", 21, "/", "", "", 0, "Word here"),
          make_site("WORD.example", 21, "/word")}},
        {"B", {make_site("other", 21, "/nothing")}},
    };
    g_bookmarks.loaded = true;
    // Host matches first, then descriptions, then paths; the host match that also has the
    // word in its path comes once.
    EXPECT_EQ(find_bookmarks("word"), (std::vector<BookmarkRef>{{0, 2}, {0, 1}, {0, 0}}));
    EXPECT_TRUE(find_bookmarks("absent").empty());
    EXPECT_EQ(bookmarks_of_host("x"), (std::vector<BookmarkRef>{{0, 1}}));

    Site current = make_site("ftp.example.org", 2121, "/", "bob", "pw", SF_PASSIVE, "mine");
    parse_numeric_addr("127.0.0.1", &current.addr);
    Site b = bookmark_of_site(current, "/pub/here");
    EXPECT_STREQ(b.pathname, "/pub/here");
    EXPECT_FALSE(b.addr.valid());
    EXPECT_EQ(b.port, 2121);
    EXPECT_EQ(bookmark_server_text(b), " bob@ftp.example.org:2121 - /pub/here");
}

}  // namespace
}  // namespace vorn
