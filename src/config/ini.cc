// The ini reader: compiles the file into one buffer of zero-terminated lines and
// answers field lookups from it.
#include "config/ini.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "toolkit/util.h"

namespace vorn {

namespace {

// Filters settings text into one flat buffer of lines and answers each lookup by scanning that
// buffer again; no index is built. ini_compile and ini_load push bytes through the same Compiler
// and then add the end mark. The typed getters go through ini_get_string, which lets ini_get_value
// find the section and the entry, then cuts field n out of the raw value with ini_get_field.
// Positions are offsets, so they hold only for the buffer they came from. When a typed getter
// returns false it has left *out alone, so a caller can preset its default.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Filter state of the compiler, carried across blocks of input.
struct Compiler {
    std::string out;
    // Outside a comment, true while no byte of the current line has been kept. Dropped control
    // bytes do not clear it.
    bool line_start = true;
    bool comment = false;

    void feed(std::string_view text) {
        for (char ch : text) {
            unsigned char c = static_cast<unsigned char>(ch);
            if (comment) {
                if (c == '\n') {
                    comment = false;
                    line_start = true;
                }
                continue;
            }
            // A ';' opens a comment only as the first kept byte of a line: "a = b ; c" keeps its
            // whole text, and " ; x" with a leading blank is stored as an entry.
            if (line_start && c == ';') {
                comment = true;
                line_start = false;
                continue;
            }
            if (c == '\n') {
                // A line that kept no byte adds nothing, so empty lines leave no empty entries.
                // '\r' is dropped by the filter below, so CRLF files compile to the same buffer.
                if (!line_start) out.push_back('\0');
                line_start = true;
            } else if (c >= 32 || c == 7 || c == 9 || c == 27) {
                // Input bytes 0x01 and 0x1A do not pass the filter, so a mark found in the buffer
                // was put there by the compiler. A '[' after a leading blank gets no mark and does
                // not end a section.
                if (c == '[' && line_start) out.push_back(kIniSection);
                out.push_back(ch);
                line_start = false;
            }
        }
    }
};

// Text of the line starting at pos: up to its zero byte or the end mark.
std::string_view line_at(std::string_view buf, size_t pos) {
    size_t end = pos;
    while (end < buf.size() && buf[end] != '\0' && buf[end] != kIniEnd) end++;
    return buf.substr(pos, end - pos);
}

// Start of the line after the one that holds pos, or kIniNone at the end mark.
size_t after_line(std::string_view buf, size_t pos) {
    while (pos < buf.size() && buf[pos] != '\0' && buf[pos] != kIniEnd) pos++;
    // A last line without a newline runs straight into the end mark with no zero byte; nothing
    // follows it.
    if (pos >= buf.size() || buf[pos] == kIniEnd) return kIniNone;
    return pos + 1;
}

// Copies one field starting at pos: leading blanks skipped, up to '=' or ','
// outside quotes, quote characters dropped, trailing blanks and quotes removed.
void copy_field(std::string_view text, size_t pos, std::string *out) {
    out->clear();
    while (pos < text.size() && is_blank(text[pos])) pos++;
    bool quoted = false;
    for (; pos < text.size(); pos++) {
        char c = text[pos];
        // A quote only toggles the state and is not copied. Blanks just inside an opening quote
        // survive, those before the closing one are trimmed: "\" a \"" gives " a".
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && (c == '=' || c == ',')) break;
        out->push_back(c);
    }
    while (!out->empty() && (is_blank(out->back()) || out->back() == '"')) out->pop_back();
}

// A cheap test before the exact one: an entry whose text before its first ','
// or '=' holds no quote has that text, blanks trimmed, as its key.
bool key_may_match(std::string_view entry, std::string_view key) {
    size_t stop = entry.find_first_of(",=\"");
    // With a quote before the first separator the key cannot be read off cheaply, so ini_get_field
    // has to decide.
    if (stop != std::string_view::npos && entry[stop] == '"') return true;
    // Without an '=' as its first separator the entry has no key at all.
    if (stop == std::string_view::npos || entry[stop] != '=') return false;
    std::string_view k = entry.substr(0, stop);
    while (!k.empty() && is_blank(k.front())) k.remove_prefix(1);
    while (!k.empty() && is_blank(k.back())) k.remove_suffix(1);
    return equal_nocase(k, key);
}

}  // namespace

