// The thin Linux layer under the screen and the keyboard: the terminal's file
// descriptors, termios raw mode, output in one write per update (or into a capture string
// for tests), the terminal size, and signal handling that gives the terminal back on every
// way out of the program.
#pragma once

#include <termios.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace vorn {

struct TtyState {
    int in_fd = -1;   // keys come from here
    int out_fd = -1;  // escape sequences and text go here
    bool raw = false;
    bool have_saved = false;
    termios saved{};  // the mode before raw mode
    // Tests set this: output is appended here instead of written, and raw mode, the size
    // query and the signal handlers leave the real terminal alone.
    std::string *capture = nullptr;
    int64_t write_calls = 0;    // write calls made (or captured) so far
    int64_t bytes_written = 0;  // bytes sent so far
    // Without an alternate screen (the Linux console) the user's screen is cleared at the
    // end instead of being restored.
    bool alt_screen = true;
    bool linux_console = false;
    int forced_rows = 0, forced_cols = 0;  // a size to use instead of asking
    int wake_pipe[2] = {-1, -1};           // written by the resize signal handler
};
extern TtyState g_tty;

// Opens the terminal (/dev/tty, else standard input and output) once and reads TERM.
void tty_setup();

// Writes all of data, in one write call unless the terminal takes it in parts. Returns 0,
// or -1 when the terminal is gone.
int tty_write(std::string_view data);

// The terminal's size (TIOCGWINSZ, else LINES and COLUMNS, else 80 x 24).
void tty_size(int *rows, int *cols);

// Raw input mode on and off (the mode before is restored exactly).
void tty_raw(bool on);

// Waits at most timeout_ms (-1: for ever) for input bytes and appends what is there to
// *out. Returns 1 when bytes came, 2 when the terminal changed size (or the program was
// continued after a stop), 0 on time-out, -1 when the input is gone.
int tty_read(std::string *out, int timeout_ms);

// The sequence that gives the terminal back (modes off, main screen, cursor shown). Set
// while the console is taken over; written by the signal handlers and at exit.
void tty_set_restore(std::string_view sequence);

// The sequence that takes the terminal over again after a stop (SIGTSTP): the stop
// handler gives the terminal back, stops, and on continuing writes this, raw mode comes
// back and the screen is painted anew (tty_read reports the continue as a resize).
void tty_set_resume(std::string_view sequence);

// Gives the terminal back now if it is taken over (termios and the restore sequence).
// Safe to call more than once.
void tty_restore_now();

// Installs the handlers for termination, crash, stop and resize signals and an exit hook.
void tty_install_handlers();

// In a child process that works without the terminal: the terminal is not ours to give back,
// and the signals that would give it back take their default actions again.
void tty_disown();

}  // namespace vorn
