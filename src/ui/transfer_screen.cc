// The full-screen progress display of file transfers and the progress message of listings.
// Every figure is 64-bit, so files and jobs beyond 4 GiB show right.
#include "ui/transfer_screen.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/actions.h"
#include "base/core_state.h"
#include "config/colours.h"
#include "config/messages.h"
#include "ftp/site.h"
#include "toolkit/process.h"
#include "toolkit/screen.h"
#include "toolkit/util.h"
#include "ui/draw.h"

namespace vorn {

TransferScreenState g_xscreen;

namespace {

constexpr double kSpeedInterval = 0.5;
constexpr double kTitleInterval = 3.0;
constexpr double kDrawInterval = 0.1;

void put_size(int64_t n, int row, int col) {
    video_put_text(format_size(uint64_t(std::max<int64_t>(n, 0))), row, col);
}

// Writes count cells of the bar glyph n from col 1.
void put_bar_cells(int msg, int count, int row, int col) {
    if (count > 0) video_fill_chars(message(msg), count, row, col);
}

void draw_bar(int64_t done, int64_t total, int width, int row) {
    int fill = bar_fill(done, total, width);
    put_bar_cells(M_FILLED, fill, row, 1);
    put_bar_cells(M_SEMIFILLED, width - fill, row, 1 + fill);
}

// The file section of several connections: one line for each file on the way ("/pub/a.bin
// 4,096 of 65,536  6%"), as many as the rows up to the speed's row hold.
void draw_active_files(std::span<const ActiveFile> active, const TransferLayout &l) {
    const int attr = colour(CLR_TRANSFER_STATUS);
    const int cols = video_cols();
    video_clear_box(l.r3, 0, l.r4 - 1, cols - 1, attr);
    const int rows = l.r4 - 1 - l.r3;
    int shown = std::min<int>(int(active.size()), rows);
    for (int i = 0; i < shown; i++) {
        const ActiveFile &a = active[size_t(i)];
        std::string figures = format_size_trimmed(uint64_t(std::max<int64_t>(a.done, 0)));
        if (a.size > 0) {
            int64_t pct =
                std::min<int64_t>(int64_t(static_cast<__int128>(a.done) * 100 / a.size), 100);
            figures += " of ";
            figures += format_size_trimmed(uint64_t(a.size));  // the same buffer: copied first
            figures += "  " + std::to_string(pct) + "%";
        }
        int name_width = std::max(cols - 2 - text_width(figures) - 2, 1);
        video_put_text(fit_to_width(sanitize_text(a.name), name_width), l.r3 + i, 1);
        video_put_text(figures, l.r3 + i, std::max(cols - 1 - text_width(figures), 1));
    }
    if (int(active.size()) > shown)
        video_put_text("+" + std::to_string(active.size() - size_t(shown)), l.r3 + shown, 1);
}

}  // namespace

TransferLayout transfer_layout(int rows, int columns) {
    // Fewer than 25 rows would move the sections onto each other: lay out as 25 and clip.
    int g = (std::max(rows, 25) - 25) / 5;
    TransferLayout l{};
    l.r1 = g + 2;
    l.r2 = l.r1 + g + 4;
    l.r3 = l.r2 + g + 7;
    l.r4 = l.r3 + g + 7;
    l.c1 = 15;
    l.c2 = columns - 34;
    l.c3 = text_width(message(M_TRANSFER_IMAGE12)) + 2;
    l.bar = std::max(columns - 2, 0);
    return l;
}

int bar_fill(int64_t done, int64_t total, int width) {
    if (width <= 0) return 0;
    if (total <= 0) return width;
    if (done <= 0) return 0;
    __int128 cells = static_cast<__int128>(done) * width / total;
    return cells >= width ? width : int(cells);
}

TransferFigures transfer_figures(const TransferRecord &job, const TransferRecord &file) {
    TransferFigures f{};
    f.file_done = file.offset + file.transferred;
    f.job_done = f.file_done + job.offset + job.transferred;
    f.file_left = std::max<int64_t>(file.size - f.file_done, 0);
    f.job_left = std::max<int64_t>(job.size - f.job_done, 0);
    if (job.size <= 0) {
        f.percent = 100;
    } else {
        __int128 p = static_cast<__int128>(f.job_done) * 100 / job.size;
        f.percent = p > 100 ? 100 : int(p);
    }
    return f;
}

void draw_transfer_screen() {
    const int rows = video_rows(), cols = video_cols();
    const int attr = colour(CLR_TRANSFER_STATUS);
    const TransferLayout l = transfer_layout(rows, cols);
    video_clear_box(0, 0, rows - 1, cols - 1, attr);
    video_fill_chars(message(M_HBAR), cols, 0, 0);
    video_fill_chars(message(M_HBAR), cols, rows - 1, 0);

    video_put_text(message(M_TRANSFER_IMAGE01), l.r1, l.c1);
    video_put_text(message(M_TRANSFER_IMAGE04), l.r1, l.c2);
    video_put_text(message(M_TRANSFER_IMAGE02), l.r1 + 1, l.c1);
    video_put_text(message(M_TRANSFER_IMAGE03), l.r1 + 2, l.c1);
    video_put_text(message(M_TRANSFER_IMAGE05), l.r2, 1);
    for (int r : {l.r2, l.r3}) {
        video_put_text(message(M_TRANSFER_IMAGE06), r + 2, l.c1);
        video_put_text(message(M_TRANSFER_IMAGE07), r + 3, l.c1);
        video_put_text(message(M_TRANSFER_IMAGE08), r + 4, l.c1);
        video_put_text(message(M_TRANSFER_IMAGE09), r + 2, l.c2);
        video_put_text(message(M_TRANSFER_IMAGE10), r + 3, l.c2);
        video_put_text(message(M_TRANSFER_IMAGE11), r + 4, l.c2);
        put_bar_cells(M_SEMIFILLED, l.bar, r + 5, 1);
    }
    video_put_text(message(M_TRANSFER_IMAGE12), l.r4, 1);
    video_put_text(message(M_TRANSFER_IMAGE14), l.r4 + 2, 1);
    g_core.view = VIEW_TRANSFER;
}

void update_transfer_screen(const TransferRecord &job, const TransferRecord &file, int nfiles,
                            int files_done, std::string_view name, int kind, int direction,
                            bool force, std::span<const ActiveFile> active) {
    const double now = now_seconds();
    const TransferFigures f = transfer_figures(job, file);

    // The speed counts only the bytes moved in this run, not those resumed.
    double speed = g_xscreen.last_speed;
    // A file's first and last frames are forced: a transfer shorter than the interval still
    // gets its real speed.
    bool due = force ? job.transferred + file.transferred > 0
                     : now - g_xscreen.last_speed_time > kSpeedInterval && now != file.start;
    if (due && now > job.start) {
        speed = double(job.transferred + file.transferred) / (now - job.start);
        g_xscreen.last_speed_time = now;
    }
    const int64_t file_remaining = speed > 0 ? int64_t(double(f.file_left) / speed) : 0;
    const int64_t job_remaining = speed > 0 ? int64_t(double(f.job_left) / speed) : 0;

    // The title follows at most every few seconds, and at once when a file starts or ends.
    if (force || now - g_xscreen.last_title_time > kTitleInterval) {
        std::string t = msgf(direction == XFER_RECEIVE ? M_DOWNLOADING2 : M_UPLOADING2,
                             g_ftp.site.hostname, f.percent, human_rate(speed).c_str());
        set_window_title("%s", t.c_str());
        g_xscreen.last_title_time = now;
        g_xscreen.last_title_percent = f.percent;
    }

    if (kind == DISPLAY_MESSAGE) {
        if (job.size <= 0) {
            message_window("%s", msgf(M_BYTES_RECEIVED, int64_t(file.transferred)).c_str());
        } else {
            int64_t done = file.transferred + file.offset;
            message_window(
                "%s", msgf(M_BYTES_REMAIN, done, std::max<int64_t>(job.size - done, 0)).c_str());
        }
        return;
    }
    if (!force && now - g_xscreen.last_draw < kDrawInterval) return;
    g_xscreen.last_draw = now;

    const TransferLayout l = transfer_layout(video_rows(), video_cols());
    draw_transfer_screen();
    std::string mode = message(g_ftp.mode == 2 ? M_ASCII : M_BINARY);
    video_put_text(mode, l.r1, l.c2 + text_width(message(M_TRANSFER_IMAGE04)) + 1);
    video_put_text(fit_to_width(sanitize_text(name), l.bar), l.r3, 1);
    draw_bar(f.job_done, job.size, l.bar, l.r2 + 5);
    draw_bar(f.file_done, file.size, l.bar, l.r3 + 5);

    put_size(nfiles, l.r1, 1);
    put_size(files_done, l.r1 + 1, 1);
    put_size(int64_t(nfiles) - files_done, l.r1 + 2, 1);

    struct Section {
        int row;
        int64_t total, done, left, remaining;
        double start;
    };
    const Section sections[] = {
        {l.r2, job.size, f.job_done, f.job_left, job_remaining, job.start},
        {l.r3, file.size, f.file_done, f.file_left, file_remaining, file.start},
    };
    for (const Section &s : sections) {
        if (!active.empty() && s.row == l.r3) continue;
        int64_t elapsed = s.start > 0 && now > s.start ? int64_t(now - s.start) : 0;
        int64_t expected = s.start > 0 && now > s.start
                               ? int64_t(now - s.start + double(s.remaining))
                               : s.remaining;
        put_size(s.total, s.row + 2, 1);
        put_size(s.done, s.row + 3, 1);
        put_size(s.left, s.row + 4, 1);
        put_elapsed_time(expected, s.row + 2, l.c2 + 23);
        put_elapsed_time(elapsed, s.row + 3, l.c2 + 23);
        put_elapsed_time(s.remaining, s.row + 4, l.c2 + 23);
    }
    if (!active.empty()) draw_active_files(active, l);
    // The speed in units a person reads at a glance; the byte counts above stay exact.
    video_put_text(fit_to_width(human_rate(speed), 13, true), l.r4, l.c3);
    // Under 24 rows the sections reach the bottom row: the frame line wins over the figures
    // clipped there, rather than the two running into each other.
    if (video_rows() < 24) video_fill_chars(message(M_HBAR), video_cols(), video_rows() - 1, 0);

    g_xscreen.last_speed = speed;
    g_ftp.last_rate = speed;
    video_update(0);
}

}  // namespace vorn
