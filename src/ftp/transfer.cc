// The transfer engine: one restartable data transfer (transfer2), the single-file transfer of
// the download and upload commands (transfer_file), the transfer mode and the transfer log.
#include "ftp/transfer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <optional>
#include <vector>

#include "base/actions.h"
#include "base/core_state.h"
#include "base/user_port.h"
#include "config/messages.h"
#include "config/settings.h"
#include "ftp/control.h"
#include "ftp/navigation.h"
#include "ftp/site.h"
#include "ftp/tls.h"
#include "ftp/transfer_private.h"
#include "ftp/transport.h"
#include "toolkit/util.h"

namespace vorn {

TransferState g_xfer;
TransferTuning g_xfer_tuning;

namespace {

// A pass of the copy loop waits at most this long, so keys and the stall rule are seen.
constexpr int kWaitSliceMs = 2000;
// After a stop or skip the server has this long to send its closing reply.
constexpr int kCloseReplyWaitMs = 10000;
// How often the display is updated and the keyboard polled while data flows.
constexpr double kUiInterval = 0.1;
// Bytes handed to one sendfile call; larger slices (8 MiB) measured no faster. sendfile is off by
// default: on loopback the server then copies each byte from page-cache pages no processor has
// touched, spends a third or more processor time per GiB, and it is the server that sets the pace.
constexpr size_t kSendfileChunk = 1 << 20;
// A file up to this size moves within the system's default socket buffers.
constexpr int64_t kSmallFileBytes = 64 << 10;

// One step of transfer2 ends the transfer with an outcome, or asks for the data connection to
// be set up again and the transfer repeated (none).
using Step = std::optional<Outcome>;
constexpr std::nullopt_t kRestart = std::nullopt;

using Xfer = TransferJob;

// Closes the data and listening sockets at every exit of one attempt.
struct SocketPair {
    Conn data;
    Conn listener;
    ~SocketPair() {
        conn_close(&data);
        conn_close(&listener);
    }
};

int poll_key() {
    return g_user.key_poll();
}

int network_timeout_s() {
    return g_set.data_timeout_s;
}

void log_message(int n) {
    cc_log("%s", message(n));
}

// A lost connection (or a failed login after it) while sending: try again; a stop stays.
Step after_send_failure(Outcome rc) {
    if (rc == Outcome::lost || rc == Outcome::failed) return kRestart;
    return rc;
}

// Whether the control connection's reader holds the start of a reply (not just the LF that
// followed the last reply's CR).
bool control_has_input() {
    return g_ftp.cc_rx.find_first_not_of("\r\n") != std::string::npos;
}

int64_t local_length(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return -1;
    return st.st_size;
}

bool regular_file(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Writes all n bytes to the local file; false on a short write (disk full, quota, I/O error).
bool write_local(int fd, const char *p, size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            debug_print("error writing; errno = %d\n", errno);
            return false;
        }
        p += w;
        n -= size_t(w);
    }
    return true;
}

void show_progress(const Xfer &x, const TransferRecord &rec, bool force) {
    TransferRecord job = x.totals ? *x.totals : TransferRecord{x.size, 0, 0, rec.start};
    int done = x.handled ? *x.handled : 0;
    TransferProgress p;
    p.job = job;
    p.file = rec;
    p.nfiles = x.nfiles;
    p.files_done = done;
    p.name = x.title;
    p.kind = x.kind;
    p.direction = x.direction;
    p.force = force;
    g_user.progress(p);
}

// Keys during the copy loop: "q" stops and "s" skips on the full screen, Esc stops a listing.
// A listing looks only for Esc: what else is typed meanwhile stays for the panel.
void read_keys(const Xfer &x, bool *halt, bool *skip) {
    if (x.kind == DISPLAY_MESSAGE) {
        if (g_user.stop_requested()) *halt = true;
        if (*halt) debug_print("halt!\n");
        return;
    }
    for (int key; (key = poll_key()) != 0;) {
        if (key == 'q' || key == 'Q') {
            *halt = true;
        } else if (key == 's' || key == 'S') {
            *skip = true;
        }
        if (*halt) debug_print("halt!\n");
        if (*skip) debug_print("skip!\n");
        if (*halt || *skip) return;
    }
}

// Opens the passive data connection, always to the control connection's peer: a reply naming
// another address could otherwise aim our connection at any host.
// The control connection's peer: the data connections go there and come only from there.
NetAddr control_peer() {
    return g_ftp.cc.peer.valid() ? g_ftp.cc.peer : g_ftp.peer_addr;
}

// Whether the next passive request is EPSV (else PASV): where FEAT offers it or PASV cannot work,
// until it is refused.
bool extended_passive() {
    return !g_ftp.epsv_refused && (g_ftp.feat.epsv || control_peer().family == AF_INET6);
}

// Only a server that answers FEAT is asked for a data connection ahead of the command it
// serves: an older one may throw away what arrives before its last reply, and the wait for an
// answer that never comes costs more than the request saves.
bool passive_ahead_possible() {
    return g_ftp.passive && g_ftp.connected && g_ftp.feat.answered && !g_ftp.passive_ahead;
}

// With more files to come, the next data connection is asked for while this one ends: the
// server reads the request as soon as it has sent its closing reply, with no wait for us.
bool ask_passive_ahead(const Xfer &x) {
    if (!passive_ahead_possible() || x.kind != DISPLAY_FULL || !x.handled ||
        *x.handled + 1 >= x.nfiles)
        return false;
    return WriteCC(extended_passive() ? "EPSV" : "PASV") == 0;
}

// Keeps the passive reply "229 Entering Extended Passive Mode (|||6446|)" (or a 227 one) for the
// next transfer. False when the reply is not of that form.
bool keep_passive_ahead(bool extended, int code, const std::string &reply) {
    NetAddr a;
    uint16_t port = 0;
    if (code != 2 || reply.compare(0, 3, extended ? "229" : "227") != 0) return false;
    if (extended ? parse_epsv_reply(reply, &port) != 0 : parse_pasv_reply(reply, &a) != 0)
        return false;
    g_ftp.passive_ahead_addr = extended ? control_peer().with_port(port) : a;
    g_ftp.passive_ahead_session = g_ftp.cc.local.port;
    g_ftp.passive_ahead = true;
    return true;
}

// Reads the closing reply of a transfer whose next data connection was asked for ahead, and the
// reply to that request. A server that answers the request first still has its closing reply
// read as such.
void read_closing_with_ahead(bool extended, int *end_code, std::string *reply) {
    ignore(SendToServer2(end_code, reply, nullptr));
    if (!g_ftp.connected) return;
    bool first = keep_passive_ahead(extended, *end_code, *reply);
    // The server holds its next reply back until the last one is acknowledged; nothing goes from
    // us now to carry that acknowledgement.
    conn_ack_now(&g_ftp.cc);
    int code = 0;
    std::string second;
    if (SendToServer2(&code, &second, nullptr) != Outcome::done) return;
    if (first) {
        *end_code = code;
        *reply = second;
    } else {
        keep_passive_ahead(extended, code, second);
    }
}

}  // namespace

