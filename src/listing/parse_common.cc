// Shared pieces of the listing parsers: number fields, month names, date styles,
// times, and the year rule for dates shown without a year.
#include <cstring>

#include "toolkit/util.h"

#include "listing/parse.h"
#include "listing/parse_internal.h"

namespace vorn {

// One instance is shared by all the parsers and changes while they run: parse_line_os400 may
// switch as400_style, and parse_line_vms carries a name from one line to the next.
ParseState g_parse;

namespace {

const char kMonths[12][4] = {"jan", "feb", "mar", "apr", "may", "jun",
                             "jul", "aug", "sep", "oct", "nov", "dec"};

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

}  // namespace

// Stops at the first character that is no digit, so a field may run on into other text; a field
// without digits gives 0. One sign is skipped and has no effect here: read_int looks for the minus
// itself.
uint64_t read_number(const char *p, const char *end) {
    while (p < end && (*p == ' ' || *p == '\t')) p++;
    if (p < end && (*p == '+' || *p == '-')) p++;
    // Compared with constants: a division for every digit was a tenth of the parse.
    constexpr uint64_t kTop = UINT64_MAX / 10, kLastDigit = UINT64_MAX % 10;
    uint64_t v = 0;
    for (; p < end && *p >= '0' && *p <= '9'; p++) {
        uint64_t d = uint64_t(*p - '0');
        // Tested before the multiplication, so v * 10 + d cannot wrap: with v at
        // 1844674407370955161 a last digit of 5 still fits, a 6 does not.
        if (v > kTop || (v == kTop && d > kLastDigit)) return UINT64_MAX;  // cannot be real
        v = v * 10 + d;
    }
    return v;
}

int read_int(const char *p, const char *end) {
    const char *q = p;
    while (q < end && (*q == ' ' || *q == '\t')) q++;
    bool neg = q < end && *q == '-';
    uint64_t v = read_number(p, end);
    // The cap keeps the conversion to int and the negation in range, and leaves callers room to
    // subtract 1900.
    if (v > 1000000000) v = 1000000000;
    return neg ? -int(v) : int(v);
}

int read_int(const char *p) {
    return read_int(p, p + strlen(p));
}

// Both columns are inclusive: 7 to 10 of "12-JAN-1999" gives 1999. The caller makes sure that the
// line reaches that far.
int field_int(const char *line, int from, int to) {
    return read_int(line + from, line + to + 1);
}

uint64_t field_number(const char *line, int from, int to) {
    return read_number(line + from, line + to + 1);
}

// An unknown name cannot be told from January here; callers that must know ask is_month_name
// first.
int month_from_name(const char *text) {
    if (!text) return 0;
    for (int m = 0; m < 12; m++) {
        int i = 0;
        while (i < 3 && text[i] && lower(text[i]) == kMonths[m][i]) i++;
        if (i == 3) return m;
    }
    return 0;
}

bool is_month_name(const char *text, size_t len) {
    if (len != 3) return false;
    for (int m = 0; m < 12; m++) {
        if (lower(text[0]) == kMonths[m][0] && lower(text[1]) == kMonths[m][1] &&
            lower(text[2]) == kMonths[m][2])
            return true;
    }
    return false;
}

void clear_entry_time(std::tm *t) {
    *t = std::tm{};
    // Days count from 1, so an all-zero tm would not be a valid date.
    t->tm_mday = 1;
}

void take_time_snapshot() {
    if (g_parse.fixed_now) return;
    time_t now = time(nullptr);
    localtime_r(&now, &g_parse.now);
}

// Needs the snapshot in g_parse.now. With a snapshot in March 2024 (month 2, year 124), December
// (11) gives 123 and March gives 124; the day plays no part.
int infer_year(int month) {
    int year = g_parse.now.tm_year;
    if (month > g_parse.now.tm_mon) year--;
    return year;
}

// The result is a tm_year, counted from 1900: 98 stays 98, 5 becomes 105.
int two_digit_year(int yy) {
    // Two-digit years: 70-99 are 19xx, 00-69 are 20xx (a listing of 05 means 2005).
    if (yy >= 0 && yy < 70) return yy + 100;
    return yy;
}

namespace {

// The date part of a style 2, 3 or 5 text: three numbers split by `sep`.
void numeric_date(const char *text, size_t len, char sep, int *a, int *b, int *c) {
    const char *end = text + len;
    // The searches are bounded by len because text usually runs on behind the date. A missing
    // separator leaves the later numbers 0.
    const char *s1 = static_cast<const char *>(memchr(text, sep, len));
    const char *s2 = s1 ? static_cast<const char *>(memchr(s1 + 1, sep, end - s1 - 1)) : nullptr;
    *a = read_int(text, s1 ? s1 : end);
    *b = s1 ? read_int(s1 + 1, s2 ? s2 : end) : 0;
    *c = s2 ? read_int(s2 + 1, end) : 0;
}

// True when text begins with n digits.
bool digits_at(const char *text, int n) {
    // A NUL fails the digit test, so a short text ends the loop before anything behind it is read.
    for (int i = 0; i < n; i++)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

int count_in(const char *text, size_t len, char c) {
    int n = 0;
    for (size_t i = 0; i < len; i++) n += text[i] == c;
    return n;
}

}  // namespace

// The defaults go in first, so each early return below leaves a complete date. Hour, minute and
// second are not touched; parse_time sets those.
void parse_date(int style, const char *text, std::tm *t) {
    t->tm_mday = 1;
    t->tm_mon = 0;
    t->tm_year = g_parse.now.tm_year;
    t->tm_wday = 0;
    t->tm_yday = 0;
    t->tm_isdst = 0;
    size_t len = strlen(text);
    // 2019-12-23: a server set to ISO dates gives them whatever style it was set up for.
    if (len >= 10 && digits_at(text, 4) && text[4] == '-' && digits_at(text + 5, 2) &&
        text[7] == '-' && digits_at(text + 8, 2)) {
        int month = field_int(text, 5, 6);
        t->tm_year = field_int(text, 0, 3) - 1900;
        t->tm_mon = month > 0 ? month - 1 : month;
        t->tm_mday = field_int(text, 8, 9);
        return;
    }
    switch (style) {
        case 1: {  // 12-JAN-1999
            // The day needs two digits here; vms_date_word reads forms such as "5-MAR-93".
            if (len < 11 || text[2] != '-' || text[6] != '-' || !digits_at(text + 7, 4)) return;
            t->tm_mday = field_int(text, 0, 1);
            t->tm_mon = month_from_name(text + 3);
            t->tm_year = field_int(text, 7, 10) - 1900;
            return;
        }
        case 2:
        case 3: {  // 31/12/98 or 12-31-98
            if (len < 7) return;
            // Only the first eight characters count, so a slash further on, as in "02/23/00
            // 15:09:55 *DIR QDLS/", does not upset the count of two separators.
            size_t n = len < 8 ? len : 8;
            char sep = count_in(text, n, '/') == 2 ? '/' : count_in(text, n, '-') == 2 ? '-' : 0;
            if (!sep) return;
            int a, b, c;
            numeric_date(text, n, sep, &a, &b, &c);
            // "02/03/00" is 2 March in style 2 and 3 February in style 3.
            int day = style == 2 ? a : b, month = style == 2 ? b : a;
            t->tm_mday = day;
            // Month 0 stays 0 instead of becoming -1.
            t->tm_mon = month > 0 ? month - 1 : month;
            t->tm_year = two_digit_year(c);
            return;
        }
        case 4: {  // "Dec 20 01:23" or "Feb 28  1997"
            if (len < 12) return;
            t->tm_mon = month_from_name(text);
            t->tm_mday = field_int(text, 4, 5);
            // Columns 7 to 11 hold either "01:23" or " 1997"; a colon among them means that the
            // year was left out.
            if (memchr(text + 7, ':', 5)) {
                t->tm_year = g_parse.now.tm_year;
                // A date without a year cannot lie ahead of the snapshot: on 10 March 2024 "Mar 11
                // 08:00" is taken as 2023, "Mar 10 08:00" as 2024.
                if (t->tm_mon > g_parse.now.tm_mon ||
                    (t->tm_mon == g_parse.now.tm_mon && t->tm_mday > g_parse.now.tm_mday))
                    t->tm_year--;
            } else {
                t->tm_year = field_int(text, 7, 11) - 1900;
            }
            return;
        }
        case 5: {  // 98/12/31
            if (len < 8) return;
            t->tm_year = two_digit_year(field_int(text, 0, 1));
            int month = field_int(text, 3, 4);
            t->tm_mon = month > 0 ? month - 1 : month;
            t->tm_mday = field_int(text, 6, 7);
            return;
        }
        default:
            return;
    }
}

void parse_time(const char *text, std::tm *t) {
    t->tm_hour = t->tm_min = t->tm_sec = 0;
    // Eight characters cover "HH:MM:SS"; the text may go on behind the time. Ranges are not
    // checked here, as clock_field does.
    size_t len = strnlen(text, 8);
    if (len < 4) return;
    const char *end = text + len;
    const char *c1 = static_cast<const char *>(memchr(text, ':', len));
    if (!c1) return;
    const char *c2 = static_cast<const char *>(memchr(c1 + 1, ':', end - c1 - 1));
    t->tm_hour = read_int(text, c1);
    t->tm_min = read_int(c1 + 1, c2 ? c2 : end);
    if (c2) t->tm_sec = read_int(c2 + 1, c2 + 3 < end ? c2 + 3 : end);
}

// "a.tar.gz" gives 6, ".profile" gives 8, its length.
int extension_offset(const char *name) {
    const char *dot = strrchr(name, '.');
    int len = int(strlen(name));
    if (!dot || dot == name) return len;
    return int(dot - name) + 1;
}

// The whole word must fit, and *out is written only on success. Digits alone are taken as they
// are.
bool size_with_unit(const char *p, size_t len, uint64_t *out) {
    const char *end = p + len, *q = p;
    uint64_t whole = 0;
    for (; q < end && *q >= '0' && *q <= '9'; q++) {
        uint64_t d = uint64_t(*q - '0');
        whole = whole > (UINT64_MAX - d) / 10 ? UINT64_MAX : whole * 10 + d;
    }
    if (q == p) return false;
    if (q == end) {
        *out = whole;
        return true;
    }
    // A fraction of up to three digits: "33.5k" is 33.5 x 1024.
    uint64_t frac = 0, scale = 1;
    if (*q == '.' || *q == ',') {
        q++;
        const char *f = q;
        // Digits after the third are passed over but not counted: "1.23456k" is read as 1.234k.
        for (; q < end && *q >= '0' && *q <= '9'; q++)
            if (scale < 1000) frac = frac * 10 + uint64_t(*q - '0'), scale *= 10;
        if (q == f) return false;
    }
    static const char kUnits[] = "bkmgtp";
    const char *u = q < end ? strchr(kUnits, lower(*q)) : nullptr;
    // strchr also finds the terminating NUL of kUnits, so a NUL in the text has to be ruled out
    // here.
    if (!u || !*u) return false;
    q++;
    // "2K", "2KB", "2KiB"; a bare "B" counts bytes.
    if (*u != 'b' && q < end && *q == 'i') q++;
    if (*u != 'b' && q < end && lower(*q) == 'b') q++;
    if (q != end) return false;
    if (*u == 'b' && scale != 1) return false;
    uint64_t mult = uint64_t(1) << (10 * (u - kUnits));
    // The extra halving leaves room for the fraction added below. "33.5k" has whole 33, frac 5 and
    // scale 10: 33792 + (5120 + 5) / 10 = 34304.
    if (whole > UINT64_MAX / mult / 2) {
        *out = UINT64_MAX;
        return true;
    }
    *out = whole * mult + (frac * mult + scale / 2) / scale;
    return true;
}

// Stricter than parse_time: the whole word must be a time, and t changes only on success.
bool clock_field(const char *p, size_t len, std::tm *t) {
    const char *end = p + len;
    int part[3] = {0, 0, 0}, n = 0;
    const char *q = p;
    while (n < 3) {
        const char *s = q;
        while (q < end && *q >= '0' && *q <= '9' && q - s < 2) q++;
        // The hour may have one digit, the later parts need two: "1:05" passes, "1:5" does not.
        if (q == s || (n > 0 && q - s != 2)) return false;
        part[n++] = read_int(s, q);
        if (q == end || *q != ':') break;
        q++;
    }
    if (n < 2) return false;
    if (q < end && *q == '.' && n == 3) {  // 11:22:33.000000000
        q++;
        while (q < end && *q >= '0' && *q <= '9') q++;
    }
    if (q != end) return false;
    // Second 60 is let through for a leap second.
    if (part[0] > 23 || part[1] > 59 || part[2] > 60) return false;
    t->tm_hour = part[0];
    t->tm_min = part[1];
    t->tm_sec = part[2];
    return true;
}

// Returns the parsers' skip code, so they can end with it directly. The number printed is the
// running count of drops, not a position in the listing.
int drop_line(const char *line, const char *format) {
    g_parse.dropped++;
    debug_print("listing: %s line %d read no way with confidence, dropped: %.200s\n", format,
                g_parse.dropped, line);
    return 1;
}

// Also undoes a style 5 that parse_line_os400 switched to on an earlier listing.
void reset_parse_state(int as400_style) {
    g_parse.as400_style = (as400_style >= 1 && as400_style <= 5) ? as400_style : 3;
}

}  // namespace vorn
