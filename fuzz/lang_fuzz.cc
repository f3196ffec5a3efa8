// Any bytes as a language file: the parser and the conversion check must
// refuse or accept without a crash, and an accepted text must format safely.
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace vorn;
    std::string_view text(reinterpret_cast<const char *>(data), size);
    std::string why;
    parse_language(text, "fuzz.nls", &why);
    // The same bytes as one text for a message that takes a string and a 64-bit number.
    if (check_conversions(text, "sD", &why) == 0) {
        std::string fmt(text);
        char out[256];
// The text passed check_conversions for these arguments: that is what is being tried.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        snprintf(out, sizeof out, fmt.c_str(), "x", static_cast<long long>(1));
#pragma GCC diagnostic pop
    }
    return 0;
}
