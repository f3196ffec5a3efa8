// The status line of the panels and the notes shown there while a listing is read.
#include "ui/status_line.h"

#include "config/colours.h"
#include "config/messages.h"
#include "ftp/site.h"
#include "ftp/transfer.h"
#include "listing/directory.h"
#include "toolkit/screen.h"
#include "toolkit/util.h"
#include "ui/panels.h"

namespace vorn {

void paint_status_line(const Directory *dir, int attr) {
    int rows = video_rows(), cols = video_cols();
    DirSums s = dir ? directory_sums(*dir) : DirSums{};
    // After a log off the site stays set up and the next command logs in again
    // in the mode the user had: that is the mode to show, not "unknown".
    int shown = g_ftp.mode < 0 && g_ftp.set_up ? g_ftp.last_mode : g_ftp.mode;
    const char *mode = message(shown == MODE_BINARY ? M_STATUS_BIN : M_STATUS_ASC);
    std::string text = msgf(M_STATUS2, int(s.files), human_size(int64_t(s.bytes)).c_str(), mode,
                            int(s.marked), human_size(int64_t(s.marked_bytes)).c_str());
    int text_attr = attr;
    // A failure the user has not yet seen past takes the line until the next key.
    if (!g_panels.notice.empty()) {
        text = " " + g_panels.notice;
        text_attr = colour(CLR_DIALOG_BOX_TEXT_WARN);
    }
    video_fill(" ", text_attr, cols, 0, 0);
    video_put_text_attr(sanitize_text(text), cols, 0, 0, text_attr);
    std::string bar;
    utf8_append(&bar, message_char(M_HBAR));
    video_fill(bar, attr, cols, rows - 2, 0);
    if (!g_panels.quick_search.empty()) {
        std::string q = sanitize_text(msgf(M_QUICK_SEARCH, g_panels.quick_search.c_str()));
        video_put_text_attr(q, rows - 2, 4, attr);
    }
}

void status_note(const char *text) {
    if (!g_screen.open || !text) return;
    int cols = video_cols();
    int attr = colour(CLR_STATUS);
    video_fill(" ", attr, cols, 0, 0);
    video_put_text_attr(sanitize_text(text), cols, 0, 0, attr);
    video_update(0);
}

}  // namespace vorn
