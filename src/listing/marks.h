// Marks and selection: the FE_MARKED bit of the entries of both panels, set and cleared by
// the selection actions, by wildcard filters and, for remote directories, over whole cached
// subtrees (reading the parts that are not cached yet); and the marked statistics.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "listing/directory.h"

namespace vorn {

// Bounds of a tree walk: a server-side link loop ("sub/loop -> ..") ends here.
constexpr int kWalkDepthMax = 64;
// Longest remote path a walk enters; the current site keeps at most 1,023 bytes of it.
constexpr size_t kWalkPathMax = 1000;

// Number of marked non-directory entries, of the directories holding them, and their bytes.
struct MarkedStats {
    int64_t files = 0;
    int64_t dirs = 0;
    uint64_t bytes = 0;
};

// The marked statistics over every cached remote directory, or only over the subtree of the
// current one. Callers ask only while a site is set up: the cache of a site logged off from
// still holds its marks.
MarkedStats marked_statistics(bool subtree_only);

// dir and name joined by one '/' ("/" + "pub" is "/pub").
std::string join_remote_path(std::string_view dir, std::string_view name);

// Whether path lies in the subtree of top: equal to it, or continuing it with a '/' (when
// top ends in '/', every path that begins with it).
bool in_subtree(std::string_view path, std::string_view top);

// Whether every directory of top's subtree is cached: at least one cached directory lies
// in it, and each directory entry of those (except ".", ".." and names holding '/' or a
// backslash, which are never entered) has its joined path in the cache.
bool subtree_complete(std::string_view top);

// Sets (mark) or clears the mark of entries of dir whose name matches pattern. Setting and
// toggling touch only files; clearing with files_only false clears entries of any kind.
void mark_matching(Directory *dir, std::string_view pattern, bool mark, bool files_only);

// Marks (or unmarks) the whole cached subtree of top: every file and directory except "..".
void mark_subtree(std::string_view top, bool mark);

// A directory name a walk may join to its path: not "." or "..", and no '/' or backslash
// (the path rules turn a backslash into '/' too, so either could lead out of the subtree).
bool enterable_name(const char *name);
// A directory entry that a walk enters and a subtree counts.
bool walkable_dir(const FileEntry &fe);

// Flips the mark of every file of dir; marks (or clears) every file of every cached
// remote directory.
void toggle_marked_files(Directory *dir);
void mark_all_cached(bool mark);

}  // namespace vorn
