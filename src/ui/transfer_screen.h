// The transfer screen: while files move, a full-screen display of the counts of files, the bytes
// of the whole job and of the current file with two bars, elapsed, expected and remaining times
// and the speed, with percent and speed in the window title. Listings get a message window only.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "ftp/transfer.h"

namespace vorn {

// State kept between updates; the last speed outlives files and jobs (also g_ftp.last_rate).
struct TransferScreenState {
    double last_speed = 0;        // bytes per second
    int64_t last_speed_time = 0;  // whole seconds of the last speed update
    int64_t last_title_time = 0;  // whole seconds of the last title update
    int last_title_percent = -1;
    double last_draw = 0;  // when the full screen was last drawn
};
extern TransferScreenState g_xscreen;

// The four section rows for a screen of rows lines: {2, 6, 13, 20} for 25 rows; screens of fewer
// than 25 rows are laid out as 25 and clipped.
struct TransferLayout {
    int r1, r2, r3, r4;
    int c1, c2, c3;
    int bar;  // bar width: columns - 2
};
TransferLayout transfer_layout(int rows, int columns);

// The numbers an update shows, derived from the job and file records.
struct TransferFigures {
    int64_t file_done, file_left, job_done, job_left;
    int percent;  // of the job, 100 when its total is 0
};
TransferFigures transfer_figures(const TransferRecord &job, const TransferRecord &file);

// Cells of a bar of width cells that are filled for done of total (all of them when total is 0).
int bar_fill(int64_t done, int64_t total, int width);

// Clears the screen in `transfer-status`, draws the labels, the separator rows and both bars
// empty, and makes the transfer screen the current view.
void draw_transfer_screen();

// Updates the display after a block: job holds the totals of the finished files (size = bytes of
// the whole job), file the current transfer. kind 2 shows a message window only. direction 1 is
// a download. The full screen is drawn at most every 0.1 seconds and the title set at most every
// 3 seconds, unless force is set (when a file starts or ends).
void update_transfer_screen(const TransferRecord &job, const TransferRecord &file, int nfiles,
                            int files_done, std::string_view name, int kind, int direction,
                            bool force = false, std::span<const ActiveFile> active = {});

}  // namespace vorn
