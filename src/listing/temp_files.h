// Names of temporary files (listings, index files, viewed files, URL lists)
// and the sweep of stale ones at start. They live in a private per-user
// directory under TMPDIR, TMP, TEMP or /tmp, so no other user can race us.
#pragma once

#include <ctime>
#include <string>

namespace vorn {

// The per-user temporary directory ("<tmp>/vorn-<uid>"), created 0700 and
// checked to be ours and not a link. Empty when it cannot be made safe.
std::string temp_dir();

// Creates a fresh temporary file "<temp_dir>/vornPPPP.NNN" with O_EXCL and
// mode 0600 and returns its descriptor (the caller closes it), writing the
// full name to *name. Returns -1 (and an empty name) when none can be made.
int make_temp_file(std::string *name);

// The full name of a temporary file that does not exist yet, created empty
// (mode 0600) so that the name is ours; empty when none can be made.
std::string make_temp_name();

// Deletes files of the temporary directory named like ours ("vorn????.???",
// only the characters "vorn0123456789.") whose modification time is at least
// seven days before now. Only regular files are deleted; errors are ignored.
void sweep_temp_files(const std::string &dir, time_t now);

}  // namespace vorn
