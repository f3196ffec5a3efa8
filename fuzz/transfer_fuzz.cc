// Feeds arbitrary bytes to the PASV reply reader (what it accepts must come back the same through
// PORT's form) and to the line-end conversion of ASCII transfers (LF text survives a round trip).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ftp/transfer.h"
#include "ftp/transfer_private.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    uint32_t ip = 0;
    uint16_t port = 0;
    if (vorn::parse_pasv_reply(text, &ip, &port) == 0) {
        uint32_t ip2 = 0;
        uint16_t port2 = 0;
        std::string again = "227 " + vorn::port_command(ip, port).substr(5);
        if (vorn::parse_pasv_reply(again, &ip2, &port2) != 0 || ip2 != ip || port2 != port)
            __builtin_trap();
    }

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
