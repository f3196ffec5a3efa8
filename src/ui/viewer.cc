// The internal viewer: line splitting, tab expansion, drawing, scrolling,
// search and saving.
#include "ui/viewer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "config/colours.h"
#include "config/messages.h"
#include "toolkit/keys.h"
#include "toolkit/screen.h"
#include "toolkit/util.h"
#include "ui/dialogs.h"
#include "ui/draw.h"
#include "ui/help.h"
#include "ui/ui_private.h"

namespace vorn {

namespace {

// The widest horizontal scroll, in cells. It stays below the 511 cells expand_tabs can give a
// line.
constexpr int kMaxOffset = 256;
constexpr int kTabWidth = 8;
constexpr int kMaxExpanded = 511;
// Room for the search string with its terminating zero, so at most 127 bytes can be typed.
constexpr size_t kSearchRoom = 128;

// The lines and the title are borrowed, so the caller keeps them alive until view_lines returns.
struct Viewer {
    const std::string_view *lines;
    int count;
    const char *title;
    int top = 0;
    int offset = 0;
    std::string search;
    int found = -1;  // the line of the last match, so that a repeat goes past it
};

int last_top(const Viewer &v) {
    return std::max(0, v.count - (video_rows() - 3));
}

// Paints the whole screen from the viewer's state without changing it; the caller then sends it
// out with video_update.
void draw(const Viewer &v) {
    const int rows = video_rows(), cols = video_cols();
    video_clear_box(0, 0, rows - 1, cols - 1, colour(CLR_VIEWER_TEXT));
    video_fill_attrs(colour(CLR_VIEWER_HEADER), cols, 0, 0);
    char info[128];
    snprintf(info, sizeof info, " %s %d/%d %+d ", message(M_VBAR),
             std::min(v.top + rows - 2, v.count), v.count, v.offset);
    // On a screen narrower than the header wants, the position is kept and the
    // title gives way.
    int title_cells = std::min(50, std::max(0, cols - text_width(info)));
    // With 80 columns and an info text of 16 cells the title gets 50 cells and the info the other
    // 30; with 40 columns the title shrinks to 24.
    put_text_cells(v.title, title_cells, 0, 0, true);
    put_text_cells(info, cols - title_cells, 0, title_cells, true);

    const int found_attr = colour(CLR_VIEWER_FOUNDTEXT);
    for (int r = 1; r < rows; r++) {
        int idx = v.top + r - 1;
        if (idx >= v.count) break;
        // Tabs are expanded before the offset is applied, so the offset counts screen cells and
        // columns stay aligned while scrolling sideways.
        std::string line = expand_tabs(v.lines[idx]);
        // Skip offset cells; a wide character cut by the offset leaves a blank
        // for its second half, so that the columns stay where they were.
        size_t from = 0;
        int skipped = 0;
        while (from < line.size() && skipped < v.offset) {
            skipped += char_width(utf8_next(line, &from));
        }
        if (from >= line.size()) continue;
        // With offset 3 and a line of double-width characters, skipping stops at 4, so one blank
        // goes in front.
        std::string shown(static_cast<size_t>(skipped - v.offset), ' ');
        shown = cut_to_width(shown + line.substr(from), cols);
        video_put_text(shown, r, 0);
        if (v.search.empty()) continue;
        // Only the first match within the visible part of the row is coloured; one cut by the left
        // or right edge does not match here, though find_next looks at the whole line.
        size_t hit = shown.find(v.search);
        if (hit == std::string::npos) continue;
        // The hit is a byte position, while attributes are set by cell; the two differ once UTF-8
        // text precedes the match.
        int start = text_width(std::string_view(shown).substr(0, hit));
        int cells = std::min(text_width(v.search), cols - start);
        if (cells > 0) video_fill_attrs(found_attr, cells, r, start);
    }
}

void find_next(Viewer *v) {
    if (v->search.empty()) return;
    int from = v->top;
    if (v->found > v->top && v->found < v->top + video_rows() - 1) from = v->found;
    for (int i = from + 1; i < v->count; i++) {
        if (v->lines[i].find(v->search) != std::string_view::npos) {
            v->found = i;
            v->top = std::min(i, last_top(*v));
            return;
        }
    }
}

// Writes each line followed by a line feed, whatever line ends the text had before.
void save(const Viewer &v) {
    char name[256] = "";
    if (input_line(message(M_ENTER_FILENAME_SAVE), name, sizeof name, 0) == EDIT_CANCEL) return;
    // Never replace a file or follow a link: the name is typed blind.
    int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPlainFileMode);
    if (fd < 0) {
        message_box(DLG_WARN | DLG_INFO, "%s", msgf(M_CANNOT_OPEN, name).c_str());
        return;
    }
    FILE *f = fdopen(fd, "w");
    bool ok = f != nullptr;
    // Without a stream nothing else owns the descriptor; otherwise fclose closes it.
    if (!ok) close(fd);
    for (int i = 0; ok && i < v.count; i++) {
        ok = fwrite(v.lines[i].data(), 1, v.lines[i].size(), f) == v.lines[i].size() &&
             fputc('\n', f) != EOF;
    }
    // Buffered bytes may reach the disk only here, so a failing fclose counts as a failed save.
    if (f != nullptr && fclose(f) != 0) ok = false;
    if (!ok) {
        message_box(DLG_WARN | DLG_INFO, "%s", msgf(M_CANNOT_OPEN, name).c_str());
        return;
    }
    message_box(DLG_INFO, "%s", message(M_FILE_SAVED));
}

}  // namespace

