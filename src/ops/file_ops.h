// The file operations of the panels besides transfers, engine side: deleting, creating and
// renaming on the server and on the local disk, the user's raw command, fetching a remote
// file's text (index files and the viewer), descriptions from index files, the saved
// listing, and the URL list and command line of the external download program.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/outcome.h"
#include "listing/directory.h"

namespace vorn {

struct Site;

// One entry to delete on the server: a directory goes with RMD, anything else with DELE.
struct DeleteTarget {
    std::string name;
    bool dir = false;
};

// Why one entry was not deleted: its name and the server's (or the system's) words.
struct DeleteFailure {
    std::string name;
    std::string why;
};

// Brings the server to dir and deletes each target there, in order. Names that cannot be sent
// (CR, LF or NUL) and replies other than class 2 are listed in *failures; the rest go on.
// Done when every command was sent (whatever the replies), else the outcome of the step that
// ended it.
Outcome remote_delete(std::string_view dir, std::span<const DeleteTarget> targets,
                      std::vector<DeleteFailure> *failures);

// Sends MKD with path. Done on a class-2 reply; refused otherwise (the reply in *reply), or
// when the path cannot be sent; else the outcome of sending.
Outcome remote_mkdir(std::string_view path, std::string *reply);

// Brings the server to dir and renames with RNFR and RNTO. Done on a class-2 reply to RNTO;
// refused when RNFR is not answered with class 3, RNTO not with class 2, or a name cannot be
// sent (the reply in *reply); else the outcome of sending.
Outcome remote_rename(std::string_view dir, std::string_view from, std::string_view to,
                      std::string *reply);

// Sends the user's line exactly as typed (never as a format) and reads the reply; the
// server's directory and type are assumed no longer. Refused when the line cannot be sent.
Outcome send_verbatim(std::string_view line, std::string *reply);

// Downloads entry i of cache slot `slot` into memory: *text gets the bytes (at most
// kEntryTextMax) and the entry keeps them when the store has room. Failed when the file
// arrived empty or no temporary file could be made; else the outcome of the transfer.
Outcome fetch_entry_text(int slot, int i, std::string *text);

// The text kept with entry i of dir ("" when none is kept).
std::string_view entry_text(const Directory &dir, int i);

// Attaches to every entry of the current remote directory the description found for it in
// the index file at entry i, fetching that file first when its text is not kept.
Outcome attach_descriptions(int i);

// After a listing: the first index file of the current remote directory (in its sorted
// order) gives descriptions; a large one (`desc-size-warn`, or longer than `desc-time-warn` at
// the last rate) only after a question, whose third answer turns automatic fetching off.
void offer_descriptions();

// The entry the cursor goes to when entry i goes away: the next one, else the one before;
// "" when i is the only entry.
std::string neighbour_name(const Directory &dir, int i);

// The text of a saved listing: the header, the URL line, every raw line, the footer.
std::string listing_text(const Directory &dir, const Site &site);

// The site as it stands in directory path, for URLs of files there.
Site site_in_dir(const Site &site, std::string_view path);

// Whether the site was logged in with a password of its own (not the anonymous one).
bool site_has_password(const Site &site);

// The URL list of the download program: the file under the cursor of the current remote
// directory, or (marked true) every marked file of every cached directory, one URL a line.
std::string url_list_text(bool marked, bool with_password);

// The shell command of the download program: the `launch-wget` template with each "%s"
// replaced by "$1" (the list file reaches it as the shell's first argument); every other
// character, '%' included, stays as written.
std::string wget_command(std::string_view templ);

// The argument vector that runs a `launch-wget` command on the list file.
std::vector<std::string> wget_argv(const std::string &command, const std::string &list_file);

// Local operations on names in the current directory; each returns 0, or -1 with the system's
// words in *why. Directories are removed only when empty; a link is removed, never followed.
int local_delete(const char *name, std::string *why);
// Never replaces an existing entry.
int local_rename(const char *from, const char *to, std::string *why);
// Reads a regular file (never a FIFO or a device) up to max bytes.
int read_regular_file(const char *name, size_t max, std::string *text, std::string *why);

}  // namespace vorn
