// Process-wide state of the program core: where the program's and the user's
// files live, what the command line asked for, which view has the keyboard,
// the unattended mode, and the debug log that every subsystem writes to.
#pragma once

#include <cstdio>
#include <string>

namespace vorn {

// What the command line asked for.
enum StartMode : int {
    START_INTERACTIVE = 0,
    START_GET = 1,       // -g -f -G -F
    START_CHECK = 2,     // -t
    START_PUT = 3,       // -p -P
    START_CMDFILE = 5,   // -@
    START_BOOKMARK = 6,  // -b
    START_HISTORY = 7,   // -h
    START_SITE = 8,      // a positional site URL
};

struct CoreState {
    std::string program_dir;  // template, language and menu files
    std::string user_dir;     // ~/.vorn: vorn.ini, bookmarks, history, debug/
    int start_mode = START_INTERACTIVE;
    std::string start_arg;
    bool exit_after_transfer = false;
    bool force_mono = false;
    bool force_colour = false;
    int view = 1;               // a View of base/actions.h; starts on the control-connection view
    bool unattended = false;    // no questions while set
    bool console_open = false;  // the screen has been taken over
    // The status the program ends with when the user leaves it: 1 once a transfer that the
    // command line asked for (-g, -p, -@) did not end as asked.
    int exit_status = 0;
};
extern CoreState g_core;

// The program's version as the banner, the settings template and every stored
// settings file carry it ("1.41"); set by the build.
extern const char kVornVersion[];

// The services the core replaces in tests; the defaults are the real ones, set by core
// at start-up (before that: no beep, no redraw; a null key_wait is the keyboard's own).
struct CoreHooks {
    void (*beep)();       // the short "nobody took that key" tone
    void (*redraw)();     // repaint the current view
    int (*key_wait)();    // the next key code, waiting without a time limit
    void (*give_back)();  // the shell's screen back, before the program ends
};
extern CoreHooks g_hooks;

// Writes a printf-style line to the debug log and flushes it at once; does
// nothing when the log is not open. Callers supply their own line ends.
void debug_log(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Opens (replacing) "<user_dir>/debug/vorn.dbg.<pid>", mode 0600, creating the
// directory 0700. Closes a log already open first. Returns 0 or -1.
int debug_log_open();
void debug_log_close();

// Gives the terminal back (when it was taken over) and ends the program with
// the status. Every deliberate exit after start-up goes through here.
[[noreturn]] void vorn_exit(int status);

}  // namespace vorn
