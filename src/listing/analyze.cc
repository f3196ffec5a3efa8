// Cutting a listing into lines and reading them into a slot of the remote
// directory cache with the parser of the server's format.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "base/user_port.h"
#include "config/messages.h"
#include "listing/parse.h"
#include "listing/system_type.h"
#include "toolkit/util.h"

namespace vorn {

namespace {

using Parser = int (*)(char *, ParsedEntry *);

// Parsers by listing format (index 0 unused).
const Parser kParsers[] = {
    nullptr,        parse_line_unix,    parse_line_os2,   parse_line_os2_columns,
    parse_line_nt,  parse_line_aseries, parse_line_macos, parse_line_os400,
    parse_line_vms, parse_line_mlsd,
};

// Listing format by system type.
const int kFormatBySystem[SYS_COUNT] = {
    LISTFMT_UNIX,         // SYS_UNKNOWN
    LISTFMT_UNIX,         // SYS_UNIX
    LISTFMT_OS2,          // SYS_OS2
    LISTFMT_UNIX,         // SYS_NT_UNIXLIST
    LISTFMT_UNIX,         // SYS_WIN_UNIXLIST
    LISTFMT_OS2_COLUMNS,  // SYS_OS2_COLUMNS
    LISTFMT_UNIX,         // SYS_POWERWEB
    LISTFMT_NT,           // SYS_NT
    LISTFMT_UNIX,         // SYS_WORLDGROUP
    LISTFMT_ASERIES,      // SYS_ASERIES
    LISTFMT_MACOS,        // SYS_MACOS
    LISTFMT_OS400,        // SYS_OS400
    LISTFMT_UNIX,         // SYS_VMS_MULTINET (with version stripping)
    LISTFMT_VMS,          // SYS_VMS
    LISTFMT_UNIX,         // SYS_MADGOAT
};

bool is_break(char c) {
    return c == '\r' || c == '\n';
}

// The parent entry every remote directory starts with.
FileEntry parent_entry() {
    FileEntry fe;
    fe.flags = FE_DIR;
    std::tm cleared{};
    clear_entry_time(&cleared);
    fe.time = pack_time(cleared);
    fe.name = "..";
    fe.ext_offset = 2;
    return fe;
}

// One listing being read into a directory, a line at a time.
struct LineReader {
    Directory *dir = nullptr;
    Parser parse = nullptr;
    bool root = false;
    bool keep_raw = false;
    bool os400 = false;
    bool swap = false;           // OS/400: a month above 12 was read
    std::vector<int32_t> dated;  // OS/400: positions dated from the listing
    char buf[kLineBuffer];
    size_t used = kLineBuffer;  // bytes of buf that may be non-zero
};

void start_reading(LineReader *r, Directory *dir, const char *path, int format, size_t lines) {
    if (format < 1 || format > LISTFMT_MLSD)
        engine_fatal("wrong type " + std::to_string(format) + " in analyze_listing");
    r->dir = dir;
    r->parse = kParsers[format];
    r->root = path && strlen(path) == 1;
    r->keep_raw = g_parse.keep_raw;
    r->os400 = format == LISTFMT_OS400;
    take_time_snapshot();
    clear_entries(dir);
    dir->raw_kept = r->keep_raw;
    dir->entries.reserve(lines + 2);
    dir->entries.push_back(parent_entry());
    if (r->keep_raw) {
        dir->texts[TEXT_RAW].reserve(lines + 2);
        dir->texts[TEXT_RAW].push_back(parent_entry_line());
    }
}

// Reads one line (without its line break) into the directory.
void read_line(LineReader *r, const char *text, size_t size) {
    Directory *dir = r->dir;
    size_t len = std::min(size, size_t(kLineBuffer - 1));
    memset(r->buf, 0, r->used);
    memcpy(r->buf, text, len);
    r->used = len + 1;
    // A NUL inside a line ends what the parsers can see of it.
    size_t n = strlen(r->buf);
    if (n <= 1 || r->buf[0] == 0x1A) return;

    // The parser may cut the line up: keep the line as received first.
    char raw_line[kLineBuffer];
    if (r->keep_raw) memcpy(raw_line, r->buf, n + 1);
    ParsedEntry pe;
    if (r->parse(r->buf, &pe) != 0) return;
    if (!pe.name || !*pe.name) return;
    if (strcmp(pe.name, ".") == 0) return;
    bool parent = strcmp(pe.name, "..") == 0;
    // The server's own parent line replaces ours; at the root there is none.
    if (parent && r->root) return;

    NameArena *arena = &dir->names;
    FileEntry fe;
    const char *raw = nullptr;
    size_t name_len = strlen(pe.name);
    if (r->keep_raw) {
        raw = arena_copy(arena, std::string_view(raw_line, n));
        // A name that is the untouched tail of the line shares the raw line's copy.
        size_t off = size_t(pe.name - r->buf);
        bool inside = pe.name >= r->buf && pe.name < r->buf + kLineBuffer;
        if (inside && off + name_len == n && memcmp(raw + off, pe.name, name_len) == 0)
            fe.name = raw + off;
    }
    if (!fe.name[0]) fe.name = arena_copy(arena, std::string_view(pe.name, name_len));
    fe.size = pe.size;
    fe.time = pack_time(pe.time);
    fe.flags = pe.flags;
    fe.ext_offset = extension_offset(fe.name);
    int32_t at = parent ? 0 : int32_t(dir->entries.size());
    fe.index = at;
    if (parent) {
        dir->entries[0] = fe;
    } else {
        dir->entries.push_back(fe);
        if (r->keep_raw) dir->texts[TEXT_RAW].push_back(nullptr);
    }
    if (r->keep_raw) dir->texts[TEXT_RAW][size_t(at)] = raw;
    if (pe.link_target) set_entry_text(dir, at, TEXT_LINK, arena_copy(arena, pe.link_target));
    if (r->os400 && pe.spare) {
        r->swap |= pe.time.tm_mon > 11;
        r->dated.push_back(at);
    }
}

void finish_reading(LineReader *r) {
    Directory *dir = r->dir;
    dir->count = int32_t(dir->entries.size());
    for (auto &t : dir->texts)
        if (!t.empty()) t.resize(dir->entries.size(), nullptr);
    if (r->keep_raw) dir->texts[TEXT_RAW].shrink_to_fit();
    if (r->os400 && r->swap) {
        // A month above 12 means the server writes day first: swap day and month of
        // every entry dated from the listing, and read this site's next listings so.
        for (int32_t at : r->dated) {
            FileEntry &fe = dir->entries[size_t(at)];
            std::tm t = entry_tm(fe);
            int day = t.tm_mday;
            t.tm_mday = t.tm_mon + 1;
            t.tm_mon = day - 1;
            fe.time = pack_time(t);
        }
        g_parse.as400_style = g_parse.as400_style == 3   ? 2
                              : g_parse.as400_style == 2 ? 3
                                                         : g_parse.as400_style;
    }
    entries_changed(dir);
}

// Lines of text with something in them and a line break behind: the entries at most.
size_t count_lines(std::string_view text) {
    size_t breaks = 0;
    bool after_other = false;
    for (char c : text) {
        if (is_break(c)) {
            if (after_other) breaks++;
            after_other = false;
        } else {
            after_other = true;
        }
    }
    return breaks;
}

// The offset of the first CR or LF in p[0, n), or n. Looks a short stretch at a time, so a
// text broken by CR alone is not searched to its end for an LF on every line.
size_t find_break(const char *p, size_t n) {
    constexpr size_t kStretch = 256;
    for (size_t at = 0; at < n; at += kStretch) {
        size_t len = std::min(kStretch, n - at);
        const char *q = p + at;
        const void *lf = memchr(q, '\n', len);
        size_t end = lf ? size_t(static_cast<const char *>(lf) - q) : len;
        if (const void *cr = memchr(q, '\r', end))
            return at + size_t(static_cast<const char *>(cr) - q);
        if (lf) return at + end;
    }
    return n;
}

// Cuts text into lines for f(line, complete); a piece without a line break behind it is
// given with complete false. Stops when f returns false.
template <typename F>
bool cut_lines(std::string_view text, F &&f) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = pos + find_break(text.data() + pos, text.size() - pos);
        if (end >= text.size()) return f(text.substr(pos), false);
        if (!f(text.substr(pos, end - pos), true)) return false;
        pos = end + 1;
    }
    return true;
}

}  // namespace

