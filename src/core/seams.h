// The core's doors into the layers below: taking the console over and giving it back,
// installing the real services every layer calls upwards through (the user port, the core
// hooks, the engine's hooks), the settings as the core loads and applies them, and the
// companion programs.
#pragma once

#include <cstdio>
#include <string>

#include "config/settings.h"

namespace vorn {

// Takes the terminal over (alternate screen, raw keys); 0 or -1.
int console_take_over(bool monochrome);
// A last update, then the shell's screen back. Safe to call twice.
void console_give_back();

// Installs the real services once at start-up: the console's user port, the beep, redraw
// and key source of the core hooks, the transfer engine's local-file check, and the history
// and descriptions hooks of the FTP engine.
void install_services();

// What the settings loader needs from the command line and the user directory.
SettingsContext settings_context();

// Reads every setting (and the key bindings and colours) from the settings file; 0, or 1
// with the complete message in *why.
int read_settings(const std::string &ini_path, std::string *why);
// Rewrites the settings file from the template keeping the user's values, with a numbered
// backup; its closing wait reads one line of `in`. 0 or 1.
int update_settings(const std::string &ini_path, const std::string &template_path, FILE *in);

// Makes settings just loaded again take effect at once: passive mode of the current site, the
// menu's key texts (time-outs, colours and keys are read where they are used).
void apply_settings();

// Starts the clipboard server in the background when it exists; never waits.
void start_clipboard_server(const std::string &path);
void set_title(const std::string &title);

// The command-line look-ups of the stores: 0 when a site was found.
struct Site;
int look_up_bookmark(const std::string &nickname, Site *site);
int look_up_history(const std::string &word, Site *site);

// Says plainly, in a message box, that an action is not available yet.
void not_available(const char *what);

}  // namespace vorn
