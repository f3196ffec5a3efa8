// What a server says it can do, from its FEAT reply: read once after the greeting, again once
// TLS is up and again after the login, and kept with the connection in g_ftp.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorn {

struct ServerFeatures {
    bool answered = false;  // FEAT got a class-2 reply; without it nothing below is used
    bool auth_tls = false;
    bool pbsz = false;
    bool prot = false;
    bool epsv = false;
    bool eprt = false;
    bool size = false;
    bool mdtm = false;
    bool mfmt = false;
    bool mlsd = false;  // "MLST" in the list: MLSD and MLST
    bool utf8 = false;
    bool rest_stream = false;
    std::string mlst_facts;  // "type*;size*;modify*;"
};

// Reads the lines of a FEAT reply ("211-Features:", " MLST type*;size*;", "211 End");
// class2 tells whether the reply was a class-2 one. Unknown features are left out.
ServerFeatures parse_feat_reply(const std::vector<std::string> &lines, bool class2);

// The OPTS MLST command that asks for just the facts the listing reads, in the server's own
// spelling ("OPTS MLST type;size;modify;UNIX.mode;"), or empty when the server already sends
// no other facts or offers none of them.
std::string mlst_opts_command(const ServerFeatures &f);

}  // namespace vorn
