// The string pool, files, paths, formatting, diagnostics and string routines.
#include "toolkit/util.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <vector>

#include "toolkit/platform/tty.h"

namespace vorn {

// Provides the low-level helpers for memory, files, paths, formatting, diagnostics and text. Most
// functions stand alone; the state they share is g_util, the string pool and two static text
// buffers, none of it locked, so callers on several threads must arrange their own order. Failure
// is reported through return values, except that running out of pool memory goes through fatal,
// which restores the terminal and ends the program. The char * routines edit in place and rely on
// their result not being longer than the input.
UtilState g_util;

// ---- String pool -------------------------------------------------------------------

namespace {

struct PoolBlock {
    char *data = nullptr;
    size_t size = 0;
    size_t used = 0;
};

// The current block, and the chain of all blocks: older ones are no longer filled but
// never freed, as their strings live on.
PoolBlock g_pool_block;
void *g_pool_chain = nullptr;  // the newest block; each block starts with a link to the one before

// Must be at least the size of a pointer, as the link is copied to the start of the block.
constexpr size_t kPoolLink = 16;  // room for the link, keeping the strings aligned

}  // namespace

// Returns a zero-terminated copy that lives until the program ends and must not be passed to free.
// Copies are packed one after another, so writing past the end of one damages the next.
char *pool_strdup(std::string_view text) {
    size_t n = text.size() + 1;
    // Each block keeps its real size, so an oversized block never makes the room wrap.
    if (g_pool_block.data == nullptr || g_pool_block.size - g_pool_block.used < n + 1) {
        // A text longer than the standard block gets a block of exactly its own size. The unused
        // tail of the previous block is given up.
        size_t size = n > kPoolBlockSize ? n : kPoolBlockSize;
        char *raw = static_cast<char *>(std::malloc(size + kPoolLink));
        if (raw == nullptr) fatal("out of memory\n");
        // The link to the previous block is stored before the chain head moves on to this one.
        std::memcpy(raw, &g_pool_chain, sizeof g_pool_chain);
        g_pool_chain = raw;
        g_pool_block.data = raw + kPoolLink;
        g_pool_block.size = size;
        g_pool_block.used = 0;
    }
    char *copy = g_pool_block.data + g_pool_block.used;
    if (!text.empty()) std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    g_pool_block.used += n;
    return copy;
}

// ---- Files -------------------------------------------------------------------------

int64_t load_file(const std::string &path, std::string *out) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    // Only regular files are accepted, since the size from fstat decides how much is read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    std::string data;
    data.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < data.size()) {
        ssize_t r = read(fd, data.data() + got, data.size() - got);
        // A signal can interrupt the read before any byte arrives; that is retried, not taken as a
        // failure.
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    close(fd);
    // A file that shrank while being read counts as a failure, and *out keeps its old content.
    if (got != data.size()) return -1;
    *out = std::move(data);
    return static_cast<int64_t>(got);
}

