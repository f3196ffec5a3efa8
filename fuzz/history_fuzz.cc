// History files broken on disk: the reader and the cleaning take anything, and the records they
// keep are written back as lines of exactly eight commas that read the same again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/settings.h"
#include "store/history.h"

using namespace vorn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    g_set.persite_watermark = size > 0 ? data[0] % 8 : 50;
    g_set.sites_watermark = size > 1 ? data[1] % 8 : 50;
    g_set.entries_watermark = size > 2 ? data[2] % 16 : 50;
    g_set.keep_passwords = size > 3 && (data[3] & 1);
    History h;
    parse_history(text, &h);
    clean_history(&h);
    int64_t listed = 0;
    for (const HistorySite &s : h.sites) {
        if (s.entries.empty()) __builtin_trap();
        for (int64_t i : s.entries) {
            if (i < 0 || i >= static_cast<int64_t>(h.entries.size()) || h.entries[i].removed)
                __builtin_trap();
            listed++;
        }
    }
    std::string out;
    int64_t kept = 0;
    for (const HistoryEntry &e : h.entries) {
        if (e.removed) continue;
        kept++;
        std::string line = format_history_record(e);
        if (line.empty()) __builtin_trap();
        int commas = 0;
        for (char c : line) commas += c == ',';
        if (commas != 8 || line.find('\n') != line.size() - 1) __builtin_trap();
        out += line;
    }
    if (kept != listed) __builtin_trap();
    History back;
    parse_history(out, &back);
    if (back.bad_lines != 0 || static_cast<int64_t>(back.entries.size()) != kept) __builtin_trap();
    return 0;
}
