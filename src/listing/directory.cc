// The remote directory cache, the local directory, sorting and cursor placement.
#include "listing/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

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

bool is_parent(const FileEntry &e) {
    return e.name[0] == '.' && e.name[1] == '.' && !e.name[2];
}

void split_sort_setting(int v, int *key, int *dir) {
    *key = v < 0 ? -v : v;
    *dir = v < 0 ? -1 : 1;
}

constexpr size_t kArenaBlock = 256 * 1024;

// Up to eight bytes of s folded to lower case, first byte highest, zeros behind the end.
uint64_t folded_chunk(const char *s) {
    uint64_t k = 0;
    int i = 0;
    for (; i < 8 && s[i]; i++) {
        unsigned char c = (unsigned char)s[i];
        if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
        k = k << 8 | c;
    }
    return i == 0 ? 0 : k << (8 * (8 - i));
}

// In a name rank: another entry has the same name without regard to case.
constexpr uint32_t kTwin = 1u << 31;

struct RankItem {
    uint64_t key;
    uint32_t tie;  // the entry's index: equal names keep the order they were read in
    uint32_t at;   // position in the entries
};

// Orders items by the texts text(at) without regard to case, eight bytes at a time from
// depth on: a run whose chunk is equal and does not end the text is ordered by the next one.
template <typename Text>
void order_texts(RankItem *b, RankItem *e, size_t depth, const Text &text) {
    for (RankItem *p = b; p != e; p++) p->key = folded_chunk(text(p->at) + depth);
    std::sort(b, e, [](const RankItem &x, const RankItem &y) {
        return x.key != y.key ? x.key < y.key : x.tie < y.tie;
    });
    for (RankItem *r = b; r != e;) {
        RankItem *q = r + 1;
        while (q != e && q->key == r->key) q++;
        if (q - r > 1 && (r->key & 0xff) != 0) {
            order_texts(r, q, depth + 8, text);
        } else if (q - r > 1) {
            // Texts equal without regard to case: each is told it has a twin.
            for (RankItem *p = r; p != q; p++) p->tie |= kTwin;
        }
        r = q;
    }
}

// Fills dir->name_rank (and, for ext true, dir->ext_rank) when it is not there yet.
void rank_names(Directory *dir, bool ext) {
    size_t n = dir->entries.size();
    std::vector<uint32_t> &ranks = ext ? dir->ext_rank : dir->name_rank;
    if (ranks.size() == n) return;
    const FileEntry *en = dir->entries.data();
    if (!ext) {
        // Most servers send their names in order already: one pass that finds them so, with
        // no two alike, saves the sort.
        bool in_order = true;
        for (size_t i = 1; i < n && in_order; i++)
            in_order = compare_nocase_bytes(en[i - 1].name, en[i].name) < 0;
        if (in_order) {
            ranks.resize(n);
            for (size_t i = 0; i < n; i++) ranks[i] = uint32_t(i);
            return;
        }
    }
    std::vector<RankItem> items(n);
    for (size_t i = 0; i < n; i++) items[i] = {0, uint32_t(en[i].index), uint32_t(i)};
    ranks.assign(n, 0);
    if (!ext) {
        order_texts(items.data(), items.data() + n, 0, [en](uint32_t at) { return en[at].name; });
        for (size_t k = 0; k < n; k++) ranks[items[k].at] = uint32_t(k) | (items[k].tie & kTwin);
        return;
    }
    auto ext_of = [en](uint32_t at) { return en[at].name + en[at].ext_offset; };
    order_texts(items.data(), items.data() + n, 0, ext_of);
    uint32_t rank = 0;
    for (size_t k = 0; k < n; k++) {
        if (k > 0 && compare_nocase_bytes(ext_of(items[k - 1].at), ext_of(items[k].at)) != 0)
            rank++;
        ranks[items[k].at] = rank;
    }
}

struct SortItem {
    uint64_t key;
    uint32_t rank;
    uint32_t at;  // position in the entries
};