bool send_passive_ahead() {
    return passive_ahead_possible() && WriteCC(extended_passive() ? "EPSV" : "PASV") == 0;
}

void read_passive_ahead() {
    int code = 0;
    std::string reply;
    if (SendToServer2(&code, &reply, nullptr) == Outcome::done)
        keep_passive_ahead(extended_passive(), code, reply);
}

namespace {

Step open_passive(SocketPair *s) {
    NetAddr named;
    // One asked for ahead serves once; should its listener be gone, the connect fails and the
    // transfer is set up afresh.
    bool ahead = g_ftp.passive_ahead && g_ftp.passive_ahead_session == g_ftp.cc.local.port;
    g_ftp.passive_ahead = false;
    if (ahead) {
        named = g_ftp.passive_ahead_addr;
    } else {
        Outcome rc = enter_passive(&named);
        if (rc != Outcome::done) return rc;
    }
    NetAddr peer = control_peer().with_port(named.port);
    if (!same_host(named, peer)) {
        cc_log("[-]PASV reply names %s; the data connection goes to the server at %s",
               addr_text(named).c_str(), addr_text(peer).c_str());
    }
    std::string why;
    if (conn_connect(&s->data, peer, network_timeout_s() * 1000, &why) != TR_OK) {
        debug_print("data connect to %s:%u failed: %s\n", addr_text(peer).c_str(), peer.port,
                    why.c_str());
        log_message(M_RESP_CANNOT_CONNECT);
        return kRestart;
    }
    return Outcome::done;
}

// Listens on the control connection's local address and tells the server with PORT.
Step open_active(SocketPair *s) {
    std::string why;
    NetAddr local = g_ftp.cc.local.valid() ? g_ftp.cc.local : g_ftp.local_addr;
    if (conn_listen(&s->listener, local, &why) != TR_OK) {
        debug_print("listen failed: %s\n", why.c_str());
        log_message(M_RESP_BIND_FAILED);
        return Outcome::failed;
    }
    debug_print("getsockname() returned %u\n", s->listener.local.port);
    int code = 0;
    // PORT cannot name an IPv6 address.
    const NetAddr &l = s->listener.local;
    std::string port = l.family == AF_INET6 ? eprt_command(l) : port_command(l);
    Outcome rc = SendToServer(&code, nullptr, "%s", port.c_str());
    if (rc != Outcome::done) return after_send_failure(rc);
    if (code != 2) return kRestart;
    return Outcome::done;
}

// Waits for the server's data connection while watching the control connection, which may
// bring a refusal (425) instead. Only the control connection's peer is accepted.
Step accept_active(SocketPair *s) {
    NetAddr peer = control_peer();
    int limit_ms =
        g_xfer.accept_timeout_ms > 0 ? g_xfer.accept_timeout_ms : network_timeout_s() * 1000;
    double deadline = now_seconds() + limit_ms / 1000.0;
    bool stopped = false;
    for (;;) {
        double left = deadline - now_seconds();
        if (left <= 0) break;
        // A reply already buffered must not hide a connection that is waiting: a quick server
        // connects, sends everything and reports the end before we look.
        bool buffered = control_has_input() || conn_pending(g_ftp.cc) > 0;
        pollfd p[2] = {{.fd = s->listener.fd, .events = POLLIN, .revents = 0},
                       {.fd = g_ftp.cc.fd, .events = POLLIN, .revents = 0}};
        int wait_ms = buffered ? 0 : int(std::min(left, 0.5) * 1000) + 1;
        int n = poll(p, g_ftp.cc.fd >= 0 ? 2 : 1, wait_ms);
        if (n < 0 && errno != EINTR) break;
        if (p[0].revents & POLLIN) {
            std::string why;
            int rc = conn_accept(&s->listener, &s->data, peer, 50, &why);
            if (rc == TR_OK) return Outcome::done;
            if (rc == TR_ERROR) break;
            continue;  // a stranger was turned away
        }
        if (buffered || (n > 0 && p[1].revents)) {
            // The server answered instead of connecting (425 and the like).
            int code = 0;
            ignore(SendToServer2(&code, nullptr, nullptr));
            if (code == 5) return Outcome::refused;
            return kRestart;
        }
        if (g_user.stop_requested()) {
            stopped = true;
            break;
        }
    }
    // The server still waits to connect or to report: start the next command on a fresh
    // connection rather than read its late reply as the answer to something else.
    close_control();
    if (stopped) return Outcome::stopped;
    return kRestart;
}

// One attempt of transfer2: set up, copy, read the closing reply. Returns a result or kRestart;
// *reached is how far into the file it got (offset + bytes moved).
Step attempt(const Xfer &x, int64_t *reached, bool *mismatch) {
    *reached = 0;
    *mismatch = false;
    if (g_core.view != VIEW_TRANSFER) g_user.tell(Notice::busy, message(M_STARTING_TRANSFER));
    // A file moved in a mode the server did not accept would arrive changed (line ends in
    // ASCII): ask once more, and without a yes there is no transfer.
    if (g_ftp.mode_refused && x.command.compare(0, 4, "LIST") != 0) {
        Outcome rc = SetTransferMode(g_ftp.mode > 0 ? g_ftp.mode : g_ftp.last_mode);
        if (rc == Outcome::refused) {
            log_message(M_RESP_TYPE_REFUSED);
            return Outcome::failed;
        }
        if (rc != Outcome::done) return after_send_failure(rc);
    }
    SocketPair s;
    Step opened = g_ftp.passive ? open_passive(&s) : open_active(&s);
    if (opened != Outcome::done) return opened;
    // The data connection belongs to this control connection. Should a command below find it
    // gone and log in again, the new session knows nothing of our PASV or PORT: drop it and set
    // the transfer up afresh rather than read another session's data.
    const uint16_t session = g_ftp.cc.local.port;
    auto session_lost = [&] {
        if (g_ftp.connected && g_ftp.cc.local.port == session) return false;
        debug_print("control connection re-established during set-up\n");
        close_control();
        return true;
    };

    // Resume decision. Line ends change length in ASCII mode, so only binary files resume.
    int64_t have = local_length(x.fd);
    int flags = x.flags | (g_ftp.mode == MODE_ASCII ? XF_FROM_ZERO : 0);
    ResumePlan plan = plan_resume(x.direction, x.command, have, g_ftp.system_type, flags);
    int code = 0;
    std::string reply;
    // A resume restarts a little before the local end; a local file no longer than that is
    // compared whole, from a transfer that starts at 0.
    const int64_t rest_at = plan.offset - plan.verify;
    if (rest_at > 0) {
        Outcome rc = SendToServer(&code, nullptr, "REST %lld", static_cast<long long>(rest_at));
        if (rc != Outcome::done) return after_send_failure(rc);
        if (session_lost()) return kRestart;
        if (code == 3) {
            g_ftp.rest_accepted = true;
        } else {
            log_message(M_RESP_REGET_ISNT_SUPPORTED);
            plan = ResumePlan{.offset = 0, .from_zero = true, .verify = 0};
        }
    }

    Outcome sent = SendToServer(&code, &reply, "%s", x.command.c_str());
    if (sent != Outcome::done) return after_send_failure(sent);
    if (session_lost()) return kRestart;
    if (code != 1) {
        // AS/400 answers 4xx for files it will not send; elsewhere 4xx is worth another try.
        if (code == 4 && g_ftp.system_type != SYS_OS400) return kRestart;
        if (code < 0) return kRestart;
        g_ftp.refusal = reply;
        return Outcome::refused;
    }

    // The server has accepted the transfer: only now may the local file be cut. A local file
    // that cannot be positioned ends the transfer through the closing reply below, so that the
    // control connection stays in step.
    bool local_error = false;
    // A file that is no longer than the offset is not cut: ext4 writes a file cut to 0 out to
    // the disk when it is closed, a wait of its own for every small file of a tree.
    // An empty file is written from its start without being positioned.
    if (x.direction == XFER_RECEIVE)
        local_error = (have > plan.offset && ftruncate(x.fd, plan.offset) != 0) ||
                      ((have != 0 || plan.offset != 0) && lseek(x.fd, plan.offset, SEEK_SET) < 0);
    else
        local_error = lseek(x.fd, 0, SEEK_SET) < 0;
    if (local_error) debug_print("cannot position the local file; errno = %d\n", errno);
    std::vector<char> tail(size_t(plan.verify));
    if (!local_error && plan.verify > 0 &&
        pread(x.fd, tail.data(), tail.size(), plan.offset - plan.verify) != ssize_t(tail.size()))
        local_error = true;
    int64_t verify_left = plan.verify;
    if (!g_ftp.passive && !local_error) {
        Step accepted = accept_active(&s);
        if (accepted != Outcome::done) {
            if (!accepted) {
                g_core.view = VIEW_CC;
                log_message(M_RESP_CONNECTION_NOT_ESTABLISHED);
            }
            return accepted;
        }
        conn_close(&s.listener);
    }
    if (g_ftp.prot_p) {
        // After the 1xx reply: some servers reset a handshake that comes before it.
        std::string why;
        if (tls_protect_data(&s.data, &why) != 0) {
            cc_log("[-]the data connection could not be protected: %s", why.c_str());
            conn_close(&s.data);
            ignore(SendToServer2(nullptr, nullptr, nullptr));
            return Outcome::failed;
        }
    }
    // Keep-alive and large buffers pay only on a connection that lasts: not for a small file.
    const int64_t expected = x.direction == XFER_SEND ? have : x.size;
    if (expected <= 0 || expected > kSmallFileBytes) {
        conn_keepalive(&s.data);
        if (g_xfer.socket_buffer > 0) conn_buffers(&s.data, g_xfer.socket_buffer);
    }
    // On a fast link the server, not we, sets the pace of an upload; it copies less slowly what
    // we wrote a moment ago than what waited in a send buffer of megabytes. Not under TLS: a
    // server that decrypts record by record would wake us for every few it takes, and on a
    // busy machine each of those wake-ups makes it wait.
    if (x.direction == XFER_SEND && g_xfer_tuning.upload_low_water > 0 && s.data.tls == nullptr)
        conn_send_low_water(&s.data, g_xfer_tuning.upload_low_water);

    TransferRecord rec{
        .size = x.size, .offset = plan.offset, .transferred = 0, .start = now_seconds()};
    const bool ascii = g_ftp.mode == MODE_ASCII;
    const size_t bs = size_t(g_xfer.block_size > 0 ? g_xfer.block_size : 32768);
    // One block for every transfer: small files must not pay for clearing a fresh one each.
    static std::vector<char> block;
    if (block.size() != bs) block.assign(bs, 0);
    std::vector<char> wire(ascii && x.direction == XFER_SEND ? 2 * bs : 0);
    const int64_t upload_size = x.direction == XFER_SEND ? local_length(x.fd) : 0;
    bool use_sendfile =
        g_xfer.use_sendfile && x.direction == XFER_SEND && !ascii && regular_file(x.fd);
    int64_t file_pos = 0;
    bool halt = local_error, skip = false, stalled = false, data_error = false;
    bool ended = false;  // the server's end of the data was read
    bool too_long = false;
    bool held_cr = false, last_cr = false;
    int64_t local_at = plan.offset;  // where the next received bytes go in the local file
    debug_print("starting transfer\n");
    // The screen is drawn whole once per command; the files after the first only update it.
    bool first_frame = x.kind == DISPLAY_MESSAGE || g_core.view != VIEW_TRANSFER;
    if (x.kind != DISPLAY_MESSAGE && first_frame) g_user.transfer_begin();
    show_progress(x, rec, first_frame);

    const int nt = network_timeout_s();
    double last = now_seconds();
    double next_ui = last + kUiInterval;
    int64_t reported_idle = 60;
    while (!halt) {
        bool active = false;
        if (x.direction == XFER_RECEIVE) {
            int64_t n = conn_read(&s.data, block.data(), bs, kWaitSliceMs);
            if (n > 0) {
                char *p = block.data();
                size_t len = size_t(n);
                if (verify_left > 0) {
                    size_t k = size_t(std::min<int64_t>(verify_left, n));
                    if (memcmp(p, tail.data() + (plan.verify - verify_left), k) != 0) {
                        *mismatch = true;
                        break;
                    }
                    verify_left -= int64_t(k);
                    p += k;
                    len -= k;
                }
                if (ascii) len = ascii_to_local(p, len, &held_cr);
                if (!write_local(x.fd, p, len)) {
                    local_error = halt = true;
                    break;
                }
                if (x.on_data) x.on_data(x.on_data_ctx, local_at, p, len);
                local_at += int64_t(len);
                rec.transferred += n - int64_t(p - block.data());
                active = true;
                if (x.max_bytes > 0 && rec.offset + rec.transferred > x.max_bytes) {
                    too_long = halt = true;
                    break;
                }
            } else if (n == TR_EOF) {
                ended = true;
                // The server's copy ended within the local one: not the same file.
                if (verify_left > 0) *mismatch = true;
                break;
            } else if (n != TR_TIMEOUT) {
                debug_print("data connection read failed; errno = %d\n", errno);
                data_error = true;
                break;
            }
        } else if (use_sendfile) {
            size_t want = kSendfileChunk;
            int64_t n = conn_sendfile(&s.data, x.fd, &file_pos, want, kWaitSliceMs);
            if (n > 0) {
                rec.transferred += n;
                active = true;
            } else if (n == 0) {
                break;
            } else if (n == TR_ERROR && rec.transferred == 0 &&
                       (errno == EINVAL || errno == ENOSYS)) {
                use_sendfile = false;
                lseek(x.fd, 0, SEEK_SET);
            } else if (n != TR_TIMEOUT) {
                data_error = true;
                break;
            }
        } else {
            ssize_t n = read(x.fd, block.data(), bs);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                debug_print("error reading the local file; errno = %d\n", errno);
                local_error = true;
                break;
            }
            if (n == 0) break;
            const char *p = block.data();
            size_t len = size_t(n);
            if (ascii) {
                len = ascii_to_network(block.data(), len, wire.data(), &last_cr);
                p = wire.data();
            }
            // A server that stops reading must not freeze the program: write in bounded
            // slices, still watching the keys and the stall rule.
            while (len > 0 && !halt && !skip && !stalled) {
                int64_t w = conn_write_some(&s.data, p, len, kWaitSliceMs);
                double t = now_seconds();
                if (w > 0) {
                    p += w;
                    len -= size_t(w);
                    last = t;
                } else if (w != TR_TIMEOUT) {
                    data_error = true;
                    break;
                }
                if (w == TR_TIMEOUT) {
                    read_keys(x, &halt, &skip);
                    int64_t limit = g_ftp.rest_accepted ? nt : 5LL * nt;
                    if (t - last > double(limit)) stalled = true;
                }
            }
            if (data_error || halt || skip || stalled) break;
            rec.transferred += n;
            active = true;
        }

        double now = now_seconds();
        if (active) last = now;
        if (now >= next_ui || !active) {
            show_progress(x, rec, false);
            read_keys(x, &halt, &skip);
            next_ui = now + kUiInterval;
            if (halt || skip) break;
        }
        int64_t idle = int64_t(now - last);
        if (idle > reported_idle) {
            debug_print("[%lld sec]", static_cast<long long>(idle));
            reported_idle = idle;
        }
        if (active) reported_idle = 60;
        int64_t limit = g_ftp.rest_accepted ? nt : 5LL * nt;
        if (now - last > double(limit)) {
            debug_print("timed out while receiving! idle %lld s, limit %lld s\n",
                        static_cast<long long>(idle), static_cast<long long>(limit));
            stalled = true;
        }
        if (stalled) break;
    }
    if (held_cr && !local_error) write_local(x.fd, "\r", 1);
    *reached = rec.offset + rec.transferred;
    debug_print("finished transfering; errno = %d\n\n", errno);
    debug_print("closing %d and %d\n", s.data.fd, s.listener.fd);
    if (ended)
        conn_close_after_end(&s.data);
    else if (x.direction == XFER_SEND && !halt && !skip && !stalled && !data_error && !local_error)
        conn_close_after_send(&s.data, nt * 1000);
    else
        conn_close(&s.data);
    conn_close(&s.listener);

