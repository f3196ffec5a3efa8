// The pure parts of a data transfer: reading the PASV and EPSV replies, writing PORT and EPRT, the
// resume decision and the line-end conversion of ASCII transfers. Nothing here touches the network.
#include <sys/socket.h>

#include <cctype>
#include <cstdio>
#include <ctime>
#include <string>

#include "ftp/control.h"
#include "ftp/transfer.h"

#include <algorithm>
#include "ftp/transfer_private.h"

namespace vorn {

// 227 Entering Passive Mode (10,0,0,1,4,1)
int parse_pasv_reply(std::string_view line, NetAddr *addr) {
    if (line.size() < 4) return 1;
    size_t i = 4;
    while (i < line.size() && !isdigit(static_cast<unsigned char>(line[i]))) i++;
    unsigned nums[6] = {};
    for (int k = 0; k < 6; k++) {
        if (i >= line.size() || !isdigit(static_cast<unsigned char>(line[i]))) return 1;
        unsigned v = 0;
        while (i < line.size() && isdigit(static_cast<unsigned char>(line[i]))) {
            v = v * 10 + unsigned(line[i] - '0');
            if (v > 255) return 1;  // neither an address byte nor a port byte
            i++;
        }
        nums[k] = v;
        // Each of the first five numbers is ended by a non-digit; only the sixth may end the line.
        if (k < 5) {
            if (i >= line.size()) return 1;
            i++;
        }
    }
    *addr = net_addr_v4(uint8_t(nums[0]), uint8_t(nums[1]), uint8_t(nums[2]), uint8_t(nums[3]),
                        uint16_t(nums[4] * 256 + nums[5]));
    return 0;
}

std::string port_command(const NetAddr &addr) {
    const uint8_t *b = addr.bytes;
    char buf[64];
    snprintf(buf, sizeof buf, "PORT %u,%u,%u,%u,%u,%u", b[0], b[1], b[2], b[3],
             unsigned(addr.port >> 8), unsigned(addr.port & 255));
    return buf;
}

// 229 Entering Extended Passive Mode (|||6446|)
int parse_epsv_reply(std::string_view line, uint16_t *port) {
    size_t open = line.find('(');
    if (line.size() < 4 || open == std::string_view::npos) return 1;
    std::string_view in = line.substr(open + 1);
    // Any printable character but a digit may stand for the delimiter; all four are the same.
    if (in.size() < 5) return 1;
    char d = in[0];
    if (d < 33 || d > 126 || isdigit(static_cast<unsigned char>(d))) return 1;
    if (in[1] != d || in[2] != d) return 1;
    size_t i = 3;
    unsigned long v = 0;
    size_t digits = 0;
    while (i < in.size() && isdigit(static_cast<unsigned char>(in[i]))) {
        v = v * 10 + unsigned(in[i] - '0');
        if (v > 65535) return 1;
        i++;
        digits++;
    }
    if (digits == 0 || v == 0 || i + 1 >= in.size() || in[i] != d || in[i + 1] != ')') return 1;
    *port = uint16_t(v);
    return 0;
}

// 213 1048576
int parse_size_reply(std::string_view line, int64_t *size) {
    if (line.size() < 5 || line.substr(0, 4) != "213 ") return 1;
    std::string_view digits = line.substr(4);
    while (!digits.empty() && digits.back() == ' ') digits.remove_suffix(1);
    if (digits.empty() || digits.size() > 18) return 1;
    int64_t v = 0;
    for (char c : digits) {
        if (!isdigit(static_cast<unsigned char>(c))) return 1;
        v = v * 10 + (c - '0');
    }
    *size = v;
    return 0;
}

// 213 20240131235959
int parse_mdtm_reply(std::string_view line, time_t *when) {
    if (line.size() < 18 || line.substr(0, 4) != "213 ") return 1;
    std::string_view t = line.substr(4);
    for (int i = 0; i < 14; i++)
        if (!isdigit(static_cast<unsigned char>(t[i]))) return 1;
    if (t.size() > 14 && t[14] != '.' && t[14] != ' ') return 1;
    auto num = [&](int from, int n) {
        int v = 0;
        for (int i = from; i < from + n; i++) v = v * 10 + (t[i] - '0');
        return v;
    };
    std::tm tm{};
    tm.tm_year = num(0, 4) - 1900;
    tm.tm_mon = num(4, 2) - 1;
    tm.tm_mday = num(6, 2);
    tm.tm_hour = num(8, 2);
    tm.tm_min = num(10, 2);
    tm.tm_sec = num(12, 2);
    if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 ||
        tm.tm_min > 59 || tm.tm_sec > 60)
        return 1;
    *when = timegm(&tm);
    return 0;
}

std::string mfmt_command(time_t when, std::string_view name) {
    std::tm tm{};
    gmtime_r(&when, &tm);
    char buf[32];
    strftime(buf, sizeof buf, "%Y%m%d%H%M%S", &tm);
    return "MFMT " + std::string(buf) + " " + std::string(name);
}

std::string eprt_command(const NetAddr &addr) {
    return "EPRT |" + std::string(addr.family == AF_INET6 ? "2" : "1") + "|" + addr_text(addr) +
           "|" + std::to_string(addr.port) + "|";
}

static bool starts_with_list(std::string_view command) {
    return command.size() >= 4 && command.substr(0, 4) == "LIST";
}

ResumePlan plan_resume(int direction, std::string_view command, int64_t local_length,
                       int system_type, int flags) {
    ResumePlan p;
    if (direction != XFER_RECEIVE) return p;
    // Whatever the local file held is rewritten: a listing always, a file when asked to.
    if (starts_with_list(command) || (flags & XF_FROM_ZERO) || local_length <= 0) {
        p.from_zero = true;
        return p;
    }
    // These servers cannot restart a transfer at an offset.
    if (system_type == SYS_OS400 || system_type == SYS_VMS_MULTINET) {
        p.from_zero = true;
        return p;
    }
    p.offset = local_length;
    p.verify = std::min(local_length, kResumeVerifyBytes);
    return p;
}

size_t ascii_to_local(char *buf, size_t n, bool *held_cr) {
    size_t out = 0;
    for (size_t i = 0; i < n; i++) {
        char c = buf[i];
        if (*held_cr) {
            *held_cr = false;
            if (c != '\n') buf[out++] = '\r';
        }
        if (c == '\r') {
            *held_cr = true;
            continue;
        }
        buf[out++] = c;
    }
    return out;
}

size_t ascii_to_network(const char *in, size_t n, char *out, bool *last_cr) {
    size_t o = 0;
    for (size_t i = 0; i < n; i++) {
        char c = in[i];
        if (c == '\n' && !*last_cr) out[o++] = '\r';
        out[o++] = c;
        *last_cr = c == '\r';
    }
    return o;
}

}  // namespace vorn
