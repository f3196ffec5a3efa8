// History: the append-only log of visited sites and directories (vorn.hst by default), one line
// per visit. This module records visits, reads the whole log and cleans it by the watermarks
// (in time near-linear in its length), rewrites it atomically, and holds the entries grouped by
// site (g_history) that the history lists show. It never draws or asks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ftp/site.h"
#include "toolkit/private_file.h"

namespace vorn {

struct HistoryEntry {
    int64_t time = 0;  // seconds since 1970
    std::string host;
    std::string user;      // empty: anonymous
    std::string password;  // clear; empty when none was kept
    std::string path;
    std::string ip;  // the address as text ("10.0.0.5"); empty unknown
    int port = 21;
    int flags = 0;                   // SiteFlags
    int tls = 0;                     // SiteTls: the scheme the site was reached with
    bool password_withheld = false;  // a password was used but not kept ("*" in the file)
    bool removed = false;            // dropped by the cleaning or a deletion
};

struct HistorySite {
    std::string host;              // of its newest entry
    std::string ip;                // empty unknown
    std::vector<int64_t> entries;  // indices into History::entries, newest first
};

struct History {
    std::vector<HistoryEntry> entries;  // file order: oldest first
    std::vector<HistorySite> sites;     // ordered by their newest entry, most recent first
    bool loaded = false;
    bool changed = false;  // a deletion since the last write
    int64_t bad_lines = 0;
    int64_t dropped_passwords = 0;
    StoreFileId read_id;  // the file as read, to carry over records appended since
};
extern History g_history;

// What the last record of this run was; a visit equal to it is not appended again.
struct HistoryLast {
    bool any = false;
    std::string host, user, password, path;
    std::string ip;  // empty unknown
    int port = 0;
    int tls = 0;
};
extern HistoryLast g_history_last;

// The clock of the records; tests fix it.
struct HistoryHooks {
    int64_t (*now)();
};
extern HistoryHooks g_history_hooks;

// Appends one record for site unless the setting `active` is off or the visit equals the last
// one recorded. A visit whose host, user id or path holds a comma or a line end is not
// recorded (the file could not be read back). Returns 0, or 1 when the file cannot be written
// (*why, when not null, says why).
int record_history(const Site &site, std::string *why = nullptr);

// The form the FTP engine's record_history hook takes.
void record_history_hook(const Site &site);

// Reads the whole history file into g_history and cleans it. Returns 0 (also when there is no
// file: no entries), or 1 when it exists but cannot be read (*why names file and fault).
int read_history(std::string *why);

// Rewrites the file atomically from the entries not removed, followed by any records other
// programs appended since the read. Returns 0, or 1 with *why: the old file then stays.
int write_history(std::string *why);

void release_history();

// Reads the text of a history file into *into (entries, bad_lines; no cleaning).
void parse_history(std::string_view text, History *into);

// Marks duplicates and excess entries as removed and builds the sites, by the settings
// entries-watermark, sites-watermark and persite-watermark.
void clean_history(History *h);

// One line of the file for entry, with its line feed; empty when a field cannot be written.
std::string format_history_record(const HistoryEntry &e);

// Marks every entry of the site removed and drops the site. Returns 0, or 1 for a bad index.
int delete_history_site(int64_t site);
// Marks the entry removed and drops it from its site. Returns 0, 1 when that emptied the site
// (which is dropped too), or -1 for a bad index.
int delete_history_entry(int64_t site, int64_t position);

// The candidates for a word given on the command line: at most 255 entry indices, those whose
// host name holds the word, then those whose path does (without regard to case; an entry
// that matches both is listed twice).
std::vector<int64_t> find_history(std::string_view word);

// The index of the site with this host name, or -1: where the site list's cursor starts.
int64_t history_site_of_host(std::string_view host);

// An empty Site with the entry's host, port, address, path, user id, password and flags.
Site history_entry_site(const HistoryEntry &e);

// The entries the sites hold.
int64_t history_entry_count();

// The lines of the history lists, dates in local time:
// " 24/12/23 18:05  ftp.example.org (192.0.2.7) " and "24/12/23 18:05 bob* p /pub"
// (with " :2121" before the path for a port other than default-port).
std::string history_site_line(const HistorySite &s);
std::string history_entry_line(const HistoryEntry &e);

}  // namespace vorn
