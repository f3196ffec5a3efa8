// The bookmarks file, the password scramble and the bookmark tables.

#include "store/bookmarks.h"

#include <arpa/inet.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "base/core_state.h"
#include "config/messages.h"
#include "config/settings.h"
#include "toolkit/private_file.h"
#include "toolkit/util.h"

namespace vorn {

// Holds the bookmarks as folders of sites in g_bookmarks and converts them to and from a
// line-based text file. read_bookmarks fills the tables through parse_bookmarks, the table
// operations change them and set changed, and write_bookmarks checks and formats the whole set
// before it replaces the file. A save is refused until a read has set loaded, so a failed read
// cannot end in an emptied file. Reading, inserting, editing and saving share bookmark_unwritable,
// which keeps entries out of the tables that the line format could not give back. Folders and
// bookmarks are addressed by index, so a deletion or move makes indices held elsewhere stale.
Bookmarks g_bookmarks;

namespace {

// The name of bookmark files of older versions, looked for beside the program and the user's.
constexpr const char *kOldName = "vorn.bm";

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Printable text: no control character and valid UTF-8, so that nothing odd is sent as a password.
bool printable_text(std::string_view s) {
    // ASCII bytes are judged directly; longer sequences go through the decoder, which moves pos
    // past what it read.
    size_t pos = 0;
    while (pos < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[pos]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7f) return false;
            pos++;
            continue;
        }
        // The start of the sequence is kept because 0xFFFD is ambiguous: it is accepted only where
        // the text itself spells U+FFFD as EF BF BD, and otherwise means malformed bytes.
        size_t at = pos;
        char32_t cp = utf8_next(s, &pos);
        if (cp == 0xFFFD && s.substr(at, 3) != "\xEF\xBF\xBD") return false;
        if (is_control_char(cp)) return false;
    }
    return true;
}

// Removes trailing blanks, tabs, CRs and LFs.
std::string_view trim_right(std::string_view s) {
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

std::string_view trim_left(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

// Fits text into a field of the given size without cutting a UTF-8 sequence.
void set_text_field(char *field, size_t size, std::string_view text) {
    // A text of exactly size bytes is cut too, as the terminating NUL needs the last place. With
    // size 4 and the bytes a, b, C3, A9, n starts at 3, finds the continuation byte A9 and steps
    // back to 2, so "ab" is kept rather than "ab" and half a letter.
    if (text.size() >= size) {
        size_t n = size - 1;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) n--;
        text = text.substr(0, n);
    }
    set_field(field, size, text);
}

// "2001:db8::5" or "fe80::1%eth0": the hosts a location writes in brackets.
bool ipv6_literal(std::string_view host) {
    // The zone behind '%' is taken off first, because inet_pton does not accept one; without a '%'
    // find gives npos and the whole host is tested.
    std::string address(host.substr(0, host.find('%')));
    in6_addr a;
    return inet_pton(AF_INET6, address.c_str(), &a) == 1;
}

// A line end would split the line; any other control character (an escape sequence in a
// directory name from a server) must not reach a file a person may cat either.
bool has_control(std::string_view s) {
    // The cast matters where char is signed: bytes from 0x80 up would otherwise compare as
    // negative and make every non-ASCII name count as holding a control character.
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
    return false;
}

// An empty word is found in every text, so a search for nothing lists bookmarks up to the limit of
// find_bookmarks.
bool contains_nocase(std::string_view text, std::string_view word) {
    if (word.empty()) return true;
    if (word.size() > text.size()) return false;
    for (size_t i = 0; i + word.size() <= text.size(); i++) {
        if (equal_nocase(text.substr(i, word.size()), word)) return true;
    }
    return false;
}

// The folder is tested before the index, since the index can only be compared with the size of a
// folder that exists. Callers may pass negative values, such as the -1 of a failed insert.
bool valid_ref(BookmarkRef r) {
    const Bookmarks &b = g_bookmarks;
    return r.folder >= 0 && r.folder < static_cast<int64_t>(b.folders.size()) && r.index >= 0 &&
           r.index < static_cast<int64_t>(b.folders[r.folder].marks.size());
}

bool valid_folder(int64_t f) {
    return f >= 0 && f < static_cast<int64_t>(g_bookmarks.folders.size());
}

std::string default_folder_name() {
    return message(M_DEFAULT_BMK_FOLDER);
}

// When the bookmarks file is missing, copies the old-named file in its place (the user
// directory's wins), created 0600 whatever the old file's mode. Returns 1 when one was copied.
int carry_over_old_file(const std::string &path) {
    // The first old file that can be read ends the search, even if writing the copy then fails; a
    // missing or unreadable one only moves on to the next directory.
    for (const std::string *dir : {&g_bookmarks.user_dir, &g_bookmarks.program_dir}) {
        if (dir->empty()) continue;
        std::string old = *dir;
        path_append(&old, kOldName);
        // With the bookmarks file set to the old name itself there is nothing to copy.
        if (old == path) continue;
        std::string text, why;
        StoreFileId id;
        int rc = read_private_file(old, &text, &id, &why);
        if (rc == 1) continue;
        if (rc != 0) {
            debug_log("bookmarks: old file not carried over: %s\n", why.c_str());
            continue;
        }
        if (write_private_file(path, text, nullptr, &why) != 0) {
            debug_log("bookmarks: old file not carried over: %s\n", why.c_str());
            return 0;
        }
        debug_log("bookmarks: carried %s over to %s\n", old.c_str(), path.c_str());
        return 1;
    }
    return 0;
}

// The upper bound is applied first, so an empty table gives -1 and then 0. A result of 0 therefore
// does not prove that an entry 0 exists.
int64_t clamp_index(int64_t v, int64_t count) {
    if (v > count - 1) v = count - 1;
    return v < 0 ? 0 : v;
}

}  // namespace

