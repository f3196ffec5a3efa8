// The core's doors into other subsystems (see seams.h).
#include "core/seams.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "config/keybind.h"
#include "config/settings.h"
#include "core/core.h"
#include "ops/unattended.h"
#include "toolkit/keyboard.h"
#include "toolkit/keys.h"
#include "toolkit/process.h"
#include "toolkit/screen.h"
#include "ui/dialogs.h"
#include "ui/panels.h"

namespace vorn {

namespace {

void real_beep() {
    play_tone(100, 50);
}

void real_redraw() {
    if (g_core.console_open) refresh_view();
}

int real_key_wait() {
    return key_wait();
}

}  // namespace

CoreHooks g_hooks = {real_beep, real_redraw, real_key_wait};

int console_take_over(bool monochrome) {
    video_init();
    video_open();
    return 0;
}

void console_give_back() {
    video_update(0);
    video_close();
    video_done();
}

bool setting_debug() {
    return g_set.debug != 0;
}
int setting_start_prompt() {
    return g_set.start_prompt;
}
std::string setting_default_download_path() {
    return g_set.default_download_path;
}
bool setting_login_bell() {
    return g_set.login_bell != 0;
}
int setting_menu_open_submenu() {
    return g_set.menu_open_submenu;
}
bool setting_english_menu() {
    return g_set.english_menu != 0;
}
bool setting_monochrome() {
    return g_set.monochrome != 0;
}

int read_settings(const std::string &ini_path, std::string *why) {
    SettingsContext ctx;
    ctx.user_dir = g_core.user_dir;
    ctx.force_mono = g_core.force_mono;
    ctx.force_colour = g_core.force_colour;
    return load_settings(ini_path, ctx, why);
}

std::string settings_version() {
    return g_set.version;
}

int update_settings(const std::string &ini_path, const std::string &template_path, FILE *in) {
    std::string why;
    int rc = update_settings_file(ini_path, template_path, &why, stderr, in);
    if (rc != 0) fprintf(stderr, "%s\n", why.c_str());
    return rc;
}

int keymap_primary(int key) {
    if (key < 0 || key >= kKeyMapSize) return -1;
    return g_keys.primary[key];
}

int keymap_fallback(int key) {
    if (key < 0 || key >= kKeyMapSize) return -1;
    return g_keys.fallback[key];
}

std::string key_display(int key) {
    const char *name = key_display_name(key);
    return name != nullptr ? name : "";
}

void start_clipboard_server(const std::string &path) {
    // An uninstalled build keeps cliphost beside vorn, not in the data directory.
    std::string beside = program_path();
    size_t slash = beside.rfind('/');
    beside = slash == std::string::npos ? "" : beside.substr(0, slash) + "/cliphost";
    for (const std::string &p : {path, beside})
        if (!p.empty() && access(p.c_str(), X_OK) == 0) {
            start_pm_program(p);
            return;
        }
}

void set_title(const std::string &title) {
    set_window_title("%s", title.c_str());
}

int run_get_by_url(const std::string &url) {
    return get_by_url(url);
}

int run_put_by_url(const std::string &url) {
    return put_by_url(url);
}

void run_command_file(FILE *file) {
    run_commands(file);
}

int look_up_bookmark(const std::string &nickname, Site *site) {
    not_available("bookmarks");
    return 1;
}

int look_up_history(const std::string &word, Site *site) {
    not_available("history");
    return 1;
}

void not_available(const char *what) {
    debug_log("not available yet: %s\n", what);
    message_box(DLG_INFO, "%s: not available yet.", what);
}

}  // namespace vorn
