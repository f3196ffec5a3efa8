// TCP for the control and data connections, every wait bounded by poll().

#include "ftp/transport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

namespace vorn {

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

static void fill_addresses(Conn *c) {
    sockaddr_storage ss = {};
    socklen_t len = sizeof ss;
    if (getsockname(c->fd, reinterpret_cast<sockaddr *>(&ss), &len) == 0)
        c->local = from_sockaddr(ss);
    len = sizeof ss;
    ss = {};
    if (getpeername(c->fd, reinterpret_cast<sockaddr *>(&ss), &len) == 0)
        c->peer = from_sockaddr(ss);
}

static int set_nonblocking(int fd, bool on) {
    int fl = fcntl(fd, F_GETFL);
    if (fl < 0) return -1;
    return fcntl(fd, F_SETFL, on ? fl | O_NONBLOCK : fl & ~O_NONBLOCK);
}

int conn_connect(Conn *c, const NetAddr &to, int timeout_ms, std::string *why) {
    *c = Conn{};
    if (!to.valid()) {
        if (why) *why = "no address";
        return TR_ERROR;
    }
    int fd = socket(to.family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (why) *why = strerror(errno);
        return TR_ERROR;
    }
    sockaddr_storage ss;
    socklen_t len = to_sockaddr(to, &ss);
    set_nonblocking(fd, true);
    int rc = connect(fd, reinterpret_cast<sockaddr *>(&ss), len);
    if (rc != 0 && errno != EINPROGRESS) {
        if (why) *why = strerror(errno);
        close(fd);
        return TR_ERROR;
    }
    if (rc != 0) {
        int ev = wait_fd(fd, POLLOUT, timeout_ms);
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
    set_nonblocking(fd, false);
    c->fd = fd;
    fill_addresses(c);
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

int64_t conn_read(Conn *c, void *buf, size_t n, int timeout_ms) {
    if (c->fd < 0) return TR_ERROR;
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
    int ev = wait_fd(c->fd, POLLIN, timeout_ms);
    if (ev < 0) return TR_ERROR;
    return ev != 0 ? 1 : 0;
}

void conn_keepalive(Conn *c) {
    int on = 1;
    if (c->fd >= 0) setsockopt(c->fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
}

void conn_close(Conn *c) {
    if (c->fd >= 0) close(c->fd);
    *c = Conn{};
}

}  // namespace vorn
