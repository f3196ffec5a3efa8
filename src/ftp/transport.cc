// TCP for the control and data connections, every wait bounded by poll().

#include "ftp/transport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>

namespace vorn {

// The read buffer of a protected data connection: several TLS records a read call.
constexpr int kTlsReadAhead = 256 << 10;

static int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Waits for events on fd for at most timeout_ms (restarting after signals with what is left).
// Returns the revents, 0 on time-out, -1 on error.
static int wait_fd(int fd, short events, int timeout_ms) {
    int64_t deadline = now_ms() + (timeout_ms < 0 ? 0 : timeout_ms);
    for (;;) {
        struct pollfd p = {.fd = fd, .events = events, .revents = 0};
        int64_t left = deadline - now_ms();
        if (left < 0) left = 0;
        int rc = poll(&p, 1, static_cast<int>(left));
        if (rc > 0) return p.revents;
        if (rc == 0) return 0;
        if (errno != EINTR) return -1;
    }
}

NetAddr net_addr_v4(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port) {
    NetAddr n;
    n.family = AF_INET;
    n.bytes[0] = a;
    n.bytes[1] = b;
    n.bytes[2] = c;
    n.bytes[3] = d;
    n.port = port;
    return n;
}

static size_t addr_length(int family) {
    return family == AF_INET ? 4 : family == AF_INET6 ? 16 : 0;
}

bool same_host(const NetAddr &x, const NetAddr &y) {
    return x.family == y.family && memcmp(x.bytes, y.bytes, addr_length(x.family)) == 0;
}

std::string addr_text(const NetAddr &a) {
    if (!a.valid()) return "-";
    char buf[INET6_ADDRSTRLEN] = {};
    inet_ntop(a.family, a.bytes, buf, sizeof buf);
    return buf;
}

int parse_numeric_addr(const char *text, NetAddr *out) {
    while (*text == ' ') text++;
    std::string t(text);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    NetAddr a;
    if (inet_pton(AF_INET, t.c_str(), a.bytes) == 1)
        a.family = AF_INET;
    else if (inet_pton(AF_INET6, t.c_str(), a.bytes) == 1)
        a.family = AF_INET6;
    else
        return 1;
    *out = a;
    return 0;
}

// The socket address of a; its length, 0 for no address.
static socklen_t to_sockaddr(const NetAddr &a, sockaddr_storage *ss) {
    *ss = {};
    if (a.family == AF_INET6) {
        auto *s6 = reinterpret_cast<sockaddr_in6 *>(ss);
        s6->sin6_family = AF_INET6;
        s6->sin6_port = htons(a.port);
        memcpy(&s6->sin6_addr, a.bytes, 16);
        return sizeof *s6;
    }
    auto *s4 = reinterpret_cast<sockaddr_in *>(ss);
    s4->sin_family = AF_INET;
    s4->sin_port = htons(a.port);
    memcpy(&s4->sin_addr, a.bytes, a.family == AF_INET ? 4 : 0);
    return sizeof *s4;
}

static NetAddr from_sockaddr(const sockaddr_storage &ss) {
    NetAddr a;
    if (ss.ss_family == AF_INET) {
        const auto *s4 = reinterpret_cast<const sockaddr_in *>(&ss);
        a.family = AF_INET;
        memcpy(a.bytes, &s4->sin_addr, 4);
        a.port = ntohs(s4->sin_port);
    } else if (ss.ss_family == AF_INET6) {
        const auto *s6 = reinterpret_cast<const sockaddr_in6 *>(&ss);
        a.family = AF_INET6;
        memcpy(a.bytes, &s6->sin6_addr, 16);
        a.port = ntohs(s6->sin6_port);
    }
    return a;
}

// The local (or the peer's) address of a connected or bound socket; invalid when unknown.
static NetAddr socket_address(int fd, bool peer) {
    sockaddr_storage ss = {};
    socklen_t len = sizeof ss;
    auto *sa = reinterpret_cast<sockaddr *>(&ss);
    if ((peer ? getpeername(fd, sa, &len) : getsockname(fd, sa, &len)) != 0) return NetAddr{};
    return from_sockaddr(ss);
}

static void fill_addresses(Conn *c) {
    c->local = socket_address(c->fd, false);
    c->peer = socket_address(c->fd, true);
}

static int set_nonblocking(int fd, bool on) {
    int fl = fcntl(fd, F_GETFL);
    if (fl < 0) return -1;
    return fcntl(fd, F_SETFL, on ? fl | O_NONBLOCK : fl & ~O_NONBLOCK);
}

int conn_connect(Conn *c, const NetAddr &to, int timeout_ms, std::string *why, bool (*stop)()) {
    *c = Conn{};
    if (!to.valid()) {
        if (why) *why = "no address";
        return TR_ERROR;
    }
    // Made non-blocking for the connect's bounded wait: a data connection per file makes
    // every system call of this path count.
    int fd = socket(to.family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        if (why) *why = strerror(errno);
        return TR_ERROR;
    }
    sockaddr_storage ss;
    socklen_t len = to_sockaddr(to, &ss);
    int rc = connect(fd, reinterpret_cast<sockaddr *>(&ss), len);
    if (rc != 0 && errno != EINPROGRESS) {
        if (why) *why = strerror(errno);
        close(fd);
        return TR_ERROR;
    }
    if (rc != 0) {
        // The wait goes in short slices, so that the caller's stop check is seen.
        int64_t deadline = now_ms() + (timeout_ms < 0 ? 0 : timeout_ms);
        int ev = 0;
        for (;;) {
            int64_t left = deadline - now_ms();
            if (left <= 0) break;
            ev = wait_fd(fd, POLLOUT, static_cast<int>(std::min<int64_t>(left, 250)));
            if (ev != 0) break;
            if (stop != nullptr && stop()) {
                if (why) *why = "stopped";
                close(fd);
                return TR_STOPPED;
            }
        }
        if (ev == 0) {
            if (why) *why = "connection timed out";
            close(fd);
            return TR_TIMEOUT;
        }
        int err = 0;
        socklen_t err_len = sizeof err;
        if (ev < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &err_len) != 0 || err != 0) {
            if (why) *why = strerror(err ? err : errno);
            close(fd);
            return TR_ERROR;
        }
    }
    // The socket's only status flag is O_NONBLOCK; the access mode is not changed by F_SETFL.
    if (fcntl(fd, F_SETFL, O_RDWR) != 0) {
        if (why) *why = strerror(errno);
        close(fd);
        return TR_ERROR;
    }
    c->fd = fd;
    c->peer = to;
    c->local = socket_address(fd, false);
    return TR_OK;
}

