// MLSD listings from hostile or broken servers: the facts of every line are read, then the
// whole text as a listing; every entry must keep a name and exactly one kind.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "listing/directory.h"
#include "listing/parse.h"

using namespace vorn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    MlsdFacts f;
    if (parse_mlsd_facts(text, &f) == 0) {
        if (f.name.empty() || f.name.data() < text.data() ||
            f.name.data() + f.name.size() > text.data() + text.size())
            __builtin_trap();
    }
    Directory d;
    parse_listing_into(&d, text, "/pub", LISTFMT_MLSD);
    for (const FileEntry &fe : d.entries) {
        if (!fe.name || !*fe.name) __builtin_trap();
        int kinds = !!(fe.flags & FE_DIR) + !!(fe.flags & FE_LINK) + !!(fe.flags & FE_FILE);
        if (kinds != 1) __builtin_trap();
    }
    return 0;
}
