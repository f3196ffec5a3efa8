// The pure parts of a data transfer: reading the PASV reply, writing PORT, the resume decision
// and the line-end conversion of ASCII transfers. Nothing here touches the network.
#include <cctype>
#include <cstdio>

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