// ---- Scramble ------------------------------------------------------------------------------

std::string scramble_password(std::string_view password, int salt) {
    // Each byte becomes three digits: its value plus salt times its position counted from 1, the
    // product reduced modulo kScrambleBound. With salt 7 and products below the bound, "ab" gives
    // 97+7=104 and 98+14=112, then the salt, so "104112007". An empty password gives the salt
    // group alone.
    std::string out;
    out.reserve(3 * (password.size() + 1));
    char group[8];
    for (size_t i = 0; i < password.size(); i++) {
        int code = static_cast<unsigned char>(password[i]);
        // The product is formed in 64 bits so that a long password cannot overflow it.
        // descramble_password must compute the same offset, or stored passwords stop being
        // readable.
        int offset = static_cast<int>((static_cast<int64_t>(salt) * static_cast<int64_t>(i + 1)) %
                                      kScrambleBound);
        snprintf(group, sizeof group, "%03d", code + offset);
        out += group;
    }
    // The salt travels as the last group, so the reader needs nothing but the text itself.
    snprintf(group, sizeof group, "%03d", salt);
    out += group;
    return out;
}

// Picks a fresh salt for each call, so the same password usually looks different after every save
// and the texts cannot be compared to find out whether it changed.
std::string scramble_password(std::string_view password) {
    static std::random_device rd;
    // 0 and the bound itself would leave every byte as it is.
    std::uniform_int_distribution<int> pick(1, 998);
    int salt = pick(rd);
    // Values from the bound upward move up by one, which leaves the bound out and keeps the salt
    // within three digits: 998 becomes 999.
    if (salt >= kScrambleBound) salt++;
    return scramble_password(password, salt);
}

// "104106232007": groups of three digits, the salt last.
int descramble_password(std::string_view text, std::string *password) {
    // The result is cleared first and filled only at the end, so after a failure the caller holds
    // an empty password and no half-decoded one. Empty text is a valid way to say that no password
    // is stored.
    password->clear();
    if (text.empty()) return 0;
    if (text.size() % 3 != 0) return 1;
    for (char c : text)
        if (!is_digit(c)) return 1;
    auto group = [&](size_t g) {
        return (text[3 * g] - '0') * 100 + (text[3 * g + 1] - '0') * 10 + (text[3 * g + 2] - '0');
    };
    // The last group is the salt, so "104112007" has n = 2 characters; a text of one group gives n
    // = 0 and an empty password.
    size_t n = text.size() / 3 - 1;
    int salt = group(n);
    std::string out;
    for (size_t i = 0; i < n; i++) {
        int offset = static_cast<int>((static_cast<int64_t>(salt) * static_cast<int64_t>(i + 1)) %
                                      kScrambleBound);
        int code = group(i) - offset;
        // A group that does not come out as a byte shows that the text was damaged or not written
        // by scramble_password. With salt 7, a first group of 005 would give -2.
        if (code < 0 || code > 255) return 1;
        out += static_cast<char>(code);
    }
    if (!printable_text(out)) return 1;
    *password = std::move(out);
    return 0;
}

