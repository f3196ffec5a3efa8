// Terminal bytes to key codes: CSI and SS3 sequences with xterm modifier parameters, the
// Linux console's and rxvt's variants, Alt as an ESC prefix, UTF-8 characters and
// bracketed paste. Nothing here touches the terminal or reads a clock.
#include <cstring>

#include "toolkit/keyboard.h"
#include "toolkit/keys.h"
#include "toolkit/util.h"

namespace vorn {

int key_decode(const KeyRecord &rec) {
    if (rec.status == 0) return -1;
    if (rec.ch == 224 && rec.scan == 0) return 224;
    if ((rec.shift & 3) != 0 && rec.scan == 82) return KEY_SHIFT_INSERT;
    if (rec.ch == 0 || rec.ch == 224) return 256 + rec.scan;
    return rec.ch;
}

KeyTerm key_term_from_name(std::string_view term) {
    if (term == "linux" || term.starts_with("linux-")) return KEY_TERM_LINUX;
    if (term.starts_with("rxvt")) return KEY_TERM_RXVT;
    return KEY_TERM_XTERM;
}

void key_decoder_feed(KeyDecoder *d, std::string_view bytes, double now) {
    if (bytes.empty()) return;
    if (d->pending.empty()) d->pending_since = now;
    d->pending.append(bytes);
}

namespace {

constexpr int kShift = 1, kAlt = 2, kCtrl = 4;

// A key without a character and its codes under the modifiers; 0 where the PC has no
// code, which falls back to the next weaker modifier.
struct ModKey {
    int plain, shift, ctrl, alt;
};

enum {
    K_UP,
    K_DOWN,
    K_RIGHT,
    K_LEFT,
    K_HOME,
    K_END,
    K_PGUP,
    K_PGDN,
    K_INSERT,
    K_DELETE,
    K_GOLD,
    K_F1,  // F1..F12 follow in order
};

const ModKey kModKeys[] = {
    {328, 0, 397, 408},   {336, 0, 401, 416},   {333, 0, 372, 413},   {331, 0, 371, 411},
    {327, 0, 375, 407},   {335, 0, 373, 415},   {329, 0, 388, 409},   {337, 0, 374, 417},
    {338, 423, 402, 418}, {339, 0, 403, 419},   {332, 0, 399, 0},     {315, 340, 350, 360},
    {316, 341, 351, 361}, {317, 342, 352, 362}, {318, 343, 353, 363}, {319, 344, 354, 364},
    {320, 345, 355, 365}, {321, 346, 356, 366}, {322, 347, 357, 367}, {323, 348, 358, 368},
    {324, 349, 359, 369}, {389, 391, 393, 395}, {390, 392, 394, 396},
};

int mod_key(int key, int mods) {
    const ModKey &k = kModKeys[key];
    if ((mods & kAlt) && k.alt) return k.alt;
    if ((mods & kCtrl) && k.ctrl) return k.ctrl;
    if ((mods & kShift) && k.shift) return k.shift;
    return k.plain;
}

// The Alt code of a printable ASCII character after ESC, or -1. Shifted symbols share the
// code of their key, as on a PC.
int alt_of_char(unsigned char c, KeyTerm term) {
    if (int a = key_alt_letter(static_cast<char>(c)); a > 0) return a;
    if (c >= '1' && c <= '9') return 376 + (c - '1');
    switch (c) {
        case '0':
            return 385;
        case '!':
            return 376;
        case '@':
            return 377;
        case '#':
            return 378;
        case '$':
            return 379;
        case '%':
            return 380;
        case '^':
            return 381;
        case '&':
            return 382;
        case '*':
            return 383;
        case '(':
            return 384;
        case ')':
            return 385;
        case '-':
        case '_':
            return 387;
        case '=':
        case '+':
            return 386;
        case '[':
        case '{':
            return 282;
        case ']':
        case '}':
            return 283;
        case ';':
        case ':':
            return 295;
        case '\'':
        case '"':
            return 296;
        case '`':
        case '~':
            return 297;
        case '\\':
        case '|':
            return 299;
        case ',':
        case '<':
            return 307;
        case '.':
        case '>':
            return 308;
        case '/':
        case '?':
            return 309;
        case '\t':
            return term == KEY_TERM_LINUX ? KEY_SHIFT_TAB : KEY_ALT_TAB;
        case '\r':
            return KEY_ALT_ENTER;
        case 0x7F:
        case 0x08:
            return KEY_ALT_BACKSPACE;
        default:
            return -1;
    }
}

// A single byte below 128 as a key.
int key_of_byte(unsigned char b) {
    switch (b) {
        case 0x00:
            return KEY_CTRL_2;  // Ctrl-Space, Ctrl-2, Ctrl-@
        case 0x7F:
            return KEY_BACKSPACE;
        default:
            return b;
    }
}

// A key given as a character code with modifiers (CSI code;m u, CSI 27;m;code ~).
int key_of_char_mods(int code, int mods) {
    switch (code) {
        case 9:
            if (mods & kAlt) return KEY_ALT_TAB;
            if (mods & kCtrl) return KEY_CTRL_TAB;
            if (mods & kShift) return KEY_SHIFT_TAB;
            return KEY_TAB;
        case 13:
            if (mods & kAlt) return KEY_ALT_ENTER;
            if (mods & kCtrl) return KEY_CTRL_ENTER;
            return KEY_ENTER;
        case 8:
        case 127:
            if (mods & kAlt) return KEY_ALT_BACKSPACE;
            if (mods & kCtrl) return KEY_CTRL_BACKSPACE;
            return KEY_BACKSPACE;
        case 27:
            return (mods & kAlt) ? KEY_ALT_ESC : KEY_ESC;
        default:
            break;
    }
    if (code <= 0 || code > 0x10FFFF) return -1;
    if (mods & kAlt)
        return code < 128 ? alt_of_char(static_cast<unsigned char>(code), KEY_TERM_XTERM) : -1;
    if (mods & kCtrl) {
        if (code >= 'a' && code <= 'z') return code - 'a' + 1;
        if (code >= 'A' && code <= 'Z') return code - 'A' + 1;
        if (code == ' ' || code == '2' || code == '@') return KEY_CTRL_2;
        if (code == '6' || code == '^') return 30;
        if (code == '-' || code == '_') return 31;
        if (code == '[') return KEY_ESC;
        if (code == '\\') return 28;
        if (code == ']') return 29;
        return -1;
    }
    return code <= 0xFF ? code : KEY_UNICODE;
}

// What one step of decoding found at the front of the pending bytes.
struct Step {
    enum { KEY, NEED, DROP, PASTE } kind;
    size_t len;  // bytes taken (KEY, DROP, PASTE)
    int code;
    char32_t ch;
};

Step key(size_t len, int code, char32_t ch = 0) {
    return {Step::KEY, len, code, ch};
}
Step drop(size_t len) {
    return {Step::DROP, len, -1, 0};
}
Step need() {
    return {Step::NEED, 0, -1, 0};
}

// Longest CSI we wait for; anything longer is noise.
constexpr size_t kMaxSequence = 32;

// The key a CSI or SS3 final byte names on its own: arrows, Home, End, the
// keypad's middle key and F1-F4, as an index of kModKeys; -1 for any other byte.
int cursor_key(char fin) {
    switch (fin) {
        case 'A':
            return K_UP;
        case 'B':
            return K_DOWN;
        case 'C':
            return K_RIGHT;
        case 'D':
            return K_LEFT;
        case 'H':
            return K_HOME;
        case 'F':
            return K_END;
        case 'E':
            return K_GOLD;
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            return K_F1 + (fin - 'P');
        default:
            return -1;
    }
}

// rxvt's arrows with a modifier end in a lower-case letter: "ESC [ a" is Shift-Up.
// Returns an index of kModKeys, or -1.
int rxvt_arrow(char fin) {
    switch (fin) {
        case 'a':
            return K_UP;
        case 'b':
            return K_DOWN;
        case 'c':
            return K_RIGHT;
        case 'd':
            return K_LEFT;
        default:
            return -1;
    }
}

// CSI sequences: "ESC [ 1 ; 5 A" (Ctrl-Up), "ESC [ 15 ~" (F5), "ESC [ [ A" (console F1),
// "ESC [ 2 $" (rxvt Shift-Insert), "ESC [ 9 ; 5 u" (Ctrl-Tab). s starts at the ESC.
Step csi(std::string_view s, bool timed_out) {
    if (s.size() < 3) return timed_out ? key(2, 282) : need();  // ESC [ alone is Alt-[
    if (s[2] == '[') {                                          // the Linux console's F1-F5
        if (s.size() < 4) return timed_out ? drop(3) : need();
        if (s[3] >= 'A' && s[3] <= 'E') return key(4, mod_key(K_F1 + (s[3] - 'A'), 0));
        return drop(4);
    }
    size_t i = 2;
    bool priv = false;
    if (s[i] == '?' || s[i] == '>' || s[i] == '<' || s[i] == '=') priv = true, i++;
    int params[4] = {0, 0, 0, 0};
    int nparams = 0;
    bool have_digit = false;
    for (;; i++) {
        if (i >= s.size()) return (timed_out || i >= kMaxSequence) ? drop(i) : need();
        if (i >= kMaxSequence) return drop(i);
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= '0' && c <= '9') {
            if (nparams < 4 && params[nparams] < 100000)
                params[nparams] = params[nparams] * 10 + (c - '0');
            have_digit = true;
            continue;
        }
        if (c == ';' || c == ':') {
            if (nparams < 4) nparams++;
            continue;
        }
        if (c < 0x20 || c > 0x7E) return drop(i);          // broken off by a control byte
        if (c >= 0x20 && c <= 0x2F && c != '$') continue;  // intermediate bytes
        break;                                             // final byte (rxvt's '$' counts as one)
    }
    if (have_digit || nparams > 0) nparams++;
    size_t len = i + 1;
    if (priv) return drop(len);
    char fin = s[i];
    int p0 = nparams > 0 ? params[0] : 0;
    int m = nparams > 1 && params[1] > 0 ? params[1] - 1 : 0;
    int mods = (m & 1 ? kShift : 0) | (m & 10 ? kAlt : 0) | (m & 4 ? kCtrl : 0);
    // The Linux console sends the keypad's middle key as "ESC [ G".
    if (int base = cursor_key(fin == 'G' ? 'E' : fin); base >= 0) {
        return key(len, mod_key(base, mods));
    }
    // rxvt: Shift with the arrows
    if (int arrow = rxvt_arrow(fin); arrow >= 0) return key(len, mod_key(arrow, kShift));
    switch (fin) {
        case 'Z':
            return key(len, KEY_SHIFT_TAB);
        case 'u': {
            int code = key_of_char_mods(p0, mods);
            return code > 0 ? key(len, code, code < 256 ? code : p0) : drop(len);
        }
        case '~':
        case '$':
        case '^':
        case '@':
            break;
        default:
            return drop(len);
    }
    if (fin == '$') mods |= kShift;
    if (fin == '^') mods |= kCtrl;
    if (fin == '@') mods |= kCtrl | kShift;
    if (p0 == 200) return {Step::PASTE, len, -1, 0};
    if (p0 == 27 && nparams >= 3) {  // xterm's modifyOtherKeys: CSI 27 ; m ; code ~
        int code = key_of_char_mods(params[2], mods);
        return code > 0 ? key(len, code, code < 256 ? code : params[2]) : drop(len);
    }
    int k = -1;
    switch (p0) {
        case 1:
        case 7:
            k = K_HOME;
            break;
        case 2:
            k = K_INSERT;
            break;
        case 3:
            k = K_DELETE;
            break;
        case 4:
        case 8:
            k = K_END;
            break;
        case 5:
            k = K_PGUP;
            break;
        case 6:
            k = K_PGDN;
            break;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            k = K_F1 + (p0 - 11);
            break;
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            k = K_F1 + 5 + (p0 - 17);
            break;
        case 23:
        case 24:
            k = K_F1 + 10 + (p0 - 23);
            break;
        // F13-F20 of the Linux console and rxvt: Shift-F3 to Shift-F10
        case 25:
        case 26:
            k = K_F1 + 2 + (p0 - 25), mods |= kShift;
            break;
        case 28:
        case 29:
            k = K_F1 + 4 + (p0 - 28), mods |= kShift;
            break;
        case 31:
        case 32:
        case 33:
        case 34:
            k = K_F1 + 6 + (p0 - 31), mods |= kShift;
            break;
        default:
            return drop(len);
    }
    return key(len, mod_key(k, mods));
}

// SS3 sequences: "ESC O A" (Up), "ESC O P" (F1), "ESC O 5 A" (Ctrl-Up on some
// terminals), "ESC O M" (keypad Enter in application mode).
Step ss3(std::string_view s, bool timed_out) {
    if (s.size() < 3) return timed_out ? key(2, key_alt_letter('o')) : need();
    size_t i = 2;
    int m = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i < 6) m = m * 10 + (s[i++] - '0');
    if (i >= s.size()) return timed_out ? drop(i) : need();
    m = m > 0 ? m - 1 : 0;
    int mods = (m & 1 ? kShift : 0) | (m & 10 ? kAlt : 0) | (m & 4 ? kCtrl : 0);
    char fin = s[i];
    size_t len = i + 1;
    if (int base = cursor_key(fin); base >= 0) return key(len, mod_key(base, mods));
    // rxvt: Ctrl with the arrows
    if (int arrow = rxvt_arrow(fin); arrow >= 0) return key(len, mod_key(arrow, kCtrl));
    switch (fin) {
        // the numeric keypad in application mode gives its characters
        case 'M':
            return key(len, KEY_ENTER, '\r');
        case 'j':
            return key(len, '*', '*');
        case 'k':
            return key(len, '+', '+');
        case 'l':
            return key(len, ',', ',');
        case 'm':
            return key(len, '-', '-');
        case 'n':
            return key(len, '.', '.');
        case 'o':
            return key(len, '/', '/');
        case 'X':
            return key(len, '=', '=');
        default:
            if (fin >= 'p' && fin <= 'y') return key(len, '0' + (fin - 'p'), fin - 'p' + '0');
            return (static_cast<unsigned char>(fin) < 0x20) ? drop(i) : drop(len);
    }
}

