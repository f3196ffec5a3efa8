// keyprobe: shows, for every key pressed, the key code vorn receives, every name under
// which the code can be written in the `keys` section of the settings file, and the name
// menus show for it. Capital X, then any key, ends it.
#include <cstdio>
#include <string>

#include "toolkit/keyboard.h"
#include "toolkit/keys.h"
#include "toolkit/screen.h"
#include "toolkit/util.h"

namespace vorn {
namespace {

// keyprobe reads no language file, so its few texts live here.
constexpr const char *kBanner = "keyprobe: shows the code and names of every key you press\n";
constexpr const char *kHeader = "Press keys to see their values/names, X to exit";
constexpr const char *kExitPrompt = "Press any key to exit...";

constexpr int kAttr = 7;  // light grey on black
constexpr int kFirstRow = 2;

// One output line: "  13 :         : [ctrl-m] [enter] [numenter] (Enter)".
std::string probe_line(int k, char32_t ch) {
    char buf[64];
    if (k < 256)
        std::snprintf(buf, sizeof buf, "%4d :         : ", k);
    else
        std::snprintf(buf, sizeof buf, "%4d : %3d+%3d : ", k, 256, k - 256);
    std::string line = buf;
    const char *const *names = key_names_of_code(k);
    if (names[0] == nullptr) {
        // The key's own character; a character above U+00FF arrives as one reserved code.
        utf8_append(&line, k == KEY_UNICODE ? ch : static_cast<char32_t>(k & 0xFF));
    } else {
        for (int i = 0; names[i] != nullptr; i++) {
            line += '[';
            line += names[i];
            line += "] ";
        }
    }
    if (const char *display = key_display_name(k)) {
        line += '(';
        line += display;
        line += ')';
    }
    return line;
}

// The next key, leaving out size changes (the screen has been rebuilt for them already).
// The next key; a resize is not one: the screen starts again, blank with the header,
// and *out_row (when given) goes back to the first line.
int next_key(int *out_row) {
    for (;;) {
        int k = key_wait();
        if (k != KEY_RESIZE) return k;
        video_clear_box(0, 0, video_rows() - 1, video_cols() - 1, kAttr);
        video_put_text(kHeader, 0, 5);
        if (out_row != nullptr) *out_row = kFirstRow;
        video_update(0);
    }
}

int run() {
    std::fputs(kBanner, stdout);
    std::fflush(stdout);
    video_init();
    video_open();
    int rows = video_rows(), cols = video_cols();
    SavedRect *saved = video_save(0, 0, rows - 1, cols - 1);
    video_clear_box(0, 0, rows - 1, cols - 1, kAttr);
    int cursor_row, cursor_col;
    video_get_cursor(&cursor_row, &cursor_col);
    video_cursor_visible(0);
    video_put_text(kHeader, 0, 5);
    int out_row = kFirstRow;
    for (;;) {
        video_update(0);
        int k = next_key(&out_row);
        rows = video_rows(), cols = video_cols();
        std::string line = probe_line(k, key_last_char());
        video_clear_box(out_row, 0, out_row + 1, cols - 1, kAttr);
        video_put_text(line, out_row, 5);
        // Wrap at R - 4 or below, so that a small screen wraps too.
        out_row = out_row >= rows - 4 ? kFirstRow : out_row + 1;
        if (k == 'X') {
            video_put_text(kExitPrompt, rows - 2, 0);
            video_update(0);
            next_key(nullptr);
            video_restore(saved);
            video_set_cursor(cursor_row, cursor_col);
            video_cursor_visible(1);
            video_update(0);
            video_close();
            video_done();
            return 0;
        }
    }
}

}  // namespace
}  // namespace vorn

int main() {
    return vorn::run();
}