// ---- Lines ---------------------------------------------------------------------------------

// "ftp.example.org:2121/pub" and "bob/104106232007/fp".
int parse_bookmark_entry(std::string_view location, std::string_view login, Site *site,
                         bool *dropped_password) {
    // The flag is reset before any return, so a caller that reuses one variable over many lines
    // does not see the value of an earlier one. It may be null.
    if (dropped_password) *dropped_password = false;
    if (has_control(location) || has_control(login)) return 1;
    if (parse_url(location, site) != 0) return 1;
    // A field that fills its whole buffer may have been cut by parse_url: it would name another
    // host or directory.
    if (strlen(site->hostname) >= sizeof site->hostname - 1 ||
        strlen(site->pathname) >= sizeof site->pathname - 1)
        return 1;
    if (site->port < 0 || site->port > 65535) return 1;
    // Flags, user id and password come from the login column alone; anything parse_url left in
    // these fields from the location is discarded.
    site->addr = NetAddr{};
    site->flags = 0;
    site->userid[0] = '\0';
    site->password[0] = '\0';

    // The first '/' ends the user id and the last one starts the flag letters, with the password
    // between them. "bob/104112007/fp" gives bob, 104112007 and fp; with a single '/' there are no
    // flags, and without one the whole login is the user id.
    std::string_view user = login, field;
    size_t first = login.find('/');
    if (first != std::string_view::npos) {
        size_t last = login.rfind('/');
        user = login.substr(0, first);
        if (last != first) {
            field = login.substr(first + 1, last - first - 1);
            site->flags = site_flags_of_letters(login.substr(last + 1));
        } else {
            field = login.substr(first + 1);
        }
    }
    // format_bookmark_line writes "*" for an empty user id; here it is turned back.
    if (user == "*") user = {};
    // A user id that does not fit is refused, since a cut one would log in as somebody else.
    if (user.size() >= sizeof site->userid) return 1;
    set_field(site->userid, user);
    std::string clear;
    // A "*" or an empty field means that no password is stored and is not reported as dropped. An
    // unusable password costs only itself: the bookmark is kept.
    if (field != "*" &&
        (descramble_password(field, &clear) != 0 || clear.size() >= sizeof site->password)) {
        // A login then asks for the password rather than sending garbage.
        clear.clear();
        if (dropped_password) *dropped_password = true;
    }
    if (field == "*") clear.clear();
    set_field(site->password, clear);
    return 0;
}

// ftp.example.org:/pub : */104106232007/fp : Mirror of everything
int parse_bookmark_line(std::string_view line, Site *site, bool *dropped_password) {
    if (dropped_password) *dropped_password = false;
    // The site's fields are C strings, so a NUL in the description would cut it before the check
    // at the end could notice anything.
    if (line.find('\0') != std::string_view::npos) return 1;
    std::string_view s = trim_left(trim_right(line));
    // Only the first two separators count, so a description may hold " : " itself.
    size_t sep1 = s.find(" : ");
    if (sep1 == std::string_view::npos) return 1;
    std::string_view location = trim_right(s.substr(0, sep1));
    std::string_view rest = trim_left(s.substr(sep1 + 3));
    size_t sep2 = rest.find(" :");
    if (sep2 == std::string_view::npos) return 1;
    std::string_view login = trim_right(rest.substr(0, sep2));
    std::string_view description = trim_left(rest.substr(sep2 + 2));
    if (parse_bookmark_entry(location, login, site, dropped_password) != 0) return 1;
    // An overlong description is shortened, unlike the host, directory or user id, as it does not
    // decide where the bookmark leads.
    set_text_field(site->description, sizeof site->description, description);
    // What is kept must be writable again, or one odd line would make the file unsaveable.
    return bookmark_unwritable(*site).empty() ? 0 : 1;
}

