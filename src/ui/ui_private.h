// Helpers shared by the files of the screen-presentation windows: text
// formatting and splitting, and the key source the modal windows read from.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// printf rules into a string of at most 8,191 bytes.
std::string vformat(const char *format, va_list ap);

// The segments of text between line feeds (at least one).
std::vector<std::string_view> split_text_lines(std::string_view text);

// The next key for a modal window, with the character of a KEY_UNICODE key
// (or of a key below 256) in *ch.
int ui_key(char32_t *ch);

}  // namespace vorn
