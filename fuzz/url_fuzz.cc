// Feeds arbitrary text to the FTP URL parser, then composes a URL from what it gave.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "ftp/site.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    vorn::Site s;
    int rc = vorn::parse_url(text, &s);
    if (rc != 0 && rc != 1) __builtin_trap();
    // Every field stays terminated within its size.
    if (strnlen(s.hostname, sizeof s.hostname) == sizeof s.hostname) __builtin_trap();
    if (strnlen(s.pathname, sizeof s.pathname) == sizeof s.pathname) __builtin_trap();
    if (strnlen(s.userid, sizeof s.userid) == sizeof s.userid) __builtin_trap();
    if (strnlen(s.password, sizeof s.password) == sizeof s.password) __builtin_trap();
    std::string url = vorn::compose_url(s, text.substr(0, 64), false);
    // The scheme of a TLS site says so; every other URL is ftp://.
    if (url.compare(0, 6, "ftp://") != 0 && url.compare(0, 7, "ftps://") != 0 &&
        url.compare(0, 8, "ftpes://") != 0)
        __builtin_trap();
    return 0;
}