const char *parent_entry_line() {
    return "drwxr-xr-x                                             ..";
}

int choose_listing_format(int *systype, std::string_view text) {
    if (*systype < 0 || *systype >= SYS_COUNT) return -1;
    if (*systype == SYS_NT && text.find("owner") != std::string_view::npos &&
        text.find("group") != std::string_view::npos)
        *systype = SYS_NT_UNIXLIST;
    return kFormatBySystem[*systype];
}

int choose_listing_format_file(int *systype, int fd) {
    bool owner = false, group = false;
    if (*systype == SYS_NT) {
        // Neither word holds a line break, so looking line by line finds what the text holds.
        read_listing_lines(fd, [&](std::string_view line, bool) {
            owner |= line.find("owner") != std::string_view::npos;
            group |= line.find("group") != std::string_view::npos;
            return !(owner && group);
        });
    }
    return choose_listing_format(systype, owner && group ? "owner group" : "");
}

void parse_listing_into(Directory *dir, std::string_view text, const char *path, int format) {
    LineReader r;
    start_reading(&r, dir, path, format, count_lines(text));
    cut_lines(text, [&r](std::string_view line, bool complete) {
        if (complete) read_line(&r, line.data(), line.size());
        return true;
    });
    finish_reading(&r);
}

int read_listing_lines(int fd, const std::function<bool(std::string_view, bool)> &line) {
    if (lseek(fd, 0, SEEK_SET) != 0) return -1;
    // Blocks of up to 1 MiB, no larger than the file, and not cleared first: a walk reads
    // thousands of small listings, and clearing a megabyte for each cost more than reading it.
    constexpr size_t kBlockMax = size_t(1) << 20;
    struct stat st {};
    size_t size = fstat(fd, &st) == 0 && st.st_size >= 0 ? size_t(st.st_size) : kBlockMax;
    const size_t block_size = std::clamp(size + 1, size_t(4096), kBlockMax);
    std::unique_ptr<char[]> block = std::make_unique_for_overwrite<char[]>(block_size);
    std::string part;  // the start of a line that goes on in the next block
    for (;;) {
        ssize_t got = read(fd, block.get(), block_size);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        std::string_view text(block.get(), size_t(got));
        bool go = cut_lines(text, [&](std::string_view piece, bool complete) {
            if (!complete) {
                size_t room = kLineBuffer - 1 - std::min(part.size(), size_t(kLineBuffer - 1));
                part.append(piece.substr(0, room));
                return true;
            }
            if (part.empty()) return line(piece.substr(0, kLineBuffer - 1), true);
            size_t room = kLineBuffer - 1 - std::min(part.size(), size_t(kLineBuffer - 1));
            part.append(piece.substr(0, room));
            bool more = line(part, true);
            part.clear();
            return more;
        });
        if (!go) return 0;
    }
    if (!part.empty()) line(part, false);
    return 0;
}