    // The closing reply.
    if (stalled) {
        close_control();
        g_core.view = VIEW_CC;
        return kRestart;
    }
    int end_code = 0;
    if (halt || skip || *mismatch) {
        // No ABOR: closing the data connection makes the server give up the transfer.
        int r = control_has_input() ? 1 : conn_wait_readable(&g_ftp.cc, kCloseReplyWaitMs);
        debug_print("select() after halt/skip returns %d\n", r);
        if (r > 0) {
            ignore(SendToServer2(&end_code, nullptr, nullptr));
        } else {
            debug_print("forcing connection close: no data to read from cc\n");
            close_control();
        }
    } else {
        const bool extended = extended_passive();
        const bool ahead = ask_passive_ahead(x);
        debug_print("swallowing message about transfer ending\n");
        if (ahead)
            read_closing_with_ahead(extended, &end_code, &reply);
        else
            ignore(SendToServer2(&end_code, &reply, nullptr));
    }
    debug_print("comparing sizes: reget=%lld, trans=%lld, tsize=%lld\n",
                static_cast<long long>(rec.offset), static_cast<long long>(rec.transferred),
                static_cast<long long>(x.size));

    Outcome result;
    if (too_long) {
        cc_log("%s",
               msgf(M_RESP_TOO_LONG, x.title.c_str(), static_cast<long long>(x.max_bytes >> 20))
                   .c_str());
        return Outcome::failed;
    } else if (*mismatch) {
        cc_log("%s", msgf(M_RESP_RESUME_MISMATCH, x.title.c_str()).c_str());
        return kRestart;
    } else if (local_error) {
        cc_log("[-]%s", x.direction == XFER_RECEIVE ? "cannot write the local file"
                                                    : "cannot read the local file");
        // A full disk stops the command; a file that cannot be read fails.
        if (x.direction == XFER_SEND) return Outcome::failed;
        result = Outcome::stopped;
    } else if (halt) {
        result = Outcome::stopped;
    } else if (skip) {
        result = Outcome::skipped;
    } else if (data_error) {
        // A reset data connection: the partial file stays for a later resume.
        cc_log("%s", msgf(M_RESP_TRANSFER_ERROR, x.title.c_str()).c_str());
        return Outcome::failed;
    } else {
        bool complete;
        int64_t got = rec.offset + rec.transferred;
        if (x.direction == XFER_SEND) {
            complete = rec.transferred == upload_size;
        } else if (!x.size_exact || x.size <= 0 || ascii) {
            // A listed size is an estimate (VMS blocks, line ends, a file that changed since
            // the listing): the server's 226 at the end of the data is the measure.
            complete = true;
        } else {
            if (got > x.size) {
                cc_log("%s", msgf(M_RESP_TRANSFER_ERROR, x.title.c_str()).c_str());
                return Outcome::failed;
            }
            complete = got == x.size;
        }
        if (end_code == 2 && complete) {
            result = Outcome::done;
        } else if (end_code == 5) {
            return Outcome::failed;
        } else if (end_code == 2 || end_code == 4 || end_code < 0) {
            // Ended short or refused for now: set up again and resume.
            g_core.view = VIEW_CC;
            return kRestart;
        } else {
            return Outcome::failed;
        }
    }