int conn_listen(Conn *c, const NetAddr &local, std::string *why) {
    *c = Conn{};
    int fd = socket(local.family == AF_INET6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (why) *why = strerror(errno);
        return TR_ERROR;
    }
    sockaddr_storage ss;
    socklen_t len = to_sockaddr(local.with_port(0), &ss);
    if (bind(fd, reinterpret_cast<sockaddr *>(&ss), len) != 0 || listen(fd, 1) != 0) {
        if (why) *why = strerror(errno);
        close(fd);
        return TR_ERROR;
    }
    c->fd = fd;
    fill_addresses(c);
    return TR_OK;
}

int conn_accept(Conn *lc, Conn *out, const NetAddr &expect_peer, int timeout_ms, std::string *why) {
    *out = Conn{};
    int64_t deadline = now_ms() + timeout_ms;
    for (;;) {
        int64_t left = deadline - now_ms();
        if (left <= 0) {
            if (why) *why = "no connection came";
            return TR_TIMEOUT;
        }
        int ev = wait_fd(lc->fd, POLLIN, static_cast<int>(left));
        if (ev == 0) continue;
        if (ev < 0) {
            if (why) *why = strerror(errno);
            return TR_ERROR;
        }
        int fd = accept4(lc->fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (why) *why = strerror(errno);
            return TR_ERROR;
        }
        Conn c;
        c.fd = fd;
        fill_addresses(&c);
        // Only the server we talk to may open the data connection.
        if (expect_peer.valid() && !same_host(c.peer, expect_peer)) {
            close(fd);
            continue;
        }
        *out = c;
        return TR_OK;
    }
}

