// TLS of the control and data connections, and the file of certificates trusted always.

#include "ftp/tls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/core_state.h"
#include "base/user_port.h"
#include "config/settings.h"
#include "ftp/control.h"
#include "ftp/site.h"
#include "toolkit/private_file.h"
#include "toolkit/util.h"

namespace vorn {

// Decides which server certificates an FTP session accepts and keeps the user's permanent choices
// in a text file, one "host port fingerprint" line each. The control connection is judged first:
// its fingerprint is checked against the stored entry, then accepted, put to the user or refused.
// That fingerprint is left in g_ftp, and each data connection is compared with it, so the control
// handshake must come first. The text functions work on strings alone; reading and writing the
// file happen around them.
std::string trust_file_path() {
    std::string p = g_core.user_dir;
    path_append(&p, "tls-trust");
    return p;
}

// Walks the entries of the trust file; calls f(line start, line end, host, port, fingerprint)
// for every well-formed one.
template <typename F>
static void each_entry(std::string_view text, F f) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // A last line without a newline still counts; pos then passes the end and the loop stops.
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // ftp.example.org 990 AB:CD:...:EF
        size_t a = line.find(' ');
        // With no first space, b is npos too, so the line is skipped. For "ftp.example.org 990
        // AB:CD", a is 15 and b is 19, which gives port "990" and everything after the second
        // space as fingerprint.
        size_t b = a == std::string_view::npos ? a : line.find(' ', a + 1);
        if (b != std::string_view::npos) {
            std::string_view port = line.substr(a + 1, b - a - 1);
            int p = 0;
            bool ok = !port.empty() && port.size() <= 5;
            for (char c : port) {
                if (c < '0' || c > '9') ok = false;
                p = p * 10 + (c - '0');
            }
            if (ok) f(pos, end, line.substr(0, a), p, line.substr(b + 1));
        }
        pos = end + 1;
    }
}

// The scan does not stop at a match, so with duplicate entries the last one wins. Without a match
// *fingerprint is left untouched.
int trust_lookup(std::string_view text, std::string_view host, int port, std::string *fingerprint) {
    int found = 0;
    each_entry(text, [&](size_t, size_t, std::string_view h, int p, std::string_view fp) {
        if (h == host && p == port) {
            *fingerprint = std::string(fp);
            found = 1;
        }
    });
    return found;
}

// Copies the text in slices around every matching entry, so duplicates go and malformed lines
// survive, then appends the new entry at the end. With "a 21 X", "b 990 Y" and "c 21 Z", setting b
// 990 to W gives a, c, then "b 990 W".
std::string trust_put(std::string_view text, std::string_view host, int port,
                      std::string_view fingerprint) {
    std::string out;
    size_t kept_to = 0;
    each_entry(text, [&](size_t from, size_t to, std::string_view h, int p, std::string_view) {
        if (h == host && p == port) {
            out.append(text.substr(kept_to, from - kept_to));
            // Skips the entry's newline as well. An unterminated last entry stops at text.size(),
            // which keeps the substr after the loop within range.
            kept_to = to < text.size() ? to + 1 : to;
        }
    });
    out.append(text.substr(kept_to));
    // Without this the new entry would run on from an unterminated last line.
    if (!out.empty() && out.back() != '\n') out += '\n';
    out += std::string(host) + " " + std::to_string(port) + " " + std::string(fingerprint) + "\n";
    return out;
}