    // The last frame shows the file as it ended, counted among the files handled but not
    // yet in the job's totals (the screen adds the file to them).
    if (x.handled) ++*x.handled;
    // Between the files of a command the frames keep their pace; the last one is always drawn.
    show_progress(x, rec, x.kind == DISPLAY_MESSAGE || !x.handled || *x.handled >= x.nfiles);
    if (x.totals) {
        x.totals->offset += rec.offset;
        x.totals->transferred += rec.transferred;
    }
    // The rate of this file's bytes, however short the transfer was.
    double elapsed = std::max(now_seconds() - rec.start, 1e-6);
    g_ftp.last_rate = double(rec.transferred) / elapsed;
    debug_print("at end of transfer2, halt_flag=%d, skip_flag=%d\n", halt, skip);
    return result;
}

}  // namespace

Outcome transfer2(const TransferJob &x) {
    debug_print("entered transfer2()\n");
    if (!command_line_ok(x.command)) {
        cc_log("[-]refused a command holding a line break");
        return Outcome::refused;
    }
    if (x.totals && x.totals->start == 0) x.totals->start = now_seconds();
    if (g_ftp.type_unknown && g_ftp.connected) {
        Outcome typed = SetTransferMode(g_ftp.mode > 0 ? g_ftp.mode : g_ftp.last_mode);
        if (typed != Outcome::done) return typed;
        g_ftp.type_unknown = false;
    }
    // Restarts are bounded: a server that keeps refusing ends in a failure, not a loop. Both
    // their number and their time count: once an attempt has failed, the restarts that get
    // no further may take two network time-outs in all (one of them always runs).
    int64_t best = 0;
    TransferJob job = x;
    double idle_since = -1;
    for (int idle_restarts = 0;;) {
        int64_t reached = 0;
        bool mismatch = false;
        Step rc = attempt(job, &reached, &mismatch);
        if (mismatch) {
            // The local file is another file (or the server ignored REST). Unattended, the
            // rules' overwrite applies; a person who asked for the resume keeps the file.
            if (!g_core.unattended || (job.flags & XF_FROM_ZERO)) return Outcome::failed;
            job.flags |= XF_FROM_ZERO;
            continue;
        }
        if (rc) {
            if (*rc == Outcome::done) debug_print("normal exit from transfer2()\n");
            return *rc;
        }
        // Progress means getting further into the file than any attempt before: an upload
        // starts again from 0, and a stalled server takes a few buffers' worth every time.
        idle_restarts = reached > best ? 0 : idle_restarts + 1;
        if (reached > best || idle_since < 0) idle_since = now_seconds();
        best = std::max(best, reached);
        bool too_long = now_seconds() - idle_since > 2.0 * network_timeout_s();
        if (idle_restarts > g_xfer.max_restarts || too_long) {
            cc_log("%s", msgf(M_RESP_TRANSFER_ERROR, x.title.c_str()).c_str());
            return Outcome::failed;
        }
        if (g_user.stop_requested()) return Outcome::stopped;
        debug_print("restarting transfer (%d)\n", idle_restarts);
    }
}

