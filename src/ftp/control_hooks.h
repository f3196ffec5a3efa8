// What the FTP engine needs from the keyboard, the window title, the history and the marks,
// reached through function pointers so that start-up wires the real ones and tests script
// them. The keyboard and title hooks default to the terminal's; history and marks default to
// nothing recorded and nothing marked until start-up wires them.
#pragma once

#include <cstdint>

namespace vorn {

struct Site;

struct FtpHooks {
    // A key waiting on the keyboard (taken), or 0 when none.
    int (*key_poll)();
    // Waits at most ms milliseconds for a key; 0 when none came.
    int (*key_read)(int ms);
    // Sets the window title (the text may come from the server; the title layer cleans it).
    void (*set_title)(const char *text);
    // Records the site in the history.
    void (*record_history)(const Site &site);
    // Marked files over all cached directories: files, directories holding them, bytes.
    void (*marked_stats)(int64_t *files, int64_t *dirs, uint64_t *bytes);
};
extern FtpHooks g_ftp_hooks;

// The Esc key code.
constexpr int kKeyEsc = 27;

}  // namespace vorn
