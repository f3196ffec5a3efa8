// The byte transport: every wait ends, and only the expected peer may open a data connection.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "ftp/transport.h"

namespace vorn {
namespace {

const NetAddr kLoopback = net_addr_v4(127, 0, 0, 1, 0);

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// A connected pair on loopback: a (the connecting side) and b (the accepted side).
void connected_pair(Conn *a, Conn *b) {
    Conn l;
    std::string why;
    ASSERT_EQ(conn_listen(&l, kLoopback, &why), TR_OK) << why;
    ASSERT_EQ(conn_connect(a, l.local, 1000, &why), TR_OK) << why;
    ASSERT_EQ(conn_accept(&l, b, kLoopback, 1000, &why), TR_OK) << why;
    EXPECT_TRUE(same_host(a->peer, kLoopback));
    EXPECT_EQ(addr_text(a->peer), "127.0.0.1");
    EXPECT_EQ(b->peer.port, a->local.port);
    conn_close(&l);
}

TEST(Transport, ReadsEndByTimeOutOrEndOfData) {
    Conn a, b;
    connected_pair(&a, &b);
    char buf[16];
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(conn_read(&a, buf, sizeof buf, 200), TR_TIMEOUT);
    EXPECT_LT(seconds_since(t0), 2.0);
    ASSERT_EQ(conn_write(&b, "hi", 2, 1000), TR_OK);
    EXPECT_EQ(conn_read(&a, buf, sizeof buf, 1000), 2);
    conn_close(&b);
    EXPECT_EQ(conn_read(&a, buf, sizeof buf, 1000), TR_EOF);
    conn_close(&a);
    EXPECT_EQ(a.fd, -1);
    EXPECT_EQ(conn_read(&a, buf, sizeof buf, 10), TR_ERROR);
}

TEST(Transport, WritesToAPeerThatReadsNothingEndByTimeOut) {
    Conn a, b;
    connected_pair(&a, &b);
    std::vector<char> big(64 << 20);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(conn_write(&a, big.data(), big.size(), 200), TR_TIMEOUT);
    EXPECT_LT(seconds_since(t0), 5.0);
    conn_close(&a);
    conn_close(&b);
}

// A file of n pseudo-random bytes, opened for reading and already unlinked.
int scratch_file(std::vector<char> *bytes, size_t n) {
    char name[] = "/tmp/vorn-transport-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) return -1;
    unlink(name);
    bytes->resize(n);
    uint32_t x = 12345;
    for (char &c : *bytes) c = char((x = x * 1103515245 + 12345) >> 16);
    if (write(fd, bytes->data(), n) != ssize_t(n)) return -1;
    return fd;
}

// Whole slices go out in one call each; with a peer that stops reading, the call still ends by
// the wait given, and a small low-water mark changes nothing of what arrives.
TEST(Transport, SendfileMovesTheFileAndItsWaitsEnd) {
    Conn a, b;
    connected_pair(&a, &b);
    conn_buffers(&a, 1 << 20);
    conn_send_low_water(&a, 64 << 10);
    std::vector<char> want;
    int fd = scratch_file(&want, 3 << 20);
    ASSERT_GE(fd, 0);
    int64_t off = 0;
    std::vector<char> got;
    std::vector<char> buf(1 << 16);
    while (got.size() < want.size()) {
        if (off < int64_t(want.size())) {
            int64_t n = conn_sendfile(&a, fd, &off, 1 << 20, 0);
            ASSERT_TRUE(n > 0 || n == TR_TIMEOUT) << n;
        }
        int64_t r = conn_read(&b, buf.data(), buf.size(), 1000);
        ASSERT_GT(r, 0);
        got.insert(got.end(), buf.begin(), buf.begin() + r);
    }
    EXPECT_TRUE(got == want);
    EXPECT_EQ(conn_sendfile(&a, fd, &off, 1 << 20, 100), 0);  // the end of the file

    // b reads no more: the buffers fill and the next call ends by its wait.
    off = 0;
    int64_t n = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 200 && n != TR_TIMEOUT; i++) {
        n = conn_sendfile(&a, fd, &off, 1 << 20, 200);
        if (off >= int64_t(want.size())) off = 0;
    }
    EXPECT_EQ(n, TR_TIMEOUT);
    EXPECT_LT(seconds_since(t0), 5.0);
    close(fd);
    conn_close(&a);
    conn_close(&b);
}

int g_stop_calls = 0;
bool stop_on_second_call() {
    return ++g_stop_calls >= 2;
}

// A server whose queue is full answers no SYN: the connect waits, and the stop check ends it.
TEST(Transport, AStopCheckEndsAConnectThatGetsNoAnswer) {
    int l = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(l, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(l, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    ASSERT_EQ(listen(l, 0), 0);
    socklen_t len = sizeof a;
    ASSERT_EQ(getsockname(l, reinterpret_cast<sockaddr *>(&a), &len), 0);
    NetAddr to = net_addr_v4(127, 0, 0, 1, ntohs(a.sin_port));
    // Fill the queue: these connects are never accepted.
    std::vector<Conn> queued(4);
    std::string why;
    for (Conn &q : queued) conn_connect(&q, to, 300, &why);
    Conn c;
    g_stop_calls = 0;
    auto start = std::chrono::steady_clock::now();
    int rc = conn_connect(&c, to, 60000, &why, stop_on_second_call);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (Conn &q : queued) conn_close(&q);
    close(l);
    if (rc == TR_OK) GTEST_SKIP() << "this kernel accepted the connection anyway";
    EXPECT_EQ(rc, TR_STOPPED) << why;
    EXPECT_LT(took, 5.0);
    EXPECT_EQ(c.fd, -1);
}

TEST(Transport, ConnectingToANonListeningPortFails) {
    Conn l, c;
    std::string why;
    ASSERT_EQ(conn_listen(&l, kLoopback, &why), TR_OK);
    uint16_t port = l.local.port;
    conn_close(&l);
    EXPECT_EQ(conn_connect(&c, kLoopback.with_port(port), 1000, &why), TR_ERROR);
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(c.fd, -1);
}

TEST(Transport, AcceptTakesOnlyTheExpectedPeer) {
    Conn l, a, b;
    std::string why;
    ASSERT_EQ(conn_listen(&l, kLoopback, &why), TR_OK);
    ASSERT_EQ(conn_connect(&a, l.local, 1000, &why), TR_OK);
    // The connection comes from 127.0.0.1; waiting for 127.0.0.2 refuses it and times out.
    EXPECT_EQ(conn_accept(&l, &b, net_addr_v4(127, 0, 0, 2, 0), 300, &why), TR_TIMEOUT);
    EXPECT_EQ(b.fd, -1);
    char buf[4];
    EXPECT_EQ(conn_read(&a, buf, sizeof buf, 1000), TR_EOF);  // it was closed
    conn_close(&a);
    conn_close(&l);
}

}  // namespace
}  // namespace vorn