int parse_listing_file(Directory *dir, int fd, const char *path, int format) {
    size_t lines = 0;
    bool after_other = false;
    int rc = read_listing_lines(fd, [&](std::string_view piece, bool complete) {
        if (!piece.empty()) after_other = true;
        if (complete && after_other) lines++;
        if (complete) after_other = false;
        return true;
    });
    if (rc != 0) return -1;
    LineReader r;
    start_reading(&r, dir, path, format, lines);
    rc = read_listing_lines(fd, [&r](std::string_view piece, bool complete) {
        if (complete) read_line(&r, piece.data(), piece.size());
        return true;
    });
    finish_reading(&r);
    return rc;
}

struct ListingStream {
    LineReader reader;
    Directory dir;
    std::string part;  // the start of a line that goes on in the next piece
    bool started = false;
    bool spoiled = false;
    int64_t next = 0;  // the offset the next bytes must come from
    int format = 0;
    std::string path;
};

ListingStream *listing_stream_new() {
    return new ListingStream;
}

void listing_stream_free(ListingStream *s) {
    delete s;
}

void listing_stream_start(ListingStream *s, const char *path, int format) {
    s->path = path ? path : "";
    s->format = format;
    s->dir = Directory{};
    s->part.clear();
    s->next = 0;
    s->spoiled = false;
    s->started = format >= 1;
    if (s->started) start_reading(&s->reader, &s->dir, s->path.c_str(), format, 0);
}

