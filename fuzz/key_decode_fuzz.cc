// Feeds arbitrary terminal bytes to the key decoder in chunks at advancing times: it must
// never crash, never return a code outside the key space, and always drain its input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "toolkit/keyboard.h"
#include "toolkit/keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace vorn;
    if (size == 0) return 0;
    KeyDecoder d;
    d.term = static_cast<KeyTerm>(data[0] % 3);
    std::string_view bytes(reinterpret_cast<const char *>(data) + 1, size - 1);
    double now = 0;
    KeyEvent ev;
    // The bytes come in chunks whose sizes the input's own bytes choose.
    for (size_t pos = 0; pos < bytes.size();) {
        size_t n = 1 + static_cast<unsigned char>(bytes[pos]) % 7;
        if (n > bytes.size() - pos) n = bytes.size() - pos;
        key_decoder_feed(&d, bytes.substr(pos, n), now);
        pos += n;
        for (int k; (k = key_decoder_next(&d, now, &ev)) > 0;) {
            if (k >= kKeyCodeLimit) __builtin_trap();
        }
        now += (bytes[pos - 1] & 1) ? kEscDelaySeconds : 0.001;
    }
    // Once the delay has passed nothing is left waiting, unless a paste is open.
    now += 1;
    for (int k; (k = key_decoder_next(&d, now, &ev)) > 0;) {
        if (k >= kKeyCodeLimit) __builtin_trap();
    }
    if (!d.in_paste && !d.pending.empty()) __builtin_trap();
    if (d.paste.size() > kMaxPasteBytes) __builtin_trap();
    return 0;
}
