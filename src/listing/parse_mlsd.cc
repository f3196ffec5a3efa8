// The machine-readable listing of MLSD: facts, then one blank, then the name.

#include <cstring>
#include <ctime>

#include "listing/parse.h"

namespace vorn {

// Turns one MLSD line into a ParsedEntry. parse_mlsd_facts cuts the line at its first blank and
// walks the key=value facts before it; parse_line_mlsd then maps type, size and time to the entry.
// The views in MlsdFacts and the final name point into the caller's line, so that buffer must
// outlive them. Texts are compared with same_nocase, which lowers only its first argument: the
// second must be given in lower case.
static bool same_nocase(std::string_view a, const char *b) {
    size_t n = strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; i++) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if (c != b[i]) return false;
    }
    return true;
}

static bool read_number(std::string_view text, uint64_t *out) {
    // Nineteen digits at most: 9999999999999999999 still fits in 64 bits, so the sum below cannot
    // wrap.
    if (text.empty() || text.size() > 19) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint64_t(c - '0');
    }
    *out = v;
    return true;
}

// 20240131235959 or 20240131235959.123 (UTC)
static bool read_modify(std::string_view text, std::tm *t) {
    if (text.size() < 14) return false;
    if (text.size() > 14 && text[14] != '.') return false;
    int v[6];
    const int widths[6] = {4, 2, 2, 2, 2, 2};
    size_t pos = 0;
    for (int k = 0; k < 6; k++) {
        v[k] = 0;
        for (int i = 0; i < widths[k]; i++, pos++) {
            char c = text[pos];
            if (c < '0' || c > '9') return false;
            v[k] = v[k] * 10 + (c - '0');
        }
    }
    // Second 60 passes as a leap second. *t is written only after this check, so a refused text
    // leaves it untouched.
    if (v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > 31 || v[3] > 23 || v[4] > 59 || v[5] > 60)
        return false;
    *t = std::tm{};
    t->tm_year = v[0] - 1900;
    t->tm_mon = v[1] - 1;
    t->tm_mday = v[2];
    t->tm_hour = v[3];
    t->tm_min = v[4];
    t->tm_sec = v[5];
    return true;
}

static int read_type(std::string_view v) {
    if (same_nocase(v, "file")) return MLSD_FILE;
    if (same_nocase(v, "dir")) return MLSD_DIR;
    if (same_nocase(v, "cdir")) return MLSD_CDIR;
    if (same_nocase(v, "pdir")) return MLSD_PDIR;
    // OS.unix=slink:/target (proftpd: OS.unix=symlink)
    std::string_view head = v.substr(0, v.find(':'));
    // Facts split at their first '=', so for type=OS.unix=slink:/target the value keeps its own
    // '='; head drops the target from ':' on.
    if (same_nocase(head, "os.unix=slink") || same_nocase(head, "os.unix=symlink"))
        return MLSD_LINK;
    return MLSD_OTHER;
}

// type=file;size=1024;modify=20240101120000;perm=adfrw;unix.mode=0644; name with  blanks
int parse_mlsd_facts(std::string_view line, MlsdFacts *out) {
    *out = MlsdFacts{};
    size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return 1;
    out->name = line.substr(blank + 1);
    if (out->name.empty()) return 1;
    std::string_view facts = line.substr(0, blank);
    while (!facts.empty()) {
        size_t semi = facts.find(';');
        std::string_view fact = facts.substr(0, semi);
        // Behind the last fact npos + 1 would wrap to 0 and yield the same text without end, hence
        // the separate case.
        facts = semi == std::string_view::npos ? std::string_view() : facts.substr(semi + 1);
        if (fact.empty()) continue;
        size_t eq = fact.find('=');
        // A single fact without '=' rejects the whole line, whereas an unknown key is skipped.
        if (eq == std::string_view::npos) return 1;
        std::string_view key = fact.substr(0, eq), value = fact.substr(eq + 1);
        uint64_t n = 0;
        if (same_nocase(key, "type")) {
            out->type = read_type(value);
        } else if (same_nocase(key, "size") || same_nocase(key, "sizd")) {
            if (read_number(value, &n)) {
                out->has_size = true;
                out->size = n;
            }
        } else if (same_nocase(key, "modify")) {
            out->has_modify = read_modify(value, &out->modify);
        } else if (same_nocase(key, "unix.mode")) {
            if (value.size() <= 5 && read_number(value, &n)) {
                int mode = 0;
                bool octal = true;
                for (char c : value) {
                    // read_number let only digits through, so just 8 and 9 remain to be refused;
                    // 0644 gives 6*64 + 4*8 + 4 = 420.
                    if (c > '7') octal = false;
                    mode = mode * 8 + (c - '0');
                }
                if (octal) out->unix_mode = mode;
            }
        }
    }
    return 0;
}

// REQUIRES: line holds kLineBuffer bytes, zero-filled behind the text.
int parse_line_mlsd(char *line, ParsedEntry *fe) {
    MlsdFacts f;
    if (parse_mlsd_facts(line, &f) != 0) return 1;
    // The directory itself and its parent are not entries of it.
    if (f.type == MLSD_CDIR || f.type == MLSD_PDIR) return 1;
    // Whatever is neither directory nor link, MLSD_OTHER included, is entered as a file.
    fe->flags = f.type == MLSD_DIR ? FE_DIR : f.type == MLSD_LINK ? FE_LINK : FE_FILE;
    fe->size = f.has_size && f.type != MLSD_DIR ? f.size : 0;
    clear_entry_time(&fe->time);
    if (f.has_modify) {
        std::tm utc = f.modify;
        // The fact is in UTC, so timegm reads it, not mktime; if localtime_r fails, the cleared
        // time stays.
        time_t when = timegm(&utc);
        std::tm local{};
        if (localtime_r(&when, &local)) fe->time = local;
    }
    // The name is the untouched tail of the line, so the raw line's copy is shared.
    fe->name = line + (f.name.data() - line);
    return 0;
}

}  // namespace vorn
