// The full-screen history list: the visited sites, newest first, and the directories visited
// on each, with deletion; and the chooser of the history entries a word matches. Each reads
// the history file and releases it before it returns.
#pragma once

#include <string_view>

#include "ftp/site.h"

namespace vorn {

// The history list (action history). On entry site->hostname says where the cursor starts.
// The file is rewritten in its cleaned form at once. Returns 1 with the chosen entry in
// *site (a fresh site of the entry's fields), else 0.
int choose_history(Site *site);

// The entries a word matches, always picked from a list (the file is not rewritten). Returns
// 1 with the entry's host, port, address, path, user id, password and flags in *site.
int choose_history_by_word(std::string_view word, Site *site);

}  // namespace vorn