// Returns the reason why a site cannot be written as a line that reads back the same, or an empty
// string when it can. The texts end up in the caller's error message. A new rule here also makes
// existing lines of that kind count as bad when read.
std::string bookmark_unwritable(const Site &s) {
    std::string_view host = s.hostname, path = s.pathname, user = s.userid;
    if (host.empty()) return "the host name is empty";
    // The limit is one below what the field can hold, matching parse_bookmark_entry, which takes a
    // completely filled field for a cut one.
    if (host.size() >= sizeof s.hostname - 1) return "the host name is too long";
    // An IPv6 address is written in brackets, so its colons may stay; other colons may not.
    if ((!ipv6_literal(host) && host.find(':') != std::string_view::npos) ||
        host.find_first_of("[]/\\@ \t") != std::string_view::npos || has_control(host))
        return "the host name holds a blank or one of : / \\ @";
    // A line that begins so is a folder or a comment.
    if (host[0] == '[' || host[0] == ';') return "the host name begins with [ or ;";
    // Same limit as for the host name, for the same reason.
    if (path.size() >= sizeof s.pathname - 1) return "the directory is too long";
    // " : " ends the location; so does " :" at its end, where the separator follows.
    if (has_control(path) || path.find(" : ") != std::string_view::npos || path.ends_with(" :") ||
        path.find('\\') != std::string_view::npos || path.ends_with(' ') || path.ends_with('\t'))
        return "the directory holds a control character, a backslash, \" : \" or a trailing blank";
    if (!path.empty() && path[0] != '/' && path.find('@') != std::string_view::npos)
        return "a relative directory holds @";
    // Each of these would change the login column when read back: '/' splits it, " :" ends it,
    // outer blanks are trimmed and "*" stands for no user id.
    if (user == "*" || user.find('/') != std::string_view::npos ||
        user.find(" :") != std::string_view::npos || has_control(user) ||
        (!user.empty() && (user.front() == ' ' || user.back() == ' ')))
        return "the user id holds a /, \" :\", outer blanks, or is *";
    if (has_control(s.description)) return "the description holds a control character";
    if (s.port < 0 || s.port > 65535) return "the port is out of range";
    return {};
}

// ftp.example.org:/pub, ftpes://ftp.example.org:/pub, ftps://[2001:db8::5]:2990/pub
std::string format_bookmark_line(const Site &s) {
    // Expects a site that bookmark_unwritable accepts; nothing is checked or escaped here.
    std::string_view host = s.hostname;
    bool ipv6 = ipv6_literal(host);
    // A TLS site keeps its scheme; an IPv6 address takes one too, as a line that begins with
    // its bracket would read back as a folder.
    std::string line = s.tls == SITE_TLS_IMPLICIT   ? "ftps://"
                       : s.tls == SITE_TLS_EXPLICIT ? "ftpes://"
                       : ipv6                       ? "ftp://"
                                                    : "";
    line += ipv6 ? "[" + std::string(host) + "]" : std::string(host);
    std::string_view path = s.pathname;
    // A relative directory that starts with a digit would read back as a port.
    bool digit_path = !path.empty() && path[0] != '/' && is_digit(path[0]);
    // Host "ftp" with a path "//x" would read back as the URL ftp://x (ftps and ftpes alike).
    if (line.size() == host.size() && (host == "ftp" || host == "ftps" || host == "ftpes") &&
        path.starts_with("//"))
        digit_path = true;
    // The port the reader takes for a location without one: 990 after ftps://, else 21 (so a
    // port equal to a default-port other than 21 is written out).
    int unwritten = s.tls == SITE_TLS_IMPLICIT ? 990 : 21;
    if ((s.port == unwritten || (s.port == 0 && unwritten == 21)) && !digit_path) {
        line += ':';
    } else {
        // A relative directory needs a second ':' to part it from the port: port 2121 with "pub"
        // gives ":2121:pub", with "/pub" it gives ":2121/pub". A directory "2024" on port 21
        // becomes ":21:2024".
        line += ':' + std::to_string(s.port == 0 ? 21 : s.port);
        if (path.empty() || path[0] != '/') line += ':';
    }
    line += path;
    line += " : ";
    line += s.userid[0] ? s.userid : "*";
    line += '/';
    // The field between the slashes stays empty when storing passwords is switched off, when there
    // is none, or when it equals the configured anonymous password. A save with the setting off
    // thus also leaves out passwords read earlier.
    if (g_set.enable_passwords_in_bookmarks && s.password[0] != '\0' &&
        g_set.anonymous_password != s.password)
        line += scramble_password(s.password);
    line += '/';
    line += site_flag_letters(s.flags);
    line += " : ";
    line += s.description;
    return line;
}

