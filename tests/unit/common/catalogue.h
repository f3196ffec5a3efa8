// The product's own English language file, loaded once per test program, so that tests
// see the texts users see.
#pragma once

#include <string>

#include "config/messages.h"
#include "toolkit/util.h"

namespace vorn {

// Returns 0 when the catalogue holds data/english.nls, else non-zero with *why set.
inline int load_english_catalogue(std::string *why) {
    static bool tried = false;
    static int rc = 1;
    static std::string fault;
    if (!tried) {
        tried = true;
        std::string text;
        if (load_file(std::string(VORN_SOURCE_DATA_DIR) + "/english.nls", &text) < 0) {
            fault = "cannot read english.nls";
        } else {
            rc = parse_language(text, "english.nls", &fault);
        }
    }
    *why = fault;
    return rc;
}

}  // namespace vorn
