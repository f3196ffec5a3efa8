// Any bytes as key names of the keys section.
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/ini.h"
#include "config/keybind.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace vorn;
    std::string_view text(reinterpret_cast<const char *>(data), size);
    int code = keys_section_code(text);
    if (code < -1 || code >= kKeyMapSize) __builtin_trap();
    keymaps_clear();
    apply_builtin_bindings(size % 2 == 0);
    std::string ini = ini_compile("[keys]\ndownload = " + std::string(text) + "\n");
    load_user_bindings(ini, nullptr);
    for (int k = 0; k < kKeyMapSize; k++) key_action(k);
    return 0;
}