// EPSV names only a port, so it works over IPv6 and through address-rewriting NAT; it is
// sent where FEAT offers it or PASV cannot work, and never again once refused.
static Outcome enter_extended_passive(NetAddr *addr, bool *refused) {
    int code = 0;
    std::string reply;
    *refused = false;
    Outcome rc = SendToServer(&code, &reply, "EPSV");
    if (rc != Outcome::done) return rc;
    uint16_t port = 0;
    if (code == 2 && parse_epsv_reply(reply, &port) == 0) {
        *addr = control_peer().with_port(port);
        return Outcome::done;
    }
    if (code == 2) {
        cc_log("[-]the EPSV reply names no usable port");
        return Outcome::failed;
    }
    *refused = true;
    return Outcome::done;
}

Outcome enter_passive(NetAddr *addr) {
    const bool v6 = control_peer().family == AF_INET6;
    if (extended_passive()) {
        bool refused = false;
        Outcome rc = enter_extended_passive(addr, &refused);
        if (rc != Outcome::done || !refused) return rc;
        g_ftp.epsv_refused = true;
        cc_log("[-]EPSV refused; PASV from now on");
        if (v6) return Outcome::failed;
    }
    int code = 0;
    std::string reply;
    Outcome rc = SendToServer(&code, &reply, "PASV");
    if (rc != Outcome::done) return rc;
    if (code != 2) return Outcome::failed;
    return parse_pasv_reply(reply, addr) == 0 ? Outcome::done : Outcome::failed;
}