// Sorts items by key and rank, a byte at a time from the lowest; a byte that is the same in
// every item takes no pass. scratch holds at least n items.
void radix_sort(SortItem *a, SortItem *scratch, size_t n) {
    constexpr int kDigits = 12;
    auto digit = [](const SortItem &it, int d) -> unsigned {
        return d < 4 ? (it.rank >> (8 * d)) & 0xff : unsigned(it.key >> (8 * (d - 4))) & 0xff;
    };
    if (n < 2) return;
    // A listing that came in the order asked for needs no pass at all.
    bool sorted = true;
    for (size_t i = 1; i < n && sorted; i++)
        sorted =
            a[i - 1].key < a[i].key || (a[i - 1].key == a[i].key && a[i - 1].rank <= a[i].rank);
    if (sorted) return;
    uint32_t count[kDigits][256] = {};
    for (size_t i = 0; i < n; i++)
        for (int d = 0; d < kDigits; d++) count[d][digit(a[i], d)]++;
    SortItem *src = a, *dst = scratch;
    for (int d = 0; d < kDigits; d++) {
        if (count[d][digit(a[0], d)] == n) continue;
        uint32_t at = 0;
        for (uint32_t &c : count[d]) {
            uint32_t here = c;
            c = at;
            at += here;
        }
        for (size_t i = 0; i < n; i++) dst[count[d][digit(src[i], d)]++] = src[i];
        std::swap(src, dst);
    }
    if (src != a) memcpy(a, src, n * sizeof(SortItem));
}

// Puts entry order[k] (and all that runs beside it) at position k. A gather into a fresh
// array reads the entries in runs where the cycles of the permutation would hop across them.
void apply_order(Directory *dir, const std::vector<uint32_t> &order) {
    size_t n = order.size();
    {
        std::vector<FileEntry> moved(n);
        for (size_t k = 0; k < n; k++) moved[k] = dir->entries[order[k]];
        dir->entries.swap(moved);
    }
    auto gather = [&](auto *v) {
        if (v->size() != n) return;
        typename std::remove_reference_t<decltype(*v)> out(n);
        for (size_t k = 0; k < n; k++) out[k] = (*v)[order[k]];
        v->swap(out);
    };
    gather(&dir->name_rank);
    gather(&dir->ext_rank);
    gather(&dir->modes);
    for (auto &t : dir->texts) gather(&t);
}

// The compact sort key of entry at for key (SORT_*, or -1: the order read in).
SortItem sort_item(const Directory &dir, uint32_t at, int key) {
    const FileEntry &fe = dir.entries[at];
    SortItem it{0, 0, at};
    if (key >= SORT_NAME && key <= SORT_TIME) it.rank = dir.name_rank[at] & ~kTwin;
    switch (key) {
        case SORT_NAME:
            break;
        case SORT_EXT:
            it.key = dir.ext_rank[at];
            break;
        case SORT_SIZE:
            // Larger first; directories have no size to sort by.
            it.key = (fe.flags & FE_DIR) ? 0 : ~fe.size;
            break;
        case SORT_TIME:
            it.key = uint64_t(fe.time);
            break;
        default:
            it.key = uint64_t(uint32_t(fe.index));
            break;
    }
    return it;
}

// The length of the parent group at the front and of the directories behind it, as sorted.
void group_bounds(const Directory &dir, size_t *parents, size_t *dirs) {
    size_t n = dir.entries.size(), i = 0;
    while (i < n && is_parent(dir.entries[i])) i++;
    *parents = i;
    while (i < n && (dir.entries[i].flags & FE_DIR) && !is_parent(dir.entries[i])) i++;
    *dirs = i - *parents;
}

// Reverses positions [b, e) of the entries and of all that runs beside them.
void reverse_span(Directory *dir, size_t b, size_t e) {
    std::reverse(dir->entries.begin() + b, dir->entries.begin() + e);
    for (std::vector<uint32_t> *r : {&dir->name_rank, &dir->ext_rank, &dir->modes})
        if (!r->empty()) std::reverse(r->begin() + b, r->begin() + e);
    for (auto &t : dir->texts)
        if (!t.empty()) std::reverse(t.begin() + b, t.begin() + e);
}

}  // namespace

int64_t pack_time(const std::tm &t) {
    uint64_t year = uint64_t(int64_t(t.tm_year) + (1 << 23)) & 0xffffff;
    uint64_t k = year << 40 | uint64_t(uint8_t(t.tm_mon)) << 32 |
                 uint64_t(uint8_t(t.tm_mday)) << 24 | uint64_t(uint8_t(t.tm_hour)) << 16 |
                 uint64_t(uint8_t(t.tm_min)) << 8 | uint64_t(uint8_t(t.tm_sec));
    return int64_t(k);
}

