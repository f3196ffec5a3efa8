// Data transfers: the data connection (passive with PASV, active with PORT), resuming downloads
// with REST, LIST/RETR/STOR through one restartable engine (transfer2) that drives the transfer
// screen, the single-file transfer of the download and upload commands, the transfer mode and the
// transfer log.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace vorn {

// The transfer result, passed up unchanged through every transfer command.
enum TransferResult : int {
    XFER_DONE = 0,
    XFER_LOST = 1,     // the control connection was lost (a failure)
    XFER_FAILED = 2,   // no socket, bind, listen or address failure, lost data, refused at the end
    XFER_SKIPPED = 3,  // skipped by the user, refused by the server, or the local file unusable
    XFER_STOPPED = 4,  // stopped by the user, or the local disk is full
};

enum TransferDirection : int {
    XFER_RECEIVE = 1,  // RETR or LIST into the local file
    XFER_SEND = 2,     // STOR from the local file
};

enum TransferDisplay : int {
    DISPLAY_FULL = 1,     // the full transfer screen; "q" stops, "s" skips
    DISPLAY_MESSAGE = 2,  // a progress message only (listings, index files); Esc stops
};

enum TransferModeCode : int {
    MODE_UNKNOWN = -1,
    MODE_BINARY = 1,  // "TYPE I"
    MODE_ASCII = 2,   // "TYPE A"
};

// One transfer (size = bytes expected, 0 = unknown; offset = bytes already present and skipped
// with REST; transferred = bytes moved by this transfer; start = when the data began to flow),
// or, with the same shape, the totals of a whole command across its files.
struct TransferRecord {
    int64_t size = 0;
    int64_t offset = 0;
    int64_t transferred = 0;
    double start = 0;
};

// Flags of transfer2.
enum TransferFlags : int {
    // Download: rewrite the local file from byte 0 instead of resuming at its length. The file is
    // cut only once the server has accepted the transfer (its 1xx reply).
    XF_FROM_ZERO = 1,
};

// Moves the bytes of one transfer between the server and the local file fd (open read-write for
// direction 1, readable for 2; transfer2 positions it). command is "LIST ...", "RETR name" or
// "STOR name"; size is the expected size (0 unknown); title names the file on the transfer screen.
// totals (may be null) receives the offset and the bytes moved when the file ends; *handled (may
// be null) is incremented for every file that ends done, skipped or stopped.
// Restarts itself (resuming downloads) after transient failures, a bounded number of times.
// Returns a TransferResult: done only after a class-2 closing reply and, with a known size, when
// all the bytes arrived.
int transfer2(int direction, std::string_view command, int fd, int64_t size, int kind,
              TransferRecord *totals, int nfiles, int *handled, std::string_view title,
              int flags = 0);

// Sends PASV and reads the port of the data connection from the reply; the address the reply
// names is returned too, though transfer2 connects only to the control connection's peer.
// Returns 0, the send failure's result, or 2 (refused, or an unreadable reply).
int enter_passive(uint32_t *ip, uint16_t *port);

// Reads "227 Entering Passive Mode (10,0,0,1,4,1)": after the first four characters, six decimal
// numbers of 0-255. ip is in network byte order. Returns 0, or 2 when the reply is not of that
// form.
int parse_pasv_reply(std::string_view line, uint32_t *ip, uint16_t *port);

// "PORT 127,0,0,1,4,1" for ip (network byte order) and port.
std::string port_command(uint32_t ip, uint16_t port);

// How a download starts: the REST offset to ask for (0 = none) and whether the local file is
// rewritten from 0 once the server has accepted the transfer.
struct ResumePlan {
    int64_t offset = 0;
    bool from_zero = false;
};

// The resume decision before a transfer command: only RETR-like downloads resume, never a LIST,
// never on AS/400 or MultiNet servers, and not when flags holds XF_FROM_ZERO.
ResumePlan plan_resume(int direction, std::string_view command, int64_t local_length,
                       int system_type, int flags);

// Records the mode (1 binary, 2 ASCII) and sends "TYPE I" or "TYPE A"; the reply is not examined.
// Any other mode is an internal error. Returns the result of sending.
int SetTransferMode(int mode);

// Transfers one file: local path = local_dir joined with local_name (just the name when the
// directory is empty); the server's directory becomes remote_dir; then RETR or STOR remote_name.
// time (may be null) is the remote entry's broken-down local time, applied to the local file when
// `preserve-timestamp` is on. A successful transfer is written to the transfer log; a local file
// that this download created and into which nothing arrived is removed when it fails.
int transfer_file(int direction, std::string_view remote_name, std::string_view remote_dir,
                  std::string_view local_name, std::string_view local_dir, int64_t size,
                  const std::tm *time, TransferRecord *totals, int nfiles, int *handled);

// Appends one line (printf rules) to the transfer log when `log-transfers` is on, behind the date
// and time ("20/12/26 03:10 ").
void log_transfer(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// How the download commands open the local file. Fills *fd (read-write, not cut) and *flags
// (XF_FROM_ZERO to rewrite it), and *created when the file did not exist before. Returns 0, or
// the transfer result to give up with (3 skip, 4 stop). The download commands install theirs
// (resume, overwrite, rename, skip or stop); the built-in one resumes an existing file.
using RegetCheckFn = int (*)(const std::string &path, int64_t size, time_t time, int *fd,
                             int *flags, bool *created);

// Process-wide state of the transfer engine.
struct TransferState {
    RegetCheckFn reget_check = nullptr;  // null: resume an existing file, else create it
    int max_restarts = 5;                // restarts of one transfer2 call without progress
    int accept_timeout_ms = 0;           // 0: the `network-timeout` setting
    // Bytes per read or write of the copy loop. Blocks of 256 KiB with 4 MiB socket buffers move
    // about a fifth more per second on loopback than 32 KiB blocks; memory stays flat either way.
    int block_size = 262144;
    // Uploads of binary files with sendfile. Off: on loopback it measured slower than reading and
    // writing large blocks (the benchmark shows both).
    bool use_sendfile = false;
    int socket_buffer = 4 << 20;  // bytes asked for the data connection's buffers; 0: the system's
};
extern TransferState g_xfer;

}  // namespace vorn
