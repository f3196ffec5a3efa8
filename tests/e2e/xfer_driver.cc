// A small command-line front end to the transfer engine, for the end-to-end tests and the
// transfer benchmark: it connects to a server, logs in, moves one file (or a listing) and
// prints the transfer result. It runs without a terminal (unattended, no screen).
//
//   xfer_driver [options] get REMOTE_PATH LOCAL_FILE [SIZE]
//   xfer_driver [options] put LOCAL_FILE REMOTE_PATH
//   xfer_driver [options] list LOCAL_FILE
//   xfer_driver loopback BYTES      (the loopback TCP limit: prints "loopback BYTES SECONDS")
// options: --port N (required), --host H (127.0.0.1), --user U, --pass P, --active, --passive,
//          --ascii, --timeout SECONDS, --from-zero, --log FILE (transfer log), --key-after N:K
//          (the key K "arrives" once N bytes of the data have been moved), --sendfile (uploads
//          with sendfile), --block BYTES (the copy loop's block), --sockbuf BYTES (the data
//          connection's buffers), --low-water BYTES (unsent bytes an upload may leave waiting;
//          0: no limit), --screen (draw the transfer screen and poll the keyboard as on a
//          terminal, with the output going to /dev/null), --scheme ftps|ftpes (implicit or
//          required explicit TLS), --tls auto|require|off (the setting), --home DIR (the user
//          directory: its trusted certificates), --answer N (run as interactive, answering
//          every question with button N and printing "asked: TEXT" to stderr), --exact-size
//          (SIZE is exact, as from a SIZE reply, not an estimate from a listing)
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/core_state.h"
#include "base/user_port.h"
#include "config/messages.h"
#include "config/settings.h"
#include "ftp/control.h"
#include "ftp/site.h"
#include "ftp/transfer.h"
#include "ftp/transfer_private.h"
#include "ftp/transport.h"
#include "toolkit/keyboard.h"
#include "toolkit/platform/tty.h"
#include "toolkit/screen.h"
#include "toolkit/util.h"

using namespace vorn;

