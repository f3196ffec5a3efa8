// Cutting a listing into lines and reading them into a slot of the remote
// directory cache with the parser of the server's format.
#include <algorithm>
#include <cstring>

#include "base/user_port.h"
#include "config/messages.h"
#include "listing/parse.h"
#include "listing/system_type.h"
#include "toolkit/util.h"

namespace vorn {

namespace {

using Parser = int (*)(char *, FileEntry *);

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
    fe.raw = parent_entry_line();
    fe.flags = FE_DIR;
    clear_entry_time(&fe.time);
    fe.name = "..";
    fe.ext_offset = 2;
    return fe;
}

// A pool copy of a string the parser left in (or outside) the line buffer; a name
// that is the untouched tail of the line shares the raw line's copy.
const char *keep(const char *s, const char *buf, const char *raw, size_t raw_len) {
    size_t n = strlen(s);
    if (s >= buf && s < buf + kLineBuffer) {
        size_t off = size_t(s - buf);
        if (off + n == raw_len && memcmp(raw + off, s, n) == 0) return raw + off;
    }
    return pool_strdup(std::string_view(s, n));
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

void parse_listing_into(Directory *dir, std::string_view text, const char *path, int format) {
    if (format < 1 || format > LISTFMT_MLSD)
        engine_fatal("wrong type " + std::to_string(format) + " in analyze_listing");
    Parser parse = kParsers[format];
    take_time_snapshot();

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
    dir->entries.clear();
    dir->entries.shrink_to_fit();
    dir->entries.reserve(breaks + 2);
    dir->entries.push_back(parent_entry());
    bool root = path && strlen(path) == 1;

    char buf[kLineBuffer];
    size_t used = kLineBuffer;  // bytes of buf that may be non-zero
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = pos;
        while (end < text.size() && !is_break(text[end])) end++;
        if (end >= text.size()) break;  // no line break behind it: not a complete line
        size_t len = std::min(end - pos, size_t(kLineBuffer - 1));
        memset(buf, 0, used);
        memcpy(buf, text.data() + pos, len);
        used = len + 1;
        pos = end + 1;
        // A NUL inside a line ends what the parsers can see of it.
        size_t n = strlen(buf);
        if (n <= 1 || buf[0] == 0x1A) continue;

        const char *raw = pool_strdup(std::string_view(buf, n));
        FileEntry fe;
        if (parse(buf, &fe) != 0) continue;
        if (!fe.name || !*fe.name) continue;
        if (strcmp(fe.name, ".") == 0) continue;
        fe.raw = raw;
        fe.name = keep(fe.name, buf, raw, n);
        if (fe.link_target) fe.link_target = keep(fe.link_target, buf, raw, n);
        fe.ext_offset = extension_offset(fe.name);
        fe.description = nullptr;
        if (strcmp(fe.name, "..") == 0) {
            // The server's own parent line replaces ours; at the root there is none.
            if (root) continue;
            fe.index = 0;
            dir->entries[0] = fe;
            continue;
        }
        fe.index = int32_t(dir->entries.size());
        dir->entries.push_back(fe);
    }
    dir->count = int32_t(dir->entries.size());

    if (format == LISTFMT_OS400) {
        // A month above 12 means the server writes day first: swap day and month of
        // every entry dated from the listing, and read this site's next listings so.
        bool swap = false;
        for (const FileEntry &fe : dir->entries) swap |= fe.spare && fe.time.tm_mon > 11;
        for (FileEntry &fe : dir->entries) {
            if (swap && fe.spare) {
                int day = fe.time.tm_mday;
                fe.time.tm_mday = fe.time.tm_mon + 1;
                fe.time.tm_mon = day - 1;
            }
            fe.spare = 0;
        }
        if (swap)
            g_parse.as400_style = g_parse.as400_style == 3   ? 2
                                  : g_parse.as400_style == 2 ? 3
                                                             : g_parse.as400_style;
    }
}

void analyze_listing(std::string_view text, int slot, const char *path, int format) {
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
    parse_listing_into(&dir, text, path, format);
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
}

}  // namespace vorn
