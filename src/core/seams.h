// The core's narrow doors into other subsystems: the console, the key source,
// the settings it reads, the key maps and the operations the dispatcher hands
// actions to. Each is a small function here so that the start-up and the
// dispatcher read the same whichever subsystem carries the work, and the
// beep, the redraw and the key source can be replaced in tests.
#pragma once

#include <cstdio>
#include <string>

namespace vorn {

// Replaceable in tests; the defaults are the real services.
struct CoreHooks {
    void (*beep)();     // the short "nobody took that key" tone
    void (*redraw)();   // repaint the current view
    int (*key_wait)();  // the next key code, waiting without a time limit
};
extern CoreHooks g_hooks;

// Takes the terminal over (alternate screen, raw keys); 0 or -1.
int console_take_over(bool monochrome);
// A last update, then the shell's screen back. Safe to call twice.
void console_give_back();

// Settings read by the core, with their defaults until loaded.
bool setting_debug();
int setting_start_prompt();
std::string setting_default_download_path();
bool setting_login_bell();
int setting_menu_open_submenu();
bool setting_english_menu();
bool setting_monochrome();

// Reads every setting (and the key bindings and colours) from the settings
// file; 0, or 1 with the complete message in *why.
int read_settings(const std::string &ini_path, std::string *why);
// The `version` value of the settings just read.
std::string settings_version();
// Rewrites the settings file from the template keeping the user's values,
// with a numbered backup; its closing wait reads one line of `in`. 0 or 1.
int update_settings(const std::string &ini_path, const std::string &template_path, FILE *in);

// The action bound to key code 0-511 in the primary and fall-back maps.
int keymap_primary(int key);
int keymap_fallback(int key);
// The display name of a key code ("F5", "Ctrl-R"), empty when it has none.
std::string key_display(int key);

// Starts the clipboard server in the background when it exists; never waits.
void start_clipboard_server(const std::string &path);
void set_title(const std::string &title);

// Command-line work carried out by the transfer commands and the stores:
// a transfer result (0 done) or, for the look-ups, 0 when a site was found.
int run_get_by_url(const std::string &url);
int run_put_by_url(const std::string &url);
void run_command_file(FILE *file);
struct Site;
int look_up_bookmark(const std::string &nickname, Site *site);
int look_up_history(const std::string &word, Site *site);

// Says plainly, in a message box, that an action is not available yet.
void not_available(const char *what);

}  // namespace vorn