int trust_save(const std::string &path, const std::string &text, std::string *why) {
    // The user directory is made at start-up; without it nothing is written anywhere else.
    std::string dir = path.substr(0, path.rfind('/') == std::string::npos ? 0 : path.rfind('/'));
    struct stat st;
    // An empty dir, from a path with no slash or only a leading one, skips the check.
    if (!dir.empty() && (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
        *why = dir + ": " + strerror(ENOENT);
        return 1;
    }
    return write_private_file(path, text, nullptr, why);
}

// Asks about a certificate nobody vouches for: 1 trust once, 2 always, 0 no.
static int ask_about(const TlsPeer &peer) {
    const Site &s = g_ftp.site;
    std::string text = "The certificate of " + std::string(s.hostname) + ":" +
                       std::to_string(s.port) + " cannot be verified (" + peer.problem +
                       ").\nSHA-256 fingerprint:\n" + peer.fingerprint +
                       "\nTrust this certificate?";
    int b = g_user.ask(DLG_WARN, text, "Once\nAlways\nNo");
    // Buttons count from 1, so "No" (3) and any other result become 0.
    return b == 1 || b == 2 ? b : 0;
}

Outcome tls_secure_control() {
    const Site &s = g_ftp.site;
    TlsPeer peer;
    std::string why;
    if (conn_tls_start(&g_ftp.cc, s.hostname, nullptr, g_set.connect_timeout_ms, &peer, &why) !=
        TR_OK) {
        cc_log("[-]TLS handshake with %s failed: %s", s.hostname, why.c_str());
        return Outcome::failed;
    }
    std::string store, stored;
    // A file that cannot be loaded means no stored entry, not a failure.
    bool have_store = load_file(trust_file_path(), &store) >= 0;
    bool known = have_store && trust_lookup(store, s.hostname, s.port, &stored) == 1;
    // A stored certificate that changed is refused even when some authority signed the new one:
    // the user pinned this one.
    if (known && stored != peer.fingerprint) {
        cc_log("[-]REFUSED: the certificate of %s:%d has CHANGED since it was trusted", s.hostname,
               s.port);
        cc_log("[-]stored %s", stored.c_str());
        cc_log("[-]now    %s", peer.fingerprint.c_str());
        if (!g_core.unattended)
            g_user.tell(Notice::warning,
                        "The certificate of " + std::string(s.hostname) +
                            " has changed since you trusted it; the connection is refused.\n"
                            "Now: " +
                            peer.fingerprint);
        return Outcome::failed;
    }
    // Set before the verdict; tls_protect_data compares each data connection with this value.
    g_ftp.tls_fingerprint = peer.fingerprint;
    if (peer.verified || known || g_ftp.trusted_once == peer.fingerprint) {
        cc_log("[-]TLS: %s", peer.verified ? "certificate verified" : "certificate trusted before");
        return Outcome::done;
    }
    cc_log("[-]TLS: the certificate cannot be verified: %s", peer.problem.c_str());
    cc_log("[-]SHA-256 fingerprint %s", peer.fingerprint.c_str());
    // Comes after the checks that need no answer, as nobody is there to reply.
    if (g_core.unattended) {
        cc_log("[-]not trusted: unattended runs accept only verified or stored certificates");
        return Outcome::failed;
    }
    int answer = ask_about(peer);
    if (answer == 0) {
        cc_log("[-]certificate not trusted");
        return Outcome::failed;
    }
    // Set for "Once" and "Always" alike, so a later handshake showing the same fingerprint does
    // not ask again, even if the save below fails.
    g_ftp.trusted_once = peer.fingerprint;
    if (answer == 2) {
        std::string text = trust_put(store, s.hostname, s.port, peer.fingerprint);
        if (trust_save(trust_file_path(), text, &why) != 0)
            g_user.tell(Notice::warning, "Cannot store the certificate: " + why);
    }
    return Outcome::done;
}

// Does not close the connection on failure; that is left to the caller.
int tls_protect_data(Conn *data, std::string *why) {
    TlsPeer peer;
    if (conn_tls_start(data, g_ftp.site.hostname, &g_ftp.cc, g_set.connect_timeout_ms, &peer,
                       why) != TR_OK)
        return 1;
    // Without a resumed session the data connection proves nothing by itself: it must show
    // the certificate the control connection was accepted with.
    if (peer.fingerprint != g_ftp.tls_fingerprint) {
        *why = "the data connection shows another certificate";
        return 1;
    }
    return 0;
}

}  // namespace vorn
