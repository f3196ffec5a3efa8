// Marks and selection over the directory model (see marks.h).
#include "listing/marks.h"

#include <cstring>
#include <string>

#include "listing/wildcard.h"

namespace vorn {

namespace {

bool is_dots(std::string_view name) {
    return name == "." || name == "..";
}

// A directory name a walk may join to its path: the path rules turn a backslash into '/'
// too, so either would let a listed name ("..\..", "/etc") lead the walk out of the subtree.
}  // namespace

bool enterable_name(const char *name) {
    return !is_dots(name) && strpbrk(name, "/\\") == nullptr;
}

// A directory entry that a walk enters and a subtree counts.
bool walkable_dir(const FileEntry &fe) {
    return (fe.flags & FE_DIR) != 0 && enterable_name(fe.name);
}

void toggle_marked_files(Directory *dir) {
    for (int i = 0; i < dir->count; i++) {
        // Links and directories keep their marks, as the test below looks for FE_FILE. The change
        // goes through set_marked so that the sums of dir stay right.
        uint32_t f = dir->entries[size_t(i)].flags;
        if (f & FE_FILE) set_marked(dir, i, !(f & FE_MARKED));
    }
}

void mark_all_cached(bool mark) {
    // Slot 0 is the placeholder, so the walk over the cache starts at 1.
    for (size_t s = 1; s < g_listing.rdir.size(); s++) {
        Directory &d = g_listing.rdir[s];
        // Setting is limited to files, but clearing reaches entries of every kind, because
        // mark_subtree can leave marks on directories too.
        for (int i = 0; i < d.count; i++)
            if (!mark || (d.entries[size_t(i)].flags & FE_FILE)) set_marked(&d, i, mark);
    }
}

std::string join_remote_path(std::string_view dir, std::string_view name) {
    std::string path(dir);
    // An empty dir also gets the slash, so "" and "pub" give "/pub".
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

bool in_subtree(std::string_view path, std::string_view top) {
    if (path.size() < top.size() || path.compare(0, top.size(), top) != 0) return false;
    // Without this case top "/" would reject "/pub", whose byte at index 1 is 'p' and not a slash.
    if (!top.empty() && top.back() == '/') return true;
    // The byte after the prefix must end a path component: "/pub" takes in "/pub/a" but not
    // "/public", which has 'l' at index 4. The size test comes first so that equal paths never
    // index past the end.
    return path.size() == top.size() || path[top.size()] == '/';
}

MarkedStats marked_statistics(bool subtree_only) {
    MarkedStats s;
    std::string top = current_remote_dir().path;
    for (size_t i = 1; i < g_listing.rdir.size(); i++) {
        const Directory &d = g_listing.rdir[i];
        if (subtree_only && !in_subtree(d.path, top)) continue;
        bool counted = false;
        for (const FileEntry &fe : d.entries) {
            // Links pass this test and count as files.
            if ((fe.flags & FE_MARKED) == 0 || (fe.flags & FE_DIR) != 0) continue;
            s.files++;
            s.bytes += fe.size;
            // Three marked files in one directory add 3 to files but 1 to dirs.
            if (!counted) s.dirs++;
            counted = true;
        }
    }
    return s;
}

bool subtree_complete(std::string_view top) {
    bool any = false;
    for (size_t i = 1; i < g_listing.rdir.size(); i++) {
        const Directory &d = g_listing.rdir[i];
        if (!in_subtree(d.path, top)) continue;
        any = true;
        // Checking direct children is enough, since a child found in the cache lies in the subtree
        // too and has its own entries checked by the outer loop.
        for (const FileEntry &fe : d.entries)
            if (walkable_dir(fe) && find_cached_dir(join_remote_path(d.path, fe.name).c_str()) < 1)
                return false;
    }
    // Stays false when no cached directory lies in the subtree, so an empty cache does not pass as
    // complete.
    return any;
}

void mark_matching(Directory *dir, std::string_view pattern, bool mark, bool files_only) {
    for (int i = 0; i < dir->count; i++) {
        const FileEntry &fe = dir->entries[size_t(i)];
        if (files_only && (fe.flags & FE_FILE) == 0) continue;
        if (!wildcard_match(pattern, fe.name)) continue;
        set_marked(dir, i, mark);
    }
}

void mark_subtree(std::string_view top, bool mark) {
    for (size_t i = 1; i < g_listing.rdir.size(); i++) {
        Directory &d = g_listing.rdir[i];
        if (!in_subtree(d.path, top)) continue;
        for (int e = 0; e < d.count; e++) {
            const FileEntry &fe = d.entries[size_t(e)];
            // Clearing takes every entry, links and ".." included, while setting passes over links
            // and both dot names.
            if (!mark) {
                set_marked(&d, e, false);
            } else if ((fe.flags & (FE_DIR | FE_FILE)) != 0 && strcmp(fe.name, "..") != 0 &&
                       strcmp(fe.name, ".") != 0) {
                set_marked(&d, e, true);
            }
        }
    }
}

}  // namespace vorn
