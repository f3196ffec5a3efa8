// The machine's raw limit for one TCP stream over loopback, for the benchmark scripts:
//
//   tcp_blast SOURCE DEST
//
// A child sends SOURCE with sendfile(2) to a socket on 127.0.0.1; this process reads the stream
// in 1 MiB reads and writes it into DEST (a file, or /dev/null). Prints "bytes seconds", timed
// from before the connection to DEST closed: no FTP client can move the file faster.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

double now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The child: the whole file into a connection to port, by sendfile. Returns the exit status.
int send_all(const char *source, int port) {
    int in = open(source, O_RDONLY);
    struct stat st {};
    if (in < 0 || fstat(in, &st) != 0) return 2;
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s < 0 || connect(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) return 3;
    off_t off = 0;
    while (off < st.st_size) {
        ssize_t n = sendfile(s, in, &off, size_t(st.st_size - off));
        if (n <= 0) return 4;
    }
    close(s);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: tcp_blast SOURCE DEST\n");
        return 64;
    }
    int l = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (l < 0 || bind(l, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        listen(l, 1) != 0 || getsockname(l, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        perror("listen");
        return 1;
    }
    int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) {
        perror(argv[2]);
        return 1;
    }
    double start = now();
    pid_t child = fork();
    if (child == 0) _exit(send_all(argv[1], ntohs(addr.sin_port)));
    int s = accept(l, nullptr, nullptr);
    std::vector<char> buf(1 << 20);
    int64_t total = 0;
    ssize_t n;
    while (s >= 0 && (n = read(s, buf.data(), buf.size())) > 0) {
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(out, buf.data() + done, size_t(n - done));
            if (w <= 0) {
                perror("write");
                return 1;
            }
            done += w;
        }
        total += n;
    }
    close(out);
    double secs = now() - start;
    int status = 0;
    waitpid(child, &status, 0);
    if (s < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "tcp_blast: the sender failed (status %d)\n", status);
        return 1;
    }
    printf("%lld %.6f\n", (long long)total, secs);
    return 0;
}
