// Start-up of vorn: the banner, the sweep of stale temporary files, the
// program and user directories, the language file, the command line, the
// settings (created from the template on first run, offered for update when
// their version differs), the menu file, the console and the first action;
// then the main loop.
#pragma once

#include <cstdio>
#include <string>

namespace vorn {

// Parses the command line into g_core (start mode, argument, exit after
// transfer, -m, -c). Returns 0; 1 for a wrong command line (the caller prints
// *fault when it is not empty, then the usage text, and exits 1); 2 for --help
// and 3 for --version. May be called more than once.
int parse_command_line(int argc, char *const *argv, std::string *fault = nullptr);

// Whether a command-line transfer runs without the screen: standard input or
// output is not a terminal, so nobody can read a screen or press a key.
bool headless_run(int start_mode, bool stdin_tty, bool stdout_tty);

// The exit status of transfers the command line asked for: 0 when each one
// succeeded (a complete local copy already there counts), else 1.
int transfer_exit_status(int transfers, int succeeded);

// Overwrites the password of every URL among the arguments with '*', in place, once they
// have been read.
void hide_url_passwords(int argc, char **argv);

// Writes the usage text, filled from the catalogue, to `out`.
void print_usage(FILE *out);

// The Unix-like directories: the user directory is $HOME/.vorn (made 0700);
// the program directory is the first of /usr/lib/vorn, /usr/local/lib/vorn,
// the install data directory and the source tree's data directory that can be
// read, else the user directory. Returns 0, or 1 with the message in *why.
int locate_directories(std::string *why);

// The program's version for the settings check: blanks stripped and, when it
// holds more than one '.', cut at the last one ("1.41.2" -> "1.41").
std::string version_for_settings(const std::string &version);

// The answer to the version question, from one line of `in`: 'n' use the file
// as it is (also at end of input), 'q' quit, 'u' update.
char read_version_answer(FILE *in);

// Loads the settings as start-up does (template copy on first run, version
// question, at most one update). Returns 0, -2 for the answer Q (exit 0), or
// 1 with the fatal message in *why.
int load_settings_step(std::string *why, FILE *in);

// The initial key code that `start-prompt` asks for (a direct action code),
// 0 for none.
int start_prompt_key(int start_prompt);

// The whole program: never returns.
[[noreturn]] void vorn_main(int argc, char **argv);

// One pass of the main loop: waits for a key, logs it and dispatches it.
void main_loop_once();

}  // namespace vorn
