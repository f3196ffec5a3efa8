// The Unix-style long listing (also MacOS servers, and AS/400 servers listing
// their integrated file system), read field by field.
#include <cstring>

#include "listing/parse.h"
#include "listing/parse_internal.h"
#include "listing/system_type.h"

namespace vorn {

namespace {

struct Field {
    const char *p;
    size_t len;
};

bool all_digits(const Field &f) {
    if (f.len == 0) return false;
    for (size_t i = 0; i < f.len; i++)
        if (f.p[i] < '0' || f.p[i] > '9') return false;
    return true;
}

// "01:23", "1:23" or a four-digit year.
bool time_or_year(const Field &f) {
    const char *colon = static_cast<const char *>(memchr(f.p, ':', f.len));
    if (!colon) return f.len == 4 && all_digits(f);
    Field h{f.p, size_t(colon - f.p)}, m{colon + 1, f.len - (colon - f.p) - 1};
    return h.len >= 1 && h.len <= 2 && all_digits(h) && m.len == 2 && all_digits(m);
}

bool day_field(const Field &f) {
    if (f.len < 1 || f.len > 2 || !all_digits(f)) return false;
    int d = read_int(f.p, f.p + f.len);
    return d >= 1 && d <= 31;
}

// Splits at runs of spaces, starting at `from`; at most `max` fields.
int split_fields(const char *line, size_t from, Field *out, int max) {
    size_t len = strlen(line);
    size_t i = from < len ? from : len;
    int n = 0;
    while (n < max) {
        while (i < len && line[i] == ' ') i++;
        if (i >= len) break;
        size_t s = i;
        while (i < len && line[i] != ' ') i++;
        out[n++] = Field{line + s, i - s};
    }
    return n;
}

// Fills size, date and name from the size field onwards; 0 when the line fits.
//   4096 Dec 20 01:23 sub
int read_tail(char *line, const Field *f, int nf, int size_at, int kind, FileEntry *fe) {
    if (size_at + 3 >= nf) return 1;
    const Field &size = f[size_at], &mon = f[size_at + 1], &day = f[size_at + 2],
                &tim = f[size_at + 3];
    // Each field ends in a blank, and something other than blanks must follow the time.
    // The name starts after the one blank behind it: the directory lister writes exactly
    // one, so further blanks begin the name (" lead" is a name of its own).
    const char *after = tim.p + tim.len;
    if (*after != ' ') return 1;
    const char *rest = after;
    while (*rest == ' ') rest++;
    if (!*rest) return 1;
    after++;
    if (day.p[day.len] != ' ' || mon.p[mon.len] != ' ' || size.p[size.len] != ' ') return 1;

    fe->size = read_number(size.p, size.p + size.len);
    clear_entry_time(&fe->time);
    fe->time.tm_mday = read_int(day.p, day.p + day.len);
    fe->time.tm_mon = month_from_name(mon.p);
    const char *colon = static_cast<const char *>(memchr(tim.p, ':', tim.len));
    if (!colon) {
        fe->time.tm_year = read_int(tim.p, tim.p + tim.len) - 1900;
    } else {
        fe->time.tm_year = infer_year(fe->time.tm_mon);
        fe->time.tm_hour = read_int(tim.p, colon);
        fe->time.tm_min = read_int(colon + 1, tim.p + tim.len);
    }

    char *name = line + (after - line);
    fe->link_target = nullptr;
    if (kind == FE_LINK) {
        // "link -> a.txt": the name ends before the arrow; an arrow that would
        // leave no name is part of the name.
        char *arrow = strstr(name, " -> ");
        if (arrow && arrow > name) {
            *arrow = 0;
            fe->link_target = arrow + 4;
        }
    }
    fe->name = name;
    fe->flags = uint32_t(kind);
    return 0;
}

// Real servers vary around the fixed columns (a group "Domain Users", no group,
// numeric owners): the size is the number before the first month name, day and
// time-or-year that follow the link count and the owner. -1 when there is none.
int find_date(const Field *f, int nf) {
    auto date_at = [&](int m) {
        return is_month_name(f[m].p, f[m].len) && day_field(f[m + 1]) && time_or_year(f[m + 2]) &&
               all_digits(f[m - 1]);
    };
    for (int m = 3; m + 2 < nf; m++)
        if (date_at(m)) return m - 1;
    // Some servers leave out the link count as well: "drwxr-xr-x ftp 0 Jan 05 2020 pub".
    if (nf > 4 && date_at(2)) return 1;
    return -1;
}

int kind_of(char c, bool links) {
    if (c == 'd') return FE_DIR;
    if (c == '-') return FE_FILE;
    if (c == 'l' && links) return FE_LINK;
    return 0;
}

}  // namespace

// drwxr-xr-x    3 0        0            4096 Dec 20 01:23 sub
// -rw-r--r--   1 owner    1024 Feb 28  1997 nogroup.txt
int parse_line_unix(char *line, FileEntry *fe) {
    int kind = kind_of(line[0], true);
    if (!kind) return 1;
    Field f[64];
    int nf = split_fields(line, 10, f, 64);
    int size_at = find_date(f, nf);
    if (size_at < 0) {
        // The fixed rule: links, owner, G, X; X a number means G was the group.
        if (nf < 4) return 1;
        size_at = (f[3].p[0] >= '0' && f[3].p[0] <= '9') ? 3 : 2;
    }
    if (read_tail(line, f, nf, size_at, kind, fe) != 0) return 1;
    if (g_parse.systype == SYS_VMS_MULTINET) {
        // MultiNet shows VMS version numbers: "README.TXT;1".
        char *n = const_cast<char *>(fe->name);
        size_t len = strlen(n);
        if (len > 2 && n[len - 2] == ';' && n[len - 1] == '1') n[len - 2] = 0;
    }
    return 0;
}

// -------r--         326  1391972  1392298 Nov 22  1995 MegaPhone.sit
// drwxrwxr-x               folder        2 May 10  1996 network
int parse_line_macos(char *line, FileEntry *fe) {
    int kind = kind_of(line[0], false);
    if (!kind) return 1;
    Field f[64];
    int nf = split_fields(line, 10, f, 64);
    int size_at = kind == FE_FILE ? 2 : 1;
    return read_tail(line, f, nf, size_at, kind, fe);
}

}  // namespace vorn
