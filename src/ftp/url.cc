// FTP URLs to and from Site records.

#include <cstdio>
#include <cstring>
#include <string>

#include "base/core_state.h"
#include "config/messages.h"
#include "ftp/site.h"
#include "toolkit/util.h"

namespace vorn {

const SiteFlagDef kSiteFlags[3] = {
    {.bit = SF_SKIP_FWLOGIN, .letter = 'f', .name = "skip-firewall-login"},
    {.bit = SF_PASSIVE, .letter = 'p', .name = "passive"},
    {.bit = SF_RETRY, .letter = 'r', .name = "retry-login"},
};

std::string site_flag_letters(int flags) {
    std::string s;
    for (const SiteFlagDef &d : kSiteFlags)
        if (flags & d.bit) s += d.letter;
    return s;
}

int site_flags_of_letters(std::string_view text) {
    int flags = 0;
    for (const SiteFlagDef &d : kSiteFlags)
        if (text.find(d.letter) != std::string_view::npos) flags |= d.bit;
    return flags;
}

void set_field(char *field, size_t size, std::string_view text) {
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    if (n > 0) memcpy(field, text.data(), n);
    field[n] = '\0';
}

void init_site(Site *site) {
    *site = Site{};
    site->port = 21;
}

static bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// ftp://user:secret@host:2121/pub/file
bool url_password_span(std::string_view text, size_t *from, size_t *len) {
    // Any scheme ("ftp://", "ftps://", "ftpes://") goes before the login part.
    size_t scheme = text.find("://");
    size_t skipped = scheme != std::string_view::npos && scheme <= 8 ? scheme + 3 : 0;
    std::string_view rest = text.substr(skipped);
    size_t slash = rest.find_first_of("/\\");
    size_t at = rest.find('@');
    if (at == std::string_view::npos || (slash != std::string_view::npos && at > slash))
        return false;
    size_t colon = rest.substr(0, at).find(':');
    if (colon == std::string_view::npos) return false;
    *from = skipped + colon + 1;
    *len = at - colon - 1;
    return true;
}

std::string url_shown(std::string_view text) {
    std::string shown(text);
    size_t from = 0, len = 0;
    if (url_password_span(text, &from, &len)) shown.replace(from, len, "*");
    return shown;
}

int parse_url(std::string_view text, Site *site) {
    init_site(site);
    std::string_view in = text;
    if (in.substr(0, 6) == "ftp://") {
        in.remove_prefix(6);
    } else if (in.substr(0, 7) == "ftps://") {
        in.remove_prefix(7);
        site->tls = SITE_TLS_IMPLICIT;
        site->port = 990;
    } else if (in.substr(0, 8) == "ftpes://") {
        in.remove_prefix(8);
        site->tls = SITE_TLS_EXPLICIT;
    }
    std::string shown = url_shown(text);  // as the debug log shows it: the password masked
    std::string rest(in);
    for (char &c : rest)
        if (c == '\\') c = '/';

    size_t slash = rest.find('/');
    size_t at = rest.find('@');
    if (at != std::string::npos && (slash == std::string::npos || at < slash)) {
        std::string_view login(rest.data(), at);
        size_t colon = login.find(':');
        if (colon != std::string_view::npos) {
            set_field(site->password, login.substr(colon + 1));
            set_field(site->userid, login.substr(0, colon));
        } else {
            set_field(site->userid, login);
        }
        rest.erase(0, at + 1);
    }

    // ftp://[::1]:2121/pub: the colons of an IPv6 address are inside the brackets.
    size_t close = rest[0] == '[' ? rest.find(']') : std::string::npos;
    size_t from = close == std::string::npos ? 0 : close + 1;
    size_t colon = rest.find(':', from);
    slash = rest.find('/', from);
    size_t delim = colon < slash ? colon : slash;
    auto host = [&](size_t end) {
        if (close != std::string::npos) return std::string_view(rest).substr(1, close - 1);
        return std::string_view(rest).substr(0, end);
    };
    if (delim == std::string::npos) {
        set_field(site->hostname, host(rest.size()));
    } else if (rest[delim] == '/') {
        set_field(site->pathname, std::string_view(rest).substr(delim));
        set_field(site->hostname, host(delim));
    } else {
        size_t p = delim + 1;
        if (p < rest.size() && is_digit(rest[p])) {
            // A port bigger than any TCP port is kept out of range so that connecting fails
            // visibly instead of wrapping to another port.
            long port = 0;
            while (p < rest.size() && is_digit(rest[p])) {
                if (port < 100000) port = port * 10 + (rest[p] - '0');
                p++;
            }
            site->port = static_cast<int>(port);
            if (p < rest.size() && rest[p] == ':') p++;
        }
        set_field(site->pathname, std::string_view(rest).substr(p));
        set_field(site->hostname, host(delim));
    }

    debug_log(
        "parsed [%s];\nresult: hostname = [%s], pathname = [%s], userid = [%s], password = [%s], "
        "address = %s, port = %d\n",
        shown.c_str(), site->hostname, site->pathname, site->userid, site->password[0] ? "*" : "",
        addr_text(site->addr).c_str(), site->port);
    return site->hostname[0] == '\0' ? 1 : 0;
}

static int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percent_decode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        int hi = i + 2 < text.size() && text[i] == '%' ? hex_value(text[i + 1]) : -1;
        int lo = hi >= 0 ? hex_value(text[i + 2]) : -1;
        if (lo >= 0) {
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

static bool holds_line_end(std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

int parse_user_url(std::string_view text, Site *site, std::string *why) {
    why->clear();
    size_t sep = text.find("://");
    std::string_view rest = text;
    std::string scheme_prefix;
    if (sep != std::string_view::npos) {
        std::string scheme;
        for (char c : text.substr(0, sep)) scheme += c >= 'A' && c <= 'Z' ? char(c + 32) : c;
        // A scheme is letters, digits, '+', '-' and '.'; anything else before "://" is no scheme.
        bool is_scheme = !scheme.empty() &&
                         scheme.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789+-.") ==
                             std::string::npos;
        if (is_scheme && scheme != "ftp" && scheme != "ftps" && scheme != "ftpes") {
            init_site(site);
            *why = msgf(M_SCHEME_UNSUPPORTED, scheme.c_str());
            return URL_SCHEME;
        }
        if (is_scheme) {
            // parse_url reads the TLS schemes in their lower-case form.
            scheme_prefix = scheme + "://";
            rest = text.substr(sep + 3);
        }
    }
    // "[v6]" or "[v6]:port" as the host: read it here, the rest as any URL.
    std::string v6;
    std::string raw(rest);
    size_t at = raw.find('@'), slash = raw.find('/');
    size_t host_at =
        at != std::string::npos && (slash == std::string::npos || at < slash) ? at + 1 : 0;
    if (host_at < raw.size() && raw[host_at] == '[') {
        size_t close = raw.find(']', host_at);
        if (close != std::string::npos) {
            v6 = raw.substr(host_at + 1, close - host_at - 1);
            raw.replace(host_at, close - host_at + 1, "v6");
        }
    }
    // Every part must fit where the site keeps it: a cut user id fails its login without a
    // word, a cut path fetches another file.
    {
        size_t host_end = raw.find('/', host_at);
        std::string login = host_at > 0 ? raw.substr(0, host_at - 1) : "";
        size_t colon = login.find(':');
        std::string user = percent_decode(login.substr(0, colon));
        std::string pass =
            colon == std::string::npos ? "" : percent_decode(login.substr(colon + 1));
        std::string host =
            v6.empty() ? raw.substr(host_at, host_end == std::string::npos ? std::string::npos
                                                                           : host_end - host_at)
                       : v6;
        if (!v6.empty())
            host = v6;
        else if (size_t c = host.find(':'); c != std::string::npos)
            host.resize(c);
        std::string path =
            host_end == std::string::npos ? "" : percent_decode(raw.substr(host_end));
        Site &s = *site;
        if (user.size() >= sizeof s.userid || pass.size() >= sizeof s.password ||
            host.size() >= sizeof s.hostname || path.size() >= sizeof s.pathname) {
            init_site(site);
            *why = msgf(
                M_URL_TOO_LONG, url_shown(sanitize_text(text)).c_str(),
                static_cast<int>(sizeof s.userid - 1), static_cast<int>(sizeof s.password - 1),
                static_cast<int>(sizeof s.hostname - 1), static_cast<int>(sizeof s.pathname - 1));
            return URL_TOO_LONG;
        }
    }
    int rc = parse_url(scheme_prefix + raw, site);
    if (site->port < 1 || site->port > 65535) {
        *why = msgf(M_URL_BAD_PORT, site->port);
        return URL_BAD_PORT;
    }
    if (!v6.empty()) set_field(site->hostname, v6);
    set_field(site->userid, percent_decode(site->userid));
    set_field(site->password, percent_decode(site->password));
    std::string path = site->pathname;
    if (path.size() >= 4 && path[0] == '/' && path[1] == '%' && path[2] == '2' &&
        (path[3] == 'F' || path[3] == 'f')) {
        site->flags |= SF_ROOT_PATH;
        path.erase(1, 3);
    }
    set_field(site->pathname, percent_decode(path));
    if (holds_line_end(site->userid) || holds_line_end(site->password) ||
        holds_line_end(percent_decode(path))) {
        *why = msgf(M_URL_CONTROL, url_shown(sanitize_text(text)).c_str());
        return URL_CONTROL;
    }
    if (rc != 0) return URL_NO_HOST;
    return URL_OK;
}

static bool equals_nocase(const char *a, const char *b) {
    for (; *a && *b; a++, b++) {
        char x = *a >= 'A' && *a <= 'Z' ? *a + 32 : *a;
        char y = *b >= 'A' && *b <= 'Z' ? *b + 32 : *b;
        if (x != y) return false;
    }
    return *a == *b;
}

std::string url_encode(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c <= 0x7e && strchr(";?:@&=+ \"#%<>", c) == nullptr) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string compose_url(const Site &site, std::string_view file, bool with_password) {
    bool anonymous = equals_nocase(site.userid, "anonymous") || equals_nocase(site.userid, "ftp");
    std::string path;
    if (site.pathname[0] != '/') path += '/';
    path += site.pathname;
    if (site.pathname[0] != '\0') path += '/';
    path += file;

    const bool implicit = site.tls == SITE_TLS_IMPLICIT;
    std::string url = implicit ? "ftps://" : site.tls == SITE_TLS_EXPLICIT ? "ftpes://" : "ftp://";
    if (!anonymous && site.userid[0] != '\0') {
        url += url_encode(site.userid);
        if (with_password && site.password[0] != '\0') {
            url += ':';
            url += url_encode(site.password);
        }
        url += '@';
    }
    if (strchr(site.hostname, ':') != nullptr)
        url += std::string("[") + site.hostname + "]";
    else
        url += site.hostname;
    if (site.port != (implicit ? 990 : 21)) url += ":" + std::to_string(site.port);
    // A path that would be read relative to the login directory otherwise marks its root.
    if (site.flags & SF_ROOT_PATH) url += "/%2F";
    url += url_encode((site.flags & SF_ROOT_PATH) && path[0] == '/' ? path.substr(1) : path);
    return url;
}

}  // namespace vorn