// Truncates the target at once, so a failed write leaves a partial file. The result is then the
// number of bytes written, not -1: callers must compare it with size, as copy_file does. The mode
// matters only when the file is created.
int64_t save_file(const std::string &path, const void *data, int64_t size, int mode) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return -1;
    const char *p = static_cast<const char *>(data);
    int64_t done = 0;
    while (done < size) {
        ssize_t w = write(fd, p + done, static_cast<size_t>(size - done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        done += w;
    }
    // A failed close can mean the data never reached the disk.
    if (close(fd) != 0) return -1;
    return done;
}

int copy_file(const std::string &source, const std::string &target, int mode) {
    std::string data;
    int64_t size = load_file(source, &data);
    if (size < 0) return 1;
    return save_file(target, data.data(), size, mode) == size ? 0 : 1;
}

int64_t file_size(FILE *file) {
    if (file == nullptr) return -1;
    // Output still in the stdio buffer would be missing from the size fstat reports.
    if (std::fflush(file) != 0) return -1;
    struct stat st;
    if (fstat(fileno(file), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

// Opens the file and takes an flock on it, trying up to tries times with delay_ms between
// attempts. The lock stays with the returned stream until it is closed. Returns null when the
// tries run out, or at once for errors that waiting won't cure.
FILE *open_with_retries(const std::string &path, const char *mode, int tries, int delay_ms) {
    bool plus = std::strchr(mode, '+') != nullptr;
    int flags = O_CLOEXEC;
    bool truncate = false;
    switch (mode[0]) {
        case 'r':
            flags |= plus ? O_RDWR : O_RDONLY;
            break;
        case 'w':
            // Truncated only once the lock is held, so a reader never sees it half-empty.
            flags |= (plus ? O_RDWR : O_WRONLY) | O_CREAT;
            truncate = true;
            break;
        case 'a':
            flags |= (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
            break;
        default:
            return nullptr;
    }
    // Plain readers can share the file; every mode that writes, "r+" included, needs it alone.
    int lock = (mode[0] == 'r' && !plus) ? LOCK_SH : LOCK_EX;
    for (int attempt = 0; attempt < tries; attempt++) {
        if (attempt > 0) sleep_ms(delay_ms);
        int fd = open(path.c_str(), flags, kPrivateFileMode);
        if (fd < 0) {
            // A missing file or a refused access does not go away by waiting.
            if (errno == ENOENT || errno == EACCES || errno == ENOTDIR || errno == EISDIR)
                return nullptr;
            continue;
        }
        // LOCK_NB makes a held lock fail at once, so the wait is bounded by the retry loop and not
        // by the other holder.
        if (flock(fd, lock | LOCK_NB) != 0) {
            close(fd);
            continue;
        }
        if (truncate && ftruncate(fd, 0) != 0) {
            close(fd);
            return nullptr;
        }
        // fdopen doesn't truncate for "w", which is why the ftruncate above is needed.
        FILE *f = fdopen(fd, mode);
        if (f == nullptr) close(fd);
        return f;
    }
    return nullptr;
}

// ---- Paths -------------------------------------------------------------------------

void path_append(std::string *path, std::string_view name) {
    // An empty path gets no slash, so appending to it keeps the name relative.
    if (!path->empty() && path->back() != '/') path->push_back('/');
    path->append(name);
}

void normalize_path(std::string *path) {
    std::string &p = *path;
    for (char &c : p)
        if (c == '\\') c = '/';
    std::string drive;
    if (p.size() >= 2 && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) &&
        p[1] == ':') {
        // The drive is set aside so the steps below see only the path, and ".." can't remove it.
        drive = p.substr(0, 2);
        p.erase(0, 2);
    }
    // The added slash lets a final "/." or "/.." match the patterns below.
    path_append(&p, "");
    // Erasing two of the three characters leaves a slash, so "/././" collapses fully.
    for (size_t at; (at = p.find("/./")) != std::string::npos;) p.erase(at, 2);
    for (size_t at; (at = p.find("/../")) != std::string::npos;) {
        std::string rest = p.substr(at + 3);
        // Finds the slash before the name that ".." cancels: in "/a/b/../c/" at is 4 and slash is
        // 2, giving "/a" + "/c/". With at 0 there is nothing above the root, so the ".." is just
        // dropped.
        size_t slash = at == 0 ? std::string::npos : p.rfind('/', at - 1);
        if (slash != std::string::npos)
            p = p.substr(0, slash) + rest;
        else
            p = rest;
    }
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    if (!drive.empty()) {
        drive[0] = lower_char(drive[0]);
        p = drive + p;
    }
}

// ---- Formatting --------------------------------------------------------------------

namespace {
// Overwritten by the next call of format_size or format_size_trimmed: two results in one print
// call would show the same number.
char g_size_buffer[40];
char g_time_buffer[40];
}  // namespace

const char *format_size(uint64_t n) {
    char digits[32];
    int len = std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(n));
    char grouped[40];
    int g = 0;
    for (int i = 0; i < len; i++) {
        // A comma goes where the digits left are a multiple of three: 1234567 has 7 digits, so
        // before positions 1 and 4, giving "1,234,567".
        if (i > 0 && (len - i) % 3 == 0) grouped[g++] = ',';
        grouped[g++] = digits[i];
    }
    grouped[g] = '\0';
    // Right-aligned to 13 characters for columns; longer numbers are not cut but widen the field.
    std::snprintf(g_size_buffer, sizeof g_size_buffer, "%13s", grouped);
    return g_size_buffer;
}

const char *format_size_trimmed(uint64_t n) {
    const char *s = format_size(n);
    while (*s == ' ') s++;
    return s;
}

std::string human_size(int64_t bytes) {
    if (bytes < 0) bytes = 0;
    if (bytes < 1024) return std::to_string(bytes) + " B";
    static const char *const kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
    double v = double(bytes) / 1024;
    size_t u = 0;
    // 1023.9 KiB would print as "1024 KiB": move up before rounding reaches 1024.
    while (v >= 999.95 && u + 1 < std::size(kUnits)) {
        v /= 1024;
        u++;
    }
    char buf[32];
    // Keeps about three digits: 1536 bytes give "1.50 KiB", 10240 give "10.0 KiB". The limits sit
    // just below 10 and 100 so that rounding can't add a digit.
    int decimals = v < 9.995 ? 2 : v < 99.95 ? 1 : 0;
    std::snprintf(buf, sizeof buf, "%.*f %s", decimals, v, kUnits[u]);
    return buf;
}

std::string human_rate(double bytes_per_second) {
    // Written as a negated test so that NaN also ends here.
    if (!(bytes_per_second > 0)) return "0 B/s";
    return human_size(int64_t(bytes_per_second)) + "/s";
}

std::string format_day_time(const std::tm &tm) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%02u/%02u/%02u %02u:%02u", unsigned(tm.tm_mday),
                  unsigned(tm.tm_mon + 1), unsigned((tm.tm_year + 1900) % 100),
                  unsigned(tm.tm_hour), unsigned(tm.tm_min));
    return buf;
}

// Returns a static buffer that the next call overwrites; it is empty when the time can't be had.
const char *now_string() {
    std::time_t t = std::time(nullptr);
    std::tm tm;
    if (t == static_cast<std::time_t>(-1) || localtime_r(&t, &tm) == nullptr) {
        g_time_buffer[0] = '\0';
        return g_time_buffer;
    }
    std::string s = format_day_time(tm);
    std::snprintf(g_time_buffer, sizeof g_time_buffer, "%s", s.c_str());
    return g_time_buffer;
}

// Runs on the monotonic clock, so setting the system time doesn't disturb differences. The value
// is no date.
double now_seconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec / 1000) / 1e6;
}

