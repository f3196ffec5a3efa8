// Reading a whole file in the unit tests.
#pragma once

#include <string>

#include "toolkit/util.h"

namespace vorn {

// The whole file as it is on disk; empty when it cannot be read.
inline std::string file_text(const std::string &path) {
    std::string text;
    if (load_file(path, &text) < 0) text.clear();
    return text;
}

}  // namespace vorn
