// The control connection: the send-and-read operation, reading replies, the log, closing.

#include "ftp/control.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/actions.h"
#include "base/core_state.h"
#include "base/user_port.h"
#include "config/messages.h"
#include "config/settings.h"
#include "ftp/listing_fetch.h"
#include "ftp/navigation.h"
#include "ftp/site.h"
#include "ftp/transfer.h"
#include "listing/marks.h"
#include "toolkit/process.h"
#include "toolkit/util.h"

namespace vorn {

// A lost connection is re-established at most this often for one command.
constexpr int kMaxHiddenReconnects = 2;

int control_timeout_ms() {
    return g_set.control_timeout_ms;
}

// The current view is shown by the panels and read by the dispatcher.
void ftp_set_view(int view) {
    g_core.view = view;
}

static void repaint_control_view() {
    if (g_core.view == VIEW_CC) g_user.repaint();
}

static bool contains_nocase(std::string_view text, const char *what) {
    size_t n = strlen(what);
    if (n > text.size()) return false;
    for (size_t i = 0; i + n <= text.size(); i++) {
        size_t k = 0;
        while (k < n) {
            char c = text[i + k];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
            if (c != what[k]) break;
            k++;
        }
        if (k == n) return true;
    }
    return false;
}

void cc_log(const char *format, ...) {
    char buf[9000];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    std::string line = buf;
    // No password reaches the log, however the command was written.
    if (line.compare(0, 3, "(-)") == 0)
        line = "(-)" + mask_command(std::string_view(line).substr(3));
    // The newest lines matter most: past the cap the oldest go, a block at a time so that
    // a long session does not move the whole log for every line.
    if (static_cast<int>(g_ftp.cc_lines.size()) >= kCcLogMaxLines)
        g_ftp.cc_lines.erase(g_ftp.cc_lines.begin(), g_ftp.cc_lines.begin() + kCcLogDropLines);
    if (g_ftp_hooks.cc_echo) g_ftp_hooks.cc_echo(line);
    g_ftp.cc_lines.push_back(std::move(line));
    g_ftp.cc_first_shown = -1;
    repaint_control_view();
}

void close_control() {
    debug_log("closing cc\n");
    if (g_ftp.connected) cc_log("%s", msgf(M_RESP_CLOSING).c_str());
    if (g_ftp.mode > 0) g_ftp.last_mode = g_ftp.mode;
    conn_close(&g_ftp.cc);
    g_ftp.cc_rx.clear();
    g_ftp.mode = -1;
    g_ftp.mode_refused = false;
    g_ftp.passive_ahead = false;
    g_ftp.connected = false;
    g_user.set_title(message(M_NOT_CONNECTED));
}

int control_wait_readable(int timeout_ms) {
    if (!g_ftp.connected) return -1;
    if (!g_ftp.cc_rx.empty()) return 1;
    int rc = conn_wait_readable(&g_ftp.cc, timeout_ms);
    return rc < 0 ? -1 : rc;
}

int WriteCC(std::string_view line) {
    if (!g_ftp.set_up) engine_fatal("internal error. site isn't set up in WCC");
    std::string text(line);
    if (contains_nocase(text, "pass") || contains_nocase(text, "acct"))
        debug_log("CC: sending password\n");
    else
        debug_log("CC: sending |%s\n", text.c_str());
    std::string out = text + "\r\n";
    if (!g_ftp.connected ||
        conn_write(&g_ftp.cc, out.data(), out.size(), control_timeout_ms()) != TR_OK) {
        debug_log("CC is closed!\n");
        close_control();
        return 1;
    }
    cc_log("(-)%s", text.c_str());
    return 0;
}

int ReadControlConnection(std::string *reply) {
    if (!g_ftp.set_up) engine_fatal("site isn't set up in RCC");
    ReplyReader r;
    size_t pos = 0;
    // One deadline for the whole reply: a server sending a byte now and then must not hold us.
    const double deadline = now_seconds() + control_timeout_ms() / 1000.0;
    for (;;) {
        while (pos < g_ftp.cc_rx.size()) {
            int rc = reply_feed(&r, g_ftp.cc_rx[pos++]);
            if (rc == RF_MORE) continue;
            if (rc == RF_TOO_LONG) {
                cc_log("%s",
                       msgf(M_RESP_REPLY_TOO_LONG, static_cast<int>(kReplyBytesMax >> 20)).c_str());
                close_control();
                return -1;
            }
            const std::string &line = r.lines.back();
            // A server line must not pass for one of our own commands or comments.
            bool looks_ours = line.compare(0, 3, "(-)") == 0 || line.compare(0, 3, "[-]") == 0;
            cc_log(looks_ours ? " %s" : "%s", line.c_str());
            debug_log("CC: received [%s]\n", line.c_str());
            if (rc == RF_REPLY) {
                g_ftp.cc_rx.erase(0, pos);
                g_ftp.reply_lines = r.lines;
                if (reply) *reply = line;
                return reply_class(line);
            }
        }
        g_ftp.cc_rx.clear();
        pos = 0;
        char buf[4096];
        double left = deadline - now_seconds();
        // The keyboard is looked at between short waits, so that Esc ends any wait.
        int slice = static_cast<int>(std::clamp(left * 1000.0, 0.0, 250.0));
        int64_t n = g_ftp.connected && left > 0 ? conn_read(&g_ftp.cc, buf, sizeof buf, slice)
                    : g_ftp.connected           ? static_cast<int64_t>(TR_TIMEOUT)
                                                : static_cast<int64_t>(TR_ERROR);
        if (n == TR_TIMEOUT && left > 0) {
            if (!g_user.stop_requested()) continue;
            cc_log("%s", msgf(M_RESP_WAIT_STOPPED).c_str());
            g_ftp.stopped_by_user = true;
            close_control();
            return -1;
        }
        if (n <= 0) {
            if (n == TR_TIMEOUT) debug_log("CC: no reply for %d ms\n", control_timeout_ms());
            close_control();
            return -1;
        }
        g_ftp.cc_rx.append(buf, static_cast<size_t>(n));
    }
}

// The server is closing the connection: the reply was lost, any 421, an idle time-out
// announced in a class-4 reply ("421 Timeout (900 seconds): closing control connection."), or
// after the login a vsftpd session that died ("500 OOPS: vsf_sysutil_bind"), whose second such
// reply would otherwise answer the next command (during the login such a reply is the refusal
// the user is to see).
static bool server_closing(int cls, const std::string &last) {
    if (cls == -1) return true;
    if (last.compare(0, 3, "421") == 0) return true;
    if (!g_ftp.in_login && last.compare(0, 9, "500 OOPS:") == 0) return true;
    return cls == 4 && contains_nocase(last, "timeout") && contains_nocase(last, "clos");
}

bool data_command(std::string_view command) {
    static const char *const kWords[] = {"RETR", "STOR", "LIST", "NLST", "APPE", "STOU", "MLSD"};
    std::string word;
    for (char c : command.substr(0, std::min(command.find(' '), command.size())))
        word += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    for (const char *w : kWords)
        if (word == w) return true;
    return false;
}

Outcome SendToServer2(int *code, std::string *reply, const char *command) {
    if (code) *code = -1;
    g_ftp.stopped_by_user = false;
    if (command && !command_line_ok(command)) {
        // A pasted or typed name with a line break would send a second command. Only the
        // command word is logged: the rest may hold anything, a password included.
        std::string_view word(command);
        word = word.substr(0, std::min(word.find_first_of(" \r\n"), word.size()));
        std::string shown;
        for (char c : word.substr(0, 16)) shown += (unsigned char)c < 32 ? '?' : c;
        cc_log("[-]%s not sent: the command holds a line break or NUL byte, which would split it",
               shown.empty() ? "Command" : shown.c_str());
        if (code) *code = 5;
        if (reply) *reply = "500 Command not sent: it holds a line break or NUL byte.";
        return Outcome::done;
    }
    int saved_view = g_core.view;
    int reconnects = 0;
    // A transfer command belongs to the PASV or PORT of its session: on a new one it would
    // find no data connection. Its loss goes back to the transfer, which sets up again.
    const bool needs_data = command && data_command(command);
    for (;;) {
        if (!g_ftp.connected) {
            if (command && strncmp(command, "QUIT", 4) == 0) return Outcome::done;
            if (needs_data) return Outcome::lost;
            ftp_set_view(VIEW_CC);
            // Without a site (its address could not be resolved) there is nothing to reach.
            if (g_ftp.in_login || g_ftp.reconnecting || !g_ftp.set_up) return Outcome::lost;
            if (reconnects >= kMaxHiddenReconnects) return Outcome::lost;
            reconnects++;
            Outcome rc = reconnect();
            if (rc != Outcome::done) return rc;
            if (!g_ftp.connected) return Outcome::lost;
        }
        if (g_set.auto_switch_to_control) ftp_set_view(VIEW_CC);
        if (command && WriteCC(command) != 0) {
            if (g_ftp.in_login) return Outcome::lost;
            continue;
        }
        std::string last;
        int cls = ReadControlConnection(&last);
        // Esc during the wait: the connection is closed and nothing is tried again.
        if (g_ftp.stopped_by_user) return Outcome::stopped;
        if (server_closing(cls, last)) {
            close_control();
            if (command && !g_ftp.in_login && !g_ftp.reconnecting) continue;
        }
        ftp_set_view(saved_view);
        if (code) *code = cls;
        if (reply) *reply = last;
        return g_ftp.connected ? Outcome::done : Outcome::lost;
    }
}

Outcome SendToServer(int *code, std::string *reply, const char *format, ...) {
    if (format == nullptr) return SendToServer2(code, reply, nullptr);
    std::string line(kCommandMax + 1, '\0');
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(line.data(), line.size(), format, ap);
    va_end(ap);
    if (n < 0) n = 0;
    line.resize(static_cast<size_t>(n) < kCommandMax ? static_cast<size_t>(n) : kCommandMax);
    return SendToServer2(code, reply, line.c_str());
}

Outcome reconnect() {
    ftp_set_view(VIEW_CC);
    int mode = g_ftp.mode > 0 ? g_ftp.mode : g_ftp.last_mode;
    g_ftp.reconnecting = true;
    Outcome rc = OpenControlConnection();
    if (rc == Outcome::done && g_ftp.site.pathname[0] != '\0') {
        std::string dir = server_dir_text(g_ftp.site.pathname, g_ftp.system_type);
        int code = 0;
        rc = SendToServer(&code, nullptr, "CWD %s", dir.c_str());
        // Not back there: the next command that needs the directory asks for it again rather
        // than run where the login left the server.
        if (rc == Outcome::done && code != 2) g_ftp.site.pathname[0] = '\0';
    }
    // The login set binary mode; a user who had chosen ASCII keeps it (a refusal is kept in
    // mode_refused for the transfers to see).
    if (rc == Outcome::done && mode == MODE_ASCII && SetTransferMode(MODE_ASCII) == Outcome::lost)
        rc = Outcome::lost;
    if (rc == Outcome::done) g_ftp.dir_unknown = g_ftp.type_unknown = false;
    g_ftp.reconnecting = false;
    return rc;
}

void forget_server_state() {
    g_ftp.dir_unknown = true;
    g_ftp.type_unknown = true;
    g_ftp.passive_ahead = false;
}

void log_off() {
    if (!g_ftp.set_up) return;
    if (g_ftp_hooks.record_history) g_ftp_hooks.record_history(g_ftp.site);
    g_user.tell(Notice::busy, msgf(M_DISCONNECTING, g_ftp.site.hostname));
    close_control();
}

int confirm_log_off() {
    if (!g_ftp.connected) return 0;
    MarkedStats marked = marked_statistics(false);
    std::string text;
    if (marked.files == 0)
        text = msgf(M_REALLY_LOGOFF, g_ftp.site.hostname);
    else
        text = msgf(M_LOGOFF_MARKED, static_cast<int>(marked.files), static_cast<int>(marked.dirs),
                    format_size_trimmed(marked.bytes));
    return ask_yes_no(1, text) == 1 ? 0 : 1;
}

}  // namespace vorn
