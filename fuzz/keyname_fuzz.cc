// Any bytes as key names of the keys section.
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/ini.h"
#include "config/keybind.h"

// Tries the input as a key name twice, decoded directly and then bound to download through a
// compiled settings text, and traps on a code or action out of range.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace vorn;
    std::string_view text(reinterpret_cast<const char *>(data), size);
    int code = keys_section_code(text);
    if (code < -1 || code >= kKeyMapSize) __builtin_trap();
    static bool once = [] {
        keymaps_clear();
        apply_builtin_bindings(true);
        return true;
    }();
    (void)once;
    std::string ini = ini_compile("[keys]\ndownload = " + std::string(text) + "\n");
    load_user_bindings(ini, nullptr);
    // Goes up to kKeyMapSize itself, one past the highest code accepted above.
    for (int k = -1; k <= kKeyMapSize; k++) {
        int a = key_action(k);
        if (a < -1 || a > 200) __builtin_trap();
    }
    return 0;
}