Outcome SetTransferMode(int mode) {
    if (mode != MODE_BINARY && mode != MODE_ASCII) engine_fatal("wrong mode in SetTransferMode");
    g_ftp.mode = mode;
    int code = 0;
    Outcome rc = SendToServer(&code, nullptr, "%s", mode == MODE_BINARY ? "TYPE I" : "TYPE A");
    if (rc != Outcome::done) return rc;
    g_ftp.mode_refused = code != 2;
    return g_ftp.mode_refused ? Outcome::refused : Outcome::done;
}

// Opens the local file of a download when no download command has installed its own check:
// an existing file is resumed, a missing one created.
static Outcome default_reget_check(const std::string &path, int64_t, time_t, int *fd, int *flags,
                                   bool *created) {
    *flags = 0;
    *created = false;
    *fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (*fd >= 0) {
        *created = true;
        return Outcome::done;
    }
    if (errno == EEXIST) *fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (*fd < 0) {
        if (g_core.unattended)
            cc_log("%s", msgf(M_RESP_CANT_OPEN, path.c_str()).c_str());
        else
            g_user.tell(Notice::warning, msgf(M_CANT_OPEN_FOR_WRITING, path.c_str()));
        return Outcome::skipped;
    }
    return Outcome::done;
}

// SIZE and MDTM where the server offers them: the exact size and time of a file to download,
// in place of what its listing line seemed to say. Binary mode only: SIZE counts the bytes
// as stored. True when the size is now exact.
static bool exact_size_and_time(const std::string &dir, const std::string &name, int64_t *size,
                                time_t *when) {
    if (g_ftp.mode != MODE_BINARY || g_ftp.system_type == SYS_VMS) return false;
    std::string path = name;
    if (!dir.empty()) {
        path = dir;
        path_append(&path, name);
    }
    int code = 0;
    std::string reply;
    int64_t n = 0;
    bool exact = false;
    if (g_ftp.feat.size && SendToServer(&code, &reply, "SIZE %s", path.c_str()) == Outcome::done &&
        parse_size_reply(reply, &n) == 0) {
        *size = n;
        exact = true;
    }
    time_t t = 0;
    if (g_ftp.feat.mdtm && g_set.preserve_timestamp &&
        SendToServer(&code, &reply, "MDTM %s", path.c_str()) == Outcome::done &&
        parse_mdtm_reply(reply, &t) == 0)
        *when = t;
    return exact;
}

