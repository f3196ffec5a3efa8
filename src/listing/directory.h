// Directories as the panels show them: one listed file (FileEntry), one listed
// directory (Directory), the remote directory cache of the connection, the local
// directory read from disk, and the sort orders shared by both sides.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// FileEntry flags; a parser or the local reader sets exactly one of the kinds.
enum : uint32_t {
    FE_MARKED = 1,
    FE_DIR = 2,
    FE_LINK = 4,
    FE_FILE = 8,
};

// Sort keys; a side's direction is +1 or -1.
enum : int {
    SORT_UNSORTED = 0,
    SORT_NAME = 1,
    SORT_EXT = 2,
    SORT_SIZE = 3,
    SORT_TIME = 4,
};

// One listed file, directory or link, 32 bytes so that a directory of a million entries stays
// small. The name lives in the directory's arena (or, for entries a caller builds, anywhere
// that outlives the entry); the rare texts (raw line, link target, description, index text)
// live beside the entries in the Directory, by position.
struct FileEntry {
    const char *name = "";    // raw bytes as the server or the file system gave them
    uint64_t size = 0;        // bytes
    int64_t time = 0;         // local time packed by pack_time; entry_tm gives the fields back
    int32_t index = 0;        // position when the directory was read (unsorted order)
    uint16_t ext_offset = 0;  // first byte after the last '.', or the name's length
    uint16_t flags = 0;       // FE_* bits
};

// Broken-down local time packed so that packed values order as the times do: year, month,
// day, hour, minute and second each keep their own bits (a field out of its range survives).
int64_t pack_time(const std::tm &t);
std::tm entry_tm(const FileEntry &fe);

// Name bytes of one directory in blocks that never move, so a name pointer stays good while
// the Directory itself moves (the remote cache grows); freed with the last directory holding
// them. A copy shares the blocks written so far and writes its own names into new ones.
struct NameArena {
    std::vector<std::shared_ptr<char[]>> blocks;
    char *next = nullptr;
    size_t left = 0;

    NameArena() = default;
    NameArena(const NameArena &o) : blocks(o.blocks) {}
    NameArena &operator=(const NameArena &o) {
        if (this != &o) {
            blocks = o.blocks;
            next = nullptr;
            left = 0;
        }
        return *this;
    }
    NameArena(NameArena &&) = default;
    NameArena &operator=(NameArena &&) = default;
};
// A NUL-terminated copy of s in the arena.
const char *arena_copy(NameArena *arena, std::string_view s);

// The rare texts of an entry, each kept only for the entries that have one.
enum : int {
    TEXT_RAW = 0,   // remote: the listing line as received, kept while the raw mode is on
    TEXT_LINK = 1,  // link target when the listing shows one (" -> target")
    TEXT_DESCRIPTION = 2,
    TEXT_INDEX = 3,  // whole text once fetched as an index file (descriptions.h)
    TEXT_KINDS = 4,
};

// Sums of the status line: files (every entry that is not a directory) and marked files.
struct DirSums {
    int64_t files = 0;
    uint64_t bytes = 0;
    int64_t marked = 0;
    uint64_t marked_bytes = 0;
};

// One listed directory. `entries` is in display order (the sort moves it as a whole), and
// `count` always equals entries.size(), so a shorter re-read leaves no stale entries behind.
// Whoever adds or changes entries other than through the functions below calls
// entries_changed.
struct Directory {
    const char *path = "";
    int32_t count = 0;
    std::vector<FileEntry> entries;
    int32_t cursor = 0;
    int32_t top = 0;
    bool facts = false;     // read from MLSD's facts rather than from LIST's lines
    bool raw_kept = false;  // the raw lines of the listing are kept (TEXT_RAW)
    NameArena names;
    // The vectors below run beside `entries` (one item per position) and move with it when
    // it is sorted; an empty one holds nothing yet.
    std::vector<const char *> texts[TEXT_KINDS];
    std::vector<uint32_t> modes;  // local entries: st_mode
    // The order of the names without regard to case, ties by index (every rank differs),
    // and of the extensions (equal extensions share a rank).
    std::vector<uint32_t> name_rank;
    std::vector<uint32_t> ext_rank;
    // The key and direction entries is sorted by (sorted_key -1: none or not known).
    int sorted_key = -1;
    int sorted_dir = 0;
    // Kept up to date by set_marked; worked out again after entries_changed.
    mutable DirSums sums;
    mutable bool sums_known = false;
};