void sleep_ms(int ms) {
    if (ms <= 0) return;
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    // After a signal nanosleep leaves the remaining time in ts, so the loop sleeps only the rest.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// ---- Diagnostics -------------------------------------------------------------------

void debug_print(const char *format, ...) {
    if (g_util.debug == nullptr) return;
    va_list ap;
    va_start(ap, format);
    std::vfprintf(g_util.debug, format, ap);
    va_end(ap);
    // Flushed on every call so the output survives a crash right after it.
    std::fflush(g_util.debug);
}

void fatal(const char *format, ...) {
    // The message must land on the user's screen, not on the alternate one.
    tty_restore_now();
    va_list ap;
    va_start(ap, format);
    std::vfprintf(stderr, format, ap);
    va_end(ap);
    std::fflush(stderr);
    std::exit(1);
}

// ---- String routines ---------------------------------------------------------------

int count_char(std::string_view text, char c) {
    int n = 0;
    for (char x : text)
        if (x == c) n++;
    return n;
}

static bool in_set(char c, std::string_view set) {
    return set.find(c) != std::string_view::npos;
}

void trim_right_set(char *text, const char *set) {
    size_t len = std::strlen(text);
    while (len > 0 && in_set(text[len - 1], set)) len--;
    text[len] = '\0';
}

void trim_set(char *text, const char *set) {
    // Cutting the right end first leaves less to move, and a text made only of set characters is
    // already empty here.
    trim_right_set(text, set);
    size_t skip = 0;
    while (text[skip] != '\0' && in_set(text[skip], set)) skip++;
    if (skip > 0) std::memmove(text, text + skip, std::strlen(text + skip) + 1);
}

void trim_right_set(std::string *text, std::string_view set) {
    while (!text->empty() && in_set(text->back(), set)) text->pop_back();
}

void trim_set(std::string *text, std::string_view set) {
    trim_right_set(text, set);
    size_t skip = 0;
    while (skip < text->size() && in_set((*text)[skip], set)) skip++;
    text->erase(0, skip);
}

void delete_char_at(char *text, size_t position) {
    size_t len = std::strlen(text);
    if (position >= len) return;
    // len - position bytes include the terminating zero.
    std::memmove(text + position, text + position + 1, len - position);
}

ptrdiff_t last_of_set(std::string_view text, std::string_view set) {
    size_t at = text.find_last_of(set);
    return at == std::string_view::npos ? -1 : static_cast<ptrdiff_t>(at);
}

void replace_char(char *text, char a, char b) {
    // Stops at the first zero, so a zero b ends the walk where it split the text.
    for (; *text != '\0'; text++)
        if (*text == a) *text = b;
}

void replace_char(std::string *text, char a, char b) {
    for (char &c : *text)
        if (c == a) c = b;
}

// Returns the number of replacements, and 0 without any change when to is longer than from. That
// limit lets the char * version work in place, and makes rescan end, as each replacement then
// shortens the text.
int replace_all(std::string *text, std::string_view from, std::string_view to, int rescan) {
    if (from.empty() || to.size() > from.size()) return 0;
    // A replacement as long as its pattern could rewrite for ever with rescan; one pass.
    if (to.size() == from.size()) rescan = 0;
    int count = 0;
    size_t at = 0;
    while ((at = text->find(from, at)) != std::string::npos) {
        text->replace(at, from.size(), to);
        count++;
        // Starting over catches matches that a replacement has just formed: halving double spaces
        // turns four spaces into one with rescan, but into two without.
        at = rescan ? 0 : at + to.size();
    }
    return count;
}

int replace_all(char *text, const char *from, const char *to, int rescan) {
    std::string s(text);
    int count = replace_all(&s, from, to, rescan);
    if (count > 0) std::memcpy(text, s.c_str(), s.size() + 1);
    return count;
}

char lower_char(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

void lower_string(char *text) {
    for (; *text != '\0'; text++) *text = lower_char(*text);
}

void lower_string(std::string *text) {
    for (char &c : *text) c = lower_char(c);
}

// Only A to Z are folded; other bytes compare as unsigned values, so UTF-8 text sorts after ASCII.
int compare_nocase(std::string_view a, std::string_view b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; i++) {
        int x = static_cast<unsigned char>(lower_char(a[i]));
        int y = static_cast<unsigned char>(lower_char(b[i]));
        if (x != y) return x - y;
    }
    if (a.size() == b.size()) return 0;
    // The shorter text counts as if it ended in a zero: "ab" against "abc" gives -99, the negated
    // 'c'.
    return a.size() < b.size() ? -static_cast<unsigned char>(lower_char(b[n]))
                               : static_cast<unsigned char>(lower_char(a[n]));
}

bool equal_nocase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && compare_nocase(a, b) == 0;
}