// ---- The file ------------------------------------------------------------------------------

std::string bookmarks_path() {
    // A configured path is used as it stands; only the default name is placed in the user
    // directory.
    if (!g_set.bookmarks_file.empty()) return g_set.bookmarks_file;
    std::string p = g_bookmarks.user_dir;
    path_append(&p, "vorn.bmk");
    return p;
}

// [Folder name]   or   host:/path : login : description   or   ; a comment
void parse_bookmarks(std::string_view text, Bookmarks *into) {
    // Only the folders and the notes about the text are reset; loaded, changed and the list
    // positions are left to the caller.
    into->folders.clear();
    into->bad_lines.clear();
    into->dropped_passwords = 0;
    int64_t line_no = 0;
    bool headless = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // A last line without a line end is read like the others.
        if (end == std::string_view::npos) end = text.size();
        std::string_view raw = text.substr(pos, end - pos);
        pos = end + 1;
        line_no++;
        std::string_view line = trim_right(raw);
        // Blank lines, comments and lines of a single character are passed over without counting
        // as bad. Only the right side has been trimmed, so a ';' or '[' has its meaning only in
        // the first column.
        if (line.size() <= 1 || line[0] == ';') continue;
        // CRs of CRLF files are already trimmed, so one found here lies inside the line. The
        // explicit length 2 is needed because the set begins with a NUL.
        if (line.find_first_of(std::string_view("\0\r", 2)) != std::string_view::npos) {
            into->bad_lines.push_back(line_no);
            continue;
        }
        if (line[0] == '[') {
            std::string_view name = line.substr(1);
            // The last ']' closes the name, so a name may hold one: "[a]b]" gives "a]b". A missing
            // bracket is tolerated and the rest of the line is the name.
            size_t close = name.rfind(']');
            if (close != std::string_view::npos) name = name.substr(0, close);
            into->folders.push_back(BookmarkFolder{std::string(name), {}});
            continue;
        }
        Site site;
        bool dropped = false;
        if (parse_bookmark_line(line, &site, &dropped) != 0) {
            // Only the line number is kept, counted from 1; the text is not, so a later save
            // writes the file without that line.
            into->bad_lines.push_back(line_no);
            continue;
        }
        if (dropped) into->dropped_passwords++;
        // Bookmarks above the first folder line are kept in a folder of their own, so that the
        // next save does not lose them.
        if (into->folders.empty()) {
            into->folders.push_back(BookmarkFolder{default_folder_name(), {}});
            headless = true;
        }
        // A bookmark belongs to the nearest folder line above it, and the order of the file is the
        // order in the tables.
        into->folders.back().marks.push_back(site);
    }
    if (headless)
        debug_log("bookmarks: bookmarks above the first folder line kept in folder [%s]\n",
                  into->folders.front().name.c_str());
}

std::string format_bookmarks(const Bookmarks &b) {
    std::string out;
    // The explanation is written as comments even when a language file's text forgets the ';'.
    std::string_view head = message(M_BOOKMARK_FORMAT);
    size_t pos = 0;
    // The loop runs once more at pos == size so that a final line without a line end is not
    // missed.
    while (pos <= head.size()) {
        size_t end = head.find('\n', pos);
        if (end == std::string_view::npos) end = head.size();
        std::string_view line = trim_right(head.substr(pos, end - pos));
        pos = end + 1;
        // A text that ends in a line end leaves an empty last piece, which would add a blank line.
        // For "; a\n" the second round starts at 4, finds nothing and sets pos to 5, past the size
        // of 4. An empty line in the middle is kept.
        if (line.empty() && pos > head.size()) break;
        if (!line.empty() && line[0] != ';') out += "; ";
        out += line;
        out += '\n';
    }
    for (const BookmarkFolder &f : b.folders) {
        // The blank line before each folder is for the eye; the reader skips it.
        out += "\n[";
        out += f.name;
        out += "]\n";
        for (const Site &s : f.marks) {
            out += format_bookmark_line(s);
            out += '\n';
        }
    }
    return out;
}

