// Reading keys from the terminal: waits for bytes, hands them to the decoder, and turns a
// change of the terminal's size into KEY_RESIZE.
#include "toolkit/keyboard.h"

#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "toolkit/keys.h"
#include "toolkit/platform/tty.h"
#include "toolkit/screen.h"
#include "toolkit/util.h"

namespace vorn {

namespace {

struct KeyboardState {
    KeyDecoder decoder;
    bool decoder_ready = false;
    char32_t last_char = 0;
    bool have_paste = false;
    std::string paste;
    // Keys looked at and given back (key_unread), with their characters; they come first.
    std::vector<std::pair<int, char32_t>> unread;
};
KeyboardState g_keyboard;

// The modes turned on with raw input: bracketed paste, Alt as an ESC prefix (saved and
// restored in xterm), and on emulators modifyOtherKeys so that Ctrl-Tab and the like
// arrive as keys of their own.
constexpr std::string_view kRawModesOn = "\x1b[?1036s\x1b[?1036h\x1b[?2004h";
constexpr std::string_view kRawModesOnEmulator = "\x1b[>4;1m";
constexpr std::string_view kRawModesOff = "\x1b[?2004l\x1b[?1036r";
constexpr std::string_view kRawModesOffEmulator = "\x1b[>4m";

int deliver(const KeyEvent &ev) {
    g_keyboard.last_char = ev.ch;
    if (ev.is_paste) {
        g_keyboard.paste = ev.paste;
        g_keyboard.have_paste = true;
    }
    return ev.code;
}

}  // namespace

std::string key_raw_modes_on() {
    std::string on(kRawModesOn);
    if (!g_tty.linux_console) on += kRawModesOnEmulator;
    return on;
}

void key_mode_raw(int flag) {
    tty_setup();
    if (!g_keyboard.decoder_ready) {
        const char *term = std::getenv("TERM");
        g_keyboard.decoder.term = key_term_from_name(term ? term : "");
        g_keyboard.decoder_ready = true;
    }
    if (flag) {
        tty_raw(true);
        tty_write(key_raw_modes_on());
    } else {
        std::string off(kRawModesOff);
        if (!g_tty.linux_console) off += kRawModesOffEmulator;
        tty_write(off);
        tty_raw(false);
    }
}

int key_read(int timeout_ms) {
    if (!g_keyboard.unread.empty()) {
        auto [code, ch] = g_keyboard.unread.front();
        g_keyboard.unread.erase(g_keyboard.unread.begin());
        g_keyboard.last_char = ch;
        return code;
    }
    double start = now_seconds();
    double deadline = start + timeout_ms / 1000.0;
    KeyDecoder &d = g_keyboard.decoder;
    KeyEvent ev;
    for (bool first = true;; first = false) {
        double now = now_seconds();
        if (key_decoder_next(&d, now, &ev) > 0) return deliver(ev);
        // Wait for input, but no longer than the deadline or the pending ESC allow.
        int wait_ms;
        if (timeout_ms == 0 && !first) return KEY_NONE;
        if (timeout_ms < 0) {
            wait_ms = -1;
        } else {
            double left = deadline - now;
            if (left <= 0 && !first) return KEY_NONE;
            wait_ms = left > 0 ? static_cast<int>(std::ceil(left * 1000)) : 0;
        }
        double esc = key_decoder_wait(d, now);
        if (esc >= 0) {
            int esc_ms = static_cast<int>(std::ceil(esc * 1000));
            if (timeout_ms != 0 && (wait_ms < 0 || esc_ms < wait_ms)) wait_ms = esc_ms;
        }
        std::string bytes;
        int r = tty_read(&bytes, wait_ms);
        if (r == 1) {
            key_decoder_feed(&d, bytes, now_seconds());
        } else if (r == 2) {
            int rows, cols;
            tty_size(&rows, &cols);
            if (g_screen.open) video_resize(rows, cols);
            return KEY_RESIZE;
        } else if (r < 0) {
            // The terminal is gone: nothing more can be typed.
            if (timeout_ms < 0) fatal("terminal input closed\n");
            return KEY_NONE;
        }
    }
}

int key_wait() {
    return key_read(-1);
}

void key_unread(int code) {
    if (code > 0) g_keyboard.unread.emplace_back(code, g_keyboard.last_char);
}
int key_poll() {
    return key_read(0);
}

char32_t key_last_char() {
    return g_keyboard.last_char;
}

bool key_take_paste(std::string *text) {
    if (!g_keyboard.have_paste) return false;
    *text = std::move(g_keyboard.paste);
    g_keyboard.paste.clear();
    g_keyboard.have_paste = false;
    return true;
}

}  // namespace vorn
