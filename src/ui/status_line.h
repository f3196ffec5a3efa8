// The status line of the panels (file count, sizes, transfer mode, marks) and the
// short notes shown there while a listing is fetched and read.
#pragma once

#include <cstdint>

namespace vorn {

struct Directory;

// Paints row 0 and the separator row R-2 (with the quick-search text) of the panel
// that shows `dir` (nullptr when not connected: zeros), in colour `attr`.
void paint_status_line(const Directory *dir, int attr);

// Writes a note (e.g. "Parsing listing...") on the status line and updates the display.
void status_note(const char *text);

}  // namespace vorn