std::string ini_compile(std::string_view text) {
    Compiler c;
    // Only a hint: each header line grows by its mark byte, so the result can be longer than the
    // text.
    c.out.reserve(text.size() + 16);
    c.feed(text);
    c.out.push_back(kIniEnd);
    return std::move(c.out);
}

// *buf is assigned only on success; after a failed load it keeps its former content.
int ini_load(const std::string &path, std::string *buf) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return INI_CANT_OPEN;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        close(fd);
        return INI_NO_SIZE;
    }
    // Opening a directory for reading succeeds, so it has to be refused here, with errno set by
    // hand.
    if (S_ISDIR(st.st_mode)) {
        close(fd);
        errno = EISDIR;
        return INI_CANT_OPEN;
    }
    // The buffer grows as needed: the file may change between the size check and the read.
    Compiler c;
    if (S_ISREG(st.st_mode)) c.out.reserve(static_cast<size_t>(st.st_size) + 64);
    char block[4096];
    for (;;) {
        ssize_t n = read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // close() may change errno, and the caller reads it to learn why the read failed.
            int saved = errno;
            close(fd);
            errno = saved;
            return INI_NO_SIZE;
        }
        if (n == 0) break;
        // A line or comment cut by the 4096-byte block edge goes on correctly, because the state
        // lives in the Compiler.
        c.feed(std::string_view(block, static_cast<size_t>(n)));
    }
    close(fd);
    c.out.push_back(kIniEnd);
    *buf = std::move(c.out);
    return INI_OK;
}

size_t ini_find_section(std::string_view buf, std::string_view name) {
    for (size_t pos = 0; pos < buf.size(); pos++) {
        if (buf[pos] == kIniEnd) break;
        if (buf[pos] != kIniSection) continue;
        // "\x01[name]" : the name must be followed directly by ']'.
        size_t start = pos + 2;
        // The length test comes first and keeps the index of the closing ']' inside the buffer.
        // Looking for "key" does not match "[keys]", as 's' stands where ']' must be.
        if (start + name.size() < buf.size() &&
            equal_nocase(buf.substr(start, name.size()), name) && buf[start + name.size()] == ']') {
            return start + name.size() + 1;
        }
    }
    return kIniNone;
}

// The result is the start of the entry, so passing it back in steps to the following one.
size_t ini_next_entry(std::string_view buf, size_t pos, std::string_view *entry) {
    size_t next = after_line(buf, pos);
    if (next == kIniNone || next >= buf.size()) return kIniNone;
    if (buf[next] == kIniSection || buf[next] == kIniEnd) return kIniNone;
    if (entry) *entry = line_at(buf, next);
    return next;
}

// key = "a, b", c  -> field 0 "key", field 1 "a, b", field 2 "c"
bool ini_get_field(std::string_view entry, int n, std::string *out) {
    out->clear();
    if (n < 0) return false;
    // The first ',' or '=' decides where the fields start.
    size_t stop = 0;
    bool quoted = false, stop_quoted = false;
    for (; stop < entry.size(); stop++) {
        char c = entry[stop];
        if (c == '"') quoted = !quoted;
        if (c == ',' || c == '=') {
            stop_quoted = quoted;
            break;
        }
    }
    bool stop_is_eq = stop < entry.size() && entry[stop] == '=';
    if (n == 0) {
        if (!stop_is_eq) return false;
        copy_field(entry, 0, out);
        return true;
    }
    // ini_get_string passes a value whose key is already cut off; with no leading '=' its fields
    // count from position 0, so field 1 means the same for an entry and for a raw value.
    size_t pos = (stop_is_eq && !stop_quoted) ? stop + 1 : 0;
    quoted = false;
    for (int skip = n - 1; skip > 0; skip--) {
        for (;;) {
            // Running out while skipping means there is no such field. "a," still has a field 2:
            // its comma ends field 1 and the empty rest is copied.
            if (pos >= entry.size()) return false;
            char c = entry[pos++];
            if (c == '"') quoted = !quoted;
            if (!quoted && (c == '=' || c == ',')) break;
        }
    }
    copy_field(entry, pos, out);
    return true;
}

