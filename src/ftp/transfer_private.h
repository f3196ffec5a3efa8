// Helpers of the transfer engine shared by its files and its tests; not for other subsystems.
#pragma once

#include <cstddef>

namespace vorn {

// ASCII downloads: drops the CR of each CR LF in place and returns the new length. A CR at the
// end of the block is held back in *held_cr until the next block shows what follows it; at the
// end of the data a held CR is written as it is.
size_t ascii_to_local(char *buf, size_t n, bool *held_cr);

// ASCII uploads: writes the n bytes of in to out (room for 2 * n bytes) with a CR before every
// LF that has none; *last_cr carries whether the previous block ended in CR. Returns the length.
size_t ascii_to_network(const char *in, size_t n, char *out, bool *last_cr);

}  // namespace vorn