// A UTF-8 character at the front of s (s[0] >= 0x80).
Step utf8_char(std::string_view s, bool timed_out) {
    unsigned char b0 = static_cast<unsigned char>(s[0]);
    size_t want = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 1;
    if (want > 1 && s.size() < want && !timed_out) {
        bool ok = true;  // wait only while what came so far can still be a character
        for (size_t k = 1; k < s.size(); k++)
            if ((static_cast<unsigned char>(s[k]) & 0xC0) != 0x80) ok = false;
        if (ok) return need();
    }
    size_t pos = 0;
    char32_t cp = utf8_next(s, &pos);
    if (cp == kReplacementChar && pos == 1) {
        // Not UTF-8: a terminal sending Latin-1 gives its character; C1 bytes are dropped.
        if (b0 >= 0xA0) return key(1, b0, b0);
        return drop(1);
    }
    if (is_control_char(cp)) return drop(pos);
    return key(pos, cp <= 0xFF ? static_cast<int>(cp) : KEY_UNICODE, cp);
}

Step step(const KeyDecoder &d, std::string_view s, bool timed_out) {
    unsigned char b = static_cast<unsigned char>(s[0]);
    if (b >= 0x80) return utf8_char(s, timed_out);
    if (b != 0x1B) return key(1, key_of_byte(b), b);
    if (s.size() == 1) return timed_out ? key(1, KEY_ESC, 0x1B) : need();
    unsigned char c = static_cast<unsigned char>(s[1]);
    if (c == '[') return csi(s, timed_out);
    if (c == 'O') return ss3(s, timed_out);
    if (c == 0x1B) {
        // ESC ESC [ A is rxvt's Alt-Up; a plain ESC ESC is Esc twice.
        if (s.size() == 2) return timed_out ? key(1, KEY_ESC, 0x1B) : need();
        if (s[2] == '[' || s[2] == 'O') {
            Step inner = s[2] == '[' ? csi(s.substr(1), timed_out) : ss3(s.substr(1), timed_out);
            if (inner.kind == Step::NEED) return inner;
            if (inner.kind == Step::KEY && inner.len > 2) {
                for (const ModKey &k : kModKeys) {
                    if (inner.code == k.plain && k.alt) return key(inner.len + 1, k.alt);
                }
                return key(inner.len + 1, inner.code, inner.ch);
            }
            if (inner.kind == Step::DROP) return drop(inner.len + 1);
        }
        return key(1, KEY_ESC, 0x1B);
    }
    if (c >= 0x80) {  // Alt with a non-ASCII character has no code
        Step inner = utf8_char(s.substr(1), timed_out);
        if (inner.kind == Step::NEED) return inner;
        return drop(inner.len + 1);
    }
    int a = alt_of_char(c, d.term);
    return a > 0 ? key(2, a) : drop(2);
}

