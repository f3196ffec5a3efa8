// The byte transport under the control and data connections: the address type, connect,
// listen and accept, bounded reads and writes, TLS, close. TCP over IPv4 or IPv6; every byte goes
// through conn_read, conn_write_some and conn_sendfile, the one place a TLS session sits.
// Every wait takes a time-out in milliseconds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct ssl_st;

namespace vorn {

// An IPv4 or IPv6 address with a port. The bytes are in network order (IPv4 in the first
// four); family 0 is no address.
struct NetAddr {
    int family = 0;  // AF_INET, AF_INET6 or 0
    uint8_t bytes[16] = {};
    uint16_t port = 0;

    bool valid() const { return family != 0; }
    NetAddr with_port(uint16_t p) const {
        NetAddr a = *this;
        a.port = p;
        return a;
    }
};

// The IPv4 address a.b.c.d (network order as written) with a port.
NetAddr net_addr_v4(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port);
// Whether two addresses name the same host (ports aside).
bool same_host(const NetAddr &x, const NetAddr &y);
// The host as text: "127.0.0.1", "::1"; "-" for no address.
std::string addr_text(const NetAddr &a);
// Reads a numeric address strictly ("1.2.3.4", "::1"; not "1.2.3.4.5" or "300.1.1.1"),
// blanks around it allowed. Returns 0, or 1 when it is not one.
int parse_numeric_addr(const char *text, NetAddr *out);

// One open transport endpoint. Plain data: whoever opened it closes it with conn_close.
struct Conn {
    int fd = -1;
    NetAddr local;
    NetAddr peer;
    bool nonblocking = false;  // switched on by conn_sendfile and by TLS
    ssl_st *tls = nullptr;     // the TLS session once conn_tls_start succeeded
};

// What a TLS handshake learnt about the server's certificate.
struct TlsPeer {
    bool verified = false;    // it chains to the system's store and names the host
    std::string problem;      // why it is not verified ("self-signed certificate")
    std::string fingerprint;  // SHA-256 of the certificate: "AB:CD:..." (95 characters)
};

// Runs a TLS client handshake on the open connection c for host (a name or a numeric address,
// which the certificate must name), resuming the session of resume_from when given (the data
// connections of a protected control connection). Fills *peer; TR_OK, else TR_ERROR or
// TR_TIMEOUT with *why set and c unchanged but for its blocking state.
int conn_tls_start(Conn *c, const char *host, const Conn *resume_from, int timeout_ms,
                   TlsPeer *peer, std::string *why);

// Whether the handshake of c resumed the session it was given.
bool conn_tls_resumed(const Conn &c);

// Decrypted bytes already waiting in the TLS session of c (0 without TLS).
int conn_pending(const Conn &c);

// Results of the transport calls that can wait.
enum TransportResult {
    TR_OK = 0,
    TR_ERROR = -1,    // the connection failed or was reset; errno tells why
    TR_TIMEOUT = -2,  // the wait ran out
    TR_EOF = -3,      // the peer closed its side
    TR_STOPPED = -4,  // the caller's stop check said so during the wait
};

// Connects to the address, waiting at most timeout_ms; stop (may be null) is asked a few times
// a second during the wait. Fills c (with both addresses) and returns TR_OK, else TR_ERROR,
// TR_TIMEOUT or TR_STOPPED with *why set.
int conn_connect(Conn *c, const NetAddr &to, int timeout_ms, std::string *why,
                 bool (*stop)() = nullptr);

// Opens a listening socket on the host of local (no address: any IPv4 address) with a port of
// the system's choice.
int conn_listen(Conn *c, const NetAddr &local, std::string *why);

// Accepts one connection on the listening socket lc, waiting at most timeout_ms.
// A connection from a host other than expect_peer (when valid) is refused and the wait goes on.
int conn_accept(Conn *lc, Conn *out, const NetAddr &expect_peer, int timeout_ms, std::string *why);

// Reads up to n bytes, waiting at most timeout_ms for the first one.
// Returns the number of bytes read (> 0), or TR_EOF, TR_ERROR, TR_TIMEOUT.
int64_t conn_read(Conn *c, void *buf, size_t n, int timeout_ms);

// Writes all n bytes, waiting at most timeout_ms whenever the connection cannot take more.
// Returns TR_OK, TR_ERROR or TR_TIMEOUT. Never raises SIGPIPE.
int conn_write(Conn *c, const void *buf, size_t n, int timeout_ms);

// Writes at most n bytes, waiting at most timeout_ms until the connection can take some.
// Returns the number written (> 0), TR_TIMEOUT or TR_ERROR. Never raises SIGPIPE.
int64_t conn_write_some(Conn *c, const void *buf, size_t n, int timeout_ms);

// Sends at most n bytes of the file fd from *offset (advanced) without copying them through user
// space, waiting at most timeout_ms until the connection can take some. Returns the number sent
// (> 0), 0 at the end of the file, TR_TIMEOUT, or TR_ERROR; errno EINVAL or ENOSYS means this
// file or transport cannot be sent this way (use conn_write_some); always so under TLS.
int64_t conn_sendfile(Conn *c, int fd, int64_t *offset, size_t n, int timeout_ms);

// Asks for socket buffers of the given size in bytes for a bulk data connection.
void conn_buffers(Conn *c, int bytes);

// Lets the connection take more only while fewer than `bytes` written bytes wait to be sent, so
// that what the peer reads next was written recently (still in the processor's caches) however
// large the send buffer is.
void conn_send_low_water(Conn *c, int bytes);

// Waits at most timeout_ms until the connection can be read: 1 readable (or closed), 0 not,
// TR_ERROR.
int conn_wait_readable(Conn *c, int timeout_ms);

// Switches the keep-alive option on.
void conn_keepalive(Conn *c);

// Acknowledges what has arrived at once instead of with the next bytes sent: a peer that holds
// back a small reply until its last one is acknowledged (Nagle) sends it now.
void conn_ack_now(Conn *c);

// Closes the endpoint (if open; a TLS session says so to the peer first) and marks it closed.
void conn_close(Conn *c);

// Closes a plain connection whose peer has already closed its side and sent everything (its
// end was read) with a reset instead of a FIN: the peer then keeps no TIME_WAIT entry, of which
// a tree of small files would leave thousands on the server's ports. TLS sessions close as
// conn_close does.
void conn_close_after_end(Conn *c);

// Closes a connection that sent data (an upload) once the peer has read all of it: a TLS
// session says so, our side is shut for writing, and what the peer sends until it closes its
// side is read and dropped, for at most timeout_ms. Closed at once, a TLS upload could still
// hold megabytes in our send buffer, and anything the peer sent after that (its session
// tickets, its own close_notify) would be answered with a reset that throws them away while
// the peer takes the end of its stream for the end of the file. Plain connections close as
// conn_close does.
void conn_close_after_send(Conn *c, int timeout_ms);

// Forgets an endpoint that another process shares (a copy made by fork): closes this process's
// descriptor and frees its TLS state without a word to the peer, so the other copy goes on.
void conn_abandon(Conn *c);

}  // namespace vorn
