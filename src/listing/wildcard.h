// Wildcard patterns for names: the filters of the selection actions and every other
// place where the user names files by a pattern. Case counts; '?' is one character.
#pragma once

#include <string_view>

namespace vorn {

// True when name matches pattern. "*" alone matches every name; a final '*' matches
// whatever is left, nothing included; a '*' anywhere else stands for at least one
// character; '?' matches any one character and every other character itself.
bool wildcard_match(std::string_view pattern, std::string_view name);

}  // namespace vorn