// The views point into *text, which must outlive them unchanged. Zero bytes are replaced in place
// before the views are taken.
std::vector<std::string_view> split_view_lines(std::string *text) {
    std::replace(text->begin(), text->end(), '\0', ' ');
    std::vector<std::string_view> lines;
    std::string_view t(*text);
    size_t start = 0, i = 0;
    while (i < t.size()) {
        char c = t[i];
        if (c != '\r' && c != '\n') {
            i++;
            continue;
        }
        // "a", CR LF, LF, "b" gives "a", an empty line and "b": a pair needs two different
        // characters, so LF LF ends two lines.
        lines.push_back(t.substr(start, i - start));
        // CR LF and LF CR are one line end each.
        if (i + 1 < t.size() && (t[i + 1] == '\r' || t[i + 1] == '\n') && t[i + 1] != c) i++;
        start = ++i;
    }
    // Text that ends in a line end gets an empty last line, and empty text gives one empty line.
    lines.push_back(t.substr(start));
    return lines;
}

// Splitting overwrites zero bytes, so it works on a copy, which lives until the viewer closes. A
// negative length counts as 0.
void view_text(const char *text, int64_t length, const char *title) {
    std::string copy(text, static_cast<size_t>(std::max<int64_t>(0, length)));
    std::vector<std::string_view> lines = split_view_lines(&copy);
    view_lines(lines.data(), static_cast<int>(lines.size()), title);
}

std::string expand_tabs(std::string_view line) {
    std::string out;
    int col = 0, chars = 0;
    size_t pos = 0;
    while (pos < line.size() && chars < kMaxExpanded) {
        size_t start = pos;
        char32_t cp = utf8_next(line, &pos);
        chars++;
        if (cp == '\t') {
            // A tab gives at least one blank: at cell 3 it adds five, at cell 8 a full eight.
            do {
                out += ' ';
                col++;
            } while (col % kTabWidth != 0 && col < kMaxExpanded);
        } else {
            out.append(line, start, pos - start);
            col += char_width(cp);
        }
        if (col >= kMaxExpanded) break;
    }
    // A double-width character can carry the line from cell 510 to 512, so the result is cut once
    // more.
    return cut_to_width(out, kMaxExpanded);
}

void view_lines(const std::string_view *lines, int count, const char *title) {
    if (!g_screen.open) return;
    Viewer v{lines, std::max(0, count), title};
    // The viewer covers the whole screen and draws all of it each time round,
    // so a resize needs nothing more; it counts as open for the boxes it opens.
    window_opened();
    SavedRect *saved = video_save(0, 0, video_rows() - 1, video_cols() - 1);
    for (;;) {
        // A resize changes last_top, so top is limited afresh before every draw.
        v.top = std::max(0, std::min(v.top, last_top(v)));
        draw(v);
        video_update(0);
        const int page = video_rows() - 2;
        char32_t ch = 0;
        int key = ui_key(&ch);
        switch (key) {
            case KEY_UP:
                v.top = std::max(0, v.top - 1);
                break;
            case KEY_DOWN:
                v.top = std::min(last_top(v), v.top + 1);
                break;
            case KEY_PGUP:
                v.top = std::max(0, v.top - page);
                break;
            case KEY_PGDN:
                v.top = std::min(last_top(v), v.top + page);
                break;
            case KEY_HOME:
                v.top = v.offset = 0;
                break;
            case KEY_END:
                v.top = last_top(v);
                break;
            case KEY_LEFT:
                v.offset = std::max(0, v.offset - 1);
                break;
            case KEY_RIGHT:
                v.offset = std::min(kMaxOffset, v.offset + 1);
                break;
            case KEY_CTRL_LEFT:
            case '<':
                v.offset = std::max(0, v.offset - 10);
                break;
            case KEY_CTRL_RIGHT:
            case '>':
                v.offset = std::min(kMaxOffset, v.offset + 10);
                break;
            case 'F' - '@':
            case KEY_F1 + 6: {  // Ctrl-F, F7
                char buf[kSearchRoom] = "";
                snprintf(buf, sizeof buf, "%s", v.search.c_str());
                // Cancelling keeps the old search; accepting an empty string clears it and its
                // colouring.
                if (input_line(message(M_ENTER_SEARCHSTRING), buf, sizeof buf, 0) != EDIT_CANCEL) {
                    v.search = buf;
                    v.found = -1;
                    find_next(&v);
                }
                break;
            }
            case 'G' - '@':
            case KEY_SHIFT_F1 + 6:  // Ctrl-G, Shift-F7
                find_next(&v);
                break;
            case 'W' - '@':
            case KEY_F1 + 1:  // Ctrl-W, F2
                save(v);
                break;
            case KEY_F1:
            case '?':
                show_help(M_HLP_VIEWER);
                break;
            case KEY_ESC:
            case KEY_F10:
                video_restore(saved);
                video_update(0);
                window_closed();
                return;
            default:
                break;
        }
    }
}

}  // namespace vorn