size_t common_prefix_nocase(std::string_view a, std::string_view b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && lower_char(a[i]) == lower_char(b[i])) i++;
    return i;
}

// Returns 0 on a match and 1 otherwise, like a comparison and not like a bool.
int ends_with(std::string_view text, std::string_view suffix) {
    if (suffix.size() > text.size()) return 1;
    return text.substr(text.size() - suffix.size()) == suffix ? 0 : 1;
}

int ends_with_nocase(std::string_view text, std::string_view suffix) {
    if (suffix.size() > text.size()) return 1;
    return compare_nocase(text.substr(text.size() - suffix.size()), suffix) == 0 ? 0 : 1;
}

// Finds the first c outside double quotes and not preceded by a backslash: searching a="x;y";z for
// ';' gives index 7, not 4.
const char *find_unquoted(const char *text, char c) {
    if (text[0] == c) return text;
    bool quoted = false;
    for (size_t i = 0; text[i] != '\0'; i++) {
        bool escaped = i > 0 && text[i - 1] == '\\';
        // The match is tested before quoted flips, so a search for the quote character itself can
        // find an opening one.
        if (text[i] == c && !quoted && !escaped) return text + i;
        if (text[i] == '"' && !escaped) quoted = !quoted;
    }
    return nullptr;
}

char *find_unquoted(char *text, char c) {
    return const_cast<char *>(find_unquoted(static_cast<const char *>(text), c));
}

int split_key_value(std::string_view line, std::string *key, std::string *value) {
    // Only the first '=' splits, so "a = b=c" gives "a" and "b=c". Without one, -1 is returned and
    // both outputs stay untouched.
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return -1;
    *key = std::string(line.substr(0, eq));
    *value = std::string(line.substr(eq + 1));
    trim_set(key, " \t");
    trim_set(value, " \t");
    return 0;
}

// Turns the text in place into zero-terminated lines and returns the bytes used, with the last
// zero: "a\r\nb\n" becomes a, 0, b, 0, 0 and returns 5. The write index can't pass the read index,
// so no unread character is lost.
size_t split_lines(char *text) {
    size_t r = 0, w = 0;
    while (text[r] != '\0') {
        char c = text[r];
        if (c == '\r' || c == '\n') {
            char other = c == '\r' ? '\n' : '\r';
            // Either order of the pair counts as one line end, while two equal characters give an
            // empty line between them.
            r += text[r + 1] == other ? 2 : 1;
            text[w++] = '\0';
        } else {
            text[w++] = text[r++];
        }
    }
    text[w] = '\0';
    return w + 1;
}

int rename_no_replace(const char *from, const char *to) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    // These two errors mean that the kernel or file system lacks the call; others, such as an
    // existing target, are final.
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // A hard link fails when the target exists; directories cannot be linked, so they are
    // checked first, leaving only a short window.
    if (link(from, to) == 0) return unlink(from);
    if (errno != EPERM) return -1;
    struct stat st;
    // lstat doesn't follow links, so a dangling symbolic link at the target also counts as
    // existing.
    if (lstat(to, &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return rename(from, to);
}

}  // namespace vorn
