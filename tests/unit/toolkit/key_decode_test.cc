#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/keyboard.h"
#include "toolkit/keys.h"

namespace vorn {
namespace {

// Decodes bytes that all arrive at time 0, then lets the ESC delay pass.
std::vector<int> decode(KeyTerm term, std::string_view bytes, bool one_at_a_time,
                        std::string *paste = nullptr) {
    KeyDecoder d;
    d.term = term;
    std::vector<int> keys;
    KeyEvent ev;
    auto drain = [&](double now) {
        while (key_decoder_next(&d, now, &ev) > 0) {
            keys.push_back(ev.code);
            if (ev.is_paste && paste != nullptr) *paste = ev.paste;
        }
    };
    if (one_at_a_time) {
        for (char c : bytes) {
            key_decoder_feed(&d, std::string_view(&c, 1), 0);
            drain(0);
        }
    } else {
        key_decoder_feed(&d, bytes, 0);
        drain(0);
    }
    drain(1.0);
    EXPECT_TRUE(d.pending.empty());
    return keys;
}

struct Case {
    KeyTerm term;
    const char *bytes;
    std::vector<int> keys;
};

const Case kCases[] = {
    // single bytes: DEL and BS are both Backspace, CR is Enter, LF is Ctrl-Enter
    {KEY_TERM_XTERM, "\r", {13}},
    {KEY_TERM_XTERM, "\n", {10}},
    {KEY_TERM_XTERM, "\x7f", {8}},
    {KEY_TERM_XTERM, "\x08", {8}},
    {KEY_TERM_XTERM, "\x03", {3}},
    {KEY_TERM_XTERM, "\x1e\x1f", {30, 31}},
    {KEY_TERM_XTERM, "aZ~", {97, 90, 126}},
    // the Esc key alone, twice, and Esc before an ordinary key
    {KEY_TERM_XTERM, "\x1b", {27}},
    {KEY_TERM_XTERM, "\x1b\x1b", {27, 27}},
    // cursor keys, CSI and SS3, with xterm modifiers (Shift has no code of its own here)
    {KEY_TERM_XTERM, "\x1b[A\x1bOB\x1b[C\x1bOD", {328, 336, 333, 331}},
    {KEY_TERM_XTERM, "\x1b[1;5A\x1b[1;5B\x1b[1;5C\x1b[1;5D", {397, 401, 372, 371}},
    {KEY_TERM_XTERM, "\x1b[1;3A\x1b[1;3D\x1b[1;2A\x1b[1;7A", {408, 411, 328, 408}},
    {KEY_TERM_XTERM, "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1;5H\x1b[1;5F", {327, 335, 327, 335, 375, 373}},
    {KEY_TERM_XTERM, "\x1b[2~\x1b[2;2~\x1b[2;5~\x1b[2;3~", {338, 423, 402, 418}},
    {KEY_TERM_XTERM,
     "\x1b[3~\x1b[3;5~\x1b[5~\x1b[6~\x1b[5;5~\x1b[6;3~",
     {339, 403, 329, 337, 388, 417}},
    {KEY_TERM_XTERM, "\x1b[E\x1bOE\x1b[1;5E", {332, 332, 399}},
    // function keys
    {KEY_TERM_XTERM, "\x1bOP\x1bOQ\x1bOR\x1bOS", {315, 316, 317, 318}},
    {KEY_TERM_XTERM, "\x1b[1;2P\x1b[1;5Q\x1b[1;3S", {340, 351, 363}},
    {KEY_TERM_XTERM, "\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~", {319, 320, 324, 389, 390}},
    {KEY_TERM_XTERM, "\x1b[15;2~\x1b[24;5~\x1b[23;3~\x1b[24;2~", {344, 394, 395, 392}},
    {KEY_TERM_XTERM, "\x1b[Z", {271}},
    // Alt as an ESC prefix; Alt-Shift gives the same code, shifted digits too
    {KEY_TERM_XTERM,
     "\x1bx\x1bX\x1b"
     "1\x1b!\x1b"
     "0\x1b-\x1b_",
     {301, 301, 376, 376, 385, 387, 387}},
    {KEY_TERM_XTERM, "\x1b\t\x1b\r\x1b\x7f\x1b\x08", {421, 284, 270, 270}},
    {KEY_TERM_XTERM, "\x1b[", {282}},  // Alt-[ once the delay has passed
    {KEY_TERM_XTERM, "\x1bO", {280}},  // Alt-O likewise
    // keys sent with modifyOtherKeys or as CSI u
    {KEY_TERM_XTERM,
     "\x1b[9;5u\x1b[13;5u\x1b[127;5u\x1b[27;5;9~\x1b[27;3;13~",
     {404, 10, 127, 404, 284}},
    // characters: Latin-1 range as their code, above it the reserved code
    {KEY_TERM_XTERM, "\xc3\xa9\xc3\xa0", {233, 224}},
    {KEY_TERM_XTERM, "\xe4\xb8\xad", {KEY_UNICODE}},
    {KEY_TERM_XTERM, "\xe9", {233}},  // a Latin-1 terminal
    // unknown or foreign sequences are dropped whole, the keys around them kept
    {KEY_TERM_XTERM, "a\x1b[99~b", {97, 98}},
    {KEY_TERM_XTERM, "\x1b[?1;2c\x1b[1;5X\x1b[>0;95;0c", {}},
    {KEY_TERM_XTERM, "\x1bOZ\x1b\x01", {}},
    {KEY_TERM_XTERM, "\xc2\x9b", {}},  // a C1 control as UTF-8
    {KEY_TERM_XTERM, "\x1b[1;5", {}},  // cut short: dropped after the delay
    // tmux: Home and End as CSI 1~ / 4~
    {KEY_TERM_XTERM, "\x1b[1~\x1b[4~\x1b[1;5D\x1b[15;2~\x1bx", {327, 335, 371, 344, 301}},
    // the Linux console
    {KEY_TERM_LINUX, "\x1b[[A\x1b[[B\x1b[[E\x1b[17~\x1b[24~", {315, 316, 319, 320, 390}},
    {KEY_TERM_LINUX, "\x1b[25~\x1b[26~\x1b[28~\x1b[34~", {342, 343, 344, 349}},
    {KEY_TERM_LINUX, "\x1b[G\x1b[1~\x1b[4~\x1b[2~\x1b[A", {332, 327, 335, 338, 328}},
    {KEY_TERM_LINUX, "\x1b\t", {271}},  // the console's Shift-Tab
    {KEY_TERM_LINUX, "\x1b[[Z", {}},
    // rxvt
    {KEY_TERM_RXVT, "\x1b[11~\x1b[14~\x1b[23$\x1b[24^\x1b[11^", {315, 318, 391, 394, 350}},
    {KEY_TERM_RXVT, "\x1b[2$\x1b[7~\x1b[8~\x1b[8^\x1b[3@", {423, 327, 335, 373, 403}},
    {KEY_TERM_RXVT, "\x1b[a\x1b[d\x1bOa\x1bOd", {328, 331, 397, 371}},
    {KEY_TERM_RXVT, "\x1b\x1b[A\x1b\x1b[11~\x1b\x1b[2~", {408, 360, 418}},
};

TEST(KeyBytes, PerTerminal) {
    for (const Case &c : kCases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        EXPECT_EQ(decode(c.term, c.bytes, false), c.keys);
        EXPECT_EQ(decode(c.term, c.bytes, true), c.keys) << "one byte at a time";
    }
}

TEST(KeyBytes, NulIsCtrl2) {
    EXPECT_EQ(decode(KEY_TERM_XTERM, std::string_view("\0", 1), false), std::vector<int>{259});
}

TEST(KeyBytes, EscWaitsOnlyItsDelay) {
    KeyDecoder d;
    KeyEvent ev;
    key_decoder_feed(&d, "\x1b", 10.0);
    EXPECT_EQ(key_decoder_next(&d, 10.0, &ev), -1);
    EXPECT_NEAR(key_decoder_wait(d, 10.0), kEscDelaySeconds, 1e-9);
    EXPECT_EQ(key_decoder_next(&d, 10.0 + kEscDelaySeconds / 2, &ev), -1);
    // the rest of a sequence in time makes it one key
    key_decoder_feed(&d, "[A", 10.0 + kEscDelaySeconds / 2);
    EXPECT_EQ(key_decoder_next(&d, 10.0 + kEscDelaySeconds / 2, &ev), KEY_UP);
    EXPECT_EQ(key_decoder_wait(d, 11.0), -1);
    // a late 'x' after a lone ESC is Esc, then x
    key_decoder_feed(&d, "\x1b", 20.0);
    EXPECT_EQ(key_decoder_next(&d, 20.0 + kEscDelaySeconds, &ev), KEY_ESC);
    key_decoder_feed(&d, "x", 20.2);
    EXPECT_EQ(key_decoder_next(&d, 20.2, &ev), 'x');
}

TEST(KeyBytes, PasteIsOneShiftInsertWithItsText) {
    std::string paste;
    // newlines and controls in the paste never become keys
    std::string bytes = "a\x1b[200~ls\r\nrm -rf \x1b[A*\r\x03x\x1b[201~b";
    EXPECT_EQ(decode(KEY_TERM_XTERM, bytes, false, &paste), (std::vector<int>{97, 423, 98}));
    EXPECT_EQ(paste, "ls\nrm -rf [A*\nx");
    paste.clear();
    EXPECT_EQ(decode(KEY_TERM_XTERM, bytes, true, &paste), (std::vector<int>{97, 423, 98}));
    EXPECT_EQ(paste, "ls\nrm -rf [A*\nx");
    // a paste that never ends stays a paste, bounded
    KeyDecoder d;
    KeyEvent ev;
    key_decoder_feed(&d, "\x1b[200~", 0);
    std::string chunk(1 << 16, 'p');
    for (int i = 0; i < 40; i++) {
        key_decoder_feed(&d, chunk, 0);
        EXPECT_EQ(key_decoder_next(&d, 5.0, &ev), -1);
    }
    EXPECT_LE(d.paste.size(), kMaxPasteBytes);
    EXPECT_LT(d.pending.size(), 8u);
}

TEST(KeyBytes, CharacterOfTheKey) {
    KeyDecoder d;
    KeyEvent ev;
    key_decoder_feed(&d, "\xe2\x82\xac\xc3\xa9", 0);  // €é
    EXPECT_EQ(key_decoder_next(&d, 0, &ev), KEY_UNICODE);
    EXPECT_EQ(ev.ch, U'\u20ac');
    EXPECT_EQ(key_decoder_next(&d, 0, &ev), 233);
    EXPECT_EQ(ev.ch, U'\u00e9');
}

TEST(KeyBytes, TermNames) {
    EXPECT_EQ(key_term_from_name("linux"), KEY_TERM_LINUX);
    EXPECT_EQ(key_term_from_name("rxvt-unicode-256color"), KEY_TERM_RXVT);
    EXPECT_EQ(key_term_from_name("tmux-256color"), KEY_TERM_XTERM);
    EXPECT_EQ(key_term_from_name(""), KEY_TERM_XTERM);
}

}  // namespace
}  // namespace vorn
