// The help window over a text of the message catalogue.
#include "ui/help.h"

#include <algorithm>
#include <string>
#include <vector>

#include "config/colours.h"
#include "config/messages.h"
#include "toolkit/keys.h"
#include "toolkit/screen.h"
#include "ui/draw.h"
#include "ui/ui_private.h"

namespace vorn {

// Shows text in a framed, scrollable window laid over the whole screen. A catalogue text is split
// into lines and passed to the window loop, which repaints everything after each key and runs
// until Esc. The lines are views that do not own their characters, so the text behind them must
// live until the window returns. The screen beneath is saved at the start, renewed after a resize
// and put back at the end.
void show_help(int number) {
    std::string text = message(number);
    std::vector<std::string_view> lines = split_text_lines(text);
    // A text that ends with a line feed has no empty last line to show.
    if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
    help_window(lines);
}

void help_window(std::span<const std::string_view> lines) {
    if (!g_screen.open) return;
    const int count = static_cast<int>(lines.size());
    window_opened();
    SavedRect *saved = video_save(0, 0, video_rows() - 1, video_cols() - 1);
    int top = 0;
    for (;;) {
        // Read anew in each pass, because a resize changes the size while the window is open.
        const int rows = video_rows(), cols = video_cols();
        const int shown = std::max(1, rows - 4), step = std::max(1, rows - 3);
        // The greatest useful top: on 24 rows the frame takes rows 1 and 22 and leaves 20 for
        // text, so 50 lines give 30. A text that fits gives 0 and cannot scroll.
        const int last = std::max(0, count - shown);
        // Needed after the screen has grown: with 50 lines and top at 30, a change from 24 to 40
        // rows lowers last to 14, and top follows.
        top = std::min(top, last);
        video_clear_box(1, 3, rows - 2, cols - 3, colour(CLR_HELP));
        draw_frame(1, 3, rows - 2, cols - 3);
        put_text_cells(message(M_HELP_ESC_TO_EXIT), cols - 11, 1, 7, false);
        for (int r = 2; r <= rows - 3; r++) {
            int idx = top + r - 2;
            if (idx < count) put_text_cells(lines[static_cast<size_t>(idx)], cols - 7, r, 4, true);
        }
        video_update(0);
        char32_t ch = 0;
        switch (ui_key(&ch)) {
            case KEY_UP:
                top = std::max(0, top - 1);
                break;
            case KEY_DOWN:
                top = std::min(last, top + 1);
                break;
            case KEY_SPACE:
            case KEY_PGDN:
                top = std::min(last, top + step);
                break;
            case KEY_PGUP:
                top = std::max(0, top - step);
                break;
            case KEY_HOME:
                top = 0;
                break;
            case KEY_END:
                top = last;
                break;
            case KEY_ESC:
                video_restore(saved);
                video_update(0);
                window_closed();
                return;
            case KEY_RESIZE:
                // The saved rectangle has the old size, so it is exchanged for one that fits the
                // new screen; Esc must restore this one.
                saved = repaint_beneath(saved, 0, 0, video_rows() - 1, video_cols() - 1);
                break;
            default:
                break;
        }
    }
}

}  // namespace vorn
