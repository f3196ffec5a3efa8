// Menu files: any bytes are read or refused with a message, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/keybind.h"
#include "ui/menu.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = [] {
        vorn::keymaps_clear();
        vorn::apply_builtin_bindings(false);
        return true;
    }();
    (void)ready;
    std::string text(reinterpret_cast<const char *>(data), size);
    std::string why;
    vorn::load_menu_text(text, &why);
    return 0;
}