// The one client context: the system's certificate store, TLS 1.2 or later. Verification is
// judged by the caller from the result, so that an unknown certificate can be asked about.
static SSL_CTX *tls_context() {
    static SSL_CTX *ctx = nullptr;
    if (ctx) return ctx;
    ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx) return nullptr;
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_default_verify_paths(ctx);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
    // Servers that close a data connection without close_notify are common; the closing
    // reply and the size tell whether the transfer was whole.
    SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    return ctx;
}

static std::string tls_error_text() {
    unsigned long e = ERR_get_error();
    char buf[256] = "TLS handshake failed";
    if (e != 0) ERR_error_string_n(e, buf, sizeof buf);
    ERR_clear_error();
    return buf;
}

// One TLS read, write or handshake step, repeated while it wants the socket ready.
// op: 0 handshake, 1 read, 2 write. Returns > 0 bytes (1 for the handshake), TR_EOF, TR_ERROR
// or TR_TIMEOUT.
static int64_t tls_op(Conn *c, int op, void *buf, size_t n, int timeout_ms) {
    int64_t deadline = now_ms() + (timeout_ms < 0 ? 0 : timeout_ms);
    int len = static_cast<int>(std::min<size_t>(n, INT_MAX));
    for (;;) {
        ERR_clear_error();
        int r = op == 0   ? SSL_connect(c->tls)
                : op == 1 ? SSL_read(c->tls, buf, len)
                          : SSL_write(c->tls, buf, len);
        if (r > 0) return r;
        int e = SSL_get_error(c->tls, r);
        short ev = 0;
        if (e == SSL_ERROR_WANT_READ)
            ev = POLLIN;
        else if (e == SSL_ERROR_WANT_WRITE)
            ev = POLLOUT;
        else if (e == SSL_ERROR_ZERO_RETURN)
            return op == 1 ? TR_EOF : TR_ERROR;
        else if (e == SSL_ERROR_SYSCALL && errno == EINTR)
            continue;
        else
            return TR_ERROR;
        int64_t left = deadline - now_ms();
        if (left <= 0) return TR_TIMEOUT;
        int got = wait_fd(c->fd, ev, static_cast<int>(left));
        if (got == 0) return TR_TIMEOUT;
        if (got < 0) return TR_ERROR;
    }
}

int conn_tls_start(Conn *c, const char *host, const Conn *resume_from, int timeout_ms,
                   TlsPeer *peer, std::string *why) {
    *peer = TlsPeer{};
    SSL_CTX *ctx = tls_context();
    SSL *ssl = ctx ? SSL_new(ctx) : nullptr;
    if (!ssl || c->fd < 0 || SSL_set_fd(ssl, c->fd) != 1) {
        if (why) *why = tls_error_text();
        if (ssl) SSL_free(ssl);
        return TR_ERROR;
    }
    X509_VERIFY_PARAM *param = SSL_get0_param(ssl);
    NetAddr numeric;
    if (parse_numeric_addr(host, &numeric) == 0) {
        X509_VERIFY_PARAM_set1_ip_asc(param, host);
    } else {
        SSL_set_tlsext_host_name(ssl, host);
        X509_VERIFY_PARAM_set1_host(param, host, 0);
    }
    if (resume_from && resume_from->tls) {
        SSL_SESSION *sess = SSL_get1_session(resume_from->tls);
        if (sess) {
            SSL_set_session(ssl, sess);
            SSL_SESSION_free(sess);
        }
    }
    if (resume_from) {
        // A data connection carries bulk bytes: reading ahead takes several records per read
        // call instead of two calls (header, body) for each record of 16 KiB.
        SSL_set_read_ahead(ssl, 1);
        SSL_set_default_read_buffer_len(ssl, kTlsReadAhead);
    }
    if (!c->nonblocking && set_nonblocking(c->fd, true) == 0) c->nonblocking = true;
    c->tls = ssl;
    int64_t rc = tls_op(c, 0, nullptr, 0, timeout_ms);
    if (rc <= 0) {
        if (why) *why = rc == TR_TIMEOUT ? "TLS handshake timed out" : tls_error_text();
        SSL_free(ssl);
        c->tls = nullptr;
        return rc == TR_TIMEOUT ? TR_TIMEOUT : TR_ERROR;
    }
    long result = SSL_get_verify_result(ssl);
    peer->verified = result == X509_V_OK;
    if (!peer->verified) peer->problem = X509_verify_cert_error_string(result);
    X509 *cert = SSL_get1_peer_certificate(ssl);
    if (cert) {
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int md_len = 0;
        if (X509_digest(cert, EVP_sha256(), md, &md_len) == 1) {
            static const char kHex[] = "0123456789ABCDEF";
            for (unsigned i = 0; i < md_len; i++) {
                if (i) peer->fingerprint += ':';
                peer->fingerprint += kHex[md[i] >> 4];
                peer->fingerprint += kHex[md[i] & 15];
            }
        }
        X509_free(cert);
    } else {
        peer->verified = false;
        peer->problem = "no certificate";
    }
    return TR_OK;
}

