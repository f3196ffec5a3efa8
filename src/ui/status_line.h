// The status line of the panels (file count, sizes, transfer mode, marks) and the
// short notes shown there while a listing is fetched and read.
#pragma once

#include <cstdint>

namespace vorn {

struct Directory;

// Sums of the files (not directories) of a directory, all and marked ones.
struct DirSums {
    int64_t files = 0;
    uint64_t bytes = 0;
    int64_t marked = 0;
    uint64_t marked_bytes = 0;
};
DirSums sum_directory(const Directory &dir);

// Paints row 0 and the separator row R-2 (with the quick-search text) of the panel
// that shows `dir` (nullptr when not connected: zeros), in colour `attr`.
void paint_status_line(const Directory *dir, int attr);

// Writes a note (e.g. "Parsing listing...") on the status line and updates the display.
void status_note(const char *text);

}  // namespace vorn
