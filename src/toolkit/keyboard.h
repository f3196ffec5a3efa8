// Keyboard input: reads terminal bytes and turns each keystroke into one key code
// (keys.h). The byte decoder is a pure function of the bytes received and the time, so it
// is tested without a terminal; the reading functions add the terminal and the waiting.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorn {

// ---- Reading keys ------------------------------------------------------------------

// Waits at most timeout_ms for a key and returns its code, or 0 when none arrived.
// -1 waits until a key arrives, 0 looks once. Keys typed ahead come first. A terminal
// resize returns KEY_RESIZE after the screen state has been rebuilt.
int key_read(int timeout_ms);
// key_read(-1): the ordinary way to get the next key.
int key_wait();
// key_read(0): notices a key during network work without stopping.
int key_poll();
// Gives back the key just read (with its character), so that the next read returns it: a
// wait that looks only for Esc leaves every other key to whoever reads next.
void key_unread(int code);

// 1 puts the terminal into raw input mode (and turns on bracketed paste and the ESC
// prefix for Alt), 0 puts back the mode it had before. The console's take-over and
// release call it.
void key_mode_raw(int flag);
// The sequence key_mode_raw(1) sends to turn the terminal's input modes on.
std::string key_raw_modes_on();

// The code point of the last KEY_UNICODE returned (a character above U+00FF), or the
// character of the last ordinary key below 256.
char32_t key_last_char();

// Takes the text of the last terminal paste (delivered as KEY_SHIFT_INSERT): returns true
// once, with the text in *text (line ends as LF), and false when no paste is waiting.
// The clipboard reader asks here before it asks the clipboard.
bool key_take_paste(std::string *text);

// ---- The PC keystroke record and its decoding --------------------------------------

struct KeyRecord {
    uint8_t ch = 0;      // the character, 0 or 224 for keys without one
    uint8_t scan = 0;    // the PC scan code (extended code for Ctrl-, Alt- and F-keys)
    uint8_t status = 0;  // 0: no keystroke
    uint16_t shift = 0;  // bit 0 right Shift, bit 1 left Shift
};

// Maps one keystroke record to a key code, or -1 when the record holds no keystroke.
int key_decode(const KeyRecord &rec);

// ---- Terminal bytes to keys --------------------------------------------------------

// Terminal families whose key sequences differ where they would clash.
enum KeyTerm {
    KEY_TERM_XTERM = 0,  // xterm and most emulators, tmux, screen
    KEY_TERM_LINUX = 1,  // the Linux console: ESC TAB is Shift-Tab
    KEY_TERM_RXVT = 2,   // rxvt: $ ^ @ suffixes for Shift, Ctrl, Ctrl-Shift
};

// The family for a TERM value.
KeyTerm key_term_from_name(std::string_view term);

// How long an ESC waits for a following byte before it counts as the Esc key alone.
constexpr double kEscDelaySeconds = 0.05;
// Largest paste that is kept; the rest of a longer paste is dropped.
constexpr size_t kMaxPasteBytes = 1 << 20;

struct KeyDecoder {
    KeyTerm term = KEY_TERM_XTERM;
    std::string pending;       // bytes received but not yet decoded
    double pending_since = 0;  // when the first pending byte arrived
    bool in_paste = false;     // inside a bracketed paste
    std::string paste;         // the text of the paste being received
    bool paste_cr = false;     // the paste text so far ends in a CR
};

// One decoded key: its code, its character (for codes below 256 and KEY_UNICODE), and
// for a paste (KEY_SHIFT_INSERT from the terminal) the pasted text.
struct KeyEvent {
    int code = 0;
    char32_t ch = 0;
    bool is_paste = false;
    std::string paste;
};

// Adds received bytes, noting the time when the pending bytes start.
void key_decoder_feed(KeyDecoder *d, std::string_view bytes, double now);

// Takes the next key from the pending bytes: returns its code (>0, filling *ev), or -1
// when no key is complete at time now. An ESC or an unfinished sequence whose
// continuation has not come within kEscDelaySeconds resolves as far as it can. Unknown
// sequences are dropped whole.
int key_decoder_next(KeyDecoder *d, double now, KeyEvent *ev);

// Seconds from now until the pending bytes resolve without more input, or -1 when
// nothing is waiting on time.
double key_decoder_wait(const KeyDecoder &d, double now);

}  // namespace vorn
