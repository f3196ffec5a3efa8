// Listings fetched from the server into the directory cache: the LIST command for the
// current site and settings, one directory listed into a cache slot, the current one
// listed again, and the calls the listing makes to layers above (history, descriptions).
#pragma once

#include <string>

#include "base/outcome.h"

namespace vorn {

struct Site;

// What the FTP engine tells the layers above it, set by core at start-up; null does nothing.
struct FtpHooks {
    // Records the site (its current directory) in the history.
    void (*record_history)(const Site &site) = nullptr;
    // Attaches descriptions from the server's index files to the current remote directory.
    void (*attach_descriptions)() = nullptr;
    // Gets a copy of every line of the control-connection log (runs without the screen
    // print them).
    void (*cc_echo)(const std::string &line) = nullptr;
};
extern FtpHooks g_ftp_hooks;

// The "LIST" command line for the current site and settings.
std::string list_command();

// `useflags`: toggles whether LIST options are sent.
void toggle_useflags();

// Lists the server's current directory `path` into a new slot (slot = -1) or into the
// current slot again (slot = rdir_cur). A listing the server refuses shows empty.
Outcome retrieve_dir(const char *path, int slot);

// `reread` on the remote side: lists the current directory again into its slot (only when
// something other than the placeholder is cached), keeping the cursor on its name.
Outcome reread_remote();

}  // namespace vorn
