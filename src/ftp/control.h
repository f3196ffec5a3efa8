// The FTP control connection of the current site: connecting and logging in (directly or
// through one of four kinds of firewall), the server's system type from SYST, the one
// send-and-read operation every command goes through, and the control-connection log.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/outcome.h"
#include "listing/system_type.h"

namespace vorn {

// The system type a SYST reply line names (any case). class2 is false when the reply's class
// was not 2, which means SYS_UNIX.
int system_type_from_syst(std::string_view line, bool class2);

// Control-connection log limits.
constexpr int kCcLogMaxLines = 16383;
constexpr int kCcLogDropLines = 1024;  // dropped at once from the front when the log is full
constexpr size_t kReplyLineMax = 8190;
// A reply longer than this, all its lines together, is refused: a server cannot fill our memory.
constexpr size_t kReplyBytesMax = 4 << 20;
constexpr size_t kCommandMax = 16383;

// Reads one reply from bytes: CR or LF ends a line, empty lines are skipped, a line keeps at
// most kReplyLineMax characters; a multi-line reply ("230-Welcome" ... "230 done") ends at the
// line beginning with the same number and no '-' in the fourth place.
struct ReplyReader {
    std::string line;                // the line being read
    std::vector<std::string> lines;  // complete lines of this reply
    size_t bytes = 0;                // their lengths together
    char code[3] = {};
    bool have_code = false;
    bool multi = false;
    bool done = false;
};
// Results of reply_feed.
enum ReplyFeed { RF_MORE = 0, RF_LINE = 1, RF_REPLY = 2, RF_TOO_LONG = 3 };
// Feeds one byte. Returns RF_LINE when it completed a line that does not end the reply,
// RF_REPLY when it completed the reply (r->lines holds it; its last line is the reply text),
// RF_TOO_LONG once its lines hold more than kReplyBytesMax bytes, else RF_MORE. Call
// reply_reset before reading the next reply.
int reply_feed(ReplyReader *r, char c);
void reply_reset(ReplyReader *r);
// The class of a reply line: its first character minus '0' (1-5 for proper replies).
int reply_class(std::string_view line);

// True when a command line may be sent: no CR, LF or NUL inside it.
bool command_line_ok(std::string_view line);
// The text of a command line as the logs show it: the argument of PASS or ACCT (any case,
// after leading blanks) is replaced by "*".
std::string mask_command(std::string_view line);

// Connects to the current site (which must be set up), logs in, learns the system type and
// sets binary mode. Failed when it cannot connect or log in; stopped when given up by the
// user (Esc) or by login-retry 0.
Outcome OpenControlConnection();

// Formats a command (printf rules, at most kCommandMax characters) and hands it to
// SendToServer2. A null format sends nothing and only reads a reply.
Outcome SendToServer(int *code, std::string *reply, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

// Sends command (null: none) and reads its reply. When the server has dropped the connection
// it reconnects, logs in again, returns to the current directory and sends the command again
// (at most twice). code (may be null) gets the reply class or -1, reply (may be null) the
// reply's last line. Done when the reply was read and the connection is still open; lost
// when it is closed afterwards or could not be re-established; otherwise the outcome of
// reconnect. A command holding CR, LF or NUL is not sent: done with class 5.
Outcome SendToServer2(int *code, std::string *reply, const char *command);

// Reads one reply; returns its class, or -1 when the connection was lost, the whole reply took
// longer than the control time-out, it was too long, or the user pressed Esc while waiting
// (then g_ftp.stopped_by_user is set). Used by SendToServer2.
// Whether a command moves data over the data connection set up before it (RETR, STOR, LIST,
// NLST, APPE, STOU, MLSD): such a command is never repeated after a hidden reconnection.
bool data_command(std::string_view command);

// Reads one reply; returns its class, or -1 when the connection was lost (or went silent for
// longer than the control time-out). Used by SendToServer2.
int ReadControlConnection(std::string *reply);

// Sends one line (CR LF is added). Returns 0 sent, 1 connection closed.
int WriteCC(std::string_view line);

// OpenControlConnection, then CWD back to the current remote directory.
Outcome reconnect();

// Closes the control connection; the site stays set up, so the next command reconnects.
void close_control();

// Appends a line to the control-connection log (printf rules, at most 8,999 characters).
void cc_log(const char *format, ...) __attribute__((format(printf, 1, 2)));

// After a raw command of the user's: the server's directory and transfer type are no longer
// assumed, and set again (CWD, TYPE) before the next operation that relies on them.
void forget_server_state();

// Records the site in the history and closes the connection (no QUIT is sent).
void log_off();

// Asked before anything that would drop an open connection: 0 go on, 1 the user declined.
int confirm_log_off();

// Waits at most timeout_ms until a reply can be read from the control connection (bytes
// already received count): 1 yes, 0 not yet, -1 no connection. Use it instead of waiting on
// the socket, which may hold nothing while the reply is already here.
int control_wait_readable(int timeout_ms);

// Makes view (0 remote, 1 control connection, 2 local) the current one.
void ftp_set_view(int view);

// How long a reply may take before the connection counts as lost, in milliseconds
// (5 x network-timeout); tests shorten it.
int control_timeout_ms();

}  // namespace vorn