namespace {

int64_t g_key_after = -1;
bool g_armed = false;  // keys go to the transfer, not to the login before it
int g_key = 0;
std::string g_watch_path;

bool g_screen_on = false;
int g_answer = 0;

int driver_ask(int, const std::string &text, const char *) {
    fprintf(stderr, "asked: %s\n", text.c_str());
    return g_answer;
}

// The scripted key: handed over once the local file has grown (download) past the limit,
// or right away for uploads with a limit of 0.
int driver_key_poll() {
    if (g_screen_on && g_key_after < 0) return key_poll();  // the real keyboard path, silent
    if (!g_armed || g_key_after < 0 || g_key == 0) return 0;
    struct stat st {};
    if (g_key_after > 0 && (stat(g_watch_path.c_str(), &st) != 0 || st.st_size < g_key_after))
        return 0;
    int k = g_key;
    g_key = 0;
    return k;
}

// The waits that look only for Esc ask this: the scripted key when it is Esc (others stay).
bool (*g_console_stop)() = nullptr;
bool driver_stop_requested() {
    if (g_screen_on && g_key_after < 0) return g_console_stop && g_console_stop();
    return g_key == kKeyEsc && driver_key_poll() == kKeyEsc;
}

// The driver's result numbers, which the transfer tests and the benchmark read: 0 done,
// 1 lost, 2 failed, 3 skipped or refused, 4 stopped.
int result_code(Outcome o) {
    switch (o) {
        case Outcome::done:
            return 0;
        case Outcome::lost:
            return 1;
        case Outcome::failed:
            return 2;
        case Outcome::skipped:
        case Outcome::refused:
            return 3;
        case Outcome::stopped:
            return 4;
    }
    return 2;
}

Outcome from_zero_check(const std::string &path, int64_t, time_t, int *fd, int *flags,
                        bool *created) {
    *flags = XF_FROM_ZERO;
    *created = access(path.c_str(), F_OK) != 0;
    *fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    return *fd < 0 ? Outcome::skipped : Outcome::done;
}

void split_path(const std::string &p, std::string *dir, std::string *name) {
    size_t slash = p.rfind('/');
    if (slash == std::string::npos) {
        dir->clear();
        *name = p;
    } else {
        *dir = slash == 0 ? "/" : p.substr(0, slash);
        *name = p.substr(slash + 1);
    }
}

// Moves bytes from a child process to this one over a loopback TCP connection, as fast as the
// kernel allows, with the same socket buffers a data connection asks for.
int loopback(int64_t bytes) {
    Conn lc, c;
    std::string why;
    const NetAddr loopback_addr = net_addr_v4(127, 0, 0, 1, 0);
    if (conn_listen(&lc, loopback_addr, &why) != TR_OK) return 2;
    pid_t pid = fork();
    if (pid == 0) {
        Conn out;
        if (conn_connect(&out, lc.local, 5000, &why) != TR_OK) _exit(1);
        conn_buffers(&out, 4 << 20);
        std::vector<char> buf(1 << 20, 'x');
        for (int64_t left = bytes; left > 0;) {
            int64_t n =
                conn_write_some(&out, buf.data(), size_t(std::min<int64_t>(left, 1 << 20)), 5000);
            if (n <= 0) _exit(1);
            left -= n;
        }
        conn_close(&out);
        _exit(0);
    }
    if (conn_accept(&lc, &c, NetAddr{}, 5000, &why) != TR_OK) return 2;
    conn_buffers(&c, 4 << 20);
    std::vector<char> buf(1 << 20);
    double start = now_seconds();
    int64_t got = 0;
    for (;;) {
        int64_t n = conn_read(&c, buf.data(), buf.size(), 5000);
        if (n <= 0) break;
        got += n;
    }
    double secs = now_seconds() - start;
    waitpid(pid, nullptr, 0);
    printf("loopback %lld %.6f\n", static_cast<long long>(got), secs);
    return got == bytes ? 0 : 2;
}

int usage() {
    fprintf(stderr, "usage: xfer_driver [options] get|put|list ...\n");
    return 64;
}

}  // namespace

