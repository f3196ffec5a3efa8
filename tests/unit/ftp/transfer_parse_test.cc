// The pure decisions of a data transfer: PASV replies, PORT commands, when a download resumes,
// and the line ends of ASCII transfers.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>

#include "ftp/control.h"
#include "ftp/transfer.h"
#include "ftp/transfer_private.h"

namespace vorn {
namespace {

TEST(TransferParse, PasvReplies) {
    struct Case {
        const char *line;
        int rc;
        const char *ip;
        unsigned port;
    };
    const Case kCases[] = {
        {"227 Entering Passive Mode (10,0,0,1,4,1)", 0, "10.0.0.1", 1025},
        {"227 Entering Passive Mode (127,0,0,1,255,255).", 0, "127.0.0.1", 65535},
        {"227 =192,168,1,2,0,21", 0, "192.168.1.2", 21},                 // no parentheses
        {"227 Entering Passive Mode (1,2,3,4,5,6", 0, "1.2.3.4", 1286},  // the sixth ends the line
        {"227 (7,8,9,10,11,12) port 99", 0, "7.8.9.10", 2828},          // later digits are not read
        {"227 Entering Passive Mode (10,0,0,1,4)", 2, nullptr, 0},      // five numbers
        {"227 Entering Passive Mode (10,0,0,1,4,", 2, nullptr, 0},      // sixth missing
        {"227 Entering Passive Mode (10,0,0,1,4", 2, nullptr, 0},       // fifth ends the line
        {"227 Entering Passive Mode (10,0,0,256,4,1)", 2, nullptr, 0},  // address byte > 255
        {"227 Entering Passive Mode (10,0,0,1,4,1000)", 2, nullptr, 0},         // port byte > 255
        {"227 Entering Passive Mode (10,0,0,1,99999999999,1)", 2, nullptr, 0},  // no wrap-around
        {"227", 2, nullptr, 0},
        {"", 2, nullptr, 0},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.line);
        NetAddr addr;
        ASSERT_EQ(parse_pasv_reply(c.line, &addr), c.rc == 0 ? 0 : 1);
        if (c.rc != 0) continue;
        EXPECT_EQ(addr_text(addr), c.ip);
        EXPECT_EQ(addr.port, c.port);
    }
}

TEST(TransferParse, PortCommandRoundTrip) {
    EXPECT_EQ(port_command(net_addr_v4(127, 0, 0, 1, 1025)), "PORT 127,0,0,1,4,1");
    EXPECT_EQ(port_command(net_addr_v4(192, 168, 1, 2, 65535)), "PORT 192,168,1,2,255,255");
    // What PORT announces is what a PASV-style parse reads back.
    NetAddr sent = net_addr_v4(127, 0, 0, 1, 40000), back;
    ASSERT_EQ(parse_pasv_reply("200 " + port_command(sent).substr(5), &back), 0);
    EXPECT_TRUE(same_host(back, sent));
    EXPECT_EQ(back.port, 40000);
}

TEST(TransferParse, ResumeDecisions) {
    const int64_t k5GiB = int64_t(5) << 30;
    struct Case {
        const char *what;
        int direction;
        const char *command;
        int64_t local;
        int system;
        int flags;
        int64_t offset;
        bool from_zero;
        int64_t verify;  // bytes of the local end compared with the server's copy
    };
    const Case kCases[] = {
        {"partial file resumes", XFER_RECEIVE, "RETR a", 1000, SYS_UNIX, 0, 1000, false, 1000},
        {"the overlap is 4 KiB", XFER_RECEIVE, "RETR a", 5000, SYS_UNIX, 0, 5000, false, 4096},
        {"beyond 4 GiB", XFER_RECEIVE, "RETR big", k5GiB, SYS_UNIX, 0, k5GiB, false, 4096},
        {"empty file starts at 0", XFER_RECEIVE, "RETR a", 0, SYS_UNIX, 0, 0, true, 0},
        {"listing never resumes", XFER_RECEIVE, "LIST -lLa", 4096, SYS_UNIX, 0, 0, true, 0},
        {"bare LIST", XFER_RECEIVE, "LIST", 10, SYS_UNIX, 0, 0, true, 0},
        {"AS/400 rewrites", XFER_RECEIVE, "RETR a", 1000, SYS_OS400, 0, 0, true, 0},
        {"MultiNet rewrites", XFER_RECEIVE, "RETR a", 1000, SYS_VMS_MULTINET, 0, 0, true, 0},
        {"plain VMS resumes", XFER_RECEIVE, "RETR a", 1000, SYS_VMS, 0, 1000, false, 1000},
        {"overwrite asked for", XFER_RECEIVE, "RETR a", 1000, SYS_UNIX, XF_FROM_ZERO, 0, true, 0},
        {"uploads never REST", XFER_SEND, "STOR a", 1000, SYS_UNIX, 0, 0, false, 0},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        ResumePlan p = plan_resume(c.direction, c.command, c.local, c.system, c.flags);
        EXPECT_EQ(p.offset, c.offset);
        EXPECT_EQ(p.from_zero, c.from_zero);
        EXPECT_EQ(p.verify, c.verify);
    }
}

// Blocks as they may arrive: a CR LF may be split between two of them.
TEST(TransferParse, AsciiLineEnds) {
    struct Case {
        std::vector<std::string> blocks;
        std::string local;
    };
    const Case kDown[] = {
        {{"a\r\nb\r\n"}, "a\nb\n"}, {{"a\r", "\nb"}, "a\nb"},
        {{"a\rb"}, "a\rb"},                                // a lone CR is data
        {{"a\r", "b"}, "a\rb"},                            // also across blocks
        {{"x\r\r\n"}, "x\r\n"},     {{"end\r"}, "end\r"},  // held back, then written at the end
    };
    for (const Case &c : kDown) {
        bool held = false;
        std::string out;
        for (std::string b : c.blocks) {
            size_t n = ascii_to_local(b.data(), b.size(), &held);
            out.append(b.data(), n);
        }
        if (held) out += '\r';
        EXPECT_EQ(out, c.local);
    }
    // Uploads: LF becomes CR LF, an existing CR LF stays, even across blocks.
    const Case kUp[] = {
        {{"a\nb\n"}, "a\r\nb\r\n"},
        {{"a\r\nb"}, "a\r\nb"},
        {{"a\r", "\nb"}, "a\r\nb"},
        {{"\n\n"}, "\r\n\r\n"},
    };
    for (const Case &c : kUp) {
        bool last_cr = false;
        std::string out;
        for (const std::string &b : c.blocks) {
            std::string wire(2 * b.size(), '\0');
            wire.resize(ascii_to_network(b.data(), b.size(), wire.data(), &last_cr));
            out += wire;
        }
        EXPECT_EQ(out, c.local);
    }
}

}  // namespace
}  // namespace vorn
