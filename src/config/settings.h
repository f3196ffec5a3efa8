// Process-wide settings read from vorn.ini: every key's type, default and unit,
// the values derived from them, the update of an old settings file from a newer
// template, and the reload after the user has edited the file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace vorn {

// How ftp:// sites are encrypted (the setting `tls`).
enum TlsMode : int {
    TLS_AUTO = 0,     // AUTH TLS first; a refusal means plain, said on the status line
    TLS_REQUIRE = 1,  // no login without TLS
    TLS_OFF = 2,      // plain FTP only
};

struct Settings {
    // [options]
    int debug = 0;
    int transfer_bell = 1;
    int login_bell = 1;
    int transfer_pause = 1;
    int log_transfers = 1;
    int save_bookmark_at_logoff = 0;
    int auto_switch_to_control = 0;
    int default_sort = 1;  // magnitude: 0 unsorted, 1 name, 2 ext, 3 size, 4 time; < 0 reversed
    int default_dir_mode = 2;
    int preserve_timestamp = 1;
    int bmk_show_server_info = 1;
    int default_local_sort = 1;
    int64_t login_retry = 300;  // seconds; 0 disables retrying
    int auto_fetch_descriptions = 1;
    int64_t desc_size_warn = 50 << 10;  // bytes (the file holds kilobytes)
    int64_t desc_time_warn = 25000;     // milliseconds (the file holds seconds)
    int description_indentation = 4;
    int dns_lookup = 0;
    int start_prompt = 5;
    int pseudographics = 0;
    int english_menu = 0;
    int menu_open_submenu = 0;
    int lowercase_names = 0;
    int monochrome = 0;
    int use_termcap1 = 1;
    int enable_passworded_wget = 0;
    std::string launch_wget;
    int lynx_navigation_keys = 0;
    int as400_date_format = 3;
    int autopaste_url = 1;
    int dereference_links = 1;
    int show_dotted = 1;
    std::string text_viewer;
    std::string text_editor;
    std::string description_file;
    std::string log_transfers_name;
    std::string bookmarks_file;
    std::string default_download_path;
    std::string version = "1.00";

    // [network]
    std::string anonymous_name = "anonymous";
    std::string anonymous_password;
    int default_port = 21;
    int64_t network_timeout = 180;  // seconds
    int64_t max_listing_mb = 1024;  // a longer listing is abandoned
    int parallel_transfers = 4;     // connections moving the files of one command
    std::string tls = "auto";       // auto, require or off; read as tls_mode
    std::string update_server;      // host of `update-vorn`; empty: the action says so

    // [firewalling]
    int firewall_type = 0;
    int use_pasv_mode = 0;
    int fwbug1 = 0;
    std::string firewall_host;
    std::string firewall_login;
    std::string firewall_password;
    int firewall_port = 21;

    // [history]
    int history_active = 1;
    int keep_passwords = 0;
    int record_everything = 1;
    int entries_watermark = 5000;
    int sites_watermark = 5000;
    int persite_watermark = 500;
    std::string history_file;

    // [bookmarks]
    int enable_passwords_in_bookmarks = 0;

    // Derived at every load.
    // LIST options on Unix servers: off for OS/2, flipped by `useflags`; every load turns it on.
    int use_flags = 1;
    // The waits network-timeout stands for: a reply (5 x, at least a second), a connect (capped
    // at ten minutes) and a stalled data connection (180 s when the setting is 0).
    int control_timeout_ms = 900000;
    int connect_timeout_ms = 180000;
    int data_timeout_s = 180;
    int tls_mode = 0;  // TlsMode of `tls`

    bool operator==(const Settings &) const = default;
};

extern Settings g_set;

// Computes the derived values of s from what it holds (every load does; tests that change
// network-timeout call it).
void derive_settings(Settings *s);

// What the settings loader needs from start-up.
struct SettingsContext {
    std::string user_dir;       // default place of vorn.fls, vorn.bmk, vorn.hst
    bool force_mono = false;    // -m
    bool force_colour = false;  // -c, wins over -m
};

// Types of the settings table.
enum SettingType : int { SET_BOOL, SET_INT, SET_INT64, SET_STR };

// One key of the settings table.
struct SettingDef {
    const char *section;
    const char *key;
    SettingType type;
    int64_t def;          // default of SET_BOOL, SET_INT, SET_INT64
    const char *def_str;  // default of SET_STR (nullptr: derived, see settings.cc)
    size_t capacity;      // SET_STR: longer values are cut to capacity - 1
    const char *comment;  // one line for the template
};

// Every key, in the order the loader reads them.
std::span<const SettingDef> settings_table();

// The range a number of the settings file is clamped to when read.
struct SettingRange {
    const char *key;
    int64_t lo, hi;
};
std::span<const SettingRange> setting_ranges();

// Loads `path`: every setting, then the key bindings and colours, the derived
// values and the frame characters. Returns 0, or 1 with
// M_FATAL_LOADING_VORN_INI formatted in *why (the caller prints it, exits 1).
// Key-binding errors are written to `err` and followed by a wait for one key.
int load_settings(const std::string &path, const SettingsContext &ctx, std::string *why);

// Updates the settings file S from the template T, keeping the user's values
// (numbered backup S.001, S.002, ...). Messages go to `err`; the final wait reads
// one line of `in` and returns at its end. Returns 0, or 1 with the fatal
// message in *why.
int update_settings_file(const std::string &settings, const std::string &tmpl, std::string *why,
                         FILE *err = stderr, FILE *in = stdin);

// Runs `text-editor` on vorn.ini in the user directory with the console given
// back, then loads the settings again. Returns 0, or 1 with the reason in *why.
int edit_settings_file(const SettingsContext &ctx, std::string *why);

// The text with a line end added when it has none (catalogue texts carry none).
std::string with_line_end(std::string text);

// Seams, replaceable by tests and by start-up.
struct SettingsHooks {
    // The resolved official name of the local host, or "" when unknown.
    std::string (*official_host_name)();
    // Whether the terminal's character set is UTF-8 (frames fall back to ASCII).
    bool (*utf8_terminal)();
    // Waits for one key after key-binding errors; returns at once without a terminal.
    void (*wait_key)();
    // Gives the console back and takes it over again around the editor.
    void (*console_release)();
    void (*console_take)(int monochrome);
    // Where the loader writes its reports (key-binding errors).
    FILE *err;
};
extern SettingsHooks g_settings_hooks;

}  // namespace vorn