void listing_stream_feed(ListingStream *s, int64_t at, const char *p, size_t n) {
    if (!s->started || s->spoiled) return;
    if (at == 0 && s->next != 0) listing_stream_start(s, s->path.c_str(), s->format);
    if (at != s->next) {
        s->spoiled = true;
        return;
    }
    s->next += int64_t(n);
    // Cut as read_listing_lines cuts the file, so both read the same lines.
    cut_lines(std::string_view(p, n), [s](std::string_view piece, bool complete) {
        size_t room = kLineBuffer - 1 - std::min(s->part.size(), size_t(kLineBuffer - 1));
        if (!complete) {
            s->part.append(piece.substr(0, room));
            return true;
        }
        if (s->part.empty()) {
            piece = piece.substr(0, kLineBuffer - 1);
            read_line(&s->reader, piece.data(), piece.size());
            return true;
        }
        s->part.append(piece.substr(0, room));
        read_line(&s->reader, s->part.data(), s->part.size());
        s->part.clear();
        return true;
    });
}

namespace {

// Reads a listing with read(dir) into slot (see analyze_listing).
template <typename Read>
int analyze_into_slot(int slot, const char *path, Read &&read) {
    g_user.tell(Notice::status, message(M_PARSING_LISTING));
    if (g_listing.rdir.empty()) reset_remote_cache();

    // Going up a level leaves the cursor on the directory just left.
    std::string back;
    {
        const char *cur = current_remote_dir().path;
        const char *slash = cur ? strrchr(cur, '/') : nullptr;
        if (slash) back.assign(slash + 1, strnlen(slash + 1, 1023));
    }

    if (slot < 0 || slot >= int(g_listing.rdir.size())) {
        g_listing.rdir.emplace_back();
        slot = int(g_listing.rdir.size()) - 1;
    }
    g_listing.rdir_cur = slot;
    Directory &dir = g_listing.rdir[slot];
    int rc = read(&dir);
    dir.path = pool_strdup(path ? path : "");

    dir.cursor = dir.top = 0;
    if (!back.empty()) {
        for (int i = dir.count - 1; i >= 0; i--) {
            if (back == dir.entries[i].name) {
                dir.cursor = i;
                break;
            }
        }
    }
    return rc;
}

}  // namespace

void analyze_listing(std::string_view text, int slot, const char *path, int format) {
    analyze_into_slot(slot, path, [&](Directory *dir) {
        parse_listing_into(dir, text, path, format);
        return 0;
    });
}

int analyze_listing_file(int fd, int slot, const char *path, int format) {
    return analyze_into_slot(
        slot, path, [&](Directory *dir) { return parse_listing_file(dir, fd, path, format); });
}

int listing_stream_finish(ListingStream *s, int64_t size, int slot, const char *path, int format) {
    if (!s->started || s->spoiled || s->next != size || s->format != format ||
        s->path != (path ? path : ""))
        return -1;
    s->started = false;
    finish_reading(&s->reader);
    return analyze_into_slot(slot, path, [s](Directory *dir) {
        *dir = std::move(s->dir);
        s->dir = Directory{};
        return 0;
    });
}

}  // namespace vorn
