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

// For another process's walk: lists the server's current directory path into a new temporary
// file, named in *file (empty unless done), exactly as retrieve_dir lists it; *mlsd tells
// whether it holds MLSD facts. The outcome as for retrieve_dir.
Outcome fetch_listing_file(const char *path, std::string *file, bool *mlsd);

// Reads a listing file that fetch_listing_file made (and removes it) into a new slot for
// path, which becomes the current one, as retrieve_dir would have. 0, or 1 when it cannot be
// opened.
int read_listing_file(const char *path, const std::string &file, bool mlsd);

// `reread` on the remote side: lists the current directory again into its slot (only when
// something other than the placeholder is cached), keeping the cursor on its name.
Outcome reread_remote();

}  // namespace vorn
