// Process services of the toolkit: starting a program in the background, running an
// external program and waiting for it (with the console given back meanwhile), splitting
// a command line from a setting into an argument vector without a shell, the terminal's
// window title, tones, and the drive functions (Linux has no drives).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// Process-wide state of the process services.
struct ProcessState {
    // Tests set this: the title sequence and the bell are appended here instead of being
    // sent to the terminal.
    std::string *capture = nullptr;
    // Whether title_init has looked at TERM (the title and tone calls do it themselves
    // when the screen has not), and whether the terminal takes a title sequence.
    bool title_checked = false;
    bool title_on = false;
    // The title last shown: the screen shows it again when it takes the terminal back
    // after an external program.
    std::string title;
    // Whether tones may set pitch and length (the Linux console does).
    bool tone_pitch = false;
};
extern ProcessState g_process;

// ---- Starting programs -------------------------------------------------------------

// Starts a program detached from the terminal: in a session of its own (setsid), with its
// standard streams on /dev/null and no other descriptors inherited; vorn does not wait
// for it and leaves no zombie. argv[0] is the program; a name without '/' is looked up on
// PATH. Returns 0 when the program was started, otherwise an errno value (ENOENT when it
// does not exist or cannot be run).
int start_background(const std::vector<std::string> &argv);

// Starts the program at path in the background with no arguments (cliphost at start-up).
int start_pm_program(const std::string &path);

// Results of run_program and run_capture besides the program's own exit status: it could
// not be started (the status a shell gives for that); run_capture's time-out struck. A
// program ended by a signal gives 128 + the signal, as a shell reports it.
constexpr int kRunNotStarted = 127;
constexpr int kRunTimedOut = -2;

// Runs a program from an argument vector in the same terminal and waits for it. When the
// console is taken over it is given back first and taken over again afterwards (the
// screen's video_close and video_open); Ctrl-C and Ctrl-\ then reach only the program.
// Returns the program's exit status, kRunNotStarted when it could not be started, or
// 128 + the signal that ended it.
int run_program(const std::vector<std::string> &argv);

// Runs a program without the terminal: input goes to its standard input, its standard
// output (up to max_output bytes, the rest is read and dropped) into *output when output
// is not null, otherwise to /dev/null; its standard error goes to /dev/null. After
// timeout_ms the program is killed and kRunTimedOut returned. Otherwise as run_program.
int run_capture(const std::vector<std::string> &argv, std::string_view input, std::string *output,
                int timeout_ms, size_t max_output = 16u << 20);

// Splits a command line from a setting into words, the way a shell splits them but with
// no expansion of any kind: blanks and tabs separate words, '...' keeps everything
// literally, "..." keeps everything but lets \" and \\ stand for " and \, and outside
// quotes a backslash takes the next character literally. Returns 0, or 1 with *why set
// when a quote is not closed or the line ends in a backslash. `less -R "my file"` gives
// less, -R, my file.
int split_command_line(std::string_view line, std::vector<std::string> *argv,
                       std::string *why = nullptr);

// True when name can be run: it contains '/' and is executable, or it is found as an
// executable file on PATH.
bool program_exists(const std::string &name);

// ---- Process information -----------------------------------------------------------

int process_id();

// Forks a worker that shares the program's state but not its terminal: in the child the
// terminal is disowned (tty_disown) and nothing is written to it. The child must end with
// _exit, so that the parent's exit handlers do not run twice. Returns the child's id in the
// parent, 0 in the child, -1 when no process could be made.
int fork_worker();

// Full path of the running program (from /proc/self/exe); "" when unknown.
std::string program_path();

// ---- Window title and tones --------------------------------------------------------

// Decides from TERM whether the terminal takes a title sequence (xterm, tmux, screen,
// rxvt and the like do; the Linux console and dumb terminals do not) and whether tones
// may have a pitch. Called once by the screen's init, else by the first title or tone.
void title_init();

// The title text: the formatted text with every control character removed and cut to
// 60 characters (not bytes); invalid UTF-8 bytes show as U+FFFD.
std::string title_text(std::string_view text);

// Formats a title (printf rules) and, when the title service is on, shows its first 60
// characters as the terminal's window title. Does nothing otherwise.
void set_window_title(const char *format, ...) __attribute__((format(printf, 1, 2)));

// One tone: the terminal bell (on the Linux console with the given pitch and length).
void play_tone(int frequency_hz, int duration_ms);

// ---- Drives ------------------------------------------------------------------------
// Linux has no drive letters: the map is empty, there is no current drive, and setting
// one fails.

constexpr bool kHasDriveLetters = false;
// Returns ENODEV for every drive.
int set_current_drive(int drive);
// Returns -1: no current drive.
int get_current_drive();
// Returns 0: no drives.
uint32_t get_drive_map();

}  // namespace vorn
