// The core's doors into the layers below (see seams.h).
#include "core/seams.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "base/core_state.h"
#include "base/user_port.h"
#include "ftp/listing_fetch.h"
#include "ftp/site.h"
#include "ftp/transfer.h"
#include "ops/file_ops.h"
#include "ops/transfers.h"
#include "store/history.h"
#include "toolkit/keyboard.h"
#include "toolkit/process.h"
#include "toolkit/screen.h"
#include "ui/bookmark_lists.h"
#include "ui/console_port.h"
#include "ui/dialogs.h"
#include "ui/history_list.h"
#include "ui/menu.h"
#include "ui/panels.h"

namespace vorn {

namespace {

void real_beep() {
    play_tone(100, 50);
}

// Does nothing until start-up has set console_open, which happens only after console_take_over
// succeeds, so runs without the screen can call the hook freely.
void real_redraw() {
    if (g_core.console_open) refresh_view();
}

int real_key_wait() {
    return key_wait();
}

}  // namespace

int console_take_over(bool) {
    video_init();
    video_open();
    return 0;
}

void console_give_back() {
    video_update(0);
    video_close();
    video_done();
}

// The initialiser of g_hooks is positional: beep, redraw, key wait, give back. A run without the
// screen later replaces g_user and adds its own cc_echo, but keeps the other hooks set here.
void install_services() {
    g_hooks = {real_beep, real_redraw, real_key_wait, console_give_back};
    g_user = console_user_port();
    g_xfer.reget_check = reget_check;
    g_ftp_hooks.record_history = record_history_hook;
    g_ftp_hooks.attach_descriptions = offer_descriptions;
}

// Copies values out of g_core, so the directories must be located and the command line parsed
// first.
SettingsContext settings_context() {
    SettingsContext ctx;
    ctx.user_dir = g_core.user_dir;
    ctx.force_mono = g_core.force_mono;
    ctx.force_colour = g_core.force_colour;
    return ctx;
}

int read_settings(const std::string &ini_path, std::string *why) {
    return load_settings(ini_path, settings_context(), why);
}

// The detailed reason is printed here because the caller gets only the return code.
int update_settings(const std::string &ini_path, const std::string &template_path, FILE *in) {
    std::string why;
    int rc = update_settings_file(ini_path, template_path, &why, stderr, in);
    if (rc != 0) fprintf(stderr, "%s\n", why.c_str());
    return rc;
}

// Either source turns passive mode on: with use_pasv_mode 0, a site flagged SF_PASSIVE still gets
// it.
void apply_settings() {
    if (g_ftp.set_up) g_ftp.passive = g_set.use_pasv_mode != 0 || (g_ftp.site.flags & SF_PASSIVE);
    menu_refresh_key_texts();
}

void start_clipboard_server(const std::string &path) {
    // An uninstalled build keeps cliphost beside vorn, not in the data directory.
    std::string beside = program_path();
    // "/opt/x/vorn" gives "/opt/x/cliphost"; a path without a slash gives "", which the loop
    // skips.
    size_t slash = beside.rfind('/');
    beside = slash == std::string::npos ? "" : beside.substr(0, slash) + "/cliphost";
    for (const std::string &p : {path, beside})
        if (!p.empty() && access(p.c_str(), X_OK) == 0) {
            // The given path is tried first, and returning here keeps a second server from being
            // started.
            start_pm_program(p);
            return;
        }
}

// Passed through "%s" so that a percent sign in the title is not read as a format.
void set_title(const std::string &title) {
    set_window_title("%s", title.c_str());
}

// Turns the chooser's 1 into 0; any other result becomes 1, and start-up then does not connect.
int look_up_bookmark(const std::string &nickname, Site *site) {
    return choose_bookmark_by_word(nickname, site) == 1 ? 0 : 1;
}

int look_up_history(const std::string &word, Site *site) {
    return choose_history_by_word(word, site) == 1 ? 0 : 1;
}

void not_available(const char *what) {
    debug_log("not available yet: %s\n", what);
    message_box(DLG_INFO, "%s: not available yet.", what);
}

}  // namespace vorn
