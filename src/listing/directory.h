// Directories as the panels show them: one listed file (FileEntry), one listed
// directory (Directory), the remote directory cache of the connection, the local
// directory read from disk, and the sort orders shared by both sides.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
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

// One listed file, directory or link. Strings live in the program-wide string
// pool and are never freed one by one; only the entry arrays are.
struct FileEntry {
    int32_t index = 0;                 // position when the directory was read (unsorted order)
    const char *name = "";             // raw bytes as the server or the file system gave them
    int32_t ext_offset = 0;            // first byte after the last '.', or the name's length
    uint32_t mode = 0;                 // local entries: st_mode; remote: 0
    uint64_t size = 0;                 // bytes
    std::tm time{};                    // broken-down local time, month 0-11
    const char *raw = nullptr;         // remote: the listing line as received; local: none
    uint32_t flags = 0;                // FE_* bits
    const char *index_text = nullptr;  // remote: whole text once fetched as an index file
    const char *description = nullptr;
    uint32_t spare = 0;
    // Link target when the listing shows one (" -> target"); not used by the server commands.
    const char *link_target = nullptr;
};

// One listed directory. The entry array belongs to the Directory; `count` always
// equals entries.size(), so a shorter re-read leaves no stale entries behind.
struct Directory {
    const char *path = "";
    int32_t count = 0;
    std::vector<FileEntry> entries;
    int32_t cursor = 0;
    int32_t top = 0;
    bool facts = false;  // read from MLSD's facts rather than from LIST's lines
};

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

// Sorts `dir` with key and direction, keeping the cursor on the same name.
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
