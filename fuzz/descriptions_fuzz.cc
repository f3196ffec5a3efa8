// Index-file texts from servers: any bytes give, for names taken from the input itself, a
// description that holds no control character and stays within its bound. Input: a name, a
// zero byte, the index text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "listing/descriptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view in(reinterpret_cast<const char *>(data), size);
    size_t zero = in.find('\0');
    std::string_view name = in.substr(0, zero);
    std::string_view text = zero == std::string_view::npos ? in : in.substr(zero + 1);
    std::vector<vorn::DescriptionQuery> q = {{name, size}, {"a", 0}, {"a b", 1}};
    std::vector<std::string> out;
    vorn::find_descriptions(text, q, &out);
    for (const std::string &d : out) {
        if (d.size() > vorn::kDescriptionMax) abort();
        for (char c : d)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) abort();
    }
    if (out[0] != vorn::find_description(text, name, size)) abort();
    vorn::is_index_file(name);
    return 0;
}
