// Any file a user views (a fetched remote file or a local one) is split into
// lines, tab-expanded and drawn: none of it may crash or write outside the
// screen, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "toolkit/keys.h"
#include "toolkit/platform/tty.h"
#include "toolkit/screen.h"
#include "ui/dialogs.h"
#include "ui/viewer.h"

using namespace vorn;

namespace {

std::string g_out;
int g_step = 0;

// End, a few steps right and down, then Esc.
int fuzz_keys(char32_t *ch) {
    static const int kKeys[] = {KEY_END, '>', KEY_RIGHT, KEY_PGUP, KEY_DOWN, KEY_ESC};
    *ch = 0;
    int k = kKeys[g_step];
    if (g_step < 5) g_step++;
    return k;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = false;
    if (!ready) {
        g_tty.capture = &g_out;
        g_tty.forced_rows = 10;
        g_tty.forced_cols = 30;
        video_init();
        video_open();
        g_ui.key_source = fuzz_keys;
        ready = true;
    }
    g_out.clear();
    g_step = 0;
    view_text(reinterpret_cast<const char *>(data), static_cast<int64_t>(size), "fuzz");
    return 0;
}
