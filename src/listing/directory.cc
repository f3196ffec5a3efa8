// The remote directory cache, the local directory, sorting and cursor placement.
#include "listing/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "config/messages.h"
#include "config/settings.h"
#include "listing/descriptions.h"
#include "listing/parse.h"
#include "listing/temp_files.h"
#include "toolkit/screen.h"
#include "toolkit/util.h"

namespace vorn {

ListingState g_listing;

namespace {

int sign(int64_t v) {
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

int compare_nocase_bytes(const char *a, const char *b) {
    for (;; a++, b++) {
        unsigned char ca = (unsigned char)*a, cb = (unsigned char)*b;
        if (ca >= 'A' && ca <= 'Z') ca = ca - 'A' + 'a';
        if (cb >= 'A' && cb <= 'Z') cb = cb - 'A' + 'a';
        if (ca != cb) return ca < cb ? -1 : 1;
        if (!ca) return 0;
    }
}

bool equal_nocase(const char *a, const char *b) {
    return compare_nocase_bytes(a, b) == 0;
}

int64_t time_key(const std::tm &t) {
    int64_t k = int64_t(t.tm_year) * 12 + t.tm_mon;
    k = k * 31 + t.tm_mday;
    k = k * 24 + t.tm_hour;
    k = k * 60 + t.tm_min;
    return k * 60 + t.tm_sec;
}

bool is_parent(const FileEntry &e) {
    return e.name[0] == '.' && e.name[1] == '.' && !e.name[2];
}

void split_sort_setting(int v, int *key, int *dir) {
    *key = v < 0 ? -v : v;
    *dir = v < 0 ? -1 : 1;
}

}  // namespace

Directory &current_remote_dir() {
    if (g_listing.rdir.empty()) reset_remote_cache();
    if (g_listing.rdir_cur < 0 || g_listing.rdir_cur >= int(g_listing.rdir.size()))
        g_listing.rdir_cur = 0;
    return g_listing.rdir[g_listing.rdir_cur];
}

void reset_remote_cache() {
    g_listing.rdir.clear();
    clear_entry_texts();  // no entry is left to point into them
    g_listing.rdir.reserve(1024);
    Directory placeholder;
    placeholder.path = pool_strdup(message(M_HAVENT_BEEN_CONNECTED));
    g_listing.rdir.push_back(std::move(placeholder));
    g_listing.rdir_cur = 0;
    g_listing.options_refused = false;
    split_sort_setting(g_set.default_sort, &g_listing.remote_sort_key, &g_listing.remote_sort_dir);
    reset_parse_state(g_set.as400_date_format);
}

void init_local_sort() {
    split_sort_setting(g_set.default_local_sort, &g_listing.local_sort_key,
                       &g_listing.local_sort_dir);
}

int find_cached_dir(const char *path) {
    for (int i = 1; i < int(g_listing.rdir.size()); i++)
        if (strcmp(g_listing.rdir[i].path, path) == 0) return i;
    return -1;
}

int panel_rows() {
    int rows = video_rows();
    return rows > 0 ? rows : 24;
}

int compare_entries(const FileEntry &a, const FileEntry &b, int key, int dir) {
    bool pa = is_parent(a), pb = is_parent(b);
    // Two parent entries still need an order, or sorting goes astray.
    if (pa && pb) return sign(int64_t(a.index) - b.index);
    if (pa) return -1;
    if (pb) return 1;
    if (key == SORT_UNSORTED) return sign(int64_t(a.index) - b.index);
    bool da = a.flags & FE_DIR, db = b.flags & FE_DIR;
    int D = da && !db ? 1 : db && !da ? -1 : 0;
    if (key < SORT_NAME || key > SORT_TIME) return -1000 * D;

    int N = compare_nocase_bytes(a.name, b.name);
    int E = 0, S = 0, T = 0;
    int wN = 10, wE = 0, wS = 0, wT = 0;
    switch (key) {
        case SORT_NAME:
            wN = 100, wE = 10;
            break;
        case SORT_EXT:
            wE = 100;
            break;
        case SORT_SIZE:
            wS = -100;
            break;
        case SORT_TIME:
            wT = 100;
            break;
    }
    if (wE) E = compare_nocase_bytes(a.name + a.ext_offset, b.name + b.ext_offset);
    if (wS && !da) S = a.size < b.size ? -1 : a.size > b.size ? 1 : 0;
    if (wT) T = sign(time_key(a.time) - time_key(b.time));
    return (wN * N + wE * E + wS * S + wT * T) * dir - 1000 * D;
}

void sort_directory(Directory *dir, int key, int direction) {
    if (dir->count == 0 || dir->entries.empty()) return;
    std::string name;
    if (dir->cursor >= 0 && dir->cursor < dir->count) name = dir->entries[dir->cursor].name;
    std::sort(dir->entries.begin(), dir->entries.end(),
              [key, direction](const FileEntry &a, const FileEntry &b) {
                  return compare_entries(a, b, key, direction) < 0;
              });
    dir->top = 0;
    dir->cursor = 0;
    for (int i = 0; i < dir->count; i++) {
        if (equal_nocase(dir->entries[i].name, name.c_str())) {
            dir->cursor = i;
            break;
        }
    }
    dir->top = std::max(0, dir->cursor - (panel_rows() - 5));
}

void sort_remote_dir() {
    sort_directory(&current_remote_dir(), g_listing.remote_sort_key, g_listing.remote_sort_dir);
}

void sort_local_dir() {
    sort_directory(&g_listing.local, g_listing.local_sort_key, g_listing.local_sort_dir);
}

void place_cursor(Directory *dir, const char *name) {
    for (int i = 0; i < dir->count; i++) {
        if (equal_nocase(dir->entries[i].name, name)) {
            dir->cursor = i;
            dir->top = std::max(0, i - (panel_rows() - 5));
            return;
        }
    }
    dir->cursor = 0;
}

void read_local_dir_into(Directory *dir, const char *path) {
    dir->entries.clear();
    dir->entries.shrink_to_fit();
    dir->entries.reserve(100);
    dir->count = 0;
    dir->cursor = dir->top = 0;
    DIR *d = opendir(path);
    if (!d) return;
    bool root = strcmp(path, "/") == 0;
    std::string full = path;
    if (full.empty() || full.back() != '/') full += '/';
    size_t base = full.size();
    int position = 0;
    while (struct dirent *de = readdir(d)) {
        const char *n = de->d_name;
        if (strcmp(n, ".") == 0) continue;
        if (root && strcmp(n, "..") == 0) continue;
        full.resize(base);
        full += n;
        struct stat st;
        // A link whose target is gone still shows, as the link itself.
        if (stat(full.c_str(), &st) != 0 && lstat(full.c_str(), &st) != 0) continue;
        FileEntry fe;
        fe.index = position++;
        fe.name = pool_strdup(n);
        fe.ext_offset = extension_offset(fe.name);
        fe.flags = S_ISDIR(st.st_mode) ? FE_DIR : FE_FILE;
        fe.size = uint64_t(st.st_size);
        time_t mt = st.st_mtime;
        localtime_r(&mt, &fe.time);
        fe.mode = st.st_mode;
        dir->entries.push_back(fe);
    }
    closedir(d);
    dir->entries.shrink_to_fit();
    dir->count = int32_t(dir->entries.size());
}

void read_local_dir(const char *previous) {
    std::string cwd;
    {
        char buf[4096];
        if (getcwd(buf, sizeof buf)) cwd = buf;
    }
    std::string prev = previous ? previous : "";
    Directory &local = g_listing.local;
    local.path = pool_strdup(cwd);
    read_local_dir_into(&local, cwd.c_str());
    sort_local_dir();
    local.cursor = local.top = 0;
    if (previous && !cwd.empty() && prev.size() > cwd.size() &&
        prev.compare(0, cwd.size(), cwd) == 0) {
        std::string rest = prev.substr(cwd.size());
        if (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
        size_t slash = rest.find('/');
        if (slash != std::string::npos) rest.resize(slash);
        place_cursor(&local, rest.c_str());
    }
    local.top = std::max(0, local.cursor - (panel_rows() - 5));
}

void sort_action(bool remote, int key) {
    if (remote) {
        g_listing.remote_sort_key = key;
        sort_remote_dir();
    } else {
        g_listing.local_sort_key = key;
        sort_local_dir();
    }
}

void sort_reverse_action(bool remote) {
    if (remote) {
        g_listing.remote_sort_dir = -g_listing.remote_sort_dir;
        sort_remote_dir();
    } else {
        g_listing.local_sort_dir = -g_listing.local_sort_dir;
        sort_local_dir();
    }
}

void reread_local() {
    Directory &l = g_listing.local;
    std::string name = l.cursor < l.count ? l.entries[l.cursor].name : "";
    read_local_dir(nullptr);
    place_cursor(&g_listing.local, name.c_str());
}

}  // namespace vorn