// Returns 0 when the tables are usable, also for a missing file, and 1 when the file could not be
// read, with the reason in why. Unsaved changes in the tables are lost in either case.
int read_bookmarks(std::string *why) {
    Bookmarks &b = g_bookmarks;
    b.folders.clear();
    b.bad_lines.clear();
    b.loaded = false;
    b.changed = false;
    b.file_missing = false;
    b.dropped_passwords = 0;
    std::string path = bookmarks_path();
    struct stat st;
    // lstat looks at the name itself, so a symbolic link whose target is missing counts as present
    // and is not replaced by the old file.
    if (lstat(path.c_str(), &st) != 0 && errno == ENOENT) carry_over_old_file(path);
    std::string text;
    StoreFileId id;
    int rc = read_private_file(path, &text, &id, why);
    // Returning with loaded still false is what makes write_bookmarks refuse to replace the
    // unreadable file.
    if (rc == 2) {
        debug_log("bookmarks: cannot read %s\n", path.c_str());
        return 1;
    }
    // A missing file is a normal start: the empty text parses to nothing, and the first save
    // creates the file.
    b.file_missing = rc == 1;
    parse_bookmarks(text, &b);
    // A successful read leaves at least one folder, so there is a place to add a bookmark to;
    // delete_folder keeps the same rule.
    if (b.folders.empty()) b.folders.push_back(BookmarkFolder{default_folder_name(), {}});
    if (!b.bad_lines.empty())
        debug_log("bookmarks: %lld bad lines skipped in %s (first at line %lld)\n",
                  static_cast<long long>(b.bad_lines.size()), path.c_str(),
                  static_cast<long long>(b.bad_lines.front()));
    if (b.dropped_passwords)
        debug_log("bookmarks: %lld stored passwords were unusable and are asked for instead\n",
                  static_cast<long long>(b.dropped_passwords));
    b.loaded = true;
    // The positions survive a re-read, and the new tables may be shorter.
    clamp_bookmark_positions();
    return 0;
}

int write_bookmarks(std::string *why) {
    std::string path = bookmarks_path();
    // Tables that were never read would replace the file by an empty one.
    if (!g_bookmarks.loaded) {
        *why = path + ": the bookmarks were not read";
        return 1;
    }
    // Everything is checked before the file is touched, so one unwritable entry leaves the old
    // file whole, and the message names the bookmark's host.
    for (const BookmarkFolder &f : g_bookmarks.folders) {
        if (has_control(f.name)) {
            *why = path + ": a folder name holds a control character";
            return 1;
        }
        for (const Site &s : f.marks) {
            std::string bad = bookmark_unwritable(s);
            if (!bad.empty()) {
                *why = path + ": bookmark of " + s.hostname + ": " + bad;
                return 1;
            }
        }
    }
    if (write_private_file(path, format_bookmarks(g_bookmarks), nullptr, why) != 0) return 1;
    // Cleared only after the write succeeded; after a failure the changes still count as unsaved.
    g_bookmarks.changed = false;
    return 0;
}

// Drops the tables without saving. With loaded off, write_bookmarks refuses until read_bookmarks
// has run again.
void release_bookmarks() {
    g_bookmarks.folders.clear();
    g_bookmarks.loaded = false;
    g_bookmarks.changed = false;
}

// ---- Table operations ------------------------------------------------------------------------

int64_t add_folder(std::string_view name) {
    // A control character is refused here already, since it would make write_bookmarks reject the
    // whole set later. Equal names are allowed, as folders are told apart by index.
    if (name.empty() || has_control(name)) return -1;
    g_bookmarks.folders.push_back(BookmarkFolder{std::string(name), {}});
    g_bookmarks.changed = true;
    return static_cast<int64_t>(g_bookmarks.folders.size()) - 1;
}

int rename_folder(int64_t folder, std::string_view name) {
    if (!valid_folder(folder) || name.empty() || has_control(name)) return 1;
    g_bookmarks.folders[folder].name = std::string(name);
    g_bookmarks.changed = true;
    return 0;
}

