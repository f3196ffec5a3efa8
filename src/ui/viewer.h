// The internal viewer: a full-screen window over the lines of a text with
// scrolling in both directions, case-sensitive search and saving to a file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// Splits a block of bytes into lines: CR LF, LF CR, a lone CR and a lone LF
// each end a line; the part after the last line end is the last line. Zero
// bytes become blanks.
std::vector<std::string_view> split_view_lines(std::string *text);

// Shows a block of bytes in the viewer.
void view_text(const char *text, int64_t length, const char *title);

// The viewer over an array of lines (UTF-8; invalid bytes show as a
// replacement character).
void view_lines(const std::string_view *lines, int count, const char *title);

// The line with tabs expanded to the next multiple of 8 cells, reading and
// giving at most 511 characters.
std::string expand_tabs(std::string_view line);

}  // namespace vorn