bool ini_get_value(std::string_view buf, std::string_view section, std::string_view key,
                   std::string *out) {
    out->clear();
    size_t pos = ini_find_section(buf, section);
    if (pos == kIniNone) return false;
    std::string name;
    std::string_view entry;
    while ((pos = ini_next_entry(buf, pos, &entry)) != kIniNone) {
        if (!key_may_match(entry, key)) continue;
        if (!ini_get_field(entry, 0, &name) || !equal_nocase(name, key)) continue;
        // Field 0 was found, so the entry holds an '=' and the search cannot fail.
        size_t eq = entry.find('=');
        out->assign(entry.substr(eq + 1));
        // The first match wins; a later entry with the same key is not looked at.
        return true;
    }
    return false;
}

bool ini_get_string(std::string_view buf, std::string_view section, std::string_view key, int n,
                    std::string *out) {
    std::string raw;
    if (!ini_get_value(buf, section, key, &raw)) {
        out->clear();
        return false;
    }
    return ini_get_field(raw, n, out);
}

bool ini_get_int(std::string_view buf, std::string_view section, std::string_view key, int n,
                 int64_t *out) {
    std::string field;
    if (!ini_get_string(buf, section, key, n, &field)) return false;
    size_t i = 0;
    while (i < field.size() && (field[i] == ' ' || field[i] == '\t')) i++;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
    if (i >= field.size() || field[i] < '0' || field[i] > '9') return false;
    // Accumulate towards the sign so that INT64_MIN is reachable; clamp on overflow.
    int64_t v = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; i++) {
        int d = field[i] - '0';
        if (negative) {
            // At -922337203685477580 a further 8 gives exactly INT64_MIN, while a 9 fails the test
            // and clamps. A clamped value stays clamped for the remaining digits.
            v = (v < (INT64_MIN + d) / 10) ? INT64_MIN : v * 10 - d;
        } else {
            v = (v > (INT64_MAX - d) / 10) ? INT64_MAX : v * 10 + d;
        }
    }
    *out = v;
    // Text after the digits is ignored: "12k" gives 12.
    return true;
}

bool ini_get_bool(std::string_view buf, std::string_view section, std::string_view key, int n,
                  int *out) {
    std::string field;
    if (!ini_get_string(buf, section, key, n, &field)) return false;
    if (equal_nocase(field, "yes") || equal_nocase(field, "on") || field == "1") {
        *out = 1;
        return true;
    }
    if (equal_nocase(field, "no") || equal_nocase(field, "off") || field == "0") {
        *out = 0;
        return true;
    }
    return false;
}

bool ini_get_colour(std::string_view buf, std::string_view section, std::string_view key, int n,
                    uint8_t *out) {
    std::string field;
    if (!ini_get_string(buf, section, key, n, &field) || field.size() != 2) return false;
    unsigned v = 0;
    for (char c : field) {
        int d;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            d = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            d = c - 'A' + 10;
        } else {
            break;
        }
        // "1E" gives 1 * 16 + 14 = 0x1E. With no hexadecimal digit in front, as in "zz", the
        // result is 0 and still counts as found.
        v = v * 16 + static_cast<unsigned>(d);
    }
    *out = static_cast<uint8_t>(v);
    return true;
}

}  // namespace vorn
