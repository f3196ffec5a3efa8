// Host-name resolution for the FTP engine, behind a seam so that tests can see which
// look-ups are made and make them fail.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ftp/transport.h"

namespace vorn {

struct Resolver {
    // Looks a name up: fills *addrs with its addresses (port 0), IPv4 before IPv6, at least
    // one, and *official with the official name. Returns 0, or 1 when the name is unknown.
    int (*by_name)(const char *name, std::vector<NetAddr> *addrs, std::string *official);
    // Looks an address up: fills *name. Returns 0, or 1 when none is known.
    int (*by_addr)(const NetAddr &addr, std::string *name);
};
extern Resolver g_resolver;

// The system's resolver (getaddrinfo, getnameinfo).
int system_by_name(const char *name, std::vector<NetAddr> *addrs, std::string *official);
int system_by_addr(const NetAddr &addr, std::string *name);

// True when the name is written only with blanks, dots and digits, or is an IPv6 address
// (a numeric address).
bool is_numeric_host(const char *name);

}  // namespace vorn
