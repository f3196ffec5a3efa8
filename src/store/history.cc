// The history file: recording, reading, cleaning and rewriting, and the site and entry lists.

#include "store/history.h"

#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <unordered_map>
#include <unordered_set>

#include "base/core_state.h"
#include "config/settings.h"
#include "ftp/resolve.h"
#include "ftp/transport.h"
#include "store/bookmarks.h"
#include "toolkit/util.h"

namespace vorn {

History g_history;
HistoryLast g_history_last;

namespace {

int64_t system_now() {
    return static_cast<int64_t>(::time(nullptr));
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// A field the record format cannot carry: its comma would shift every field behind it, and a
// control character (an escape sequence in a server's directory name) must not reach a file
// a person may cat.
bool unwritable_field(std::string_view s) {
    for (char c : s)
        if (c == ',' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
    return false;
}

bool contains_nocase(std::string_view text, std::string_view word) {
    if (word.empty()) return true;
    for (size_t i = 0; i + word.size() <= text.size(); i++)
        if (equal_nocase(text.substr(i, word.size()), word)) return true;
    return false;
}

// Parses an unsigned decimal of at most max; false for anything else.
bool parse_number(std::string_view s, int64_t max, int64_t *out) {
    if (s.empty() || s.size() > 19) return false;
    int64_t v = 0;
    for (char c : s) {
        if (!is_digit(c)) return false;
        if (v > (INT64_MAX - (c - '0')) / 10) return false;
        v = v * 10 + (c - '0');
    }
    if (v > max) return false;
    *out = v;
    return true;
}

// One record of the file, with its password written by the keep-passwords rule.
// The address a record keeps of a site: its numeric text, or empty when not resolved.
std::string site_address(const Site &site) {
    return site.addr.valid() ? addr_text(site.addr) : std::string();
}

// Reads the address field of a record ("10.0.0.5"; "0.0.0.0" is unknown). False when it is
// no address.
bool read_address(const std::string &text, std::string *ip) {
    NetAddr a;
    if (parse_numeric_addr(text.c_str(), &a) != 0) return false;
    std::string canonical = addr_text(a);
    *ip = canonical == "0.0.0.0" ? std::string() : canonical;
    return true;
}

// The TLS scheme of a visit rides in the flags field as a letter that older readers skip.
struct TlsLetter {
    int tls;  // SiteTls
    char letter;
};
constexpr TlsLetter kTlsLetters[] = {{SITE_TLS_IMPLICIT, 's'}, {SITE_TLS_EXPLICIT, 'e'}};

std::string flags_field(int flags, int tls) {
    std::string text = site_flag_letters(flags);
    for (const TlsLetter &t : kTlsLetters)
        if (t.tls == tls) text += t.letter;
    return text;
}

int tls_of_flags_field(std::string_view text) {
    for (const TlsLetter &t : kTlsLetters)
        if (text.find(t.letter) != std::string_view::npos) return t.tls;
    return SITE_TLS_SETTING;
}

std::string record_line(int64_t time, std::string_view host, std::string_view ip, int port,
                        std::string_view path, std::string_view user, std::string_view password,
                        bool withheld, int flags, int tls) {
    if (unwritable_field(host) || unwritable_field(path) || unwritable_field(user)) return {};
    std::string line = std::to_string(time);
    line += ',';
    line += host;
    line += ',';
    line += ip.empty() ? std::string_view("0.0.0.0") : ip;
    line += ',';
    if (port != 0 && port != g_set.default_port) line += std::to_string(port);
    line += ',';
    line += path;
    line += ',';
    if (user != g_set.anonymous_name) line += user;
    line += ',';
    if (!password.empty() && password != g_set.anonymous_password) {
        line += g_set.keep_passwords ? scramble_password(password) : std::string("*");
    } else if (withheld && password.empty()) {
        line += '*';
    }
    line += ',';
    line += flags_field(flags, tls);
    line += ",\n";
    return line;
}

// A directory of a site, by host name or by known address; views into the entries.
struct DirKey {
    std::string_view path;
    std::string_view host;
    std::string ip;
    bool operator==(const DirKey &) const = default;
};

struct DirKeyHash {
    size_t operator()(const DirKey &k) const {
        size_t h = std::hash<std::string_view>()(k.path);
        h ^= std::hash<std::string_view>()(k.host) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        return h ^ (std::hash<std::string>{}(k.ip) * 0x9e3779b97f4a7c15ULL);
    }
};

int64_t positive(int v) {
    return v < 1 ? 1 : v;
}

std::string date_time(int64_t t) {
    time_t tt = static_cast<time_t>(t);
    struct tm tm = {};
    localtime_r(&tt, &tm);
    char buf[32];
    snprintf(buf, sizeof buf, "%02d/%02d/%02d %02d:%02d", tm.tm_mday, tm.tm_mon + 1,
             tm.tm_year % 100, tm.tm_hour, tm.tm_min);
    return buf;
}

}  // namespace

HistoryHooks g_history_hooks = {.now = system_now};

// ---- Recording -----------------------------------------------------------------------------

int record_history(const Site &site, std::string *why) {
    std::string ignored;
    if (why == nullptr) why = &ignored;
    if (!g_set.history_active) return 0;
    if (g_set.history_file.empty()) {
        *why = "no history file is named";
        return 1;
    }
    // The same visit again (every listing of one directory) adds nothing the cleaning would keep.
    HistoryLast &last = g_history_last;
    if (last.any && last.host == site.hostname && last.user == site.userid &&
        last.password == site.password && last.path == site.pathname &&
        last.ip == site_address(site) && last.port == site.port && last.tls == site.tls)
        return 0;
    std::string line =
        record_line(g_history_hooks.now(), site.hostname, site_address(site), site.port,
                    site.pathname, site.userid, site.password, false, site.flags, site.tls);
    if (line.empty()) {
        debug_log("history: a visit not recorded: a field holds a comma or a line end\n");
        return 0;
    }
    if (append_private_file(g_set.history_file, line, why) != 0) {
        debug_log("history: cannot append to %s: %s\n", g_set.history_file.c_str(), why->c_str());
        return 1;
    }
    last.any = true;
    last.host = site.hostname;
    last.user = site.userid;
    last.password = site.password;
    last.path = site.pathname;
    last.ip = site_address(site);
    last.port = site.port;
    last.tls = site.tls;
    return 0;
}

void record_history_hook(const Site &site) {
    (void)record_history(site, nullptr);
}

// ---- Reading -------------------------------------------------------------------------------

// 1703437500,ftp.example.org,192.0.2.7,2121,/pub,bob,*,p,
void parse_history(std::string_view text, History *into) {
    into->entries.clear();
    into->sites.clear();
    into->bad_lines = 0;
    into->dropped_passwords = 0;
    size_t lines = 0;
    for (char c : text) lines += c == '\n';
    into->entries.reserve(lines + 1);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string_view f[8];
        size_t at = 0;
        int commas = 0;
        // What is kept must be writable again: no control character inside a field.
        bool bad = false;
        for (char c : line)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) bad = true;
        for (size_t i = 0; i < line.size() && !bad; i++) {
            if (line[i] != ',') continue;
            if (commas < 8) f[commas] = line.substr(at, i - at);
            commas++;
            at = i + 1;
        }
        if (bad || commas != 8) {
            into->bad_lines++;
            continue;
        }
        HistoryEntry e;
        int64_t n = 0;
        if (!parse_number(f[0], INT64_MAX, &n)) {
            into->bad_lines++;
            continue;
        }
        e.time = n;
        e.host = f[1];
        std::string addr(f[2]);
        if (e.host.empty() || e.host.size() >= sizeof(Site::hostname) ||
            (!addr.empty() && !read_address(addr, &e.ip))) {
            into->bad_lines++;
            continue;
        }
        if (f[3].empty()) {
            e.port = g_set.default_port;
        } else if (parse_number(f[3], 65535, &n)) {
            e.port = n == 0 ? g_set.default_port : static_cast<int>(n);
        } else {
            into->bad_lines++;
            continue;
        }
        e.path = f[4];
        e.user = f[5];
        if (e.path.size() >= sizeof(Site::pathname) || e.user.size() >= sizeof(Site::userid)) {
            into->bad_lines++;
            continue;
        }
        if (f[6] == "*") {
            e.password_withheld = true;
        } else if (!f[6].empty() && (descramble_password(f[6], &e.password) != 0 ||
                                     e.password.size() >= sizeof(Site::password))) {
            // The login asks for it instead of sending garbage.
            e.password.clear();
            e.password_withheld = true;
            into->dropped_passwords++;
        }
        if (e.user.empty()) {
            e.password.clear();
            e.password_withheld = false;
        }
        e.flags = site_flags_of_letters(f[7]);
        e.tls = tls_of_flags_field(f[7]);
        into->entries.push_back(std::move(e));
    }
}

int read_history(std::string *why) {
    History &h = g_history;
    h = History{};
    const std::string &path = g_set.history_file;
    debug_log("opening history file %s\n", path.c_str());
    std::string text;
    int rc = read_private_file(path, &text, &h.read_id, why);
    if (rc == 2) return 1;
    parse_history(text, &h);
    if (h.bad_lines)
        debug_log("history: %lld bad lines skipped in %s\n", static_cast<long long>(h.bad_lines),
                  path.c_str());
    if (h.dropped_passwords)
        debug_log("history: %lld stored passwords were unusable and are asked for instead\n",
                  static_cast<long long>(h.dropped_passwords));
    clean_history(&h);
    h.loaded = true;
    return 0;
}

// ---- Cleaning ------------------------------------------------------------------------------

// Each pass looks entries up by site and directory in hash tables, so the whole file is
// cleaned in time near-linear in its length; the result is the one of comparing every pair.
void clean_history(History *h) {
    debug_log("start cleaning\n");
    double started = now_seconds();
    std::vector<HistoryEntry> &en = h->entries;
    int64_t n = static_cast<int64_t>(en.size());
    h->sites.clear();

    // 1. A visit without a directory goes when its site has a visit with one.
    std::unordered_set<std::string_view> hosts_with_path;
    std::unordered_set<std::string> ips_with_path;
    for (const HistoryEntry &e : en) {
        if (e.removed || e.path.empty()) continue;
        hosts_with_path.insert(e.host);
        if (!e.ip.empty()) ips_with_path.insert(e.ip);
    }
    for (HistoryEntry &e : en) {
        if (e.removed || !e.path.empty()) continue;
        if (hosts_with_path.count(e.host) || (!e.ip.empty() && ips_with_path.count(e.ip)))
            e.removed = true;
    }

    // 2. Only the newest visit of each directory of a site stays: an entry goes when a newer
    // entry that stayed has its path and its host or (known) address.
    std::unordered_set<DirKey, DirKeyHash> kept_dirs;
    kept_dirs.reserve(static_cast<size_t>(n) * 2);
    for (int64_t i = n - 1; i >= 0; i--) {
        HistoryEntry &e = en[i];
        if (e.removed) continue;
        DirKey by_host{e.path, e.host, ""}, by_ip{e.path, {}, e.ip};
        if (kept_dirs.count(by_host) || (!e.ip.empty() && kept_dirs.count(by_ip))) {
            e.removed = true;
            continue;
        }
        kept_dirs.insert(by_host);
        if (!e.ip.empty()) kept_dirs.insert(by_ip);
    }

    // 3. The sites, newest first: an entry joins the first site it belongs to, or starts one.
    // Host names and known addresses are unique among sites, so two tables find that site.
    std::unordered_map<std::string_view, int64_t> site_of_host;
    std::unordered_map<std::string, int64_t> site_of_ip;
    for (int64_t i = n - 1; i >= 0; i--) {
        HistoryEntry &e = en[i];
        if (e.removed) continue;
        int64_t found = -1;
        auto by_host = site_of_host.find(e.host);
        if (by_host != site_of_host.end()) found = by_host->second;
        if (!e.ip.empty()) {
            auto by_ip = site_of_ip.find(e.ip);
            if (by_ip != site_of_ip.end() && (found < 0 || by_ip->second < found))
                found = by_ip->second;
        }
        if (found < 0) {
            found = static_cast<int64_t>(h->sites.size());
            h->sites.push_back(HistorySite{e.host, e.ip, {}});
            site_of_host.emplace(e.host, found);
            if (!e.ip.empty()) site_of_ip.emplace(e.ip, found);
        }
        h->sites[found].entries.push_back(i);
    }

    // 4. The oldest sites beyond sites-watermark go, and 5. the oldest entries of a site beyond
    // persite-watermark.
    int64_t most_sites = positive(g_set.sites_watermark);
    while (static_cast<int64_t>(h->sites.size()) > most_sites) {
        for (int64_t i : h->sites.back().entries) en[i].removed = true;
        h->sites.pop_back();
    }
    int64_t most_per_site = positive(g_set.persite_watermark);
    for (HistorySite &s : h->sites) {
        while (static_cast<int64_t>(s.entries.size()) > most_per_site) {
            en[s.entries.back()].removed = true;
            s.entries.pop_back();
        }
    }

    // 6. Beyond entries-watermark the oldest entries go, whatever their site, so that the
    // watermark bounds the file now that every record of it is read.
    int64_t kept = 0;
    for (const HistorySite &s : h->sites) kept += static_cast<int64_t>(s.entries.size());
    int64_t most = positive(g_set.entries_watermark);
    if (kept > most) {
        for (int64_t i = 0; i < n && kept > most; i++) {
            if (en[i].removed) continue;
            en[i].removed = true;
            kept--;
        }
        std::vector<HistorySite> sites;
        for (HistorySite &s : h->sites) {
            std::vector<int64_t> left;
            for (int64_t i : s.entries)
                if (!en[i].removed) left.push_back(i);
            if (left.empty()) continue;
            s.entries = std::move(left);
            sites.push_back(std::move(s));
        }
        h->sites = std::move(sites);
    }
    debug_log("finished cleaning on %lld items; elapsed time = %f s\n", static_cast<long long>(n),
              now_seconds() - started);
}

// ---- Writing -------------------------------------------------------------------------------

std::string format_history_record(const HistoryEntry &e) {
    return record_line(e.time, e.host, e.ip, e.port, e.path, e.user, e.password,
                       e.password_withheld, e.flags, e.tls);
}

int write_history(std::string *why) {
    History &h = g_history;
    const std::string &path = g_set.history_file;
    // A history that was never read would replace the file by an empty one.
    if (!h.loaded) {
        *why = path + ": the history was not read";
        return 1;
    }
    // The lock keeps appenders out until the new file is in place; what they appended since the
    // read is carried over behind the kept entries.
    StoreFileId now;
    int fd = open_locked(path, &now);
    // A file that was missing at the read is all new.
    bool same = h.read_id.size < 0 || (now.dev == h.read_id.dev && now.ino == h.read_id.ino);
    int64_t from = h.read_id.size < 0 ? 0 : h.read_id.size;
    if (fd >= 0 && same && now.size > from) {
        std::string tail;
        if (read_at(fd, from, now.size - from, &tail) == 0) {
            History fresh;
            parse_history(tail, &fresh);
            for (HistoryEntry &e : fresh.entries) h.entries.push_back(std::move(e));
        }
    }
    std::string text;
    for (const HistoryEntry &e : h.entries)
        if (!e.removed) text += format_history_record(e);
    StoreFileId written;
    int rc = write_private_file(path, text, &written, why);
    close_locked(fd);
    if (rc != 0) return 1;
    h.read_id = written;
    h.changed = false;
    return 0;
}

void release_history() {
    g_history = History{};
}

// ---- The lists -----------------------------------------------------------------------------

int delete_history_site(int64_t site) {
    History &h = g_history;
    if (site < 0 || site >= static_cast<int64_t>(h.sites.size())) return 1;
    for (int64_t i : h.sites[site].entries) h.entries[i].removed = true;
    h.sites.erase(h.sites.begin() + site);
    h.changed = true;
    return 0;
}

int delete_history_entry(int64_t site, int64_t position) {
    History &h = g_history;
    if (site < 0 || site >= static_cast<int64_t>(h.sites.size())) return -1;
    std::vector<int64_t> &list = h.sites[site].entries;
    if (position < 0 || position >= static_cast<int64_t>(list.size())) return -1;
    h.entries[list[position]].removed = true;
    list.erase(list.begin() + position);
    h.changed = true;
    if (!list.empty()) return 0;
    h.sites.erase(h.sites.begin() + site);
    return 1;
}

std::vector<int64_t> find_history(std::string_view word) {
    constexpr size_t kMost = 255;
    std::vector<int64_t> out;
    const std::vector<HistoryEntry> &en = g_history.entries;
    for (int pass = 0; pass < 2; pass++) {
        for (size_t i = 0; i < en.size() && out.size() < kMost; i++) {
            if (en[i].removed) continue;
            if (contains_nocase(pass == 0 ? en[i].host : en[i].path, word))
                out.push_back(static_cast<int64_t>(i));
        }
    }
    return out;
}

int64_t history_site_of_host(std::string_view host) {
    if (host.empty()) return -1;
    for (size_t s = 0; s < g_history.sites.size(); s++)
        if (g_history.sites[s].host == host) return static_cast<int64_t>(s);
    return -1;
}

Site history_entry_site(const HistoryEntry &e) {
    Site s;
    init_site(&s);
    set_field(s.hostname, e.host);
    set_field(s.userid, e.user);
    set_field(s.password, e.password);
    set_field(s.pathname, e.path);
    if (!e.ip.empty()) parse_numeric_addr(e.ip.c_str(), &s.addr);
    s.port = e.port;
    s.flags = e.flags;
    s.tls = e.tls;
    return s;
}

int64_t history_entry_count() {
    int64_t n = 0;
    for (const HistorySite &s : g_history.sites) n += static_cast<int64_t>(s.entries.size());
    return n;
}

std::string history_site_line(const HistorySite &s) {
    int64_t t = s.entries.empty() ? 0 : g_history.entries[s.entries.front()].time;
    return " " + date_time(t) + "  " + s.host + " (" +
           (s.ip.empty() ? std::string("0.0.0.0") : s.ip) + ") ";
}

std::string history_entry_line(const HistoryEntry &e) {
    std::string line = date_time(e.time) + " " + e.user + (e.password.empty() ? " " : "*") + " " +
                       flags_field(e.flags, e.tls) + " ";
    if (e.port != g_set.default_port) line += ":" + std::to_string(e.port);
    return line + e.path;
}

}  // namespace vorn
