// The settings: the table of every key, the loader, the derived values, the
// update of an old settings file from the template, and editing it.
#include "config/settings.h"

#include <fcntl.h>
#include <netdb.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "config/colours.h"
#include "config/ini.h"
#include "config/keybind.h"
#include "config/messages.h"
#include "toolkit/screen.h"

namespace vorn {

// The loader writes this object field by field through the table's member pointers, and a failed
// file read leaves it untouched. Within one load, later steps read fields that earlier ones have
// just stored, so the order of the rows and of the steps in load_settings matters. No lock is
// taken here.
Settings g_set;

namespace {

// Where a table row stores its value.
struct Slot {
    // Exactly one of the three pointers is set in each row. They are pointers to members, not
    // addresses, so the table can be constant and read_row applies them to g_set with the .*
    // operator. Using a null one would be undefined behaviour.
    int Settings::*i = nullptr;
    int64_t Settings::*l = nullptr;
    std::string Settings::*s = nullptr;
};

// Ties the public description of a key to the field that receives it. The slot must agree with
// def.type: SET_BOOL and SET_INT use i, SET_INT64 uses l, SET_STR uses s. Nothing checks this when
// the program is built, so a new row has to pair them correctly.
struct Row {
    SettingDef def;
    Slot slot;
};

// This and the two functions after it let a row name just its field; the parameter type makes the
// compiler reject a field of the wrong width.
constexpr Slot I(int Settings::*p) {
    return Slot{p, nullptr, nullptr};
}
constexpr Slot L(int64_t Settings::*p) {
    return Slot{nullptr, p, nullptr};
}
constexpr Slot S(std::string Settings::*p) {
    return Slot{nullptr, nullptr, p};
}

// Capacity of the rows that hold paths or commands; as cut_to keeps one byte less, such a value
// has at most 2047 bytes.
constexpr size_t kPath = 2048;

// Every key, in the order the loader reads them. A null string default is
// derived at load (see derived_default).
const Row kRows[] = {
    {{"options", "debug", SET_BOOL, 0, nullptr, 0,
      "write a debug log to debug/vorn.dbg.<pid> in the user directory"},
     I(&Settings::debug)},
    {{"options", "transfer-bell", SET_BOOL, 1, nullptr, 0,
      "ring the bell when a transfer of marked files ends"},
     I(&Settings::transfer_bell)},
    {{"options", "login-bell", SET_BOOL, 1, nullptr, 0, "ring the bell after a successful login"},
     I(&Settings::login_bell)},
    {{"options", "transfer-pause", SET_BOOL, 1, nullptr, 0,
      "wait for a key after a transfer of marked files"},
     I(&Settings::transfer_pause)},
    {{"options", "log-transfers", SET_BOOL, 1, nullptr, 0,
      "append every completed transfer to the transfer log"},
     I(&Settings::log_transfers)},
    {{"options", "save-bookmark-at-logoff", SET_BOOL, 0, nullptr, 0,
      "do not ask again when saving a bookmark for a host that has one"},
     I(&Settings::save_bookmark_at_logoff)},
    {{"options", "auto-switch-to-control", SET_BOOL, 0, nullptr, 0,
      "show the control connection while commands are sent"},
     I(&Settings::auto_switch_to_control)},
    {{"options", "default-sort", SET_INT, 1, nullptr, 0,
      "remote sort: 0 none, 1 name, 2 extension, 3 size, 4 time; negative reverses"},
     I(&Settings::default_sort)},
    {{"options", "default-dir-mode", SET_INT, 2, nullptr, 0,
      "panel display mode: 1 names only, 2 columns"},
     I(&Settings::default_dir_mode)},
    {{"options", "preserve-timestamp", SET_BOOL, 1, nullptr, 0,
      "give downloaded files the remote modification time"},
     I(&Settings::preserve_timestamp)},
    {{"options", "bmk-show-server-info", SET_BOOL, 1, nullptr, 0,
      "show server details in the bookmark list"},
     I(&Settings::bmk_show_server_info)},
    {{"options", "default-local-sort", SET_INT, 1, nullptr, 0, "local sort, coded as default-sort"},
     I(&Settings::default_local_sort)},
    {{"options", "login-retry", SET_INT64, 300, nullptr, 0,
      "seconds to wait before retrying a failed login; 0 never retries"},
     L(&Settings::login_retry)},
    {{"options", "auto-fetch-descriptions", SET_BOOL, 1, nullptr, 0,
      "fetch file descriptions (index files) on entering a directory"},
     I(&Settings::auto_fetch_descriptions)},
    {{"options", "desc-size-warn", SET_INT64, 50, nullptr, 0,
      "ask before fetching a description file larger than this many kilobytes"},
     L(&Settings::desc_size_warn)},
    {{"options", "desc-time-warn", SET_INT64, 25, nullptr, 0,
      "ask before fetching a description file expected to take longer (seconds)"},
     L(&Settings::desc_time_warn)},
    {{"options", "description-indentation", SET_INT, 4, nullptr, 0,
      "kept for older files; has no effect"},
     I(&Settings::description_indentation)},
    {{"options", "dns-lookup", SET_BOOL, 0, nullptr, 0,
      "look up the name of a host given as a numeric address"},
     I(&Settings::dns_lookup)},
    {{"options", "start-prompt", SET_INT, 5, nullptr, 0,
      "first action: 1 anonymous login, 2 bookmarks, 3 history, 4 named login, 5 menu, 0 none"},
     I(&Settings::start_prompt)},
    {{"options", "pseudographics", SET_INT, 0, nullptr, 0,
      "frames: 0 the language file's lines, 1 ASCII / \\ | -, 2 ASCII - only"},
     I(&Settings::pseudographics)},
    {{"options", "english-menu", SET_BOOL, 0, nullptr, 0,
      "use the English menu file whatever the language"},
     I(&Settings::english_menu)},
    {{"options", "menu-open-submenu", SET_INT, 0, nullptr, 0,
      "menu start: -1 the bar alone, 0 or more open that pull-down at once"},
     I(&Settings::menu_open_submenu)},
    {{"options", "lowercase-names", SET_BOOL, 0, nullptr, 0,
      "give downloaded files lower-case local names"},
     I(&Settings::lowercase_names)},
    {{"options", "monochrome", SET_BOOL, 0, nullptr, 0,
      "monochrome screen (the options -m and -c override it)"},
     I(&Settings::monochrome)},
    {{"options", "use_termcap1", SET_BOOL, 1, nullptr, 0, "kept for older files; has no effect"},
     I(&Settings::use_termcap1)},
    {{"options", "enable-passworded-wget", SET_BOOL, 0, nullptr, 0,
      "allow handing URLs that carry a password to the downloader"},
     I(&Settings::enable_passworded_wget)},
    {{"options", "launch-wget", SET_STR, 0, "wget -a wget.log -i %s >/dev/null 2>&1 &", kPath,
      "shell command that starts the external downloader; %s is the URL list file"},
     S(&Settings::launch_wget)},
    {{"options", "lynx-navigation-keys", SET_BOOL, 0, nullptr, 0,
      "Right enters the directory under the cursor, Left goes up"},
     I(&Settings::lynx_navigation_keys)},
    {{"options", "as400-date-format", SET_INT, 3, nullptr, 0, "date layout of AS/400 listings"},
     I(&Settings::as400_date_format)},
    {{"options", "autopaste-url", SET_BOOL, 1, nullptr, 0,
      "offer a URL from the clipboard when opening a URL"},
     I(&Settings::autopaste_url)},
    {{"options", "dereference-links", SET_BOOL, 1, nullptr, 0,
      "ask the server to follow links in listings (LIST -L)"},
     I(&Settings::dereference_links)},
    {{"options", "show-dotted", SET_BOOL, 1, nullptr, 0,
      "ask the server to list dot files (LIST -a)"},
     I(&Settings::show_dotted)},
    {{"network", "anonymous-name", SET_STR, 0, "anonymous", 32, "user id of anonymous logins"},
     S(&Settings::anonymous_name)},
    {{"network", "anonymous-password", SET_STR, 0, nullptr, 64,
      "password of anonymous logins; empty: your user name @ this host"},
     S(&Settings::anonymous_password)},
    {{"network", "default-port", SET_INT, 21, nullptr, 0, "FTP port when a site names none"},
     I(&Settings::default_port)},
    {{"network", "network-timeout", SET_INT64, 180, nullptr, 0,
      "seconds without data before a transfer counts as stalled"},
     L(&Settings::network_timeout)},
    {{"network", "max-listing-mb", SET_INT64, 1024, nullptr, 0,
      "largest directory listing read, in megabytes; a longer one is abandoned"},
     L(&Settings::max_listing_mb)},
    {{"network", "parallel-transfers", SET_INT, 4, nullptr, 0,
      "connections that download or upload the marked files of a command at once; 1: one"},
     I(&Settings::parallel_transfers)},
    {{"network", "tls", SET_STR, 0, "auto", 16,
      "encryption of ftp:// sites: auto (when the server offers it), require, off"},
     S(&Settings::tls)},
    {{"network", "update-server", SET_STR, 0, "", 256,
      "FTP host that update-vorn looks for new versions on; empty: none"},
     S(&Settings::update_server)},
    {{"firewalling", "firewall-type", SET_INT, 0, nullptr, 0,
      "firewall or proxy in the way: 0 none, 1 to 4 its kind"},
     I(&Settings::firewall_type)},
    {{"firewalling", "use-PASV-mode", SET_BOOL, 1, nullptr, 0,
      "open data connections in passive mode (no: active, with PORT)"},
     I(&Settings::use_pasv_mode)},
    {{"firewalling", "fwbug1", SET_BOOL, 0, nullptr, 0,
      "firewall types 2 and 3: the other form of the user command"},
     I(&Settings::fwbug1)},
    {{"firewalling", "firewall-host", SET_STR, 0, "", 64, "host name of the firewall"},
     S(&Settings::firewall_host)},
    {{"firewalling", "firewall-login", SET_STR, 0, "", 32, "user id on the firewall"},
     S(&Settings::firewall_login)},
    {{"firewalling", "firewall-password", SET_STR, 0, "", 32,
      "password on the firewall (kept in this file in the clear)"},
     S(&Settings::firewall_password)},
    {{"firewalling", "firewall-port", SET_INT, 21, nullptr, 0, "port of the firewall"},
     I(&Settings::firewall_port)},
    {{"options", "text-viewer", SET_STR, 0, nullptr, kPath,
      "external viewer; empty: $PAGER, else less"},
     S(&Settings::text_viewer)},
    {{"options", "text-editor", SET_STR, 0, nullptr, kPath,
      "external editor; empty: $VISUAL, else $EDITOR, else vi"},
     S(&Settings::text_editor)},
    {{"options", "description-file", SET_STR, 0, "", kPath,
      "local file that collects the descriptions of downloaded files"},
     S(&Settings::description_file)},
    {{"options", "log-transfers-name", SET_STR, 0, nullptr, kPath,
      "transfer log; default vorn.fls in the user directory"},
     S(&Settings::log_transfers_name)},
    {{"options", "bookmarks-file", SET_STR, 0, nullptr, kPath,
      "bookmarks file; default vorn.bmk in the user directory"},
     S(&Settings::bookmarks_file)},
    {{"options", "default-download-path", SET_STR, 0, "", kPath,
      "local directory made current at start"},
     S(&Settings::default_download_path)},
    {{"history", "active", SET_BOOL, 1, nullptr, 0, "keep a history of visited sites"},
     I(&Settings::history_active)},
    {{"history", "keep-passwords", SET_BOOL, 0, nullptr, 0,
      "store passwords in the history, scrambled as in the bookmarks file (not encrypted)"},
     I(&Settings::keep_passwords)},
    {{"history", "record-everything", SET_BOOL, 1, nullptr, 0,
      "record every visited directory, not only sites"},
     I(&Settings::record_everything)},
    {{"history", "entries-watermark", SET_INT, 5000, nullptr, 0,
      "most entries kept in the history"},
     I(&Settings::entries_watermark)},
    {{"history", "sites-watermark", SET_INT, 5000, nullptr, 0, "most sites kept in the history"},
     I(&Settings::sites_watermark)},
    {{"history", "persite-watermark", SET_INT, 500, nullptr, 0,
      "most entries per site; default 500, or 50 when record-everything is off"},
     I(&Settings::persite_watermark)},
    {{"history", "history-file", SET_STR, 0, nullptr, kPath,
      "history file; default vorn.hst in the user directory"},
     S(&Settings::history_file)},
    {{"bookmarks", "enable-passwords-in-bookmarks", SET_BOOL, 0, nullptr, 0,
      "store passwords in bookmarks, scrambled (scramble bound 745): obfuscation, not "
      "encryption; anyone who can read the file can recover them"},
     I(&Settings::enable_passwords_in_bookmarks)},
    {{"options", "version", SET_STR, 0, "1.00", 16, "version of the program this file belongs to"},
     S(&Settings::version)},
};

// Copies the descriptions out of kRows, where they alternate with slots and so cannot be viewed as
// one contiguous span. Only the pointers to the string literals are copied, and those last as long
// as the program.
std::vector<SettingDef> make_defs() {
    std::vector<SettingDef> v;
    for (const Row &r : kRows) v.push_back(r.def);
    return v;
}

// Adds the slash only where it is missing: "/home/u" and "/home/u/" both give "/home/u/vorn.bmk".
// An empty directory gives the bare name, which is a path relative to the current directory.
std::string in_dir(const std::string &dir, const char *name) {
    std::string p = dir;
    if (!p.empty() && p.back() != '/') p.push_back('/');
    return p + name;
}

// Takes the first variable that is set and not empty, a before b; a null name is skipped. With
// VISUAL set to nothing and EDITOR=nano, the text editor becomes nano.
std::string env_or(const char *a, const char *b, const char *fallback) {
    const char *v = a ? getenv(a) : nullptr;
    if (v && *v) return v;
    v = b ? getenv(b) : nullptr;
    if (v && *v) return v;
    return fallback;
}

// Defaults that depend on the user's environment or on other settings.
std::string derived_default(const char *key, const SettingsContext &ctx) {
    // The view makes the comparisons below compare characters; two const char pointers would
    // compare addresses.
    std::string_view k = key;
    if (k == "text-viewer") return env_or("PAGER", nullptr, "less");
    if (k == "text-editor") return env_or("VISUAL", "EDITOR", "vi");
    if (k == "log-transfers-name") return in_dir(ctx.user_dir, "vorn.fls");
    if (k == "bookmarks-file") return in_dir(ctx.user_dir, "vorn.bmk");
    if (k == "history-file") return in_dir(ctx.user_dir, "vorn.hst");
    // A row with a null default that is not named above ends up empty. anonymous-password takes
    // this path, and load_settings fills it in after the table has been read.
    return "";
}

// The range of every number of the settings file.
const SettingRange kSettingRanges[] = {
    {"default-sort", -4, 4},
    {"default-dir-mode", 1, 2},
    {"default-local-sort", -4, 4},
    {"login-retry", 0, 86400},
    {"desc-size-warn", 0, int64_t(1) << 30},  // kilobytes
    {"desc-time-warn", 0, 86400},
    {"description-indentation", 0, 80},
    {"start-prompt", 0, 5},
    {"pseudographics", 0, 2},
    {"menu-open-submenu", -1, 63},
    {"as400-date-format", 1, 5},
    {"default-port", 1, 65535},
    {"network-timeout", 1, 86400},
    {"max-listing-mb", 1, 1048576},
    {"parallel-transfers", 1, 16},
    {"firewall-type", 0, 4},
    {"firewall-port", 1, 65535},
    {"entries-watermark", 1, 10000000},
    {"sites-watermark", 1, 10000000},
    {"persite-watermark", 1, 10000000},
};

// Cuts to capacity - 1 bytes, never inside a UTF-8 sequence.
void cut_to(std::string *s, size_t capacity) {
    // A capacity of 0 means no limit. With capacity 32, a value of 31 bytes stays whole and one of
    // 32 is cut.
    if (capacity == 0 || s->size() < capacity) return;
    // n indexes the first byte to be dropped. While that byte is a UTF-8 continuation byte (binary
    // 10xxxxxx), the cut would split a character, so it moves back to the lead byte. For "abé" (4
    // bytes) and capacity 4, n goes from 3 to 2 and "ab" remains.
    size_t n = capacity - 1;
    while (n > 0 && (static_cast<unsigned char>((*s)[n]) & 0xC0) == 0x80) n--;
    s->resize(n);
}

// Saturates, so that narrowing to int cannot change the sign or wrap. The ranges in kSettingRanges
// already fit an int; this covers an int key that has no range there.
int clamp_int(int64_t v) {
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

// A number outside its range is clamped to it: a huge time-out or sort code would overflow
// where it is used.
int64_t in_range(const SettingDef &d, int64_t v) {
    // The match is on the key alone, without its section, so two numeric keys of the same name
    // would share a range. A default-port of 70000 becomes 65535 and -1 becomes 1; a key without
    // an entry passes unchanged. std::clamp requires lo <= hi in each entry.
    for (const SettingRange &r : kSettingRanges)
        if (std::string_view(r.key) == d.key) return std::clamp(v, r.lo, r.hi);
    return v;
}

// Compares against the limit divided by the factor before multiplying, because signed overflow is
// undefined. The factor must be positive: 0 would divide by zero, and -1 would overflow in the
// second test.
int64_t times_clamped(int64_t v, int64_t factor) {
    if (v > INT64_MAX / factor) return INT64_MAX;
    if (v < INT64_MIN / factor) return INT64_MIN;
    return v * factor;
}

// Reads one key into its field of g_set, choosing the getter and the slot by the row's type.
// Numbers are clamped and strings are cut, but nothing is reported to the user. The context is
// used only for string defaults that depend on the user directory.
void read_row(std::string_view ini, const Row &r, const SettingsContext &ctx) {
    const SettingDef &d = r.def;
    switch (d.type) {
        case SET_BOOL: {
            // The default goes into v before the call and the getter's result is ignored, so the
            // default stands unless the getter stores something. The two number cases below work
            // the same way.
            int v = static_cast<int>(d.def);
            ini_get_bool(ini, d.section, d.key, 1, &v);
            g_set.*r.slot.i = v;
            break;
        }
        case SET_INT: {
            int64_t v = d.def;
            ini_get_int(ini, d.section, d.key, 1, &v);
            // The range is applied while the value still has 64 bits; narrowing first could turn a
            // huge number into one that looks valid.
            g_set.*r.slot.i = clamp_int(in_range(d, v));
            break;
        }
        case SET_INT64: {
            int64_t v = d.def;
            ini_get_int(ini, d.section, d.key, 1, &v);
            g_set.*r.slot.l = in_range(d, v);
            break;
        }
        case SET_STR: {
            // An empty value is as good as none: "anonymous-name =" keeps "anonymous".
            std::string v;
            if (!ini_get_string(ini, d.section, d.key, 1, &v) || v.empty()) {
                v = d.def_str ? d.def_str : derived_default(d.key, ctx);
            }
            // The cut comes after the default has been chosen, so a long $PAGER or user directory
            // is limited just like a value from the file.
            cut_to(&v, d.capacity);
            g_set.*r.slot.s = v;
            break;
        }
    }
}

// Returns the canonical name the resolver gives for this machine, or "" on any failure, which
// load_settings answers with a fixed password. The lookup may have to wait for a name server.
std::string real_official_host_name() {
    char host[1025] = {0};
    // The buffer is zeroed and its last byte is withheld from the call, so the name is terminated
    // even if the system truncates it without a null byte.
    if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return "";
    struct addrinfo hints;
    // getaddrinfo requires the hint fields that are not used to be zero or null.
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_flags = AI_CANONNAME;
    struct addrinfo *res = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) return "";
    // The name is copied into a string first, because freeaddrinfo releases the memory
    // ai_canonname points to.
    std::string name = res->ai_canonname ? res->ai_canonname : "";
    freeaddrinfo(res);
    return name;
}

// The first variable that is set and not empty decides alone, in the precedence the C library
// gives locale variables. LC_ALL=C with LANG=en_US.UTF-8 therefore gives false.
bool real_utf8_terminal() {
    const char *vars[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char *v : vars) {
        const char *val = getenv(v);
        if (!val || !*val) continue;
        std::string s = val;
        // tolower is undefined for negative values other than EOF, and a plain char may be
        // negative, hence the cast to unsigned char.
        for (char &c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        return s.find("utf-8") != std::string::npos || s.find("utf8") != std::string::npos;
    }
    return false;
}

// One key from the terminal; at once when standard input is no terminal or ends.
void real_wait_key() {
    if (!isatty(STDIN_FILENO)) return;
    struct termios old_mode;
    if (tcgetattr(STDIN_FILENO, &old_mode) != 0) return;
    // Changes go into a copy, so that old_mode can be put back exactly at the end.
    struct termios raw = old_mode;
    // Without ICANON the read returns on a single key instead of waiting for Enter; without ECHO
    // the key is not printed.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    // One byte at minimum and no timer: the read blocks until a key arrives.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    char c;
    // Only a read interrupted by a signal is repeated. End of input returns 0 and other errors
    // leave the loop too, so the terminal mode is restored below in those cases as well.
    while (read(STDIN_FILENO, &c, 1) < 0 && errno == EINTR) {
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &old_mode);
}

// Around the editor: the terminal goes back to the shell only when it was taken over.
bool g_released_console = false;
// The screen's state has to be noted before video_close, since real_console_take decides by this
// flag whether to open it again.
void real_console_release() {
    g_released_console = g_screen.open;
    if (g_released_console) video_close();
}
// The argument is ignored here; it exists to match the hook's signature. Clearing the flag makes a
// second call without a release in between do nothing.
void real_console_take(int) {
    if (g_released_console) video_open();
    g_released_console = false;
}

}  // namespace

// The values are matched to the fields of SettingsHooks by position, so both must be kept in the
// same order. The final null is err; load_settings then writes to stderr.
SettingsHooks g_settings_hooks = {real_official_host_name, real_utf8_terminal, real_wait_key,
                                  real_console_release,    real_console_take,  nullptr};

// Works on its own copy of the text. An empty text becomes a single line end, and one that already
// ends in a line end is returned as it is.
std::string with_line_end(std::string text) {
    if (text.empty() || text.back() != '\n') text.push_back('\n');
    return text;
}

// The array has static storage, so the span stays valid after the return.
std::span<const SettingRange> setting_ranges() {
    return kSettingRanges;
}

// The vector is built on the first call and kept, so later calls return a view of the same
// elements.
std::span<const SettingDef> settings_table() {
    static const std::vector<SettingDef> defs = make_defs();
    return defs;
}

// Reads the file into memory, walks the table, converts units, then sets up key bindings, the
// anonymous password, frames and colours from the result. Only a file that cannot be loaded makes
// it fail; bad key bindings are reported and the load still returns 0. It can be run again, since
// each step overwrites or clears what an earlier load left.
int load_settings(const std::string &path, const SettingsContext &ctx, std::string *why) {
    std::string ini;
    if (ini_load(path, &ini) != INI_OK) {
        // The system's own words for the fault follow the catalogue text.
        *why = with_line_end(msgf(M_FATAL_LOADING_VORN_INI, path.c_str()) + ": " + strerror(errno));
        return 1;
    }
    // Two rows depend on earlier ones: log-transfers-name on log-transfers, and persite-watermark
    // on record-everything. Moving either ahead of the row it needs would make it use the value
    // from before this load.
    for (const Row &r : kRows) {
        std::string_view key = r.def.key;
        if (key == "log-transfers-name" && !g_set.log_transfers) {
            // Not read while the log is off; it keeps what it had, or its default.
            if (g_set.log_transfers_name.empty()) read_row(ini_compile(""), r, ctx);
            continue;
        }
        if (key == "persite-watermark") {
            // The default depends on another setting, so the one in the table row is bypassed: 500
            // when every directory is recorded, 50 when only sites are. A value in the file still
            // wins, within the row's range.
            int64_t v = g_set.record_everything ? 500 : 50;
            ini_get_int(ini, r.def.section, r.def.key, 1, &v);
            g_set.persite_watermark = clamp_int(in_range(r.def, v));
            continue;
        }
        read_row(ini, r, ctx);
    }
    // From here on the field holds bytes, not the file's kilobytes: 50 becomes 51200. This must
    // happen once per load, after the loop has stored the file's number afresh; a second pass
    // would multiply again.
    g_set.desc_size_warn = times_clamped(g_set.desc_size_warn, 1024);
    // Seconds become milliseconds, so 25 turns into 25000.
    g_set.desc_time_warn = times_clamped(g_set.desc_time_warn, 1000);

    g_set.use_flags = 1;
    // Needs tls and network_timeout from this load, so it has to follow the loop.
    derive_settings(&g_set);

    // Clearing first keeps bindings that were removed from the file from surviving a reload. The
    // built-in ones come next, and the user's are loaded after them.
    keymaps_clear();
    apply_builtin_bindings(g_set.lynx_navigation_keys != 0);
    FILE *err = g_settings_hooks.err ? g_settings_hooks.err : stderr;
    int bad = load_user_bindings(ini, err, path);
    if (bad > 0) {
        fputs(with_line_end(msgf(M_KEYDEF_ERRORS, bad)).c_str(), err);
        fflush(err);
        if (g_settings_hooks.wait_key) g_settings_hooks.wait_key();
    }

    // Still empty here means that the file gave no password. read_row empties the field again on
    // each load, so the value is worked out anew every time.
    if (g_set.anonymous_password.empty()) {
        std::string user = env_or("LOGNAME", "USER", "root");
        if (user.size() > 9) user.resize(9);
        std::string host =
            g_settings_hooks.official_host_name ? g_settings_hooks.official_host_name() : "";
        g_set.anonymous_password = host.empty() ? "vorn-user@example.com" : user + "@" + host;
        // This value was built after read_row had done its cutting, so the limit is applied again;
        // 64 is the capacity in the key's table row and must be kept equal to it.
        cut_to(&g_set.anonymous_password, 64);
    }

    // The command line is applied after the table, so it overrides the file on each load, and
    // before load_colours, which is given the result.
    if (ctx.force_mono) g_set.monochrome = 1;
    if (ctx.force_colour) g_set.monochrome = 0;

    // A local copy, so that falling back to ASCII leaves the user's setting in g_set unchanged.
    int frames = g_set.pseudographics;
    // Sets 1 and 2 are plain ASCII and need no check of the terminal. If the hook is null, the
    // check is skipped and the chosen set stays.
    if (frames != 1 && frames != 2 && g_settings_hooks.utf8_terminal &&
        !g_settings_hooks.utf8_terminal()) {
        frames = 1;  // box-drawing characters need a UTF-8 terminal
    }
    select_frame_set(frames);

    load_colours(ini, g_set.monochrome != 0);
    return 0;
}

// Reads only tls and network_timeout and writes only the four derived fields, so it can be called
// repeatedly on any Settings object, not just g_set.
void derive_settings(Settings *s) {
    // Anything but the two other words asks for TLS where the server offers it.
    s->tls_mode = s->tls == "require" ? TLS_REQUIRE : s->tls == "off" ? TLS_OFF : TLS_AUTO;
    // Computed in 64 bits and narrowed only after clamping. The default of 180 seconds gives
    // 900000 ms; the largest value the loader lets through, 86400, gives 432000000, which still
    // fits an int.
    int64_t reply_ms = s->network_timeout * 5 * 1000;
    s->control_timeout_ms = static_cast<int>(std::clamp<int64_t>(reply_ms, 1000, INT_MAX));
    // 180 seconds gives 180000 ms. Zero, a negative number or anything above 600 seconds gives the
    // cap of 600000.
    int64_t connect_ms = s->network_timeout * 1000;
    s->connect_timeout_ms =
        connect_ms <= 0 || connect_ms > 600000 ? 600000 : static_cast<int>(connect_ms);
    // The bound INT_MAX / 1000 is 2147483 seconds, small enough that the result can be multiplied
    // by 1000 without overflowing an int.
    s->data_timeout_s =
        s->network_timeout > 0
            ? static_cast<int>(std::min<int64_t>(s->network_timeout, INT_MAX / 1000))
            : 180;
}

}  // namespace vorn