// Keeps paste text without control characters other than tab and line ends (as LF).
void add_paste_text(KeyDecoder *d, std::string_view text) {
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        bool after_cr = d->paste_cr;
        d->paste_cr = c == '\r';
        if (d->paste.size() >= kMaxPasteBytes) continue;
        if (c == '\r') {
            d->paste.push_back('\n');
        } else if (c == '\n') {
            if (!after_cr) d->paste.push_back('\n');  // CR LF, even split across reads
        } else if (c == '\t' || (c >= 0x20 && c != 0x7F)) {
            d->paste.push_back(static_cast<char>(c));
        }
    }
}

}  // namespace

int key_decoder_next(KeyDecoder *d, double now, KeyEvent *ev) {
    static const char kPasteEnd[] = "\x1b[201~";
    const size_t end_len = sizeof kPasteEnd - 1;
    for (;;) {
        if (d->in_paste) {
            size_t at = d->pending.find(kPasteEnd);
            if (at == std::string::npos) {
                // Keep a tail that may be the start of the end marker.
                size_t keep = d->pending.size() < end_len ? d->pending.size() : end_len - 1;
                add_paste_text(d, std::string_view(d->pending).substr(0, d->pending.size() - keep));
                d->pending.erase(0, d->pending.size() - keep);
                return -1;
            }
            add_paste_text(d, std::string_view(d->pending).substr(0, at));
            d->pending.erase(0, at + end_len);
            d->in_paste = false;
            *ev = KeyEvent{};
            ev->code = KEY_SHIFT_INSERT;
            ev->is_paste = true;
            ev->paste.swap(d->paste);
            d->paste.clear();
            return ev->code;
        }
        if (d->pending.empty()) return -1;
        bool timed_out = now - d->pending_since >= kEscDelaySeconds;
        Step st = step(*d, d->pending, timed_out);
        switch (st.kind) {
            case Step::NEED:
                return -1;
            case Step::DROP:
                d->pending.erase(0, st.len);
                continue;
            case Step::PASTE:
                d->pending.erase(0, st.len);
                d->in_paste = true;
                d->paste.clear();
                d->paste_cr = false;
                continue;
            case Step::KEY:
                d->pending.erase(0, st.len);
                *ev = KeyEvent{};
                ev->code = st.code;
                ev->ch = st.code < 256 ? static_cast<char32_t>(st.code) : st.ch;
                return st.code;
        }
    }
}

double key_decoder_wait(const KeyDecoder &d, double now) {
    if (d.pending.empty() || d.in_paste) return -1;
    double left = d.pending_since + kEscDelaySeconds - now;
    return left > 0 ? left : 0;
}

}  // namespace vorn