bool conn_tls_resumed(const Conn &c) {
    return c.tls && SSL_session_reused(c.tls) == 1;
}

int conn_pending(const Conn &c) {
    if (!c.tls) return 0;
    // Bytes read ahead but not yet decrypted count too: the socket may hold nothing more.
    return SSL_pending(c.tls) > 0 ? SSL_pending(c.tls) : SSL_has_pending(c.tls);
}

int64_t conn_read(Conn *c, void *buf, size_t n, int timeout_ms) {
    if (c->fd < 0) return TR_ERROR;
    if (c->tls) {
        int64_t got = tls_op(c, 1, buf, n, timeout_ms);
        // One record is 16 KiB at most: take what has already arrived as well, so the caller
        // writes its file in large pieces.
        char *p = static_cast<char *>(buf);
        while (got > 0 && size_t(got) < n) {
            int64_t more = tls_op(c, 1, p + got, n - size_t(got), 0);
            if (more <= 0) break;
            got += more;
        }
        return got;
    }
    for (;;) {
        int ev = wait_fd(c->fd, POLLIN, timeout_ms);
        if (ev == 0) return TR_TIMEOUT;
        if (ev < 0) return TR_ERROR;
        ssize_t got = recv(c->fd, buf, n, 0);
        if (got > 0) return got;
        if (got == 0) return TR_EOF;
        if (errno == EINTR || errno == EAGAIN) continue;
        return TR_ERROR;
    }
}

int conn_write(Conn *c, const void *buf, size_t n, int timeout_ms) {
    if (c->fd < 0) return TR_ERROR;
    const char *p = static_cast<const char *>(buf);
    while (n > 0) {
        int64_t put = conn_write_some(c, p, n, timeout_ms);
        if (put < 0) return static_cast<int>(put);
        p += put;
        n -= static_cast<size_t>(put);
    }
    return TR_OK;
}

int64_t conn_write_some(Conn *c, const void *buf, size_t n, int timeout_ms) {
    if (c->fd < 0) return TR_ERROR;
    if (c->tls) return tls_op(c, 2, const_cast<void *>(buf), n, timeout_ms);
    for (;;) {
        ssize_t put = send(c->fd, buf, n, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (put > 0) return put;
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            int ev = wait_fd(c->fd, POLLOUT, timeout_ms);
            if (ev == 0) return TR_TIMEOUT;
            if (ev < 0 || (ev & (POLLERR | POLLNVAL))) return TR_ERROR;
            continue;
        }
        return TR_ERROR;
    }
}