// After an upload: the server's copy gets the local file's time when asked for and offered.
static void stamp_upload(const std::string &path, const std::string &remote_name) {
    struct stat st {};
    if (!g_set.preserve_timestamp || !g_ftp.feat.mfmt || stat(path.c_str(), &st) != 0) return;
    ignore(SendToServer(nullptr, nullptr, "%s", mfmt_command(st.st_mtime, remote_name).c_str()));
}

Outcome transfer_file(const FileJob &job) {
    const int direction = job.direction;
    const std::string &remote_name = job.remote_name, &remote_dir = job.remote_dir;
    const std::string &local_name = job.local_name;
    int64_t size = job.size;
    const std::tm *time = job.time;
    std::string path(job.local_dir);
    if (path.empty())
        path = std::string(local_name);
    else
        path_append(&path, local_name);

    time_t when = -1;
    if (time) {
        std::tm t = *time;
        t.tm_isdst = -1;
        when = mktime(&t);
    }
    bool size_exact = job.size_exact;
    // The exact size and time matter only where an existing local file is decided about.
    struct stat local_st {};
    bool local_exists = job.listed && lstat(path.c_str(), &local_st) == 0;
    bool need_exact = !job.listed || local_exists || errno != ENOENT;
    const time_t listed_when = when;
    if (direction == XFER_RECEIVE && need_exact &&
        exact_size_and_time(remote_dir, remote_name, &size, &when))
        size_exact = true;
    // A copy this listing stamped (to its minute, or its day for older files) is as old as the
    // server's file when the exact time lies within that minute or day.
    time_t decide_when = when;
    if (local_exists && time && listed_when != -1 && local_st.st_mtime == listed_when &&
        when > listed_when) {
        time_t span = time->tm_hour == 0 && time->tm_min == 0 ? 86400 : 60;
        if (when < listed_when + span) decide_when = listed_when;
    }
    int fd = -1, flags = 0;
    bool created = false;
    if (direction == XFER_RECEIVE) {
        RegetCheckFn check = g_xfer.reget_check ? g_xfer.reget_check : default_reget_check;
        Outcome rc = check(path, size, decide_when, &fd, &flags, &created);
        if (rc != Outcome::done) return rc;
    } else {
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            if (g_core.unattended)
                cc_log("%s", msgf(M_RESP_CANT_OPEN, path.c_str()).c_str());
            else
                g_user.tell(Notice::warning, msgf(M_CANT_OPEN_FOR_READING, path.c_str()));
            return Outcome::skipped;
        }
    }

    if (g_core.view != VIEW_TRANSFER) g_user.tell(Notice::busy, message(M_STARTING_TRANSFER));
    Outcome rc = remote_dir.empty() ? Outcome::done : set_server_dir(remote_dir);
    if (rc != Outcome::done) {
        close(fd);
        if (created) unlink(path.c_str());
        // A directory the server refuses leaves this file out; a lost connection or a stop
        // ends the command.
        return rc == Outcome::refused ? Outcome::skipped : rc;
    }
    std::string title(remote_dir);
    path_append(&title, remote_name);
    std::string command =
        (direction == XFER_RECEIVE ? "RETR " : "STOR ") + std::string(remote_name);
    TransferJob t;
    t.direction = direction;
    t.command = command;
    t.fd = fd;
    t.size = size;
    t.size_exact = size_exact;
    t.kind = DISPLAY_FULL;
    t.totals = job.totals;
    t.nfiles = job.nfiles;
    t.handled = job.handled;
    t.title = title;
    t.flags = flags;
    rc = transfer2(t);
    // The local length matters only for a failed file or one of unknown size.
    const bool need_length = (rc != Outcome::done && created) || size <= 0;
    int64_t got = need_length ? local_length(fd) : -1;

    // A file this transfer created and into which nothing arrived goes again.
    bool removed = false;
    if (rc != Outcome::done && created && got == 0) {
        close(fd);
        fd = -1;
        removed = unlink(path.c_str()) == 0;
    }
    if (g_set.preserve_timestamp && direction == XFER_RECEIVE && when != -1 && !removed) {
        debug_print("setting time: %lld\n", static_cast<long long>(when));
        timespec ts[2] = {{.tv_sec = when, .tv_nsec = 0}, {.tv_sec = when, .tv_nsec = 0}};
        if (fd < 0 || futimens(fd, ts) != 0) utimensat(AT_FDCWD, path.c_str(), ts, 0);
    }
    if (fd >= 0) close(fd);
    if (rc == Outcome::done && direction == XFER_SEND) stamp_upload(path, remote_name);
    if (rc == Outcome::done) {
        // The size moved, not the listed one: a download without a known size logs what came.
        log_file_done(size > 0 ? size : std::max<int64_t>(got, 0), g_ftp.last_rate, title);
    }
    return rc;
}

