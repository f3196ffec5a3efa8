// Bookmarks: saved sites in named folders, kept in the bookmarks file (vorn.bmk by default).
// This module owns that file's format, the carrying over of a file of the old name, the
// scramble of the passwords kept in it, and the tables (g_bookmarks) that the bookmark lists
// edit. It never draws or asks: the lists call the table operations and show the results.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ftp/site.h"

namespace vorn {

// ---- Password scramble (obfuscation only: no key, anyone can reverse it) ---------------------

// Offsets run from 0 to kScrambleBound - 1, so a byte (at most 255) plus its offset stays
// within three digits. Every build must use the same value to read the others' files.
constexpr int kScrambleBound = 745;

// "pw" -> "..." of 3 * (n + 1) digits: each byte plus (salt * i) % kScrambleBound, then the
// salt. The first form draws a fresh salt (never one that leaves the bytes as they are).
// REQUIRES: salt in 0..999.
std::string scramble_password(std::string_view password);
std::string scramble_password(std::string_view password, int salt);

// Reverses scramble_password. Returns 0 with the password; 1 when the text is no scramble or
// gives anything but printable text (a password that would be sent as garbage), *password
// then empty. An empty text gives 0 and an empty password.
int descramble_password(std::string_view text, std::string *password);

// ---- The tables --------------------------------------------------------------------------

struct BookmarkFolder {
    std::string name;
    std::vector<Site> marks;  // in file order; never with an address
};

// A bookmark by its place: folder index, index in the folder.
struct BookmarkRef {
    int64_t folder = 0;
    int64_t index = 0;
    bool operator==(const BookmarkRef &) const = default;
};

// Where the full-screen lists stand; kept for the whole run and brought back inside the tables
// after every read.
struct BookmarkListPos {
    int mode = 1;  // 1 the folder list, 2 the bookmarks of the current folder
    int64_t folder_cursor = 0;
    int64_t folder_top = 0;
    int64_t mark_cursor = 0;
    int64_t mark_top = 0;
};

// The chooser takes no bookmark into a folder that already holds this many.
constexpr int64_t kFolderChooserLimit = 127;

struct Bookmarks {
    std::vector<BookmarkFolder> folders;  // never empty while loaded
    bool loaded = false;
    bool changed = false;            // set by every table operation; decides whether to write
    bool file_missing = false;       // the last read found no file (and no old one to carry over)
    std::vector<int64_t> bad_lines;  // line numbers the last read skipped
    int64_t dropped_passwords = 0;   // stored passwords the last read could not use
    BookmarkListPos pos;
    // Where a file of the old name "vorn.bm" may wait to be carried over; core fills these at
    // start-up (the user directory wins over the program directory).
    std::string program_dir;
    std::string user_dir;
};
extern Bookmarks g_bookmarks;

// ---- The file ----------------------------------------------------------------------------

// The file the bookmarks live in: the setting bookmarks-file, else vorn.bmk in user_dir.
std::string bookmarks_path();

// Loads the bookmarks file into g_bookmarks (replacing what it held), first carrying over an
// old-named file when the file is missing. Returns 0 (also for a missing file: one empty
// folder, file_missing set), or 1 when the file exists but cannot be read (the tables are
// then released and *why names the file and the fault).
int read_bookmarks(std::string *why);

// Writes g_bookmarks to the file atomically; the tables stay loaded. Returns 0, or 1 with the
// file and the fault in *why: the old file is then untouched.
int write_bookmarks(std::string *why);

// Drops the tables without writing; the list positions stay.
void release_bookmarks();

// Reads the text of a bookmarks file into *into (folders, bad_lines, dropped_passwords).
void parse_bookmarks(std::string_view text, Bookmarks *into);

// The text of the bookmarks file for b.
std::string format_bookmarks(const Bookmarks &b);

// Reads one bookmark line ("ftp.example.org:/pub : bob/104106232/p : Mirror") into *site.
// Returns 0, or 1 when the line is not a good bookmark.
int parse_bookmark_line(std::string_view line, Site *site, bool *dropped_password = nullptr);

// Reads the location and login of a bookmark into *site (description untouched). Returns 0,
// or 1 when they do not make a bookmark.
int parse_bookmark_entry(std::string_view location, std::string_view login, Site *site,
                         bool *dropped_password = nullptr);

// The line that stands for site in the file. REQUIRES: bookmark_unwritable(site) is empty.
std::string format_bookmark_line(const Site &site);

// Why site cannot be kept in the file so that it reads back the same (a field that holds a
// line end, a separator of the format, or fills its whole field); empty when it can.
std::string bookmark_unwritable(const Site &site);

// ---- Table operations (each sets changed when it changes something) --------------------------

// Appends a folder. Returns its index, or -1 when the name is empty or holds a line end.
int64_t add_folder(std::string_view name);
// Returns 0, or 1 for a bad index or name.
int rename_folder(int64_t folder, std::string_view name);
// Deletes the folder with its bookmarks; the last folder is replaced by an empty default
// folder, so the list is never empty. Returns 0, or 1 for a bad index.
int delete_folder(int64_t folder);
// Swaps the folder with its neighbour (delta -1 or +1). Returns the folder's new index (the
// old one at either end).
int64_t move_folder(int64_t folder, int delta);

// Appends a copy of site to the folder (ip cleared). Returns its index in the folder, or -1
// with the reason in *why (a bad folder, or a field the file cannot hold).
int64_t insert_bookmark(int64_t folder, const Site &site, std::string *why);
// Replaces the bookmark by site. Returns 0, or 1 with *why.
int edit_bookmark(BookmarkRef ref, const Site &site, std::string *why);
// Returns 0, or 1 for a bad reference.
int delete_bookmark(BookmarkRef ref);
// Swaps the bookmark with its neighbour in the folder. Returns its new index.
int64_t move_bookmark(BookmarkRef ref, int delta);
// Moves the bookmark to the end of another folder. Returns its index there, or -1.
int64_t move_bookmark_to(BookmarkRef ref, int64_t folder);
// Whether the folder chooser may add to the folder (fewer than kFolderChooserLimit).
bool folder_takes_more(int64_t folder);

// The bookmark save-bookmark makes of the current site and its current remote directory.
Site bookmark_of_site(const Site &site, std::string_view directory);

// Every bookmark whose host name equals host exactly (the "already bookmarked" question).
std::vector<BookmarkRef> bookmarks_of_host(std::string_view host);

// The candidates for a word given on the command line: at most 255, each once, those whose
// host name holds the word first, then those whose description does, then their path (all
// without regard to case).
std::vector<BookmarkRef> find_bookmarks(std::string_view word);

// The server part of a bookmark's line in the lists: " host - path", " host:port - path",
// " user@host - path" or " user@host:port - path" (no port when it is 0 or default-port).
std::string bookmark_server_text(const Site &site);

// The bookmark a reference names; null for a bad reference.
Site *bookmark_at(BookmarkRef ref);

// Brings the list positions back inside the tables.
void clamp_bookmark_positions();

}  // namespace vorn
