// Helpers of the transfer engine shared by its files and its tests; not for other subsystems.
#pragma once

#include <cstddef>

namespace vorn {

// Tuning of the copy loop beyond TransferState, which the transfer benchmark varies.
struct TransferTuning {
    // Uploads: bytes that may wait unsent in the data connection before it takes more (0: as many
    // as the send buffer holds). On loopback, with the server's copying the limit, 64 KiB cut the
    // server's processor time per GiB by about a sixth against the 4 MiB buffer alone.
    int upload_low_water = 64 << 10;
};
extern TransferTuning g_xfer_tuning;

// ASCII downloads: drops the CR of each CR LF in place and returns the new length. A CR at the
// end of the block is held back in *held_cr until the next block shows what follows it; at the
// end of the data a held CR is written as it is.
size_t ascii_to_local(char *buf, size_t n, bool *held_cr);

// ASCII uploads: writes the n bytes of in to out (room for 2 * n bytes) with a CR before every
// LF that has none; *last_cr carries whether the previous block ended in CR. Returns the length.
size_t ascii_to_network(const char *in, size_t n, char *out, bool *last_cr);

}  // namespace vorn
