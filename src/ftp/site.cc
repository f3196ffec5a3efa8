// Site set-up: making a Site the current one and resolving its address.

#include <cstring>
#include <string>

#include "base/core_state.h"
#include "base/user_port.h"
#include "config/messages.h"
#include "config/settings.h"
#include "ftp/control.h"
#include "ftp/resolve.h"
#include "ftp/site.h"
#include "listing/directory.h"

namespace vorn {

FtpState g_ftp;

// Removes leading and trailing line feeds, tabs and blanks in place.
static void trim_field(char *field) {
    size_t n = strlen(field);
    size_t b = 0;
    while (b < n && (field[b] == ' ' || field[b] == '\t' || field[b] == '\n' || field[b] == '\r'))
        b++;
    while (n > b && (field[n - 1] == ' ' || field[n - 1] == '\t' || field[n - 1] == '\n' ||
                     field[n - 1] == '\r'))
        n--;
    memmove(field, field + b, n - b);
    field[n - b] = '\0';
}

// Resolves a host the way the control-connection log tells it. Returns 0, or 1 when it
// cannot be resolved.
static int resolve_into(const char *host, NetAddr *out) {
    g_ftp.addrs.clear();
    cc_log("%s", msgf(M_RESP_LOOKING_UP, host).c_str());
    std::string official;
    if (is_numeric_host(host)) {
        NetAddr addr;
        // A malformed dotted address ("300.1.1.1") is refused rather than turned into another.
        if (parse_numeric_addr(host, &addr) != 0) {
            cc_log("%s", msgf(M_RESP_CANNOT_RESOLVE, host).c_str());
            return 1;
        }
        if (g_set.dns_lookup && g_resolver.by_addr(addr, &official) == 0) {
            cc_log("%s", msgf(M_RESP_FOUND, official.c_str()).c_str());
        } else {
            cc_log("%s", msgf(M_RESP_TRYING_IP, host).c_str());
        }
        *out = addr;
        g_ftp.addrs = {addr};
        return 0;
    }
    std::vector<NetAddr> addrs;
    if (g_resolver.by_name(host, &addrs, &official) != 0 || addrs.empty()) {
        cc_log("%s", msgf(M_RESP_CANNOT_RESOLVE, host).c_str());
        return 1;
    }
    cc_log("%s", msgf(M_RESP_FOUND, official.c_str()).c_str());
    *out = addrs.front();
    g_ftp.addrs = addrs;
    return 0;
}

// "[::1]:2121" typed as the host name: the address in the brackets, the port behind them.
static void take_bracketed_host(Site *s) {
    if (s->hostname[0] != '[') return;
    const char *close = strchr(s->hostname, ']');
    if (!close) return;
    std::string inner(s->hostname + 1, static_cast<size_t>(close - s->hostname - 1));
    if (close[1] == ':' && close[2] >= '0' && close[2] <= '9') {
        long port = 0;
        for (const char *p = close + 2; *p >= '0' && *p <= '9'; p++)
            if (port < 100000) port = port * 10 + (*p - '0');
        s->port = static_cast<int>(port);
    }
    set_field(s->hostname, inner);
}

Outcome Setup_site(const Site &site) {
    debug_log("Setup_site entered; hostname = [%s]\n", site.hostname);
    if (g_ftp.connected) close_control();
    g_ftp.site = site;
    g_ftp.set_up = false;
    g_ftp.connected = false;
    g_ftp.cc = Conn{};
    g_ftp.cc_rx.clear();
    g_ftp.mode = -1;
    g_ftp.system_type = SYS_UNKNOWN;
    g_ftp.rest_accepted = false;
    g_ftp.prot_p = false;
    g_ftp.tls_fingerprint.clear();
    g_ftp.trusted_once.clear();
    g_ftp.epsv_refused = false;
    g_ftp.mlsd_refused = false;
    g_ftp.last_rate = 0;
    g_ftp.local_addr = NetAddr{};
    g_ftp.peer_addr = NetAddr{};
    g_ftp.last_mode = 1;
    g_ftp.dir_unknown = false;
    g_ftp.type_unknown = false;
    g_ftp.passive = g_set.use_pasv_mode != 0 || (site.flags & SF_PASSIVE) != 0;
    g_ftp.as400_date_style = g_set.as400_date_format;
    reset_remote_cache();
    Site &cur = g_ftp.site;
    cur.pathname[0] = '\0';
    if (cur.port == 0) cur.port = g_set.default_port;
    trim_field(cur.hostname);
    trim_field(cur.userid);
    take_bracketed_host(&cur);
    // A stored address is only a hint: the host is always resolved again, so that a site whose
    // host name was changed never sends its login to the old server.
    cur.addr = NetAddr{};

    if (g_set.firewall_type == 0) {
        cc_log("[-]");
        if (resolve_into(cur.hostname, &cur.addr) != 0) return Outcome::failed;
        debug_log("setup_site: remote IP is %s\n", addr_text(cur.addr).c_str());
    } else {
        if (g_set.firewall_host.empty()) engine_fatal(message(M_PROXY_ISNT_SPECIFIED));
        if (resolve_into(g_set.firewall_host.c_str(), &cur.addr) != 0) return Outcome::failed;
        debug_log("setup_site: firewall IP is %s\n", addr_text(cur.addr).c_str());
    }
    g_ftp.set_up = true;
    return Outcome::done;
}

}  // namespace vorn
