// The pure decisions of a data transfer: PASV replies, PORT commands, when a download resumes,
// and the line ends of ASCII transfers.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "../common/catalogue.h"
#include "base/core_state.h"
#include "config/settings.h"
#include "ftp/control.h"
#include "ftp/site.h"
#include "ftp/transfer.h"
#include "ftp/transfer_private.h"
#include "toolkit/util.h"

namespace vorn {
namespace {

// Checks the parts of a transfer that can be decided without a connection: reading the server's
// PASV, EPSV, SIZE and MDTM replies, building PORT, EPRT and MFMT commands, planning a resume and
// converting line ends. Text goes in, and a value or command comes out, mostly by way of tables.
// The line end converters carry a flag from block to block, which the caller must keep for the
// whole transfer. The transfer log tests change the global settings and put them back afterwards.
TEST(TransferParse, PasvReplies) {
    struct Case {
        const char *line;
        int rc;
        const char *ip;
        unsigned port;
    };
    // The port is the fifth number times 256 plus the sixth: 4,1 gives 4 * 256 + 1 = 1025, and
    // 11,12 gives 2828. Each number must fit in a byte.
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
        // The parser reports failure as 1, while the table marks it with 2, so only zero or not is
        // carried over.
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
    // substr(5) cuts off "PORT ", which leaves 127,0,0,1,156,64, and 156 * 256 + 64 is 40000
    // again. The parser accepts the 200 in front, so it does not insist on code 227.
    ASSERT_EQ(parse_pasv_reply("200 " + port_command(sent).substr(5), &back), 0);
    EXPECT_TRUE(same_host(back, sent));
    EXPECT_EQ(back.port, 40000);
}

TEST(TransferParse, ResumeDecisions) {
    // Widened before the shift, as 5 << 30 does not fit in a 32-bit int.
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
    // A resumed download starts at the local size and compares the last 4096 bytes, or the whole
    // file if it is shorter: 1000 gives 1000, 5000 gives 4096. An upload has offset 0 but
    // from_zero false, so the offset alone does not tell the two apart.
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
    // For the upload table below, local holds the expected bytes on the wire instead.
    struct Case {
        std::vector<std::string> blocks;
        std::string local;
    };
    // In "x\r\r\n" the first CR is followed by another CR and stays as data; the second belongs to
    // the LF and is dropped.
    const Case kDown[] = {
        {{"a\r\nb\r\n"}, "a\nb\n"}, {{"a\r", "\nb"}, "a\nb"},
        {{"a\rb"}, "a\rb"},                                // a lone CR is data
        {{"a\r", "b"}, "a\rb"},                            // also across blocks
        {{"x\r\r\n"}, "x\r\n"},     {{"end\r"}, "end\r"},  // held back, then written at the end
    };
    for (const Case &c : kDown) {
        // Set while a CR at the end of a block waits for the next byte. For "a\r" then "\nb" the
        // first call gives only "a", and the LF that follows shows that the CR can go.
        bool held = false;
        std::string out;
        // Taken by value because the conversion overwrites the block in place.
        for (std::string b : c.blocks) {
            size_t n = ascii_to_local(b.data(), b.size(), &held);
            out.append(b.data(), n);
        }
        // No further byte can turn this CR into a line end, so the caller has to write it;
        // otherwise the file would lose its last character.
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
        // Remembers whether the previous block ended in CR, so that an LF at the start of the next
        // one does not get a second CR.
        bool last_cr = false;
        std::string out;
        for (const std::string &b : c.blocks) {
            // Room for the worst case, a block made only of LFs: "\n\n" grows from 2 bytes to 4.
            // The resize then cuts the buffer to the length returned.
            std::string wire(2 * b.size(), '\0');
            wire.resize(ascii_to_network(b.data(), b.size(), wire.data(), &last_cr));
            out += wire;
        }
        EXPECT_EQ(out, c.local);
    }
}

// A name from a hostile listing reaches the transfer log without its control characters.
TEST(TransferLog, HoldsNoControlCharacters) {
    char dir[] = "/tmp/vorn-log-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/vorn.fls";
    Settings saved = g_set;
    g_set.log_transfers = 1;
    g_set.log_transfers_name = path;
    // The name carries a terminal title sequence and a line break, which would act on a terminal
    // or split the entry in two if logged as they are.
    log_transfer("%8lld (%6lld B/s) - %s:%s\n", 3LL, 3LL, "host", "/pub/a\x1b]0;pwned\x07\r\nb");
    // Restored before the assertions, since a failed ASSERT leaves the test at once.
    g_set = saved;
    std::string text;
    ASSERT_GT(load_file(path, &text), 0);
    unlink(path.c_str());
    rmdir(dir);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    // Stops short of the last byte, the one line end the entry is meant to have.
    for (size_t i = 0; i + 1 < text.size(); i++) {
        // Where plain char is signed, bytes from 0x80 up would be negative and wrongly count as
        // below 0x20.
        unsigned char c = static_cast<unsigned char>(text[i]);
        EXPECT_FALSE(c < 0x20 || c == 0x7f) << "byte " << i << " of " << text;
    }
    // The readable part of the name has to survive; dropping the whole entry would not do.
    EXPECT_NE(text.find("host:/pub/a"), std::string::npos) << text;
}

// A log that cannot be written (here a full device) is said in the control log of an
// unattended run, for single lines and for the batch of a command alike.
TEST(TransferLog, AWriteThatFailsIsSaid) {
    // /dev/full is a Linux device on which every write fails as if the disk were full; systems
    // without it skip the test.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
    std::string why;
    ASSERT_EQ(load_english_catalogue(&why), 0) << why;
    Settings saved = g_set;
    bool was_unattended = g_core.unattended;
    g_core.unattended = true;
    g_set.log_transfers = 1;
    g_set.log_transfers_name = "/dev/full";
    // A batch is checked only after it is closed, so the failure may be reported at either the
    // write or the end.
    for (bool batch : {false, true}) {
        SCOPED_TRACE(batch);
        // Without this, the message from the single line round would also satisfy the batch round.
        g_ftp.cc_lines.clear();
        if (batch) transfer_log_begin_batch();
        log_transfer("%8lld (%6lld B/s) - %s:%s\n", 3LL, 3LL, "host", "/pub/a");
        if (batch) transfer_log_end_batch();
        bool said = false;
        for (const std::string &l : g_ftp.cc_lines)
            said = said || l.find("/dev/full") != std::string::npos;
        EXPECT_TRUE(said);
    }
    g_set = saved;
    g_core.unattended = was_unattended;
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

TEST(TransferParse, EpsvReplies) {
    struct Case {
        const char *line;
        int rc;
        uint16_t port;
    };
    // An accepted reply has, in parentheses, one delimiter three times, the port, and the same
    // delimiter again. 70000 must be refused before it is narrowed: in 16 bits it would turn into
    // 4464, a port that looks valid.
    const Case cases[] = {
        {"229 Entering Extended Passive Mode (|||6446|)", 0, 6446},
        {"229 Entering extended passive mode (!!!65535!)", 0, 65535},  // another delimiter
        {"229 (|||1|) trailing text", 0, 1},
        {"229 Entering Extended Passive Mode (|||0|)", 1, 0},      // no port 0
        {"229 Entering Extended Passive Mode (|||70000|)", 1, 0},  // beyond any port
        {"229 Entering Extended Passive Mode (|||99999999999999999999|)", 1, 0},
        {"229 Entering Extended Passive Mode (|||6446)", 1, 0},
        {"229 Entering Extended Passive Mode (||6446|)", 1, 0},
        {"229 Entering Extended Passive Mode (|!|6446|)", 1, 0},  // mixed delimiters
        {"229 Entering Extended Passive Mode (1116446)", 1, 0},   // digits never delimit
        {"229 Entering Extended Passive Mode (|||-5|)", 1, 0},
        {"229 Entering Extended Passive Mode (|||", 1, 0},
        {"229 Entering Extended Passive Mode", 1, 0},
        {"229 (|2|::1|6446|)", 1, 0},  // an address is not expected
        {"", 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // A marker that differs from every port in the table, so a write on a refused reply shows
        // up.
        uint16_t port = 7;
        EXPECT_EQ(parse_epsv_reply(c.line, &port), c.rc);
        EXPECT_EQ(port, c.rc == 0 ? c.port : 7);  // untouched when refused
    }
}

TEST(TransferParse, EprtCommands) {
    NetAddr v6;
    ASSERT_EQ(parse_numeric_addr("2001:db8::1", &v6), 0);
    // The first field is the address family, 2 for IPv6 and 1 for IPv4, and the IPv6 address goes
    // without brackets.
    EXPECT_EQ(eprt_command(v6.with_port(6446)), "EPRT |2|2001:db8::1|6446|");
    EXPECT_EQ(eprt_command(net_addr_v4(127, 0, 0, 1, 65535)), "EPRT |1|127.0.0.1|65535|");
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

TEST(TransferParse, SizeAndMdtmReplies) {
    struct SizeCase {
        const char *line;
        int rc;
        int64_t size;
    };
    // One blank after the number is allowed, other text is not. The 19-digit number would still
    // fit in int64_t, so the parser's limit is tighter than the type's.
    const SizeCase sizes[] = {
        {"213 1048576", 0, 1048576},
        {"213 0", 0, 0},
        {"213 12 ", 0, 12},
        {"213 -1", 1, 0},
        {"213 12x", 1, 0},
        {"550 No such file.", 1, 0},
        {"213 ", 1, 0},
        {"213 1234567890123456789", 1, 0},
    };
    for (const SizeCase &c : sizes) {
        SCOPED_TRACE(c.line);
        // 0 is a valid size, and also a valid time below, so the marker for an untouched result
        // has to be negative.
        int64_t size = -7;
        EXPECT_EQ(parse_size_reply(c.line, &size), c.rc);
        EXPECT_EQ(size, c.rc == 0 ? c.size : -7);
    }
    struct TimeCase {
        const char *line;
        int rc;
        time_t when;
    };
    // Times are UTC, so the expected values do not depend on the machine's time zone. A fraction
    // of a second is dropped, and exactly 14 digits are needed: 13 fail, with or without a letter
    // behind them.
    const TimeCase times[] = {
        {"213 20240131235959", 0, 1706745599}, {"213 19700101000000.123", 0, 0},
        {"213 20241301000000", 1, 0},  // month 13
        {"213 2024013123595", 1, 0},           {"213 2024013123595x", 1, 0},
        {"550 Not a plain file.", 1, 0},
    };
    for (const TimeCase &c : times) {
        SCOPED_TRACE(c.line);
        time_t when = -7;
        EXPECT_EQ(parse_mdtm_reply(c.line, &when), c.rc);
        EXPECT_EQ(when, c.rc == 0 ? c.when : -7);
    }
    // The reverse of the first row above: the same time gives the same 14 digits, and the blank in
    // the file name is passed through unquoted.
    EXPECT_EQ(mfmt_command(1706745599, "a b.txt"), "MFMT 20240131235959 a b.txt");
}

}  // namespace
}  // namespace vorn