int main(int argc, char **argv) {
    std::string host = "127.0.0.1", user = "anonymous", pass = "test@example.org";
    int port = 0;
    int passive = 1;
    bool ascii = false, from_zero = false, exact = false;
    std::string scheme;
    int i = 1;
    g_set.log_transfers = 0;
    g_set.login_retry = 0;
    for (; i < argc && strncmp(argv[i], "--", 2) == 0; i++) {
        std::string o = argv[i];
        auto value = [&]() -> const char * { return i + 1 < argc ? argv[++i] : ""; };
        if (o == "--port")
            port = atoi(value());
        else if (o == "--host")
            host = value();
        else if (o == "--user")
            user = value();
        else if (o == "--pass")
            pass = value();
        else if (o == "--active")
            passive = 0;
        else if (o == "--passive")
            passive = 1;
        else if (o == "--ascii")
            ascii = true;
        else if (o == "--from-zero")
            from_zero = true;
        else if (o == "--exact-size")
            exact = true;
        else if (o == "--timeout")
            g_set.network_timeout = atoi(value());
        else if (o == "--max-restarts")
            g_xfer.max_restarts = atoi(value());
        else if (o == "--scheme")
            scheme = value();
        else if (o == "--tls")
            g_set.tls = value();
        else if (o == "--home")
            g_core.user_dir = value();
        else if (o == "--answer")
            g_answer = atoi(value());
        else if (o == "--screen")
            g_screen_on = true;
        else if (o == "--sendfile")
            g_xfer.use_sendfile = true;
        else if (o == "--block")
            g_xfer.block_size = atoi(value());
        else if (o == "--sockbuf")
            g_xfer.socket_buffer = atoi(value());
        else if (o == "--low-water")
            g_xfer_tuning.upload_low_water = atoi(value());
        else if (o == "--log") {
            g_set.log_transfers = 1;
            g_set.log_transfers_name = value();
        } else if (o == "--key-after") {
            std::string v = value();
            size_t colon = v.find(':');
            if (colon == std::string::npos) return usage();
            g_key_after = atoll(v.substr(0, colon).c_str());
            g_key = v[colon + 1] == 'E' ? kKeyEsc : v[colon + 1];
        } else
            return usage();
    }
    if (i + 1 < argc && strcmp(argv[i], "loopback") == 0) return loopback(atoll(argv[i + 1]));
    if (port == 0 || i >= argc) return usage();
    // The time-outs the engine waits with come from network-timeout.
    derive_settings(&g_set);
    std::string cmd = argv[i++];
    g_core.unattended = g_answer == 0;
    derive_settings(&g_set);  // the waits network-timeout stands for
    std::string text, why;
    if (load_file(std::string(VORN_SOURCE_DATA_DIR) + "/english.nls", &text) >= 0)
        parse_language(text, "english.nls", &why);
    g_user.key_poll = driver_key_poll;
    g_console_stop = g_user.stop_requested;
    g_user.stop_requested = driver_stop_requested;
    g_user.ask = driver_ask;
    if (from_zero) g_xfer.reget_check = from_zero_check;

    Site site{};
    init_site(&site);
    set_field(site.hostname, host);
    set_field(site.userid, user);
    set_field(site.password, pass);
    site.port = port;
    site.tls = scheme == "ftps" ? SITE_TLS_IMPLICIT : scheme == "ftpes" ? SITE_TLS_EXPLICIT : 0;
    if (Setup_site(site) != Outcome::done) {
        fprintf(stderr, "cannot resolve %s\n", host.c_str());
        return 2;
    }
    g_ftp.passive = passive != 0;
    Outcome rc = OpenControlConnection();
    if (rc != Outcome::done) {
        fprintf(stderr, "login failed: %s\n", outcome_name(rc));
        printf("result %d\n", result_code(rc));
        for (const std::string &line : g_ftp.cc_lines) fprintf(stderr, "%s\n", line.c_str());
        return 2;
    }
    if (ascii) ignore(SetTransferMode(MODE_ASCII));
    int keep_open[2] = {-1, -1};
    if (g_screen_on) {
        // A terminal of 25 x 80 that nobody reads and a keyboard on which no key comes.
        if (pipe(keep_open) != 0) return 2;
        g_tty.in_fd = keep_open[0];
        g_tty.out_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
        g_tty.forced_rows = 25;
        g_tty.forced_cols = 80;
        video_init();
        video_open();
    }

    g_armed = true;
    if (cmd == "get" && i + 1 < argc) {
        std::string rdir, rname;
        split_path(argv[i], &rdir, &rname);
        std::string local = argv[i + 1];
        int64_t size = i + 2 < argc ? atoll(argv[i + 2]) : 0;
        g_watch_path = local;
        FileJob job;
        job.direction = XFER_RECEIVE;
        job.remote_name = rname;
        job.remote_dir = rdir;
        job.local_name = local;
        job.size = size;
        job.size_exact = exact;
        rc = transfer_file(job);
    } else if (cmd == "put" && i + 1 < argc) {
        std::string rdir, rname;
        split_path(argv[i + 1], &rdir, &rname);
        FileJob job;
        job.direction = XFER_SEND;
        job.remote_name = rname;
        job.remote_dir = rdir;
        job.local_name = argv[i];
        rc = transfer_file(job);
    } else if (cmd == "list" && i < argc) {
        int fd = open(argv[i], O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) return 2;
        g_watch_path = argv[i];
        TransferJob job;
        job.command = "LIST";
        job.fd = fd;
        job.kind = DISPLAY_MESSAGE;
        rc = transfer2(job);
        close(fd);
    } else {
        return usage();
    }
    if (g_screen_on) {
        video_close();
        fprintf(stderr, "screen: %lld writes, %lld bytes\n",
                static_cast<long long>(g_tty.write_calls),
                static_cast<long long>(g_tty.bytes_written));
    }
    printf("result %d\n", result_code(rc));
    for (const std::string &line : g_ftp.cc_lines) fprintf(stderr, "%s\n", line.c_str());
    close_control();
    return result_code(rc);
}