// A batch of the transfer log is written once it holds this much.
constexpr size_t kLogBatchBytes = 64 << 10;

// Writes the lines held for the transfer log in one pass; synced when a batch ends, so that
// what a command did is on disk once it has ended.
static void write_log_lines(bool sync) {
    if (g_xfer.log_pending.empty()) return;
    std::string name = g_set.log_transfers_name;
    if (name.empty()) {
        name = g_core.user_dir;
        path_append(&name, "vorn.fls");
    }
    FILE *f = open_with_retries(name, "a", 3, 200);
    // A log that cannot be opened or written (a full disk) is said, not passed over.
    bool written = f != nullptr &&
                   fwrite(g_xfer.log_pending.data(), 1, g_xfer.log_pending.size(), f) ==
                       g_xfer.log_pending.size() &&
                   fflush(f) == 0 && (!sync || fsync(fileno(f)) == 0 || errno == EINVAL);
    if (f != nullptr && fclose(f) != 0) written = false;
    g_xfer.log_pending.clear();
    if (written) return;
    if (g_core.unattended)
        cc_log("%s", msgf(M_CANT_WRITE_LOGFILE, name.c_str()).c_str());
    else
        g_user.tell(Notice::warning, msgf(M_CANT_WRITE_LOGFILE, name.c_str()));
}

void log_transfer(const char *fmt, ...) {
    if (!g_set.log_transfers) return;
    char line[4096];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    // Names come from the server: no control character reaches a file a person may cat.
    std::string text = line;
    bool ends_line = !text.empty() && text.back() == '\n';
    if (ends_line) text.pop_back();
    g_xfer.log_pending += now_string();
    g_xfer.log_pending += ' ';
    g_xfer.log_pending += sanitize_text(text);
    if (ends_line) g_xfer.log_pending += '\n';
    if (!g_xfer.log_batch || g_xfer.log_pending.size() >= kLogBatchBytes) write_log_lines(false);
}

void log_file_done(int64_t size, double rate, const std::string &title) {
    log_transfer("%8lld (%6lld B/s) - %s:%s\n", static_cast<long long>(size),
                 static_cast<long long>(rate), g_ftp.site.hostname, title.c_str());
}

void transfer_log_begin_batch() {
    g_xfer.log_batch = true;
}

void transfer_log_end_batch() {
    g_xfer.log_batch = false;
    write_log_lines(true);
}

}  // namespace vorn
