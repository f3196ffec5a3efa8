// Feeds arbitrary server bytes to the reply reader, and each reply line to the readers of
// SYST and PWD replies.

#include <cstddef>
#include <cstdint>
#include <string>

#include "ftp/control.h"
#include "ftp/navigation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    vorn::ReplyReader r;
    for (size_t i = 0; i < size; i++) {
        int rc = vorn::reply_feed(&r, static_cast<char>(data[i]));
        if (rc != vorn::RF_REPLY) continue;
        const std::string &last = r.lines.back();
        if (last.empty() || last.size() > vorn::kReplyLineMax) __builtin_trap();
        vorn::system_type_from_syst(last, vorn::reply_class(last) == 2);
        std::string dir;
        for (int type : {vorn::SYS_UNIX, vorn::SYS_VMS, vorn::SYS_MADGOAT})
            vorn::parse_pwd_reply(last, type, &dir);
        vorn::mask_command(last);
        vorn::reply_reset(&r);
    }
    return 0;
}
