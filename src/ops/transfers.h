// The transfer commands of the panels: download and upload of the current file or of the
// marked files, download of everything marked in cached remote trees (keeping the tree or
// not), download by name; the decision for a download that lands on an existing local file;
// the description file of downloaded files; and the names a server may give local files.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "base/outcome.h"
#include "ftp/transfer.h"
#include "ftp/transport.h"
#include "listing/directory.h"

namespace vorn {

// `download` (direction 1, remote panel) and `upload` (2, local panel): the marked files of
// the source directory after a question, else the entry under the cursor under a typed name.
void transfer_current(int direction);

// Transfers the marked files of the source directory (the current remote directory for
// downloads, the local one for uploads). Returns the outcome of the last transfer.
Outcome transfer_marked(int direction);

// The `download-all-dirs` action: asks whether to keep the tree and runs download_tree.
void download_all_dirs();

// Downloads the marked files of the cached directories: keeping the tree, those of the
// current directory's subtree into matching local subdirectories; otherwise those of every
// cached directory into the current local directory. Returns the outcome of the last transfer.
Outcome download_tree(bool keep_tree);

// The `download-byname` action.
void download_by_name();

// One file of a transfer command: RETR or STOR of remote in the server's directory rpath,
// to or from local in local_dir (empty: the current directory).
FileJob file_job(int direction, std::string_view remote, const std::string &rpath,
                 std::string_view local, const std::string &local_dir, int64_t size,
                 const std::tm *time, TransferRecord *totals, int nfiles, int *handled);

// Whether two addresses lie in the same network (the same first three bytes of an IPv4
// address, the same /64 of an IPv6 one).
bool same_network(const NetAddr &a, const NetAddr &b);

// Re-reads the current remote directory after an upload (asking first when the server is on
// another network), with the cursor on name when one is given.
void refresh_after_upload(const char *name);

// What to do with an existing local file of length local_size.
enum RegetDecision : int {
    REGET_RESUME = 1,
    REGET_OVERWRITE = 2,
    REGET_RENAME = 3,
    REGET_SKIP = 4,
    REGET_STOP = 5,
};

// The unattended decision by sizes and times (seconds since the epoch, compared signed):
//            T = R      T later    T earlier
//   L = S    skip       skip       overwrite
//   L < S    resume     resume     overwrite
//   L > S    overwrite  skip       overwrite
// A remote time of kTimeUnknown (a file missing from the listing) counts as T = R, and with the
// size unknown too (0) the local file is resumed: the resume's overlap check tells whether it
// is the same file.
constexpr int64_t kTimeUnknown = INT64_MIN;
int reget_decision(int64_t local_size, int64_t remote_size, int64_t local_time,
                   int64_t remote_time);

// The answer of the interactive question as a decision: the resume question (remote size
// larger or unknown) has buttons resume, overwrite, rename, skip; the other one overwrite,
// rename, skip. Esc (0) and anything else stop.
int reget_from_button(bool resume_question, int button);

// The download engine's local-file check (RegetCheckFn of ftp/transfer.h): creates a new
// file, or decides, asking unless in unattended mode, what happens to an existing one.
Outcome reget_check(const std::string &path, int64_t size, time_t time, int *fd, int *flags,
                    bool *created);

// Records "name description" in the description file, replacing the line of the same name;
// the file is rewritten through a temporary file, so a failure keeps the old one. 0 or -1.
int add_description_line(std::string_view name, std::string_view description,
                         const std::string &file);

// Whether a name from a server may become a local path component: not empty, not "." or
// "..", no '/', no control character (C0, DEL, and U+0080-U+009F in a UTF-8 name; the bytes
// 0x80-0x9F of a name that is not UTF-8 are letters of its encoding and stay allowed).
bool plain_local_name(std::string_view name);

// The local name of a download: with `lowercase-names` on, a name without any lower-case
// letter a-z is made lower case; others stay as they are.
std::string local_download_name(std::string_view name);

// How the files of one transfer command ended: the figures of "N done, N skipped, N failed",
// and the names that failed for the control-connection view.
struct Tally {
    int done = 0;
    int skipped = 0;  // left out by the user, by the rules, or already complete here
    int failed = 0;   // failed, refused, lost or stopped
    std::vector<std::string> failed_names;
    Outcome last = Outcome::done;  // the outcome of the last file
    std::string last_name;
    bool stopped = false;  // a file was stopped: the command did not run to its end
};

// Counts one file's outcome.
void tally_add(Tally *t, Outcome rc, std::string_view name);

// The line the control-connection view gets for one file's outcome.
void report_transfer(Outcome rc, std::string_view name);

// Writes the tally and the failed names to the control-connection view.
void report_tally(const Tally &t);

// The bottom line that ends a transfer command (transfer-pause): for one file how it ended,
// for several the tally.
std::string closing_line(const Tally &t, int files);

// Process-wide state of the transfer commands.
struct OpsState {
    // The last reget_check skipped a download, unattended, because the local copy already had
    // the server's size and was not older: the file is there, nothing failed.
    bool skipped_complete = false;
    Tally last_tally;  // how the last transfer command ended
};
extern OpsState g_ops;

}  // namespace vorn
