// The user port of the console (see console_port.h).
#include "ui/console_port.h"

#include <unistd.h>

#include <string>

#include "base/core_state.h"
#include "config/colours.h"
#include "ftp/transfer.h"
#include "toolkit/keyboard.h"
#include "toolkit/process.h"
#include "toolkit/screen.h"
#include "toolkit/util.h"
#include "ui/dialogs.h"
#include "ui/draw.h"
#include "ui/panels.h"
#include "ui/status_line.h"
#include "ui/transfer_screen.h"

namespace vorn {

namespace {

// Both values are set together by throttle_transients and used by transient_due; while the flag is
// off the time is neither read nor changed.
bool g_throttled = false;
double g_last_transient = 0;

// Whether passing output may be drawn now.
bool transient_due() {
    if (!g_throttled) return true;
    double now = now_seconds();
    // The time moves on only when a drawing is let through, so refused ones do not push the next
    // one back: after a drawing at 5.00, one at 5.06 is dropped and one at 5.12 is drawn. Status
    // notes, busy windows, listing progress and repaints share this one clock.
    if (now - g_last_transient < kTransientInterval) return false;
    g_last_transient = now;
    return true;
}

// A null button list makes it a yes/no question, answered 1 for Yes and 0 for No or Esc; otherwise
// the answer is the 1-based button, or 0 for Esc.
int ask(int flags, const std::string &text, const char *buttons) {
    if (buttons == nullptr) return message_box(flags | DLG_QUESTION, "%s", text.c_str());
    return dialog_box(flags, text.c_str(), buttons);
}

void tell(Notice kind, const std::string &text) {
    switch (kind) {
        case Notice::info:
            message_box(DLG_INFO, "%s", text.c_str());
            break;
        case Notice::warning:
            message_box(DLG_WARN, "%s", text.c_str());
            break;
        case Notice::status:
            if (transient_due()) status_note(text.c_str());
            break;
        case Notice::busy:
            if (transient_due()) message_window("%s", text.c_str());
            break;
        case Notice::failure:
            // The text is kept even while the console is closed; only the redraw depends on it.
            // Failures do not pass through the throttle.
            g_panels.notice = text;
            if (g_core.console_open) refresh_view();
            break;
    }
}

int input(const std::string &prompt, char *buffer, int size, int flags) {
    return input_line(prompt.c_str(), buffer, size, flags);
}

void progress(const TransferProgress &p) {
    // The transfer screen of a command has its own pace; a listing's window is passing output.
    if (p.kind != DISPLAY_FULL && !transient_due()) return;
    update_transfer_screen(p.job, p.file, p.nfiles, p.files_done, p.name, p.kind, p.direction,
                           p.force, p.active);
}

void pause_line(const std::string &text) {
    if (!g_core.console_open) return;
    int row = video_rows() - 1;
    video_fill(" ", colour(CLR_STATUS), video_cols(), row, 0);
    video_put_text(text, row, 0);
    video_update(0);
    // The hook goes first, so a script of keys can also end the pause; the key itself is dropped.
    if (g_hooks.key_wait)
        g_hooks.key_wait();
    else
        key_wait();
}

// The keyboard belongs to the terminal; without it (before start-up has taken the console)
// no key comes and a wait is only a wait.
int poll_key() {
    return g_core.console_open ? key_poll() : 0;
}

bool esc_waiting() {
    if (!g_core.console_open) return false;
    int key = key_poll();
    if (key == kKeyEsc) return true;
    // A key other than Esc goes back to the keyboard, so asking for a stop does not swallow what
    // the user typed.
    key_unread(key);
    return false;
}

int read_key(int ms) {
    if (g_core.console_open) return key_read(ms);
    if (ms > 0) usleep(static_cast<useconds_t>(ms) * 1000);
    return 0;
}

void title(const std::string &text) {
    if (g_core.console_open) set_window_title("%s", text.c_str());
}

void repaint() {
    if (g_core.console_open && transient_due()) refresh_view();
}

void directory_changed() {
    g_panels.quick_search.clear();
}

void tune(int kind) {
    sound_signal(kind);
}

void fatal_box(const std::string &text) {
    fatal_error("%s", text.c_str());
}

}  // namespace

void throttle_transients(bool on) {
    g_throttled = on;
    // Time 0 lies far enough back that the first output after switching on is due at once.
    g_last_transient = 0;
}

UserPort console_user_port() {
    return UserPort{
        .ask = ask,
        .tell = tell,
        .input = input,
        .transfer_begin = draw_transfer_screen,
        .progress = progress,
        .pause = pause_line,
        .key_poll = poll_key,
        .key_read = read_key,
        .stop_requested = esc_waiting,
        .set_title = title,
        .repaint = repaint,
        .directory_changed = directory_changed,
        .signal = tune,
        .fatal = fatal_box,
    };
}

}  // namespace vorn
