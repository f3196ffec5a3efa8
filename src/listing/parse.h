// Listing parsers: turn the text a server sends for LIST into the entries of one
// slot of the remote directory cache, in one of eight formats chosen from the
// server's system type. Also the date rules they share (year inference, AS/400 styles).
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include "listing/directory.h"

namespace vorn {

// Listing formats.
enum : int {
    LISTFMT_UNIX = 1,
    LISTFMT_OS2 = 2,
    LISTFMT_OS2_COLUMNS = 3,
    LISTFMT_NT = 4,
    LISTFMT_ASERIES = 5,
    LISTFMT_MACOS = 6,
    LISTFMT_OS400 = 7,
    LISTFMT_VMS = 8,
    LISTFMT_MLSD = 9,  // the machine-readable facts of MLSD, whatever the system
};

// What a parser reads from one line; the listing reader turns it into a FileEntry.
struct ParsedEntry {
    const char *name = "";  // may point into the line
    uint64_t size = 0;
    std::tm time{};      // broken-down local time, month 0-11
    uint32_t flags = 0;  // FE_DIR, FE_LINK or FE_FILE
    uint32_t spare = 0;  // OS/400: 1 when dated from the listing (the day/month check may swap it)
    const char *link_target = nullptr;  // may point into the line
};

// State of the parsers that outlives one call.
struct ParseState {
    std::tm now{};            // local time snapshot taken at the start of analyze_listing
    bool fixed_now = false;   // tests and listprobe: keep `now` instead of reading the clock
    int as400_style = 3;      // current AS/400 date style 1-5
    int systype = 1;          // system type the listing was chosen for (VMS MultiNet ";1")
    std::string vms_pending;  // VMS name waiting for its continuation line
    bool has_vms_pending = false;
    int dropped = 0;  // lines that looked like entries but read no way with confidence
    // Keep each entry's raw line (TEXT_RAW): the raw display mode shows them. Off, a large
    // directory takes far less memory.
    bool keep_raw = true;
};
extern ParseState g_parse;

// Size of the line buffer every parser takes.
constexpr int kLineBuffer = 1024;

// Reads `text` (any bytes; need not be NUL-terminated) into a new slot (slot = -1)
// or into the current slot again (slot = g_listing.rdir_cur), in `format` 1-8.
// The slot becomes current; its path is a pool copy of `path`.
void analyze_listing(std::string_view text, int slot, const char *path, int format);
// The same for the listing in the file at fd; returns -1 when it cannot be read.
int analyze_listing_file(int fd, int slot, const char *path, int format);

// Reads `text` into `dir` alone (no cache, no cursor rule): what analyze_listing
// does per line. `path` decides whether a server ".." is kept (not at the root).
void parse_listing_into(Directory *dir, std::string_view text, const char *path, int format);

// The same for the listing in the file open at fd, read from its start in blocks, so the
// listing is never held whole in memory. Returns -1 when the file cannot be read.
int parse_listing_file(Directory *dir, int fd, const char *path, int format);

// A listing read while it arrives, into a directory of its own until it is complete, so the
// reading costs no time after the last byte: the bytes are fed as they are written to the
// listing file, and at the end the directory goes into its slot only if it saw every byte
// of that file.
struct ListingStream;
ListingStream *listing_stream_new();
void listing_stream_free(ListingStream *s);
// Starts reading afresh in `format` (what was fed before is dropped); a format below 1 stops
// the stream until it is started again.
void listing_stream_start(ListingStream *s, const char *path, int format);
// The n bytes written at offset `at` of the listing file. Bytes at 0 start the listing over
// (a transfer begun again); any other offset than the next one spoils the stream.
void listing_stream_feed(ListingStream *s, int64_t at, const char *p, size_t n);
// When the stream was started in `format` and fed exactly the `size` bytes of the file, moves its
// directory into `slot` as analyze_listing_file would and returns 0; else returns -1 and
// changes nothing (read the file instead).
int listing_stream_finish(ListingStream *s, int64_t size, int slot, const char *path, int format);

// Calls line(text, complete) for each line of the file at fd (from its start) cut as the
// listing reader cuts them: at each CR or LF, at most kLineBuffer - 1 bytes kept of each.
// The last piece has complete false when no line break ends it. Stops when line returns
// false. Returns -1 on a read error.
int read_listing_lines(int fd, const std::function<bool(std::string_view, bool)> &line);

// The raw line of the parent entry that every remote directory starts with.
const char *parent_entry_line();

// The listing format for system type `*systype` (0-14), or -1 when it is out of
// range. A Windows NT server whose text holds both "owner" and "group" lists in
// Unix style: *systype becomes the NT-Unix-listing type and format 1 is returned.
int choose_listing_format(int *systype, std::string_view text);
// The same for the listing in the file at fd.
int choose_listing_format_file(int *systype, int fd);

// One parser per format. REQUIRES: line holds kLineBuffer bytes, zero-filled behind
// the text (at most 1023 bytes). Returns 0 when the line is an entry, 1 when it is
// to be skipped; a skipped line may leave `fe` half filled, so parse into scratch.
// The name (and link target) may point into `line`; the caller copies them.
int parse_line_unix(char *line, ParsedEntry *fe);
int parse_line_os2(char *line, ParsedEntry *fe);
int parse_line_os2_columns(char *line, ParsedEntry *fe);
int parse_line_nt(char *line, ParsedEntry *fe);
int parse_line_aseries(char *line, ParsedEntry *fe);
int parse_line_macos(char *line, ParsedEntry *fe);
int parse_line_os400(char *line, ParsedEntry *fe);
int parse_line_vms(char *line, ParsedEntry *fe);
int parse_line_mlsd(char *line, ParsedEntry *fe);

// Entry types of a machine-readable listing.
enum : int { MLSD_FILE, MLSD_DIR, MLSD_LINK, MLSD_CDIR, MLSD_PDIR, MLSD_OTHER };

// The facts of one line of MLSD (or of an MLST reply's entry line).
struct MlsdFacts {
    int type = MLSD_FILE;  // a line without a type fact is a file
    bool has_size = false;
    uint64_t size = 0;
    bool has_modify = false;
    std::tm modify{};    // UTC, month 0-11
    int unix_mode = -1;  // unix.mode, -1 when not given
    std::string_view name;
};
// Reads "type=file;size=12;modify=20240101120000; name": the facts up to the first blank,
// the name exactly as the rest (blanks included). Returns 0, or 1 when the line is no entry
// (no blank, a fact without '=', an empty name). A fact whose value cannot be read is left
// out; unknown facts are ignored.
int parse_mlsd_facts(std::string_view line, MlsdFacts *out);

// "jan".."dec" (any case, first three characters) give 0-11; anything else 0.
int month_from_name(const char *text);

// Date styles: 1 DD-MMM-YYYY, 2 DD/MM/YY, 3 MM/DD/YY, 4 "MMM DD HH:MM" or
// "MMM DD  YYYY", 5 YY/MM/DD. A text that fits no style leaves day 1, month 0
// and the current year.
void parse_date(int style, const char *text, std::tm *t);
// "HH:MM[:SS]"; anything else leaves 0:00:00.
void parse_time(const char *text, std::tm *t);
// 1 January 1900, 00:00:00.
void clear_entry_time(std::tm *t);

// Takes the current time snapshot (unless g_parse.fixed_now).
void take_time_snapshot();

// Site set-up: the AS/400 date style from `as400-date-format`; the pending VMS
// name is kept on purpose (a name may be pending across listings).
void reset_parse_state(int as400_style);

// Index of the first character after the last '.', or the length when there is
// no '.' or the only '.' is the first character.
int extension_offset(const char *name);

}  // namespace vorn
