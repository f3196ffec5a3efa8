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

bool digits(const char *p, size_t n) {
    for (size_t i = 0; i < n; i++)
        if (p[i] < '0' || p[i] > '9') return false;
    return n > 0;
}

// "01:23", "1:23" or a four-digit year: the last field of the lister's own date.
bool time_or_year(const Field &f) {
    if (!memchr(f.p, ':', f.len)) return f.len == 4 && all_digits(f);
    std::tm t{};
    return f.len <= 5 && clock_field(f.p, f.len, &t);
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

// Month and day as numbers in range; false when they cannot be a date.
bool set_day(int month, int day, std::tm *t) {
    if (month < 1 || month > 12 || day < 1 || day > 31) return false;
    t->tm_mon = month - 1;
    t->tm_mday = day;
    return true;
}

// "MM-DD" (or with '/'), returning month and day.
bool month_day(const Field &f, int *month, int *day) {
    if (f.len != 5 || !digits(f.p, 2) || (f.p[2] != '-' && f.p[2] != '/') || !digits(f.p + 3, 2))
        return false;
    *month = read_int(f.p, f.p + 2);
    *day = read_int(f.p + 3, f.p + 5);
    return true;
}

bool year_field(const Field &f, std::tm *t) {
    if (f.len != 4 || !all_digits(f)) return false;
    t->tm_year = read_int(f.p, f.p + 4) - 1900;
    return true;
}

// Each reader takes the fields from f[0] on, fills the date, and returns how many
// fields it used (0 when they are not its shape).
using DateReader = int (*)(const Field *f, int nf, std::tm *t);

// Dec 20 01:23   or   Feb 28  1997
int date_lister(const Field *f, int nf, std::tm *t) {
    if (nf < 3 || !is_month_name(f[0].p, f[0].len) || !day_field(f[1]) || !time_or_year(f[2]))
        return 0;
    t->tm_mday = read_int(f[1].p, f[1].p + f[1].len);
    t->tm_mon = month_from_name(f[0].p);
    if (!year_field(f[2], t)) {
        clock_field(f[2].p, f[2].len, t);
        t->tm_year = infer_year(t->tm_mon);
    }
    return 3;
}

// 2005-04-08 11:22   or   2005-04-08 11:22:33.000000000 +0200   or   2005-04-08
int date_iso(const Field *f, int nf, std::tm *t) {
    const Field &d = f[0];
    if (d.len != 10 || !digits(d.p, 4) || d.p[4] != '-' || !digits(d.p + 5, 2) || d.p[7] != '-' ||
        !digits(d.p + 8, 2))
        return 0;
    if (!set_day(read_int(d.p + 5, d.p + 7), read_int(d.p + 8, d.p + 10), t)) return 0;
    t->tm_year = read_int(d.p, d.p + 4) - 1900;
    if (nf < 2 || !clock_field(f[1].p, f[1].len, t)) return 1;
    // A time zone behind a time with seconds: "+0200".
    if (nf > 2 && f[2].len == 5 && (f[2].p[0] == '+' || f[2].p[0] == '-') && digits(f[2].p + 1, 4))
        return 3;
    return 2;
}

// 04-08 11:22   or   04-08  2004
int date_month_day(const Field *f, int nf, std::tm *t) {
    int month, day;
    if (nf < 2 || !month_day(f[0], &month, &day) || !set_day(month, day, t)) return 0;
    if (year_field(f[1], t)) return 2;
    if (f[1].len > 5 || !clock_field(f[1].p, f[1].len, t)) return 0;
    t->tm_year = infer_year(t->tm_mon);
    return 2;
}

// 08-Apr-05   or   08-Apr-2005 11:22
int date_day_month_name(const Field *f, int nf, std::tm *t) {
    const Field &d = f[0];
    size_t dl = d.len > 1 && d.p[1] == '-' ? 1 : 2;
    if (d.len != dl + 7 && d.len != dl + 9) return 0;
    if (!digits(d.p, dl) || d.p[dl] != '-' || !is_month_name(d.p + dl + 1, 3) ||
        d.p[dl + 4] != '-' || !digits(d.p + dl + 5, d.len - dl - 5))
        return 0;
    int day = read_int(d.p, d.p + dl);
    if (!set_day(month_from_name(d.p + dl + 1) + 1, day, t)) return 0;
    int year = read_int(d.p + dl + 5, d.p + d.len);
    t->tm_year = d.len == dl + 9 ? year - 1900 : two_digit_year(year);
    if (nf > 1 && f[1].len <= 5 && clock_field(f[1].p, f[1].len, t)) return 2;
    return 1;
}

// The dates real servers write behind the size, tried in this order.
const DateReader kDateShapes[] = {date_lister, date_iso, date_month_day, date_day_month_name};

// The size field: digits, a number with a unit (ls -h), or with `glued` the digits
// at the end of a group that runs into the size ("ftp1234": no blank between them).
bool size_field(const Field &f, bool glued, uint64_t *size) {
    if (!glued) return size_with_unit(f.p, f.len, size);
    size_t i = f.len;
    while (i > 0 && f.p[i - 1] >= '0' && f.p[i - 1] <= '9') i--;
    if (i == 0 || i == f.len) return false;
    bool letters = false;
    for (size_t k = 0; k < i; k++)
        letters |= (f.p[k] >= 'a' && f.p[k] <= 'z') || (f.p[k] >= 'A' && f.p[k] <= 'Z');
    if (!letters || f.p[i - 1] == '-') return false;
    *size = read_number(f.p + i, f.p + f.len);
    return true;
}

struct Reading {
    uint64_t size = 0;
    std::tm time{};
    int last = -1;  // index of the last date field; the name follows it
};

// The size and the date that follow the link count and the owner (and the group,
// which may be missing or hold blanks): the first place where a size is followed
// by a date of one of the shapes. Without a link count the size may be f[1].
bool find_date(const Field *f, int nf, Reading *r) {
    for (bool glued : {false, true}) {
        auto try_at = [&](int m) {
            uint64_t size;
            if (!size_field(f[m - 1], glued, &size)) return false;
            for (DateReader read : kDateShapes) {
                std::tm t{};
                clear_entry_time(&t);
                int used = read(f + m, nf - m, &t);
                if (used > 0) {
                    r->size = size;
                    r->time = t;
                    r->last = m + used - 1;
                    return true;
                }
            }
            return false;
        };
        for (int m = 3; m < nf; m++)
            if (try_at(m)) return true;
        // Some servers leave out the link count as well: "drwxr-xr-x ftp 0 Jan 05 2020 pub".
        if (nf > 3 && try_at(2)) return true;
    }
    return false;
}

// Sets the name from behind field `last` and the kind; 0 when a name is there.
// The name starts after the one blank behind the date: the directory lister writes
// exactly one, so further blanks begin the name (" lead" is a name of its own).
int finish_entry(char *line, const Field &last, int kind, ParsedEntry *fe) {
    const char *after = last.p + last.len;
    if (*after != ' ') return 1;
    const char *rest = after;
    while (*rest == ' ') rest++;
    if (!*rest) return 1;
    char *name = line + (after + 1 - line);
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

// Fills size, date and name from the size field onwards; 0 when the line fits.
//   4096 Dec 20 01:23 sub
int read_tail(char *line, const Field *f, int nf, int size_at, int kind, ParsedEntry *fe) {
    if (size_at + 3 >= nf) return 1;
    Reading r;
    if (!size_field(f[size_at], false, &r.size)) return 1;
    clear_entry_time(&r.time);
    if (date_lister(f + size_at + 1, nf - size_at - 1, &r.time) != 3) return 1;
    fe->size = r.size;
    fe->time = r.time;
    return finish_entry(line, f[size_at + 3], kind, fe);
}

// "rwxr-xr-x" behind the kind: three triples of read, write and execute letters.
bool permissions_ok(const char *line) {
    for (int i = 1; i <= 9; i++) {
        char c = line[i];
        if (c == '-') continue;
        bool ok = i % 3 == 1   ? c == 'r'
                  : i % 3 == 2 ? c == 'w'
                  : i == 9     ? c == 'x' || c == 't' || c == 'T'
                               : c == 'x' || c == 's' || c == 'S' || c == 'l' || c == 'L';
        if (!ok) return false;
    }
    return true;
}

int kind_of(char c, bool links) {
    if (c == 'd') return FE_DIR;
    if (c == '-') return FE_FILE;
    if (c == 'l' && links) return FE_LINK;
    return 0;
}

// d [R----F--] supervisor            512       Jan 16 18:53    login
int read_netware(char *line, ParsedEntry *fe) {
    int kind = kind_of(line[0], false);
    const char *close = strchr(line, ']');
    if (!kind || line[1] != ' ' || line[2] != '[' || !close || close - line > 13) return 1;
    Field f[64];
    int nf = split_fields(line, size_t(close - line) + 1, f, 64);
    uint64_t size;
    if (nf < 6 || !all_digits(f[1]) || !size_with_unit(f[1].p, f[1].len, &size)) return 1;
    clear_entry_time(&fe->time);
    if (date_lister(f + 2, nf - 2, &fe->time) != 3) return 1;
    fe->size = size;
    // NetWare pads the name column with blanks.
    fe->name = f[5].p;
    fe->flags = uint32_t(kind);
    fe->link_target = nullptr;
    return 0;
}

// drwxr-xr-x   2 ftp      ftp          512 incoming
// A directory with no date at all: link count, owner, group (or none), size, name.
int read_dir_without_date(char *line, const Field *f, int nf, ParsedEntry *fe) {
    if (line[0] != 'd' || nf < 4 || !all_digits(f[0])) return 1;
    int size_at = all_digits(f[3]) && nf > 4 ? 3 : all_digits(f[2]) ? 2 : -1;
    if (size_at < 0) return 1;
    // A name that begins like a date (a number or a time among its first words) is a
    // date we do not know, and the name behind it cannot be told.
    const Field &first = f[size_at + 1];
    if (is_month_name(first.p, first.len)) return 1;
    for (int i = size_at + 1; i < nf && i <= size_at + 3; i++)
        if (all_digits(f[i]) || memchr(f[i].p, ':', f[i].len)) return 1;
    fe->size = read_number(f[size_at].p, f[size_at].p + f[size_at].len);
    clear_entry_time(&fe->time);
    fe->name = first.p;
    fe->flags = FE_DIR;
    fe->link_target = nullptr;
    return 0;
}

}  // namespace

// The shapes of a Unix-style line, tried in order:
//   drwxr-xr-x    3 0        0            4096 Dec 20 01:23 sub     (links, owner, group, size,
//   date) -rw-r--r--   1 owner    1024 Feb 28  1997 nogroup.txt          (no group) drwxr-xr-x
//   folder 0 Jan  5  2020 pub                           (no link count either) -rw-r--r--   1 owner
//   ftp          33.5k 2005-04-08 11:22 a  (a unit; an ISO date) -rw-r--r--   1 owner    ftp1234
//   Jan  5  2020 glued           (group runs into the size) d [R----F--] supervisor            512
//   Jan 16 18:53    login   (NetWare) drwxr-xr-x   2 ftp      ftp          512 incoming (a
//   directory, no date)
// A line that fits none is dropped: its name could not be trusted.
int parse_line_unix(char *line, ParsedEntry *fe) {
    int kind = kind_of(line[0], true);
    if (!kind) return 1;
    if (line[1] == ' ' && line[2] == '[')
        return read_netware(line, fe) == 0 ? 0 : drop_line(line, "unix");
    if (!permissions_ok(line)) return drop_line(line, "unix");
    Field f[64];
    int nf = split_fields(line, 10, f, 64);
    Reading r;
    int rc = 1;
    if (find_date(f, nf, &r)) {
        fe->size = r.size;
        fe->time = r.time;
        rc = finish_entry(line, f[r.last], kind, fe);
    } else {
        rc = read_dir_without_date(line, f, nf, fe);
    }
    if (rc != 0) return drop_line(line, "unix");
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
int parse_line_macos(char *line, ParsedEntry *fe) {
    int kind = kind_of(line[0], false);
    if (!kind) return 1;
    Field f[64];
    int nf = split_fields(line, 10, f, 64);
    int size_at = kind == FE_FILE ? 2 : 1;
    return read_tail(line, f, nf, size_at, kind, fe);
}

}  // namespace vorn
