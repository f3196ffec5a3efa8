// The engine's door to the user (see user_port.h) and the outcome names.
#include "base/user_port.h"

#include <unistd.h>

#include <cstdlib>

#include "base/core_state.h"
#include "base/outcome.h"

namespace vorn {

namespace {

int no_answer(int, const std::string &, const char *) {
    return 0;
}
void tell_log(Notice, const std::string &text) {
    debug_log("tell: %s\n", text.c_str());
}
// The buffer is left untouched, and the caller sees the same result as after Esc.
int no_input(const std::string &, char *, int, int) {
    return EDIT_CANCEL;
}
void nothing() {}
void no_progress(const TransferProgress &) {}
void no_pause(const std::string &) {}
int no_key() {
    return 0;
}
// No keyboard: a wait for a key is only a wait (the login's retry pause keeps its pace).
int wait_no_key(int ms) {
    // usleep counts microseconds, so 250 ms becomes 250000. The test keeps a negative ms from
    // turning into a huge unsigned wait.
    if (ms > 0) usleep(static_cast<useconds_t>(ms) * 1000);
    return 0;
}
void no_title(const std::string &) {}
void no_tune(int) {}
void no_fatal(const std::string &) {}
bool no_stop() {
    return false;
}

}  // namespace

UserPort quiet_user_port() {
    return UserPort{
        .ask = no_answer,
        .tell = tell_log,
        .input = no_input,
        .transfer_begin = nothing,
        .progress = no_progress,
        .pause = no_pause,
        .key_poll = no_key,
        .key_read = wait_no_key,
        .stop_requested = no_stop,
        .set_title = no_title,
        .repaint = nothing,
        .directory_changed = nothing,
        .signal = no_tune,
        .fatal = no_fatal,
    };
}

// Starts with every call filled in, so one made before core installs its own port does not go
// through a null pointer.
UserPort g_user = quiet_user_port();

// Unattended mode returns before the port is touched. Otherwise only 1 counts as Yes, so the quiet
// port's 0 means No.
int ask_yes_no(int unattended_answer, const std::string &text) {
    if (g_core.unattended) return unattended_answer;
    return g_user.ask(DLG_QUESTION, text, nullptr) == 1 ? 1 : 0;
}

// The text is logged first, since vorn_exit closes the log.
void engine_fatal(const std::string &text) {
    debug_log("fatal: %s\n", text.c_str());
    g_user.fatal(text);
    vorn_exit(1);
}

// kNames is indexed by the enum's value, so its order and the bound 6 must follow Outcome.
const char *outcome_name(Outcome o) {
    static const char *const kNames[] = {"done", "skipped", "failed", "refused", "lost", "stopped"};
    int i = static_cast<int>(o);
    return i >= 0 && i < 6 ? kNames[i] : "?";
}

}  // namespace vorn
