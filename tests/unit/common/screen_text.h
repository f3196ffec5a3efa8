// Reading the in-memory screen back as text, for the unit tests of everything that draws.
#pragma once

#include <string>

#include "toolkit/screen.h"
#include "toolkit/util.h"

namespace vorn {

// The text of n cells of a screen row from col on (wide-character tails left out).
inline std::string screen_cells_text(int row, int col, int n) {
    std::string out;
    for (int c = col; c < col + n && c < g_screen.cols; c++) {
        char32_t ch = g_screen.chars[static_cast<size_t>(row * g_screen.cols + c)];
        if (ch != kCellWideTail) utf8_append(&out, ch);
    }
    return out;
}

// The text of a whole screen row.
inline std::string screen_row_text(int row) {
    return screen_cells_text(row, 0, g_screen.cols);
}

}  // namespace vorn
