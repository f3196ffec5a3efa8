// Host-name resolution with getaddrinfo and getnameinfo, IPv4 only.

#include "ftp/resolve.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <cstring>

namespace vorn {

Resolver g_resolver = {.by_name = system_by_name, .by_addr = system_by_addr};

int system_by_name(const char *name, uint32_t *ip, std::string *official) {
    struct addrinfo hints = {};
    hints.ai_family = AF_INET;  // "localhost" must not become ::1
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    struct addrinfo *res = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &res) != 0 || res == nullptr) return 1;
    const auto *a = reinterpret_cast<const sockaddr_in *>(res->ai_addr);
    *ip = a->sin_addr.s_addr;
    *official = res->ai_canonname ? res->ai_canonname : name;
    freeaddrinfo(res);
    return 0;
}

int system_by_addr(uint32_t ip, std::string *name) {
    struct sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = ip;
    char host[NI_MAXHOST] = {};
    if (getnameinfo(reinterpret_cast<const sockaddr *>(&a), sizeof a, host, sizeof host, nullptr, 0,
                    NI_NAMEREQD) != 0)
        return 1;
    *name = host;
    return 0;
}

bool is_numeric_host(const char *name) {
    if (*name == '\0') return false;
    for (const char *p = name; *p; p++)
        if (*p != ' ' && *p != '.' && (*p < '0' || *p > '9')) return false;
    return true;
}

int parse_dotted(const char *name, uint32_t *ip) {
    while (*name == ' ') name++;
    std::string text(name);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    struct in_addr a = {};
    if (inet_pton(AF_INET, text.c_str(), &a) != 1) return 1;
    *ip = a.s_addr;
    return 0;
}

}  // namespace vorn
