// Host-name resolution with getaddrinfo and getnameinfo.

#include "ftp/resolve.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <cstring>

namespace vorn {

Resolver g_resolver = {.by_name = system_by_name, .by_addr = system_by_addr};

int system_by_name(const char *name, std::vector<NetAddr> *addrs, std::string *official) {
    struct addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME | AI_ADDRCONFIG;
    struct addrinfo *res = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &res) != 0 || res == nullptr) return 1;
    addrs->clear();
    std::vector<NetAddr> v6;
    for (const addrinfo *ai = res; ai; ai = ai->ai_next) {
        NetAddr a;
        if (ai->ai_family == AF_INET) {
            a.family = AF_INET;
            memcpy(a.bytes, &reinterpret_cast<const sockaddr_in *>(ai->ai_addr)->sin_addr, 4);
            addrs->push_back(a);
        } else if (ai->ai_family == AF_INET6) {
            a.family = AF_INET6;
            memcpy(a.bytes, &reinterpret_cast<const sockaddr_in6 *>(ai->ai_addr)->sin6_addr, 16);
            v6.push_back(a);
        }
    }
    // IPv4 first: "localhost" reaches a server that listens on 127.0.0.1 only at the first
    // try, and the IPv6 addresses are tried after.
    addrs->insert(addrs->end(), v6.begin(), v6.end());
    *official = res->ai_canonname ? res->ai_canonname : name;
    freeaddrinfo(res);
    return addrs->empty() ? 1 : 0;
}

int system_by_addr(const NetAddr &addr, std::string *name) {
    sockaddr_storage ss = {};
    socklen_t len = 0;
    if (addr.family == AF_INET6) {
        auto *s6 = reinterpret_cast<sockaddr_in6 *>(&ss);
        s6->sin6_family = AF_INET6;
        memcpy(&s6->sin6_addr, addr.bytes, 16);
        len = sizeof *s6;
    } else {
        auto *s4 = reinterpret_cast<sockaddr_in *>(&ss);
        s4->sin_family = AF_INET;
        memcpy(&s4->sin_addr, addr.bytes, 4);
        len = sizeof *s4;
    }
    char host[NI_MAXHOST] = {};
    if (getnameinfo(reinterpret_cast<const sockaddr *>(&ss), len, host, sizeof host, nullptr, 0,
                    NI_NAMEREQD) != 0)
        return 1;
    *name = host;
    return 0;
}

bool is_numeric_host(const char *name) {
    if (*name == '\0') return false;
    NetAddr a;
    if (strchr(name, ':') && parse_numeric_addr(name, &a) == 0) return true;
    for (const char *p = name; *p; p++)
        if (*p != ' ' && *p != '.' && (*p < '0' || *p > '9')) return false;
    return true;
}

}  // namespace vorn
