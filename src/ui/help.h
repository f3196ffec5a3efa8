// The help window: one help text of the message catalogue in a framed box
// with scrolling.
#pragma once

#include <span>
#include <string_view>

namespace vorn {

// Shows the catalogue text with that message number (M_HLP_MAIN...).
void show_help(int number);

// The help window over an array of lines.
void help_window(std::span<const std::string_view> lines);

}  // namespace vorn