std::tm entry_tm(const FileEntry &fe) {
    uint64_t k = uint64_t(fe.time);
    std::tm t{};
    t.tm_year = int(int64_t(k >> 40 & 0xffffff) - (1 << 23));
    t.tm_mon = int(k >> 32 & 0xff);
    t.tm_mday = int(k >> 24 & 0xff);
    t.tm_hour = int(k >> 16 & 0xff);
    t.tm_min = int(k >> 8 & 0xff);
    t.tm_sec = int(k & 0xff);
    return t;
}

const char *arena_copy(NameArena *arena, std::string_view s) {
    size_t need = s.size() + 1;
    if (need > arena->left) {
        size_t size = std::max(kArenaBlock, need);
        arena->blocks.push_back(std::shared_ptr<char[]>(new char[size]));
        arena->next = arena->blocks.back().get();
        arena->left = size;
    }
    char *out = arena->next;
    memcpy(out, s.data(), s.size());
    out[s.size()] = 0;
    arena->next += need;
    arena->left -= need;
    return out;
}

std::string listed_line(const FileEntry &fe) {
    std::tm t = entry_tm(fe);
    char head[96];
    char kind = (fe.flags & FE_DIR) ? 'd' : (fe.flags & FE_LINK) ? 'l' : '-';
    snprintf(head, sizeof head, "%c %12llu %04d-%02d-%02d %02d:%02d ", kind,
             (unsigned long long)fe.size, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
             t.tm_min);
    return head + std::string(fe.name);
}

void clear_entries(Directory *dir) {
    std::vector<FileEntry>().swap(dir->entries);
    dir->count = 0;
    for (auto &t : dir->texts) std::vector<const char *>().swap(t);
    std::vector<uint32_t>().swap(dir->modes);
    dir->names = NameArena{};
    entries_changed(dir);
}

void entries_changed(Directory *dir) {
    std::vector<uint32_t>().swap(dir->name_rank);
    std::vector<uint32_t>().swap(dir->ext_rank);
    dir->sorted_key = -1;
    dir->sums_known = false;
}

const char *entry_text_of(const Directory &dir, int i, int kind) {
    const std::vector<const char *> &t = dir.texts[kind];
    return i >= 0 && size_t(i) < t.size() ? t[size_t(i)] : nullptr;
}

void set_entry_text(Directory *dir, int i, int kind, const char *text) {
    if (i < 0 || i >= int(dir->entries.size())) return;
    std::vector<const char *> &t = dir->texts[kind];
    if (t.size() != dir->entries.size()) {
        if (!text) return;
        t.resize(dir->entries.size(), nullptr);
    }
    t[size_t(i)] = text;
}

uint32_t entry_mode(const Directory &dir, int i) {
    return i >= 0 && size_t(i) < dir.modes.size() ? dir.modes[size_t(i)] : 0;
}

const DirSums &directory_sums(const Directory &dir) {
    if (dir.sums_known) return dir.sums;
    DirSums s;
    for (const FileEntry &fe : dir.entries) {
        if (fe.flags & FE_DIR) continue;
        s.files++;
        s.bytes += fe.size;
        if (fe.flags & FE_MARKED) {
            s.marked++;
            s.marked_bytes += fe.size;
        }
    }
    dir.sums = s;
    dir.sums_known = true;
    return dir.sums;
}

void set_marked(Directory *dir, int i, bool marked) {
    if (i < 0 || i >= int(dir->entries.size())) return;
    FileEntry &fe = dir->entries[size_t(i)];
    if (bool(fe.flags & FE_MARKED) == marked) return;
    fe.flags ^= FE_MARKED;
    if (!dir->sums_known || (fe.flags & FE_DIR)) return;
    if (marked) {
        dir->sums.marked++;
        dir->sums.marked_bytes += fe.size;
    } else {
        dir->sums.marked--;
        dir->sums.marked_bytes -= fe.size;
    }
}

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
    if (wT) T = a.time < b.time ? -1 : a.time > b.time ? 1 : 0;
    return (wN * N + wE * E + wS * S + wT * T) * dir - 1000 * D;
}

