// Any bytes as a settings file: compile, then every kind of lookup.
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/ini.h"

// Compiles the input once, then walks both sections entry by entry and looks up two keys in each,
// so that the field splitter and the typed getters run on whatever the compiler made of it.
// Results are ignored: only a crash or a sanitizer report fails the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace vorn;
    std::string buf = ini_compile(std::string_view(reinterpret_cast<const char *>(data), size));
    const char *sections[] = {"options", "keys"};
    const char *keys[] = {"debug", "a"};
    std::string out;
    for (const char *s : sections) {
        size_t pos = ini_find_section(buf, s);
        std::string_view entry;
        int guard = 0;
        // The guard stops after 1000 steps, so positions that never reach kIniNone cannot hang the
        // run.
        while (pos != kIniNone && guard++ < 1000) {
            pos = ini_next_entry(buf, pos, &entry);
            if (pos != kIniNone) {
                for (int n = 0; n < 4; n++) ini_get_field(entry, n, &out);
            }
        }
        for (const char *k : keys) {
            int64_t i;
            int b;
            uint8_t c;
            ini_get_value(buf, s, k, &out);
            for (int n = 1; n < 3; n++) {
                ini_get_string(buf, s, k, n, &out);
                ini_get_int(buf, s, k, n, &i);
                ini_get_bool(buf, s, k, n, &b);
                ini_get_colour(buf, s, k, n, &c);
            }
        }
    }
    return 0;
}
