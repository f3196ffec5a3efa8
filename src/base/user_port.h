// How the engine (listing, ftp, store, ops) talks to the person at the keyboard: one
// table of calls, filled once by core at start-up with the console's windows and
// screens, and by tests with a recording double. The engine never draws or asks in
// any other way.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vorn {

// Flags of a question or a box.
enum : int {
    DLG_WARN = 1,      // in the warning colours
    DLG_QUESTION = 2,  // message_box offers Yes and No instead of OK
    DLG_INFO = 4,      // an information box; no effect on the drawing
};

// Editor flags and results shared by every line of text asked for.
enum : int {
    EDIT_TAB = 1,     // Tab ends with EDIT_NEXT, Shift-Tab with EDIT_PREV
    EDIT_HIDDEN = 2,  // shown as "*", never added to the history
    EDIT_UPDOWN = 4,  // Down ends with EDIT_NEXT, Up with EDIT_PREV
};
enum : int {
    EDIT_CANCEL = 1,  // Esc
    EDIT_OK = 2,      // Enter
    EDIT_NEXT = 3,
    EDIT_PREV = 4,
};

// How a text told to the user is shown.
enum class Notice {
    info,     // a box with OK
    warning,  // a box with OK, in the warning colours
    status,   // a note on the status line of the panels ("Parsing listing...")
    busy,     // the transient message window ("Starting transfer..."); returns at once
    failure,  // why an action of the user failed: on the status line until the next key
};

// One transfer (size = bytes expected, 0 = unknown; offset = bytes already present and
// skipped with REST; transferred = bytes moved by this transfer; start = when the data
// began to flow), or, with the same shape, the totals of a whole command across its files.
struct TransferRecord {
    int64_t size = 0;
    int64_t offset = 0;
    int64_t transferred = 0;
    double start = 0;
};

// One file on the way while several connections move the files of a command.
struct ActiveFile {
    std::string_view name;
    int64_t size = 0;  // 0: unknown
    int64_t done = 0;  // bytes present: resumed and moved
};

// What the transfer screen shows after a block.
struct TransferProgress {
    TransferRecord job;   // totals of the finished files (size = bytes of the whole job)
    TransferRecord file;  // the current transfer
    int nfiles = 1;
    int files_done = 0;
    std::string_view name;
    int kind = 1;        // 1 the full screen, 2 a message window only (listings, index files)
    int direction = 1;   // 1 download, 2 upload
    bool force = false;  // a file starts or ends: draw now, whatever the time
    // With several connections: a line for each file on the way in place of the file's section.
    std::span<const ActiveFile> active;
};

struct UserPort {
    // Shows text with buttons (labels separated by '\n'); the 1-based button chosen, 0 for
    // Esc. With buttons null: Yes and No, and 1 means Yes, 0 No or Esc.
    int (*ask)(int flags, const std::string &text, const char *buttons);
    void (*tell)(Notice kind, const std::string &text);
    // Edits one line of text in buffer (size bytes with the zero); an editor result.
    int (*input)(const std::string &prompt, char *buffer, int size, int flags);
    // The transfer screen: drawn empty when a command starts, then updated.
    void (*transfer_begin)();
    void (*progress)(const TransferProgress &p);
    // Shows text on the bottom row and waits for any key.
    void (*pause)(const std::string &text);
    // A key waiting on the keyboard (taken), or 0 when none; a key within ms, or 0.
    int (*key_poll)();
    int (*key_read)(int ms);
    // Whether Esc is waiting; any other key stays for whoever reads next. For waits that
    // only look for a stop.
    bool (*stop_requested)();
    // The window title (the text may come from a server: the port cleans it).
    void (*set_title)(const std::string &text);
    // The current view or its data changed: repaint it (when the screen is ours).
    void (*repaint)();
    // The current remote directory changed (the panels forget their quick search).
    void (*directory_changed)();
    // Plays tune 1 to 4.
    void (*signal)(int tune);
    // An internal error: the box, the terminal given back; the process then ends with 1.
    void (*fatal)(const std::string &text);
};
extern UserPort g_user;

// The port that tells nothing and answers every question with Esc: the start-up value,
// and what commands running with no screen see. Tests begin from it.
UserPort quiet_user_port();

// A yes/no question that is not asked while the unattended mode is on: then
// unattended_answer is returned at once. 1 Yes, 0 No.
int ask_yes_no(int unattended_answer, const std::string &text);

// Ends the program after an internal error the engine cannot go on from.
[[noreturn]] void engine_fatal(const std::string &text);

// The Esc key code, as every wait for the server checks it.
constexpr int kKeyEsc = 27;

}  // namespace vorn
