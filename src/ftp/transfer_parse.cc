// The pure parts of a data transfer: reading the PASV reply, writing PORT, the resume decision
// and the line-end conversion of ASCII transfers. Nothing here touches the network.
#include <arpa/inet.h>

#include <cctype>
#include <cstdio>

#include "ftp/control.h"
#include "ftp/transfer.h"
#include "ftp/transfer_private.h"

namespace vorn {

// 227 Entering Passive Mode (10,0,0,1,4,1)
int parse_pasv_reply(std::string_view line, uint32_t *ip, uint16_t *port) {
    if (line.size() < 4) return XFER_FAILED;
    size_t i = 4;
    while (i < line.size() && !isdigit(static_cast<unsigned char>(line[i]))) i++;
    unsigned nums[6] = {};
    for (int k = 0; k < 6; k++) {
        if (i >= line.size() || !isdigit(static_cast<unsigned char>(line[i]))) return XFER_FAILED;
        unsigned v = 0;
        while (i < line.size() && isdigit(static_cast<unsigned char>(line[i]))) {
            v = v * 10 + unsigned(line[i] - '0');
            if (v > 255) return XFER_FAILED;  // neither an address byte nor a port byte
            i++;
        }
        nums[k] = v;
        // Each of the first five numbers is ended by a non-digit; only the sixth may end the line.
        if (k < 5) {
            if (i >= line.size()) return XFER_FAILED;
            i++;
        }
    }
    uint32_t host = (nums[0] << 24) | (nums[1] << 16) | (nums[2] << 8) | nums[3];
    *ip = htonl(host);
    *port = uint16_t(nums[4] * 256 + nums[5]);
    return XFER_DONE;
}

std::string port_command(uint32_t ip, uint16_t port) {
    uint32_t h = ntohl(ip);
    char buf[64];
    snprintf(buf, sizeof buf, "PORT %u,%u,%u,%u,%u,%u", (h >> 24) & 255, (h >> 16) & 255,
             (h >> 8) & 255, h & 255, unsigned(port >> 8), unsigned(port & 255));
    return buf;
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
