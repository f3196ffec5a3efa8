// Small routines shared by every subsystem: the string pool, whole-file reads and
// writes, path normalisation, number and time formatting, diagnostics, in-place string
// routines, and UTF-8 measurement in display cells (a wide character takes two cells).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

namespace vorn {

// Process-wide state of the utilities.
struct UtilState {
    // The debug log; null when the `debug` setting is off. Start-up opens it.
    FILE *debug = nullptr;
};
extern UtilState g_util;

// ---- String pool -------------------------------------------------------------------

// Size of one pool block; a longer string gets a block of its own size.
constexpr size_t kPoolBlockSize = 262144;

// Copies text into the program-wide pool and returns the zero-terminated copy. Pool
// strings live as long as the program and are never freed.
char *pool_strdup(std::string_view text);

// ---- Files -------------------------------------------------------------------------

// Mode for files that may hold secrets (settings, bookmarks, history, their backups).
constexpr int kPrivateFileMode = 0600;
// Mode for ordinary files the program writes (before the process mask).
constexpr int kPlainFileMode = 0666;

// Reads a whole file (no text conversion) into *out, which then holds exactly the file's
// bytes (std::string keeps a zero after the last one). Returns the size, or -1 when the
// file cannot be opened, sized or fully read; *out is left unchanged on failure.
int64_t load_file(const std::string &path, std::string *out);

// Creates or truncates the file with the given mode (before the process mask) and writes
// size bytes of data. Returns the number of bytes written, or -1 when it cannot create it.
int64_t save_file(const std::string &path, const void *data, int64_t size,
                  int mode = kPlainFileMode);

// Copies source to target (load then save). Returns 0 when the whole size was written,
// 1 otherwise. Used for backups of settings and bookmarks, hence the private mode.
int copy_file(const std::string &source, const std::string &target, int mode = kPrivateFileMode);

// rename() that never replaces what is already at the target (errno EEXIST then). On a file
// system without the no-replace flag a file is moved by link and unlink, a directory after a
// check. 0 or -1.
int rename_no_replace(const char *from, const char *to);

// Size of an open file; the file position is left where it was. -1 on failure.
int64_t file_size(FILE *file);

// Opens a file with fopen modes ("r", "a", "w", ...) and takes an advisory lock on it
// (shared for reading, exclusive otherwise), so that several vorn processes do not write
// the bookmark, history or transfer-log file at once. Tries up to `tries` times, delay_ms
// apart; returns null when the file cannot be opened or stays locked.
FILE *open_with_retries(const std::string &path, const char *mode, int tries = 5,
                        int delay_ms = 1000);

// ---- Paths -------------------------------------------------------------------------

// Appends '/' when path is not empty and does not end with one, then name.
void path_append(std::string *path, std::string_view name);

// Normalises a path in place: backslashes become '/', "/./" and "dir/../" are folded,
// trailing slashes go (a lone "/" stays), and a leading drive letter becomes lower case.
// /pub/./a/../b/ -> /pub/b, /../x -> /x, C:\Dir\ -> c:/Dir.
void normalize_path(std::string *path);

// ---- Formatting --------------------------------------------------------------------

// The number with a comma before each group of three digits, right-aligned in 13
// characters (0 gives twelve blanks and "0"). Numbers above 9,999,999,999 need more than
// 13 characters and are given in full, unaligned. One static buffer, overwritten by each
// call (also by format_size_trimmed).
const char *format_size(uint64_t n);

// format_size without the leading blanks (a pointer into the same static buffer).
const char *format_size_trimmed(uint64_t n);

// A size in binary units for people to read at a glance: "999 B", "1.5 KiB", "12.3 MiB",
// "1.02 GiB" (three significant digits from KiB up; TiB is the largest unit).
std::string human_size(int64_t bytes);

// A rate in the same units per second ("1.5 MiB/s"); a negative rate reads as 0.
std::string human_rate(double bytes_per_second);

// The current local time as "dd/mm/yy hh:mm" in one static buffer; "" when the local time
// is not available.
const char *now_string();

// The same text for a given broken-down time (the part of now_string that can be tested).
std::string format_day_time(const std::tm &tm);

// Seconds with microsecond resolution from a monotonic clock, for time-outs, speeds and
// elapsed times; it never jumps when the wall clock is set.
double now_seconds();

// Sleeps for the given number of milliseconds.
void sleep_ms(int ms);

// ---- Diagnostics -------------------------------------------------------------------

// Appends the formatted text to the debug log and flushes it; nothing when it is closed.
void debug_print(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Writes the formatted text to the standard error stream and ends the program with exit
// status 1, after giving the terminal back when the console was taken over.
[[noreturn]] void fatal(const char *format, ...) __attribute__((format(printf, 1, 2)));

// ---- String routines on zero-terminated byte strings (in place) -------------------
// Comparisons without regard to case fold only the ASCII letters A to Z.

int count_char(std::string_view text, char c);

// Remove trailing (and, for trim_set, leading) characters that are in set.
void trim_right_set(char *text, const char *set);
void trim_set(char *text, const char *set);
void trim_right_set(std::string *text, std::string_view set);
void trim_set(std::string *text, std::string_view set);

// Removes the character at position (nothing when position is at or past the end).
void delete_char_at(char *text, size_t position);

// Position of the last character of text that is in set, or -1.
ptrdiff_t last_of_set(std::string_view text, std::string_view set);

// Replaces every a by b (b may be the zero byte, which splits a char* text).
void replace_char(char *text, char a, char b);
void replace_char(std::string *text, char a, char b);

// Replaces every occurrence of from by to and returns the number of replacements; does
// nothing (returns 0) when to is longer than from or from is empty. With rescan 0 the
// search goes on after each replacement; otherwise it starts again at the beginning, so
// "//" -> "/" with rescan collapses any run of slashes. A replacement equal to from is
// done in one pass.
int replace_all(char *text, const char *from, const char *to, int rescan);
int replace_all(std::string *text, std::string_view from, std::string_view to, int rescan);

void lower_string(char *text);
void lower_string(std::string *text);
char lower_char(char c);

// Difference of the first differing characters after case folding (0 when equal).
int compare_nocase(std::string_view a, std::string_view b);
// True when a and b are the same text but for the case of ASCII letters.
bool equal_nocase(std::string_view a, std::string_view b);

// Length of the common prefix without regard to case.
size_t common_prefix_nocase(std::string_view a, std::string_view b);

// 0 when text ends with suffix (an empty suffix always matches), non-zero otherwise.
int ends_with(std::string_view text, std::string_view suffix);
int ends_with_nocase(std::string_view text, std::string_view suffix);

// The first c that is not inside double quotes and not preceded by a backslash; the text
// itself when its first character is c; null when there is none.
char *find_unquoted(char *text, char c);
const char *find_unquoted(const char *text, char c);

// Splits "key = value" at the first '=' into a key and a value, each trimmed of blanks.
// Returns 0, or -1 when there is no '='.
int split_key_value(std::string_view line, std::string *key, std::string *value);

// Ends every line in place: each CR LF, LF CR, single CR or single LF becomes one zero
// byte. Returns the length of the result including its final zero.
size_t split_lines(char *text);

// ---- UTF-8 and display cells -------------------------------------------------------

// Shown in place of a byte that is not valid UTF-8 (one cell per byte).
constexpr char32_t kReplacementChar = 0xFFFD;

// Decodes the character at *pos and advances *pos past it. An invalid or truncated byte
// gives kReplacementChar and advances by one byte. *pos must be below text.size().
char32_t utf8_next(std::string_view text, size_t *pos);

// Appends the UTF-8 form of cp (a surrogate or a value above U+10FFFF appends U+FFFD).
void utf8_append(std::string *out, char32_t cp);

// True for C0 controls, DEL and C1 controls: characters never sent to the terminal.
bool is_control_char(char32_t cp);

// Display cells of one character: 2 for wide (East Asian wide, fullwidth, most emoji),
// 0 for combining marks and other zero-width characters, 1 otherwise (a control
// character counts 1, since it is drawn as a space).
int char_width(char32_t cp);

// Display cells of a UTF-8 text.
int text_width(std::string_view utf8);

// Number of bytes of the longest prefix of text that fits in cells display cells.
size_t prefix_bytes_for_width(std::string_view utf8, int cells);

// The text cut to at most cells display cells (a wide character that would straddle the
// edge is left out).
std::string cut_to_width(std::string_view utf8, int cells);

// The text cut or padded with blanks to exactly cells display cells; with right_align the
// blanks go in front.
std::string fit_to_width(std::string_view utf8, int cells, bool right_align = false);

// Safe text for the terminal: control characters (C0, DEL, C1) become blanks and every
// invalid UTF-8 byte becomes U+FFFD. The result is valid UTF-8.
std::string sanitize_text(std::string_view text);

}  // namespace vorn
