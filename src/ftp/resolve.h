// Host-name resolution for the FTP engine, behind a seam so that tests can see which
// look-ups are made and make them fail.
#pragma once

#include <cstdint>
#include <string>

#include "ftp/transport.h"

namespace vorn {

struct Resolver {
    // Looks a name up: fills *addr with the first address (port 0) and *official with the
    // official name. Returns 0, or 1 when the name is unknown.
    int (*by_name)(const char *name, NetAddr *addr, std::string *official);
    // Looks an address up: fills *name. Returns 0, or 1 when none is known.
    int (*by_addr)(const NetAddr &addr, std::string *name);
};
extern Resolver g_resolver;

// The system's resolver (getaddrinfo, getnameinfo).
int system_by_name(const char *name, NetAddr *addr, std::string *official);
int system_by_addr(const NetAddr &addr, std::string *name);

// True when the name is written only with blanks, dots and digits (a numeric address).
bool is_numeric_host(const char *name);

}  // namespace vorn
