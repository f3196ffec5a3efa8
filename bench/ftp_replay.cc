// The sequential floor of the tree benchmark: a minimal FTP client on one connection that
// logs in once and sends a given list of commands, one after the other, as fast as the server
// answers them:
//
//   ftp_replay PORT COMMANDS OUT_DIR
//
// COMMANDS holds one command a line, as the server logged them for a run of vorn, e.g.
//   CWD /tree/d00
//   EPSV
//   RETR f000.bin
// EPSV and PASV open the data connection of the next RETR or LIST; a RETR writes the file to
// OUT_DIR followed by the remote directory the CWDs made current; a listing is read and dropped.
// USER is answered with an anonymous login; QUIT ends the list. Exits 0 when every transfer,
// listing and CWD succeeded (other refusals, such as AUTH on a server without TLS, are taken as
// vorn takes them); otherwise prints the command and the reply and exits 1.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int g_control = -1;
std::string g_pending;  // bytes of the control connection read but not yet used

int connect_local(int port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s >= 0 && connect(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0) return s;
    if (s >= 0) close(s);
    return -1;
}

bool read_line(std::string *line) {
    for (;;) {
        size_t nl = g_pending.find('\n');
        if (nl != std::string::npos) {
            *line = g_pending.substr(0, nl + 1);
            g_pending.erase(0, nl + 1);
            return true;
        }
        char buf[4096];
        ssize_t n = read(g_control, buf, sizeof buf);
        if (n <= 0) return false;
        g_pending.append(buf, size_t(n));
    }
}

// One reply, the lines of a multi-line reply joined ("211-Features:" ... "211 End").
// Returns the reply code, or -1 when the connection was lost.
int read_reply(std::string *reply) {
    std::string line;
    reply->clear();
    if (!read_line(&line) || line.size() < 4) return -1;
    *reply = line;
    if (line[3] == '-') {
        std::string end = line.substr(0, 3) + " ";
        do {
            if (!read_line(&line)) return -1;
            *reply += line;
        } while (line.compare(0, 4, end) != 0);
    }
    return atoi(reply->c_str());
}

int command(const std::string &cmd, std::string *reply) {
    std::string text = cmd + "\r\n";
    if (write(g_control, text.data(), text.size()) != ssize_t(text.size())) return -1;
    return read_reply(reply);
}

// "229 Entering Extended Passive Mode (|||39948|)"
// "227 Entering Passive Mode (127,0,0,1,156,12)."
int passive_port(const std::string &reply) {
    size_t open = reply.find('(');
    if (open == std::string::npos) return -1;
    if (reply.compare(0, 3, "229") == 0) return atoi(reply.c_str() + open + 4);
    int h[6];
    if (sscanf(reply.c_str() + open + 1, "%d,%d,%d,%d,%d,%d", &h[0], &h[1], &h[2], &h[3], &h[4],
               &h[5]) != 6)
        return -1;
    return h[4] * 256 + h[5];
}

bool make_dirs(const std::string &path) {
    for (size_t i = 1; i <= path.size(); i++) {
        if (i < path.size() && path[i] != '/') continue;
        std::string part = path.substr(0, i);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// "/tree" + "d00" is "/tree/d00"; an absolute argument replaces the directory.
std::string change_dir(const std::string &cwd, const std::string &arg) {
    if (!arg.empty() && arg[0] == '/') return arg;
    if (arg == "..") {
        size_t slash = cwd.rfind('/');
        return slash == 0 || slash == std::string::npos ? "/" : cwd.substr(0, slash);
    }
    return cwd == "/" ? "/" + arg : cwd + "/" + arg;
}

// Reads the data connection to its end into fd (or nowhere when fd is -1).
bool drain(int data, int fd) {
    std::vector<char> buf(64 * 1024);
    ssize_t n;
    while ((n = read(data, buf.data(), buf.size())) > 0)
        if (fd >= 0 && write(fd, buf.data(), size_t(n)) != n) return false;
    return n == 0;
}

bool fail(const std::string &cmd, const std::string &reply) {
    fprintf(stderr, "ftp_replay: %s: %s", cmd.c_str(),
            reply.empty() ? "no reply\n" : reply.c_str());
    return false;
}

bool replay(int port, FILE *commands, const std::string &out) {
    g_control = connect_local(port);
    std::string reply, cwd = "/", made;
    if (g_control < 0 || read_reply(&reply) != 220) return fail("connect", reply);
    int data = -1;
    char buf[4096];
    while (fgets(buf, sizeof buf, commands) != nullptr) {
        std::string cmd = buf;
        while (!cmd.empty() && (cmd.back() == '\n' || cmd.back() == '\r')) cmd.pop_back();
        std::string verb = cmd.substr(0, cmd.find(' '));
        std::string arg = cmd.size() > verb.size() ? cmd.substr(verb.size() + 1) : "";
        if (verb == "QUIT") break;
        if (verb == "PASS") continue;  // answered with USER
        if (verb == "USER") {
            int code = command("USER anonymous", &reply);
            if (code == 331) code = command("PASS bench@", &reply);
            if (code != 230) return fail(cmd, reply);
            continue;
        }
        bool is_retr = verb == "RETR";
        bool is_list = verb == "LIST" || verb == "NLST" || verb == "MLSD";
        int code = command(cmd, &reply);
        if (verb == "EPSV" || verb == "PASV") {
            if (code != 229 && code != 227) return fail(cmd, reply);
            data = connect_local(passive_port(reply));
            if (data < 0) return fail(cmd + " (data connection)", reply);
            continue;
        }
        if (is_retr || is_list) {
            if (code != 150 && code != 125) return fail(cmd, reply);
            int fd = -1;
            if (is_retr) {
                std::string dir = out + cwd;
                if (dir != made && !make_dirs(dir)) return fail(cmd + " (mkdir " + dir + ")", "");
                made = dir;
                std::string path = dir + "/" + arg;
                fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd < 0) return fail(cmd + " (open " + path + ")", "");
            }
            bool ok = drain(data, fd);
            close(data);
            data = -1;
            if (fd >= 0 && close(fd) != 0) ok = false;
            if (!ok || read_reply(&reply) != 226) return fail(cmd, reply);
            continue;
        }
        if (code < 0) return fail(cmd, reply);
        // A refusal vorn goes on after is no failure here; a directory not entered is.
        if (verb == "CWD") {
            if (code != 250) return fail(cmd, reply);
            cwd = change_dir(cwd, arg);
        }
    }
    std::string bye;
    command("QUIT", &bye);
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: ftp_replay PORT COMMANDS OUT_DIR\n");
        return 64;
    }
    FILE *commands = fopen(argv[2], "r");
    if (commands == nullptr) {
        perror(argv[2]);
        return 64;
    }
    return replay(atoi(argv[1]), commands, argv[3]) ? 0 : 1;
}
