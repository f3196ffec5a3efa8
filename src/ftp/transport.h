// The byte transport under the control and data connections: connect, listen and accept,
// bounded reads and writes, close. TCP over IPv4 today; TLS or IPv6 can come in here later
// without touching the protocol code above it. Every wait takes a time-out in milliseconds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vorn {

// One open transport endpoint. Plain data: whoever opened it closes it with conn_close.
struct Conn {
    int fd = -1;
    uint32_t local_ip = 0;  // network byte order
    uint16_t local_port = 0;
    uint32_t peer_ip = 0;  // network byte order
    uint16_t peer_port = 0;
    bool nonblocking = false;  // switched on by conn_sendfile
};

// Results of the transport calls that can wait.
enum TransportResult {
    TR_OK = 0,
    TR_ERROR = -1,    // the connection failed or was reset; errno tells why
    TR_TIMEOUT = -2,  // the wait ran out
    TR_EOF = -3,      // the peer closed its side
};

// Connects to ip:port (ip in network byte order), waiting at most timeout_ms.
// Fills c (with both addresses) and returns TR_OK, else TR_ERROR or TR_TIMEOUT with *why set.
int conn_connect(Conn *c, uint32_t ip, uint16_t port, int timeout_ms, std::string *why);

// Opens a listening socket on local_ip (network order; 0 = any) with a port of the system's choice.
int conn_listen(Conn *c, uint32_t local_ip, std::string *why);

// Accepts one connection on the listening socket lc, waiting at most timeout_ms.
// A connection from an address other than expect_peer (when not 0) is refused and the wait goes on.
int conn_accept(Conn *lc, Conn *out, uint32_t expect_peer, int timeout_ms, std::string *why);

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
// file or transport cannot be sent this way (use conn_write_some).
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

// Closes the endpoint (if open) and marks it closed.
void conn_close(Conn *c);

// Dotted text of an address in network byte order: "127.0.0.1".
std::string ip_to_text(uint32_t ip);

}  // namespace vorn