// The line a saved listing holds for an entry whose raw line is not kept:
// "-       1234 2024-01-05 12:34 a.txt" (d for a directory, l for a link).
std::string listed_line(const FileEntry &fe);

// Drops every entry, text, rank and name of dir (path, cursor and flags stay).
void clear_entries(Directory *dir);
// The sums and ranks no longer hold: entries were added, removed or renamed directly.
void entries_changed(Directory *dir);

// The text of kind (TEXT_*) of entry i of dir, or null.
const char *entry_text_of(const Directory &dir, int i, int kind);
// Sets it; text must outlive the directory's entries (an arena copy, a literal, a kept text).
void set_entry_text(Directory *dir, int i, int kind, const char *text);

// The st_mode of entry i of a local directory; 0 when not known.
uint32_t entry_mode(const Directory &dir, int i);

// The sums of dir, worked out once and then kept as the marks change.
const DirSums &directory_sums(const Directory &dir);
// Sets or clears the mark of entry i of dir, keeping the sums right.
void set_marked(Directory *dir, int i, bool marked);

// Process-wide state of the directory model.
struct ListingState {
    // Remote directory cache: slot 0 is the placeholder ("not connected"), slots 1
    // and up are directories in the order first listed. Hold slot indices, never
    // pointers: the array moves when it grows.
    std::vector<Directory> rdir;
    int rdir_cur = 0;

    int remote_sort_key = SORT_NAME;
    int remote_sort_dir = 1;
    int local_sort_key = SORT_NAME;
    int local_sort_dir = 1;

    Directory local;
    int local_drive = 0;  // no drive letters here; kept for the local footer

    // The server refused the LIST options on this connection (reset at site set-up); whether
    // they are sent at all is the setting use_flags.
    bool options_refused = false;
};
extern ListingState g_listing;

// The current remote directory (the placeholder slot before any listing).
Directory &current_remote_dir();

// Site set-up: one slot in use (the placeholder, current, no entries), the remote
// sort key and direction from `default-sort`, the AS/400 date style from its setting.
void reset_remote_cache();

// Start-up: the local sort key and direction from `default-local-sort`.
void init_local_sort();

// The first slot from 1 up whose path equals `path` exactly, or -1.
int find_cached_dir(const char *path);

// Reads the current local directory into g_listing.local and sorts it; when
// `previous` lies below the new path, the cursor goes to the entry leading to it.
void read_local_dir(const char *previous);

// Reads directory `path` into `dir` (no sorting, no cursor): the part of
// read_local_dir that tests and tools can use on any directory.
void read_local_dir_into(Directory *dir, const char *path);

// Orders a before b when negative: ".." first, directories before other entries,
// then by key and direction (see sort_entries).
int compare_entries(const FileEntry &a, const FileEntry &b, int key, int dir);

// Sorts `dir` with key and direction, keeping the cursor on the same name. The order is
// worked out on a compact key per entry and the entries are then moved once; a sort that
// only turns the direction round reverses the groups in place.
void sort_directory(Directory *dir, int key, int direction);
void sort_remote_dir();
void sort_local_dir();

// Moves the cursor to the first entry whose name equals `name` without regard to
// case and scrolls it into view; no match puts the cursor on 0 and leaves top.
void place_cursor(Directory *dir, const char *name);

// The sort actions for one side (remote true: the remote panel): set the key, or
// negate the direction, then re-sort that side keeping the cursor on its name.
void sort_action(bool remote, int key);
void sort_reverse_action(bool remote);

// `reread` on the local side: reads the disk again, keeping the cursor on its name.
void reread_local();

// Panel rows for the scroll rule: entries visible = rows - 4; a cursor lands on the
// last panel line at top = cursor - (rows - 5).
int panel_rows();

}  // namespace vorn
