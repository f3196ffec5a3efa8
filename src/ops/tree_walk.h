// Reading a whole remote tree into the directory cache, for marking it or downloading it.
#pragma once

#include <string_view>

#include "base/outcome.h"

namespace vorn {

// Visits the remote directory name (relative to the current one, or absolute) and every
// directory below it, so that all of them end up in the cache; the current directory is the
// same afterwards. Esc between directories stops the walk. Directories the server refuses
// are left out; a lost connection, a failure or a stop end the walk with that outcome.
Outcome walk_tree(std::string_view name);

}  // namespace vorn
