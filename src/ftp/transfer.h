// Data transfers: the data connection (passive with PASV, active with PORT), resuming downloads
// with REST, LIST/RETR/STOR through one restartable engine (transfer2) that drives the transfer
// screen, the single-file transfer of the download and upload commands, the transfer mode and the
// transfer log.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "base/outcome.h"
#include "base/user_port.h"
#include "ftp/transport.h"

namespace vorn {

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

// Flags of transfer2.
enum TransferFlags : int {
    // Download: rewrite the local file from byte 0 instead of resuming at its length. The file is
    // cut only once the server has accepted the transfer (its 1xx reply).
    XF_FROM_ZERO = 1,
};

// One data transfer: the bytes of one LIST, RETR or STOR between the server and a local file.
struct TransferJob {
    int direction = XFER_RECEIVE;
    std::string command;  // "LIST ...", "RETR name" or "STOR name"
    // The local file: open read-write for a download, readable for an upload; transfer2
    // positions it.
    int fd = -1;
    int64_t size = 0;  // bytes expected, 0 unknown
    // The size is exact (a SIZE reply in binary mode, an MLSD size fact): data that stops
    // short is resumed and more than the size fails. A listed size is only an estimate.
    bool size_exact = false;
    int kind = DISPLAY_FULL;
    // The totals of the whole command (may be null): receives the offset and the bytes moved
    // when the file ends.
    TransferRecord *totals = nullptr;
    int nfiles = 1;
    // Incremented for every file that ends done, skipped or stopped (may be null).
    int *handled = nullptr;
    std::string title;  // names the file on the transfer screen
    int flags = 0;      // TransferFlags
    // A download that brings more bytes than this (0: no bound) is abandoned as failed.
    int64_t max_bytes = 0;
    // A download's bytes as they are written, with their offset in the local file (may be
    // null): a listing is read while it arrives.
    void (*on_data)(void *ctx, int64_t at, const char *p, size_t n) = nullptr;
    void *on_data_ctx = nullptr;
};

// Moves the bytes of one transfer. Restarts itself (resuming downloads) after transient
// failures, a bounded number of times. Done only after a class-2 closing reply and, with an
// exact size, when exactly those bytes arrived; refused when the server would not start it.
Outcome transfer2(const TransferJob &job);

// Asks for the next data connection ahead of the command it serves, when passive mode is on,
// the server answers FEAT and none is asked for yet: sends EPSV (or PASV) and returns true; the
// reply, which comes after those of the commands sent before it, is then read with
// read_passive_ahead and kept for the next transfer.
bool send_passive_ahead();
void read_passive_ahead();

// Sends PASV and reads the address and port of the data connection from the reply, though
// transfer2 connects only to the control connection's peer. Failed when refused or unreadable.
Outcome enter_passive(NetAddr *addr);

// Reads "227 Entering Passive Mode (10,0,0,1,4,1)": after the first four characters, six decimal
// numbers of 0-255. Returns 0, or 1 when the reply is not of that form.
int parse_pasv_reply(std::string_view line, NetAddr *addr);

// "PORT 127,0,0,1,4,1" for an IPv4 address and its port.
std::string port_command(const NetAddr &addr);

// Reads "229 Entering Extended Passive Mode (|||6446|)": the port between the fourth
// delimiter pair, 1-65535. Returns 0, or 1 when the reply is not of that form.
int parse_epsv_reply(std::string_view line, uint16_t *port);

// Reads "213 1048576": the size in bytes. Returns 0, or 1 when the reply is not of that form.
int parse_size_reply(std::string_view line, int64_t *size);

// Reads "213 20240131235959" (fractions of a second allowed) as a UTC time. Returns 0, or 1
// when the reply is not of that form.
int parse_mdtm_reply(std::string_view line, time_t *when);

// "MFMT 20240131235959 name": sets the modification time of a file on the server.
std::string mfmt_command(time_t when, std::string_view name);

// "EPRT |2|::1|6446|" (or |1| and a dotted address for IPv4) for an address and its port.
std::string eprt_command(const NetAddr &addr);

// How a download starts: the REST offset to ask for (0 = none) and whether the local file is
// rewritten from 0 once the server has accepted the transfer.
struct ResumePlan {
    int64_t offset = 0;
    bool from_zero = false;
    // Bytes before offset that the server is asked to send again (REST offset - verify) and
    // that must equal the local file's last bytes: a resume only ever extends the same file.
    int64_t verify = 0;
};

// How much of the local file's end a resume compares with the server's copy.
constexpr int64_t kResumeVerifyBytes = 4096;

// The resume decision before a transfer command: only RETR-like downloads resume, never a LIST,
// never on AS/400 or MultiNet servers, and not when flags holds XF_FROM_ZERO. A resume compares
// the last kResumeVerifyBytes of the local file (all of a shorter one) with the server's.
ResumePlan plan_resume(int direction, std::string_view command, int64_t local_length,
                       int system_type, int flags);

// Records the mode (1 binary, 2 ASCII) and sends "TYPE I" or "TYPE A". Any other mode is an
// internal error. Refused (and g_ftp.mode_refused set) unless the reply is 2xx; files are then
// not transferred until a TYPE is accepted.
Outcome SetTransferMode(int mode);

// One file of a download or upload command.
struct FileJob {
    int direction = XFER_RECEIVE;
    std::string remote_name;
    std::string remote_dir;  // the server's directory becomes this one first (empty: stays)
    std::string local_name;
    std::string local_dir;  // the local path is local_dir joined with local_name (or the name)
    int64_t size = 0;
    bool size_exact = false;  // see TransferJob
    // The remote entry's broken-down local time (may be null), applied to the local file when
    // `preserve-timestamp` is on.
    const std::tm *time = nullptr;
    TransferRecord *totals = nullptr;
    int nfiles = 1;
    int *handled = nullptr;
    // The size and time come from the server's listing: a download with no local file to
    // decide about takes them as they are, without asking SIZE and MDTM.
    bool listed = false;
};

// Transfers one file: RETR or STOR of the remote name in the remote directory. A successful
// transfer is written to the transfer log; a local file that this download created and into
// which nothing arrived is removed when it fails.
Outcome transfer_file(const FileJob &job);

// Appends one line (printf rules) to the transfer log when `log-transfers` is on, behind the date
// and time ("20/12/26 03:10 "). While a batch is open the line is kept in memory and written
// with the others when the buffer fills or the batch ends.
void log_transfer(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// The transfer log's line for a file that arrived or went: size, rate, host:path.
void log_file_done(int64_t size, double rate, const std::string &title);

// A command of many files opens a batch of the transfer log and ends it (writing what it holds,
// synced to disk) on every way out.
void transfer_log_begin_batch();
void transfer_log_end_batch();

// How the download commands open the local file. Fills *fd (read-write, not cut) and *flags
// (XF_FROM_ZERO to rewrite it), and *created when the file did not exist before. Done to go on,
// else the outcome to give up with (skipped, stopped). The download commands install theirs
// (resume, overwrite, rename, skip or stop); the built-in one resumes an existing file.
using RegetCheckFn = Outcome (*)(const std::string &path, int64_t size, time_t time, int *fd,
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
    // The transfer log's batch: lines not yet written, and whether a batch is open.
    std::string log_pending;
    bool log_batch = false;
};
extern TransferState g_xfer;

}  // namespace vorn
