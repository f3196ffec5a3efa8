// Host-name resolution for the FTP engine (IPv4), behind a seam so that tests can see which
// look-ups are made and make them fail.
#pragma once

#include <cstdint>
#include <string>

namespace vorn {

struct Resolver {
    // Looks a name up: fills *ip (network byte order) with the first address and *official with
    // the official name. Returns 0, or 1 when the name is unknown.
    int (*by_name)(const char *name, uint32_t *ip, std::string *official);
    // Looks an address up: fills *name. Returns 0, or 1 when none is known.
    int (*by_addr)(uint32_t ip, std::string *name);
};
extern Resolver g_resolver;

// The system's resolver (getaddrinfo, getnameinfo).
int system_by_name(const char *name, uint32_t *ip, std::string *official);
int system_by_addr(uint32_t ip, std::string *name);

// True when the name is written only with blanks, dots and digits (a numeric address).
bool is_numeric_host(const char *name);

// Reads a dotted address strictly ("1.2.3.4"; not "1.2.3.4.5" or "300.1.1.1"), blanks
// around it allowed. Returns 0, or 1 when it is not one.
int parse_dotted(const char *name, uint32_t *ip);

}  // namespace vorn