int64_t conn_sendfile(Conn *c, int fd, int64_t *offset, size_t n, int timeout_ms) {
    if (c->fd < 0) return TR_ERROR;
    if (c->tls) {
        errno = ENOSYS;  // the bytes must pass through the TLS session
        return TR_ERROR;
    }
    // sendfile has no per-call "don't wait" flag: the socket stays non-blocking from the first
    // call on (the other calls here never rely on blocking), and poll() only runs once the
    // connection is full, so a slice costs one call and a stalled peer holds it no longer than
    // the wait.
    if (!c->nonblocking) {
        if (set_nonblocking(c->fd, true) != 0) return TR_ERROR;
        c->nonblocking = true;
    }
    for (;;) {
        off_t off = static_cast<off_t>(*offset);
        ssize_t put = sendfile(c->fd, fd, &off, n);
        if (put >= 0) {
            *offset = off;
            return put;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return TR_ERROR;
        int ev = wait_fd(c->fd, POLLOUT, timeout_ms);
        if (ev == 0) return TR_TIMEOUT;
        if (ev < 0 || (ev & (POLLERR | POLLNVAL))) return TR_ERROR;
    }
}

void conn_buffers(Conn *c, int bytes) {
    if (c->fd < 0) return;
    setsockopt(c->fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
    setsockopt(c->fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

void conn_send_low_water(Conn *c, int bytes) {
    if (c->fd >= 0) setsockopt(c->fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &bytes, sizeof bytes);
}

int conn_wait_readable(Conn *c, int timeout_ms) {
    if (c->fd < 0) return TR_ERROR;
    if (conn_pending(*c) > 0) return 1;
    int ev = wait_fd(c->fd, POLLIN, timeout_ms);
    if (ev < 0) return TR_ERROR;
    return ev != 0 ? 1 : 0;
}

void conn_ack_now(Conn *c) {
    int on = 1;
    if (c->fd >= 0) setsockopt(c->fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

void conn_keepalive(Conn *c) {
    int on = 1;
    if (c->fd >= 0) setsockopt(c->fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
}

// One close_notify, not waited for (the peer's answer changes nothing here), the session
// freed and our side shut for writing.
static void tls_say_goodbye(Conn *c) {
    ERR_clear_error();
    SSL_shutdown(c->tls);
    SSL_free(c->tls);
    ERR_clear_error();
    c->tls = nullptr;
    if (c->fd >= 0) shutdown(c->fd, SHUT_WR);
}

void conn_close(Conn *c) {
    if (c->tls) {
        // Bytes the peer sent unread (session tickets of an upload's connection) are taken
        // first, else closing resets the connection and the peer may lose the end of the data.
        tls_say_goodbye(c);
        if (c->fd >= 0) {
            char sink[4096];
            for (int i = 0; i < 256 && recv(c->fd, sink, sizeof sink, MSG_DONTWAIT) > 0; i++) {
            }
        }
    }
    if (c->fd >= 0) close(c->fd);
    *c = Conn{};
}

void conn_close_after_end(Conn *c) {
    if (!c->tls && c->fd >= 0) {
        linger now{.l_onoff = 1, .l_linger = 0};
        setsockopt(c->fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    }
    conn_close(c);
}

void conn_close_after_send(Conn *c, int timeout_ms) {
    if (c->tls && c->fd >= 0) {
        tls_say_goodbye(c);
        // On a slow link the peer may take long to read what is buffered: the time limit
        // counts from the last time it took some. What the peer sends is no progress, so a
        // peer that never stops sending is left when the limit is up.
        int64_t deadline = now_ms() + (timeout_ms < 0 ? 0 : timeout_ms);
        int unsent = INT_MAX;
        char sink[4096];
        for (;;) {
            ssize_t n = recv(c->fd, sink, sizeof sink, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                break;
            int queued = 0;
            if (ioctl(c->fd, SIOCOUTQ, &queued) == 0 && queued < unsent) {
                unsent = queued;
                deadline = now_ms() + (timeout_ms < 0 ? 0 : timeout_ms);
            }
            int64_t left = deadline - now_ms();
            if (left <= 0) break;
            if (n < 0 && wait_fd(c->fd, POLLIN, static_cast<int>(std::min<int64_t>(left, 250))) < 0)
                break;
        }
    }
    conn_close(c);
}

void conn_abandon(Conn *c) {
    // SSL_free sends nothing; SSL_shutdown and shutdown() would end the session for the other
    // process that shares the socket.
    if (c->tls) SSL_free(c->tls);
    ERR_clear_error();
    if (c->fd >= 0) close(c->fd);
    *c = Conn{};
}

}  // namespace vorn
