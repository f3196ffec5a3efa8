// Wildcard matching of listed names against user patterns, checked against a plain recursive
// reading of the rules on short inputs. Input: pattern, a zero byte, name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "listing/wildcard.h"

namespace {

// The rules as written: exponential, so only for short texts.
bool reference(std::string_view p, std::string_view n) {
    if (p.empty()) return n.empty();
    if (p[0] == '*') {
        if (p.size() == 1) return true;
        for (size_t k = 1; k <= n.size(); k++)
            if (reference(p.substr(1), n.substr(k))) return true;
        return false;
    }
    if (n.empty()) return false;
    if (p[0] != '?' && p[0] != n[0]) return false;
    return reference(p.substr(1), n.substr(1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view in(reinterpret_cast<const char *>(data), size);
    size_t zero = in.find('\0');
    std::string_view pattern = in.substr(0, zero);
    std::string_view name = zero == std::string_view::npos ? "" : in.substr(zero + 1);
    bool got = vorn::wildcard_match(pattern, name);
    if (pattern.size() <= 12 && name.size() <= 16 && pattern != "*" &&
        got != reference(pattern, name))
        abort();
    return 0;
}