void sort_directory(Directory *dir, int key, int direction) {
    if (dir->count == 0 || dir->entries.empty()) return;
    std::string name;
    if (dir->cursor >= 0 && dir->cursor < dir->count) name = dir->entries[dir->cursor].name;
    size_t n = dir->entries.size();
    bool keyed = key >= SORT_NAME && key <= SORT_TIME;
    // Texts set while entries were still being added run short of the end.
    for (auto &t : dir->texts)
        if (!t.empty()) t.resize(n, nullptr);
    if (!dir->modes.empty()) dir->modes.resize(n, 0);
    bool known = dir->sorted_key == key && (!keyed || dir->name_rank.size() == n);
    // Where the cursor's entry went (-1: not followed).
    int from = dir->cursor >= 0 && dir->cursor < dir->count ? dir->cursor : -1, moved = -1;
    if (known && (dir->sorted_dir == direction || !keyed)) {
        moved = from;
    } else if (known && dir->sorted_dir == -direction) {
        size_t parents, dirs;
        group_bounds(*dir, &parents, &dirs);
        reverse_span(dir, parents, parents + dirs);
        reverse_span(dir, parents + dirs, n);
        size_t at = size_t(from), b = at < parents          ? at
                                      : at < parents + dirs ? parents
                                                            : parents + dirs;
        size_t e = at < parents ? at + 1 : at < parents + dirs ? parents + dirs : n;
        moved = int(b + e - 1 - at);
    } else {
        if (keyed) rank_names(dir, false);
        if (key == SORT_EXT) rank_names(dir, true);
        // Groups: parent entries (by index), then for a sort key directories, then the rest.
        auto group_of = [dir, key](size_t i) {
            const FileEntry &fe = dir->entries[i];
            return is_parent(fe) ? 0 : key != SORT_UNSORTED && (fe.flags & FE_DIR) ? 1 : 2;
        };
        size_t in_group[3] = {0, 0, 0};
        for (size_t i = 0; i < n; i++) in_group[group_of(i)]++;
        size_t start[4] = {0, in_group[0], in_group[0] + in_group[1], n};
        size_t fill[3] = {start[0], start[1], start[2]};
        std::vector<SortItem> items(n);
        for (size_t i = 0; i < n; i++) {
            int g = group_of(i);
            items[fill[g]++] = sort_item(*dir, uint32_t(i), g == 0 ? -1 : key);
        }
        {
            std::vector<SortItem> scratch(std::max(start[2] - start[1], n - start[2]));
            for (int g = 0; g < 3; g++) {
                radix_sort(items.data() + start[g], scratch.data(), start[g + 1] - start[g]);
                if (g > 0 && keyed && direction < 0)
                    std::reverse(items.begin() + start[g], items.begin() + start[g + 1]);
            }
        }
        std::vector<uint32_t> order(n);
        bool same = true;
        for (size_t k = 0; k < n; k++) {
            order[k] = items[k].at;
            same = same && order[k] == k;
            if (items[k].at == uint32_t(from)) moved = int(k);
        }
        std::vector<SortItem>().swap(items);
        // A listing that came in the order asked for is left where it is.
        if (!same) apply_order(dir, order);
    }
    dir->sorted_key = key;
    dir->sorted_dir = direction;
    dir->top = 0;
    dir->cursor = 0;
    // The cursor stays on the first entry of its name; only an entry whose name another one
    // shares needs the names looked at.
    bool twin = moved < 0 || dir->name_rank.size() != n || (dir->name_rank[size_t(moved)] & kTwin);
    if (from >= 0 && !twin) {
        dir->cursor = moved;
    } else {
        for (int i = 0; i < dir->count; i++) {
            if (equal_nocase(dir->entries[i].name, name.c_str())) {
                dir->cursor = i;
                break;
            }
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
    clear_entries(dir);
    dir->entries.reserve(100);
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
        fe.name = arena_copy(&dir->names, n);
        fe.ext_offset = extension_offset(fe.name);
        fe.flags = S_ISDIR(st.st_mode) ? FE_DIR : FE_FILE;
        fe.size = uint64_t(st.st_size);
        time_t mt = st.st_mtime;
        std::tm when{};
        localtime_r(&mt, &when);
        fe.time = pack_time(when);
        dir->entries.push_back(fe);
        dir->modes.push_back(st.st_mode);
    }
    closedir(d);
    dir->entries.shrink_to_fit();
    dir->count = int32_t(dir->entries.size());
    entries_changed(dir);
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
