// Listing formats of non-Unix servers: OS/2, OS/2 in columns, Windows NT/IIS,
// Unisys A Series, AS/400 and VMS. Most are fixed-column layouts; where real
// servers move the columns, the fields are found by their shape instead.
#include <cstring>

#include "listing/parse.h"
#include "listing/parse_internal.h"

namespace vorn {

namespace {

bool digit(char c) {
    return c >= '0' && c <= '9';
}

// "12-31-98" or "12/31/98" at p (two digits, separator, two digits, separator,
// then 2 or 4 digits); returns the length of the date or 0.
size_t numeric_date_at(const char *p, char sep) {
    if (!(digit(p[0]) && digit(p[1]) && p[2] == sep && digit(p[3]) && digit(p[4]) && p[5] == sep &&
          digit(p[6]) && digit(p[7])))
        return 0;
    if (digit(p[8]) && digit(p[9]) && !digit(p[10])) return 10;
    return digit(p[8]) ? 0 : 8;
}

// "23:59" or "1:05" at p; returns its length (up to the last digit) or 0.
size_t clock_at(const char *p) {
    size_t i = 0;
    if (!digit(p[0])) return 0;
    i = digit(p[1]) ? 2 : 1;
    if (p[i] != ':' || !digit(p[i + 1]) || !digit(p[i + 2])) return 0;
    return i + 3;
}

// "drwxr-xr-x" or "-rw-r--r--" at the start of the line.
bool unix_permissions(const char *line) {
    if (line[0] != 'd' && line[0] != '-' && line[0] != 'l') return false;
    for (int i = 1; i < 10; i++)
        if (!line[i] || !strchr("rwxsStTl-", line[i])) return false;
    return line[10] == ' ' || line[10] == '+' || line[10] == '.' || line[10] == '@';
}

bool all_digits_word(const char *p, size_t len) {
    for (size_t i = 0; i < len; i++)
        if (!digit(p[i])) return false;
    return len > 0;
}

const char *skip_blanks(const char *p) {
    while (*p == ' ') p++;
    return p;
}

const char *skip_word(const char *p) {
    while (*p && *p != ' ') p++;
    return p;
}

// The kind of an AS/400 object type ("*DIR       QDLS/"), matched by prefix; 0 for
// types that are not listed.
uint32_t os400_type(const char *p) {
    static const struct {
        const char *type;
        uint32_t flags;
    } kTypes[] = {
        {"*DIR", FE_DIR},   {"*DDIR", FE_DIR}, {"*FLR", FE_DIR},  {"*LIB", FE_DIR},
        {"*STMF", FE_FILE}, {"*MEM", FE_FILE}, {"*DOC", FE_FILE}, {"*FILE", FE_FILE},
    };
    for (const auto &t : kTypes)
        if (strncmp(p, t.type, strlen(t.type)) == 0) return t.flags;
    return 0;
}

}  // namespace

namespace {

// "12-31-98" or "02-11-103" at p: the OS/2 server's date, whose year counts from
// 1900 (three digits after 1999). Stores the date; returns its length or 0.
size_t os2_date_at(const char *p, std::tm *t) {
    if (!(digit(p[0]) && digit(p[1]) && p[2] == '-' && digit(p[3]) && digit(p[4]) && p[5] == '-' &&
          digit(p[6]) && digit(p[7])))
        return 0;
    size_t len = digit(p[8]) ? 9 : 8;
    if (digit(p[len]) || (p[len] && p[len] != ' ')) return 0;
    int month = read_int(p, p + 2), day = read_int(p + 3, p + 5);
    if (month < 1 || month > 12 || day < 1 || day > 31) return 0;
    int year = read_int(p + 6, p + len);
    clear_entry_time(t);
    t->tm_mon = month - 1;
    t->tm_mday = day;
    t->tm_year = len == 9 ? year : two_digit_year(year);
    return len;
}

// Attribute words of an OS/2 line: "DIR", or letters of A (archive), R (read-only),
// H (hidden), S (system).
bool os2_attributes(const char *p, size_t len) {
    if (len == 3 && memcmp(p, "DIR", 3) == 0) return true;
    for (size_t i = 0; i < len; i++)
        if (!strchr("ARHS", p[i])) return false;
    return len > 0;
}

// The columns of an OS/2 line are only a habit: wide sizes, a "DIR" beside an
// attribute column or none, and three-digit years move them, so it is read by the
// order of its fields (size, attributes, date, time, name).
//   36611      A    04-23-103   10:57  OS2 test1.file
//       0 DIR    A  02-11-103   16:15  OS2 test3.dir
int os2_by_fields(char *line, ParsedEntry *fe) {
    const char *p = skip_blanks(line);
    if (!digit(*p)) return 1;
    const char *w = skip_word(p);
    for (const char *q = p; q < w; q++)
        if (!digit(*q)) return 1;
    fe->size = read_number(p, w);
    p = skip_blanks(w);
    fe->flags = FE_FILE;
    size_t dl;
    while (*p && !(dl = os2_date_at(p, &fe->time))) {
        w = skip_word(p);
        if (!os2_attributes(p, size_t(w - p))) return 1;
        if (w - p == 3 && memcmp(p, "DIR", 3) == 0) fe->flags = FE_DIR;
        p = skip_blanks(w);
    }
    if (!*p) return 1;
    p = skip_blanks(p + dl);
    size_t cl = clock_at(p);
    if (!cl || p[cl] != ' ' || !clock_field(p, cl, &fe->time)) return 1;
    p = skip_blanks(p + cl);
    if (!*p) return 1;
    fe->name = p;
    return 0;
}

}  // namespace

// Columns counted from 0:
//                  0           DIR   12-31-98   23:59  BIN
//               1234                 04-11-99   14:37  README.TXT
int parse_line_os2(char *line, ParsedEntry *fe) {
    size_t len = strlen(line);
    std::tm t{};
    if (len >= 54 && os2_date_at(line + 35, &t) == 8 && clock_at(line + 46) == 5 &&
        line[45] == ' ' && line[51] == ' ' && line[52] == ' ') {
        fe->flags = memcmp(line + 29, "DIR", 3) == 0 ? FE_DIR : FE_FILE;
        // The size ends at column 17, or later when it is wider than its column.
        fe->size = read_number(line, line + len);
        parse_date(3, line + 35, &fe->time);
        parse_time(line + 46, &fe->time);
        fe->name = line + 53;
        if (*fe->name) return 0;
    }
    return os2_by_fields(line, fe) == 0 ? 0 : drop_line(line, "OS/2");
}

// d                0 Feb 28  1997 pub
// -             5120 Jan 05 12:34 file.zip
int parse_line_os2_columns(char *line, ParsedEntry *fe) {
    size_t len = strlen(line);
    if (len < 33) return 1;
    fe->flags = line[0] == 'd' ? FE_DIR : FE_FILE;
    clear_entry_time(&fe->time);
    const char *size = line + 7, *month = line + 19, *day = line + 23, *when = line + 26;
    const char *name = line + 32;
    if (!is_month_name(month, 3)) {
        // A size wider than its column moves the rest: kind, size, month, day, time, name.
        const char *p = skip_blanks(skip_word(line));
        size = p;
        month = skip_blanks(skip_word(p));
        day = skip_blanks(skip_word(month));
        when = skip_blanks(skip_word(day));
        const char *end = skip_word(when);
        if (!digit(*size) || !is_month_name(month, 3) || !digit(*day) || !digit(*when) ||
            *end != ' ')
            return 1;
        name = end + 1;
        if (!*name) return 1;
        fe->size = read_number(size, skip_word(size));
    } else {
        fe->size = field_number(line, 7, 17);
    }
    fe->time.tm_mon = month_from_name(month);
    fe->time.tm_mday = read_int(day, day + 2);
    size_t wl = skip_word(when) - when;
    if (!memchr(when, ':', wl < 5 ? wl : 5)) {
        fe->time.tm_year = read_int(when, when + 5) - 1900;
    } else {
        fe->time.tm_hour = read_int(when, when + 2);
        fe->time.tm_min = read_int(when + 3, when + 5);
        fe->time.tm_year = infer_year(fe->time.tm_mon);
    }
    fe->name = name;
    return 0;
}

// 12-31-98  11:59PM                 2048 file.txt
// 01-16-02  12:05AM       <DIR>          epsgroup
// 12-31-2019  23:59       <DIR>          twentyfour-hour clock, four-digit year
// 2019-03-04  14:07       <DIR>          iso-dir
// 2019-03-04  02:07PM          1,234,567 iso file.txt
int parse_line_nt(char *line, ParsedEntry *fe) {
    if (strlen(line) < 24) return 1;
    size_t dl = numeric_date_at(line, '-');
    if (!dl) dl = numeric_date_at(line, '/');
    clear_entry_time(&fe->time);
    int month, day;
    if (dl) {
        month = field_int(line, 0, 1);
        day = field_int(line, 3, 4);
        int year = field_int(line, 6, int(dl) - 1);
        fe->time.tm_year = dl == 10 ? year - 1900 : two_digit_year(year);
    } else if (digit(line[0]) && digit(line[1]) && digit(line[2]) && digit(line[3]) &&
               line[4] == '-' && digit(line[5]) && digit(line[6]) && line[7] == '-' &&
               digit(line[8]) && digit(line[9]) && line[10] == ' ') {
        // IIS set to show ISO dates.
        dl = 10;
        fe->time.tm_year = field_int(line, 0, 3) - 1900;
        month = field_int(line, 5, 6);
        day = field_int(line, 8, 9);
    } else {
        return 1;
    }
    // A month or day out of range is a line of another layout.
    if (month < 1 || month > 12 || day < 1 || day > 31) return drop_line(line, "NT");
    fe->time.tm_mon = month - 1;
    fe->time.tm_mday = day;

    const char *p = skip_blanks(line + dl);
    size_t cl = clock_at(p);
    if (!cl) return drop_line(line, "NT");
    int hour = read_int(p, p + cl);
    const char *colon = static_cast<const char *>(memchr(p, ':', cl));
    fe->time.tm_min = read_int(colon + 1, p + cl);
    if (hour > 23 || fe->time.tm_min > 59) return drop_line(line, "NT");
    p += cl;
    char ampm = *p;
    if ((ampm == 'A' || ampm == 'a' || ampm == 'P' || ampm == 'p') &&
        (p[1] == 'M' || p[1] == 'm')) {
        if (hour == 0 || hour > 12) return drop_line(line, "NT");
        // 12:05AM is five past midnight, 12:05PM five past noon.
        if ((ampm == 'P' || ampm == 'p') && hour < 12) hour += 12;
        if ((ampm == 'A' || ampm == 'a') && hour == 12) hour = 0;
        p += 2;
    }
    fe->time.tm_hour = hour;
    if (*p != ' ') return 1;
    p = skip_blanks(p);

    const char *w = skip_word(p);
    if (w - p == 5 && memcmp(p, "<DIR>", 5) == 0) {
        fe->flags = FE_DIR;
        fe->size = 0;
    } else if (digit(*p)) {
        fe->flags = FE_FILE;
        // Some servers group the digits of a size: "1,234,567".
        uint64_t size = 0;
        for (const char *q = p; q < w; q++) {
            if (digit(*q)) {
                uint64_t d = uint64_t(*q - '0');
                size = size > (UINT64_MAX - d) / 10 ? UINT64_MAX : size * 10 + d;
            } else if (*q != ',' && *q != '.') {
                return 1;
            }
        }
        fe->size = size;
    } else {
        return 1;
    }
    if (*w != ' ') return 1;
    // In the usual layout the name starts at column 39, and a name may begin with
    // blanks; elsewhere it is what follows the blank behind the size.
    const char *name = w + 1;
    if (w - line != 38) name = skip_blanks(w);
    if (!*name) return 1;
    fe->name = name;
    return 0;
}

// REPORT DATA 1234 12/31/98 12:34
int parse_line_aseries(char *line, ParsedEntry *fe) {
    fe->flags = FE_FILE;
    clear_entry_time(&fe->time);
    char *tok[4];
    char *p = line;
    for (int i = 0; i < 4; i++) {
        while (*p == ' ') p++;
        tok[i] = p;
        while (*p && *p != ' ') p++;
        if (*p != ' ') return 1;
        *p++ = 0;
    }
    if (strcmp(tok[1], "DATA") != 0 && strcmp(tok[1], "FTPDATA") != 0) return 1;
    if (strlen(tok[3]) != 8) return 1;
    fe->name = tok[0];
    if (!*fe->name) return 1;
    fe->size = read_number(tok[2], tok[2] + strlen(tok[2]));
    fe->time.tm_mon = field_int(tok[3], 0, 1) - 1;
    fe->time.tm_mday = field_int(tok[3], 3, 4);
    fe->time.tm_year = two_digit_year(field_int(tok[3], 6, 7));
    // p is the character after the single blank behind the date.
    if (strlen(p) >= 2) fe->time.tm_hour = field_int(p, 0, 1);
    if (strlen(p) >= 5) fe->time.tm_min = field_int(p, 3, 4);
    return 0;
}

namespace {

// "02/23/00", "2000-02-23", "23.02.00" or "23-FEB-2000": three groups of one to four
// letters or digits split by the same separator, the first a digit.
bool as400_date_word(const char *p, size_t len) {
    if (!len || !digit(p[0])) return false;
    char sep = 0;
    int groups = 1;
    size_t run = 0;
    for (size_t i = 0; i < len; i++) {
        char c = p[i];
        if (c == '/' || c == '-' || c == '.') {
            if ((sep && c != sep) || run == 0) return false;
            sep = c;
            groups++;
            run = 0;
        } else if (digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            if (++run > 4) return false;
        } else {
            return false;
        }
    }
    return groups == 3 && run > 0;
}

// The fields of a native AS/400 line, found by their shape.
struct As400Line {
    const char *size = nullptr, *date = nullptr, *clock = nullptr, *type = nullptr;
    bool named_month = false;  // "Feb 23  2000": date style 4 whatever the site's style
    bool month_date = false;   // "Feb 23 15:09": the date holds the time of day
};

// Owner, then any of size, date and time, then the object type; a word that is
// none of these means the line is not one we can read.
bool as400_fields(const char *line, As400Line *out) {
    const char *p = skip_blanks(skip_word(skip_blanks(line)));
    while (*p && *p != '*') {
        const char *w = skip_word(p);
        size_t len = size_t(w - p);
        std::tm t{};
        if (!out->size && !out->date && all_digits_word(p, len)) {
            out->size = p;
        } else if (!out->date && as400_date_word(p, len)) {
            out->date = p;
        } else if (!out->date && is_month_name(p, len)) {
            // Feb 23 15:09   or   Feb 23  2000
            const char *day = skip_blanks(w), *dw = skip_word(day);
            const char *when = skip_blanks(dw), *ww = skip_word(when);
            if (!all_digits_word(day, size_t(dw - day)) || dw - day > 2) return false;
            bool year = all_digits_word(when, size_t(ww - when)) && ww - when == 4;
            if (!year && (ww - when > 5 || !clock_field(when, size_t(ww - when), &t))) return false;
            out->date = p;
            out->named_month = true;
            out->month_date = !year;
            w = ww;
        } else if (out->date && !out->clock && len >= 4 && len <= 8 && clock_field(p, len, &t)) {
            out->clock = p;
        } else {
            return false;
        }
        p = skip_blanks(w);
    }
    if (!*p) return false;
    out->type = p;
    return true;
}

}  // namespace

// Columns counted from 0, the object type is the anchor; the name is all behind it:
// QSYS            77824 02/23/00 15:09:55 *DIR       QDLS/
// OWNER                                   *MEM       QCLSRC.FILE/ABC.MBR
// VERYLONGOWNER  123456789012 02/23/00 15:09:55 *STMF      /home/u/big.dat
// PEP               4096 Feb 23 15:09      *DIR       dir with blanks/
int parse_line_os400(char *line, ParsedEntry *fe) {
    // Some AS/400 servers list their integrated file system in Unix style.
    if (unix_permissions(line)) return parse_line_unix(line, fe);
    As400Line f;
    if (!as400_fields(line, &f)) return drop_line(line, "AS/400");
    fe->flags = os400_type(f.type);
    if (!fe->flags) return 1;
    char *name = line + (skip_blanks(skip_word(f.type)) - line);
    // In the usual columns the name starts at column 51 even when it begins with blanks.
    if (f.type == line + 40 && name > line + 51) name = line + 51;
    if (f.date && *f.date == '9') g_parse.as400_style = 5;  // only a year begins with 9
    fe->size = f.size ? read_number(f.size, skip_word(f.size)) : 0;
    std::tm t{};
    if (f.clock && !clock_field(f.clock, size_t(skip_word(f.clock) - f.clock), &t))
        return drop_line(line, "AS/400");
    if (strncmp(f.type, "*MEM", 4) == 0) {
        fe->time = g_parse.now;
    } else {
        clear_entry_time(&fe->time);
        // A date written as a month name is one whatever the site's numeric style.
        if (f.date) parse_date(f.named_month ? 4 : g_parse.as400_style, f.date, &fe->time);
        if (f.month_date)
            parse_time(skip_blanks(skip_word(skip_blanks(skip_word(f.date)))), &fe->time);
        if (f.clock) parse_time(f.clock, &fe->time);
        fe->spare = 1;  // dated from the listing: the day/month check may swap it
    }
    size_t n = strlen(name);
    while (n > 0 &&
           (name[n - 1] == ' ' || name[n - 1] == '/' || name[n - 1] == '\r' || name[n - 1] == '\n'))
        name[--n] = 0;
    if (!n) return 1;
    fe->name = name;
    return 0;
}

namespace {

// "213/216" (blocks used and allocated) or "12": blocks, counted in 512 bytes.
bool vms_blocks(const char *p, size_t len, uint64_t *bytes) {
    size_t i = 0;
    while (i < len && digit(p[i])) i++;
    if (i == 0) return false;
    size_t used = i;
    if (i < len && p[i] == '/') {
        size_t j = ++i;
        while (i < len && digit(p[i])) i++;
        if (i == j) return false;
    }
    if (i != len) return false;
    uint64_t blocks = read_number(p, p + used);
    *bytes = blocks > UINT64_MAX / 512 ? UINT64_MAX : blocks * 512;
    return true;
}

// A size in blocks, or in bytes with a unit ("2KB").
bool vms_size_word(const char *p, size_t len, uint64_t *bytes) {
    if (vms_blocks(p, len, bytes)) return true;
    return !all_digits_word(p, len) && size_with_unit(p, len, bytes);
}

// "29-JAN-1996" or "5-MAR-93".
bool vms_date_word(const char *p, size_t len, std::tm *t) {
    size_t dl = len > 1 && p[1] == '-' ? 1 : 2;
    if (len != dl + 7 && len != dl + 9) return false;
    if (!all_digits_word(p, dl) || p[dl] != '-' || !is_month_name(p + dl + 1, 3) ||
        p[dl + 4] != '-' || !all_digits_word(p + dl + 5, len - dl - 5))
        return false;
    int day = read_int(p, p + dl);
    if (day < 1 || day > 31) return false;
    t->tm_mday = day;
    t->tm_mon = month_from_name(p + dl + 1);
    int year = read_int(p + dl + 5, p + len);
    t->tm_year = len == dl + 9 ? year - 1900 : two_digit_year(year);
    return true;
}

// The fields behind a VMS name, in whatever order the server writes them:
//   213/216  29-JAN-1996 03:33:12  [ANONYMOU,ANONYMOUS]   (RWED,RWED,,)
//   [SYSTEM,ANONYMOUS]  12/16  29-JAN-1996 03:33  (RWED,RWED,RE,)
//   29-JAN-1996 03:33:12  2KB  [ANONYMOUS]  (RWED,RWED,RE,)
// Each of size, date, time, owner and protection at most once; true when all the
// words are among them and both a size and a date are there.
bool vms_any_order(const char *p, uint64_t *bytes, std::tm *t) {
    bool size = false, date = false, clock = false, owner = false, prot = false;
    std::tm when{};
    clear_entry_time(&when);
    for (p = skip_blanks(p); *p; p = skip_blanks(p)) {
        const char *w = skip_word(p);
        size_t len = size_t(w - p);
        if (*p == '[' && !owner) {
            // An owner may hold blanks: "[GROUP 1,OWNER]"; a cut one ends the line.
            const char *close = strchr(p, ']');
            w = close ? close + 1 : p + strlen(p);
            owner = true;
        } else if (*p == '(' && !prot) {
            const char *close = strchr(p, ')');
            if (!close) return false;
            for (const char *q = p + 1; q < close; q++)
                if (!strchr("RWED,", *q)) return false;
            w = close + 1;
            prot = true;
        } else if (!size && vms_size_word(p, len, bytes)) {
            size = true;
        } else if (!date && vms_date_word(p, len, &when)) {
            date = true;
        } else if (date && !clock && clock_field(p, len, &when)) {
            clock = true;
        } else {
            return false;
        }
        p = w;
    }
    if (!size || !date) return false;
    *t = when;
    return true;
}

// The fields in the usual order, read up to the time: what follows may be anything.
//   213/216  29-JAN-1996 03:33:12  [ANONYMOU,ANONYMOUS]  (RWED,RWED,,)
bool vms_fields(const char *p, uint64_t *bytes, std::tm *t) {
    p = skip_blanks(p);
    const char *w = skip_word(p);
    if (!vms_blocks(p, size_t(w - p), bytes)) return false;
    p = skip_blanks(w);
    w = skip_word(p);
    std::tm when{};
    clear_entry_time(&when);
    if (!vms_date_word(p, size_t(w - p), &when)) return false;
    p = skip_blanks(w);
    if (!clock_at(p)) return false;
    *t = when;
    parse_time(p, t);
    return true;
}

// The size, date and time behind a name; fixed columns when no shape fits.
void vms_read_fields(const char *line, int size_from, ParsedEntry *fe) {
    uint64_t bytes = 0;
    if (vms_any_order(line + size_from, &bytes, &fe->time) ||
        vms_fields(line + size_from, &bytes, &fe->time)) {
        fe->size = bytes;
        return;
    }
    uint64_t blocks = size_from <= 25 ? field_number(line, size_from, 24) : 0;
    parse_date(1, line + 38, &fe->time);
    parse_time(line + 50, &fe->time);
    fe->size = blocks > UINT64_MAX / 512 ? UINT64_MAX : blocks * 512;
}

// "NAME.EXT;12": a VMS file name with its version.
bool vms_versioned(const char *name) {
    const char *semi = strrchr(name, ';');
    return semi && semi > name && all_digits_word(semi + 1, strlen(semi + 1));
}

void set_pending(const char *name, size_t len) {
    g_parse.vms_pending.assign(name, len);
    while (!g_parse.vms_pending.empty() && g_parse.vms_pending.back() == ' ')
        g_parse.vms_pending.pop_back();
    g_parse.has_vms_pending = true;
}

}  // namespace

// FOO.TXT;1              12             12-JAN-1999 12:34:56
// PUB.DIR;1               1             05-MAR-2001 09:07:00
// [VMSSERV.FILES]ALARM.DIR;1      1/3          5-MAR-1993 18:09
// A_VERY_LONG_FILE_NAME_THAT_FILLS.TXT;3
//                         4             01-FEB-2000 10:00:00
// A_NAME_ON_ITS_OWN_LINE.TXT;1
// 4/15          24-FEB-2003 13:17:24  [POSTWARE,LP]    (RWED,RWED,RE,)
int parse_line_vms(char *line, ParsedEntry *fe) {
    if (strncmp(line, "Directory ", 10) == 0 || strncmp(line, "Total of ", 9) == 0) return 1;
    // The summary of a listing of several directories, and error messages ("%RMS-E-PRV").
    if (strncmp(line, "Grand total of ", 15) == 0 || line[0] == '%') return 1;
    size_t len = strlen(line);
    char *first_end = const_cast<char *>(skip_word(line));
    uint64_t bytes;
    // The fields of a name that stood alone on the line before, written from column 0:
    // a VMS name never looks like a size.
    bool fields_only = line[0] == ' ' || line[0] == '\t' ||
                       (vms_size_word(line, size_t(first_end - line), &bytes) &&
                        vms_any_order(line, &bytes, &fe->time));
    if (!fields_only && !*skip_blanks(first_end)) {
        // A name too long for its line comes alone; the rest follows on the next one.
        set_pending(line, size_t(first_end - line));
        return 1;
    }
    if (!fields_only && len < 50) set_pending(line, len);
    static char name_buf[kLineBuffer];
    char *name;
    int size_from;
    if (fields_only) {
        if (!g_parse.has_vms_pending) return drop_line(line, "VMS");
        size_t n = g_parse.vms_pending.size() < kLineBuffer - 1 ? g_parse.vms_pending.size()
                                                                : kLineBuffer - 1;
        memcpy(name_buf, g_parse.vms_pending.data(), n);
        name_buf[n] = 0;
        name = name_buf;
        g_parse.vms_pending.clear();
        g_parse.has_vms_pending = false;
        size_from = line[0] == ' ' ? 1 : 0;
    } else {
        name = line;
        size_from = int(first_end - line) + 1;
        *first_end = 0;
        // A name longer than its column is read only with a version and fields of known
        // shape behind it.
        if (first_end - line > 26 &&
            (!vms_versioned(name) || !vms_any_order(line + size_from, &bytes, &fe->time)))
            return drop_line(line, "VMS");
        g_parse.vms_pending.clear();
        g_parse.has_vms_pending = false;
    }
    // "[VMSSERV.FILES]ALARM.DIR;1": the directory the server names in front is this one.
    if (name[0] == '[') {
        char *close = strchr(name, ']');
        if (close && close[1]) name = close + 1;
    }
    if (char *d = strstr(name, ".DIR;")) {
        *d = 0;
        fe->flags = FE_DIR;
    } else {
        fe->flags = FE_FILE;
    }
    // Version 1 is the only version: "FOO.TXT;1" is FOO.TXT, "FOO.TXT;12" stays.
    size_t n = strlen(name);
    if (n > 2 && name[n - 2] == ';' && name[n - 1] == '1') name[n - 2] = 0;
    if (!*name) return 1;
    fe->name = name;
    vms_read_fields(line, size_from, fe);
    return 0;
}

}  // namespace vorn
