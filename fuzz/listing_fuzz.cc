// Listings from hostile or broken servers: the first byte picks the format (and
// the MultiNet variant), the rest is the listing text. Every entry is then sorted
// and formatted as the panel would show it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ftp/control.h"
#include "listing/directory.h"
#include "listing/parse.h"
#include "ui/panels.h"

using namespace vorn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    int format = data[0] % 8 + 1;
    g_parse.systype = (data[0] & 0x80) ? SYS_VMS_MULTINET : SYS_UNIX;
    g_parse.fixed_now = true;
    g_parse.now.tm_year = 126;
    g_parse.now.tm_mon = 11;
    g_parse.now.tm_mday = 20;
    if (data[0] & 0x40) reset_parse_state(data[0] % 5 + 1);
    std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);
    if (g_listing.rdir.size() > 64) reset_remote_cache();
    analyze_listing(text, -1, (data[0] & 0x20) ? "/" : "/pub", format);
    Directory &d = current_remote_dir();
    sort_directory(&d, data[0] % 6, (data[0] & 0x10) ? -1 : 1);
    for (int i = 0; i < d.count; i++) {
        const FileEntry &fe = d.entries[i];
        if (!fe.name || !*fe.name) __builtin_trap();  // every entry has a name
        int kinds = !!(fe.flags & FE_DIR) + !!(fe.flags & FE_LINK) + !!(fe.flags & FE_FILE);
        if (kinds != 1) __builtin_trap();
        format_entry_columns(fe, data[0] % 3, true, g_parse.now);
    }
    return 0;
}
