// Feeds arbitrary bytes to the PASV reply reader (what it accepts must come back the same through
// PORT's form), to the EPSV, SIZE and MDTM reply readers (no port 0 ever) and to the line-end
// conversion of ASCII transfers (LF text survives a round trip).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ftp/transfer.h"
#include "ftp/transfer_private.h"

static void ignore_result(int) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    vorn::NetAddr addr;
    if (vorn::parse_pasv_reply(text, &addr) == 0) {
        vorn::NetAddr again_addr;
        std::string again = "227 " + vorn::port_command(addr).substr(5);
        if (vorn::parse_pasv_reply(again, &again_addr) != 0 || !vorn::same_host(addr, again_addr) ||
            again_addr.port != addr.port)
            __builtin_trap();
    }

    uint16_t port = 0;
    if (vorn::parse_epsv_reply(text, &port) == 0 && port == 0) __builtin_trap();
    int64_t bytes = 0;
    if (vorn::parse_size_reply(text, &bytes) == 0 && bytes < 0) __builtin_trap();
    time_t when = 0;
    ignore_result(vorn::parse_mdtm_reply(text, &when));

    // Split the input at an arbitrary point to cross a block boundary.
    std::string plain(text);
    for (char &c : plain)
        if (c == '\r') c = 'r';
    size_t cut = size > 0 ? data[0] % (size + 1) : 0;
    bool last_cr = false, held = false;
    std::string back;
    for (std::string_view part :
         {std::string_view(plain).substr(0, cut), std::string_view(plain).substr(cut)}) {
        std::string wire(2 * part.size(), '\0');
        wire.resize(vorn::ascii_to_network(part.data(), part.size(), wire.data(), &last_cr));
        wire.resize(vorn::ascii_to_local(wire.data(), wire.size(), &held));
        back += wire;
    }
    if (held) back += '\r';
    if (back != plain) __builtin_trap();
    return 0;
}
