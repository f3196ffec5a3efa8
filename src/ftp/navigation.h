// Remote directory navigation: the connect operation every way of reaching a site ends in,
// the change of directory (from the cache, or with CWD and PWD), bringing the server's working
// directory to a path before an operation, and VMS directory specifications.
#pragma once

#include <string>
#include <string_view>

#include "base/outcome.h"
#include "ftp/site.h"

namespace vorn {

// Makes site current (reusing an open connection to the same host, port and user) and shows
// its initial directory. The outcome of the step that failed; stopped when declined.
Outcome connect_site(const Site &site);

// Makes target the current remote directory: empty (the server's current directory), "~...",
// absolute, relative (".." included), a drive form "c:..." or a full VMS path ":[".
// Refused when the server would not go there; else the outcome of sending or of the listing.
Outcome change_dir(std::string_view target);

// Makes the server's working directory path (CWD only when it differs from the one it is in).
// Refused when the server refused the CWD, else the outcome of sending. With listing_next the
// data connection of the listing that follows is asked for together with the CWD, where the
// server allows that (see send_passive_ahead).
Outcome set_server_dir(std::string_view path, bool listing_next = false);

// Asks the server for its working directory with PWD, in the program's form.
// Done (a refused PWD gives "."), failed when the reply holds no quoted name, or the outcome
// of sending.
Outcome get_dirname(std::string *path);

// The directory named in a PWD reply line, in the program's form for system_type:
// 257 "/pub" is the current directory  ->  /pub
// 257 "DISK$USER:[ANONYMOUS.PUB]"       ->  ANONYMOUS/PUB   (SYS_VMS)
// Returns 0, or 2 when the line holds no quoted name.
int parse_pwd_reply(std::string_view line, int system_type, std::string *dir);

// The text CWD sends for path: for SYS_VMS, ANONYMOUS/PUB becomes [000000.ANONYMOUS.PUB].
std::string server_dir_text(std::string_view path, int system_type);

// Remote panel actions; each leaves the remote panel current.
Outcome enter_directory(std::string_view name, bool is_dir_or_link);
Outcome go_root();
Outcome go_up();
Outcome change_directory_prompt();

}  // namespace vorn