// Deletes the folder with all its bookmarks. When it was the last one, an empty default folder
// takes its place.
int delete_folder(int64_t folder) {
    if (!valid_folder(folder)) return 1;
    g_bookmarks.folders.erase(g_bookmarks.folders.begin() + folder);
    if (g_bookmarks.folders.empty())
        g_bookmarks.folders.push_back(BookmarkFolder{default_folder_name(), {}});
    g_bookmarks.changed = true;
    clamp_bookmark_positions();
    return 0;
}

// Swaps two folders instead of shifting those between: in A, B, C a delta of 2 on A gives C, B, A.
// Returns the folder's new index, or the old one when the target lies outside the table, so the
// caller can set its cursor from the result.
int64_t move_folder(int64_t folder, int delta) {
    int64_t to = folder + delta;
    if (!valid_folder(folder) || !valid_folder(to)) return folder;
    std::swap(g_bookmarks.folders[folder], g_bookmarks.folders[to]);
    g_bookmarks.changed = true;
    return to;
}

// Appends to the folder and returns the new index, or -1 with the reason in why, which must not be
// null. The address is cleared, as it is not part of a bookmark line.
int64_t insert_bookmark(int64_t folder, const Site &site, std::string *why) {
    if (!valid_folder(folder)) {
        *why = "no such folder";
        return -1;
    }
    std::string bad = bookmark_unwritable(site);
    if (!bad.empty()) {
        *why = bad;
        return -1;
    }
    std::vector<Site> &marks = g_bookmarks.folders[folder].marks;
    marks.push_back(site);
    marks.back().addr = NetAddr{};
    g_bookmarks.changed = true;
    return static_cast<int64_t>(marks.size()) - 1;
}

// Replaces the whole entry, password and flags included, so the caller passes a complete site and
// not just the changed fields. On failure the old entry stays as it was.
int edit_bookmark(BookmarkRef ref, const Site &site, std::string *why) {
    if (!valid_ref(ref)) {
        *why = "no such bookmark";
        return 1;
    }
    std::string bad = bookmark_unwritable(site);
    if (!bad.empty()) {
        *why = bad;
        return 1;
    }
    Site &s = g_bookmarks.folders[ref.folder].marks[ref.index];
    s = site;
    s.addr = NetAddr{};
    g_bookmarks.changed = true;
    return 0;
}

int delete_bookmark(BookmarkRef ref) {
    if (!valid_ref(ref)) return 1;
    std::vector<Site> &marks = g_bookmarks.folders[ref.folder].marks;
    marks.erase(marks.begin() + ref.index);
    g_bookmarks.changed = true;
    // The cursor may have stood on the deleted last entry.
    clamp_bookmark_positions();
    return 0;
}

// Swaps within one folder, like move_folder; a target outside it leaves everything in place and
// does not mark the tables as changed.
int64_t move_bookmark(BookmarkRef ref, int delta) {
    if (!valid_ref(ref)) return ref.index;
    BookmarkRef to{ref.folder, ref.index + delta};
    if (!valid_ref(to)) return ref.index;
    std::vector<Site> &marks = g_bookmarks.folders[ref.folder].marks;
    std::swap(marks[ref.index], marks[to.index]);
    g_bookmarks.changed = true;
    return to.index;
}

int64_t move_bookmark_to(BookmarkRef ref, int64_t folder) {
    if (!valid_ref(ref) || !valid_folder(folder) || folder == ref.folder) return -1;
    // The site is copied before the erase, which shifts the later entries into its place or
    // destroys it.
    Site s = g_bookmarks.folders[ref.folder].marks[ref.index];
    std::vector<Site> &from = g_bookmarks.folders[ref.folder].marks;
    from.erase(from.begin() + ref.index);
    std::vector<Site> &to = g_bookmarks.folders[folder].marks;
    to.push_back(s);
    g_bookmarks.changed = true;
    // The source folder became shorter, so a cursor at its end has to come back into range.
    clamp_bookmark_positions();
    return static_cast<int64_t>(to.size()) - 1;
}

// Tells whether a folder is still below kFolderChooserLimit. insert_bookmark and move_bookmark_to
// do not apply this limit themselves, so a caller that needs it asks here first.
bool folder_takes_more(int64_t folder) {
    return valid_folder(folder) &&
           static_cast<int64_t>(g_bookmarks.folders[folder].marks.size()) < kFolderChooserLimit;
}

// Makes a bookmark from a site and a directory, keeping login, port and flags; the site passed in
// is not changed.
Site bookmark_of_site(const Site &site, std::string_view directory) {
    Site b = site;
    b.addr = NetAddr{};
    set_field(b.pathname, directory);
    return b;
}

// Compares the host name exactly, including case, and ignores port and user id, so several
// bookmarks of one server are all listed, in table order.
std::vector<BookmarkRef> bookmarks_of_host(std::string_view host) {
    std::vector<BookmarkRef> out;
    for (size_t f = 0; f < g_bookmarks.folders.size(); f++) {
        const std::vector<Site> &marks = g_bookmarks.folders[f].marks;
        for (size_t i = 0; i < marks.size(); i++)
            if (host == marks[i].hostname)
                out.push_back({static_cast<int64_t>(f), static_cast<int64_t>(i)});
    }
    return out;
}

std::vector<BookmarkRef> find_bookmarks(std::string_view word) {
    constexpr size_t kMost = 255;
    std::vector<BookmarkRef> out;
    // One mark per bookmark, laid out like the tables, so that an entry matching in several fields
    // is listed once.
    std::vector<std::vector<bool>> taken(g_bookmarks.folders.size());
    for (size_t f = 0; f < taken.size(); f++)
        taken[f].assign(g_bookmarks.folders[f].marks.size(), false);
    // One pass per field ranks the results: host names first, then descriptions, then directories.
    // For "pub", a bookmark of pub.example.org with directory /pub is found in the first pass and
    // skipped in the third. The limit is shared, so early passes can use it up.
    for (int pass = 0; pass < 3; pass++) {
        for (size_t f = 0; f < g_bookmarks.folders.size(); f++) {
            const std::vector<Site> &marks = g_bookmarks.folders[f].marks;
            for (size_t i = 0; i < marks.size(); i++) {
                if (taken[f][i] || out.size() >= kMost) continue;
                const Site &s = marks[i];
                const char *text = pass == 0 ? s.hostname : pass == 1 ? s.description : s.pathname;
                if (!contains_nocase(text, word)) continue;
                taken[f][i] = true;
                out.push_back({static_cast<int64_t>(f), static_cast<int64_t>(i)});
            }
        }
    }
    return out;
}

std::string bookmark_server_text(const Site &s) {
    std::string t = " ";
    if (s.userid[0]) {
        t += s.userid;
        t += '@';
    }
    if (ipv6_literal(s.hostname))
        t += std::string("[") + s.hostname + "]";
    else
        t += s.hostname;
    if (s.port != 0 && s.port != g_set.default_port) t += ':' + std::to_string(s.port);
    t += " - ";
    t += s.pathname;
    return t;
}

// The pointer leads into the folder's vector, so adding, deleting or moving entries can make it
// invalid; it is meant for use at once. Changes made through it do not set changed. Null for an
// invalid reference.
Site *bookmark_at(BookmarkRef ref) {
    return valid_ref(ref) ? &g_bookmarks.folders[ref.folder].marks[ref.index] : nullptr;
}

void clamp_bookmark_positions() {
    BookmarkListPos &p = g_bookmarks.pos;
    int64_t folders = static_cast<int64_t>(g_bookmarks.folders.size());
    // The folder cursor is settled first, because the range of the bookmark positions depends on
    // the folder it selects. With 3 folders a cursor of 3 becomes 2, and the bookmark cursor is
    // then fitted to that folder.
    p.folder_cursor = clamp_index(p.folder_cursor, folders);
    p.folder_top = clamp_index(p.folder_top, folders);
    int64_t marks = p.folder_cursor < folders
                        ? static_cast<int64_t>(g_bookmarks.folders[p.folder_cursor].marks.size())
                        : 0;
    p.mark_cursor = clamp_index(p.mark_cursor, marks);
    p.mark_top = clamp_index(p.mark_top, marks);
    // Any other mode falls back to 1.
    if (p.mode != 1 && p.mode != 2) p.mode = 1;
}

}  // namespace vorn
