// FTP sites: the Site record every part of the program hands to the FTP engine, FTP URLs to
// and from it, and the current site with the connection state that goes with it (g_ftp).
// Setup_site makes a Site current, resets the connection state and resolves its address.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/outcome.h"
#include "ftp/features.h"
#include "ftp/transport.h"

namespace vorn {

// Site flags (bits of Site::flags); the site dialog shows them as the letters f, p, r.
enum SiteFlags {
    SF_SKIP_FWLOGIN = 1,  // f: with a firewall, skip the login to the firewall itself
    SF_PASSIVE = 2,       // p: passive data connections even when use-PASV-mode is off
    SF_RETRY = 4,         // r: when the login is refused, wait and log in again
    // Not stored: the path of a URL that began with %2F names the root explicitly, so it is
    // never tried relative to the login directory.
    SF_ROOT_PATH = 8,
};

// How a site asks for TLS, from its URL's scheme.
enum SiteTls : int {
    SITE_TLS_SETTING = 0,   // ftp://: as the setting `tls` says
    SITE_TLS_IMPLICIT = 1,  // ftps://: TLS from the first byte (port 990)
    SITE_TLS_EXPLICIT = 2,  // ftpes://: AUTH TLS, required
};

// One FTP target. Text fields hold zero-terminated strings cut to their size minus one.
struct Site {
    char hostname[128] = {};
    char userid[32] = {};  // empty = the anonymous user
    char password[32] = {};
    char pathname[1024] =
        {};  // initial directory; in the current site the current remote directory
    char description[128] = {};
    NetAddr addr;   // the resolved address (port aside); none = not resolved yet
    int port = 0;   // control port; 0 = the setting default-port
    int flags = 0;  // SiteFlags
    int tls = 0;    // SiteTls: the URL's scheme
};

// The one site flag table: bit, letter shown by the site dialog.
struct SiteFlagDef {
    int bit;
    char letter;
    const char *name;
};
extern const SiteFlagDef kSiteFlags[3];

// The letters of the flags set ("pr"), and the flags whose letters a text holds.
std::string site_flag_letters(int flags);
int site_flags_of_letters(std::string_view text);

// Copies text into a fixed-size field, cut to its size minus one.
void set_field(char *field, size_t size, std::string_view text);
template <size_t N>
void set_field(char (&field)[N], std::string_view text) {
    set_field(field, N, text);
}

// The current site and its connection state, owned by the FTP engine.
struct FtpState {
    Site site;                   // a copy, never shared with the list it came from
    bool set_up = false;         // a current site exists and its address is resolved
    bool connected = false;      // control connection open
    Conn cc;                     // the control connection; cc.fd is -1 when none
    int mode = -1;               // transfer mode: 1 binary, 2 ASCII, -1 unknown on this connection
    int system_type = 0;         // SYS_UNKNOWN .. SYS_MADGOAT (ftp/control.h)
    bool passive = false;        // data connections opened by the client (PASV)
    bool rest_accepted = false;  // the server accepted a REST command on this site
    std::vector<NetAddr> addrs;  // every address of the host, tried in turn; the first is site.addr
    bool epsv_refused = false;   // the server refused EPSV: PASV from then on
    // A passive data connection asked for ahead, with the end of the last file, for the next
    // transfer on the same control connection (its local port is the session).
    bool passive_ahead = false;
    NetAddr passive_ahead_addr;
    uint16_t passive_ahead_session = 0;
    bool mlsd_refused = false;  // MLSD was refused or unreadable: LIST from then on
    bool list_raw = false;      // the listing is shown raw: LIST, not MLSD
    NetAddr local_addr;         // this machine's address on the control connection
    NetAddr peer_addr;          // the control connection's peer
    double last_rate = 0;       // bytes per second of the last transfer
    // The server's last reply that refused what was asked (a CWD, RETR, STOR or the login),
    // for telling the user why.
    std::string refusal;
    // The last change of directory was refused at the first change after a login and the
    // server's login directory is shown instead: a transfer asked for there must not run.
    bool start_dir_refused = false;
    int as400_date_style = 0;
    int last_mode = 1;  // the mode the user had before the connection was lost
    // A raw command of the user's may have changed the server's directory or type: CWD and
    // TYPE are sent again before they are next relied on.
    bool dir_unknown = false;
    bool type_unknown = false;
    // The server did not answer the last TYPE with 2xx: files are not transferred until it
    // accepts one (the mode field keeps the mode asked for).
    bool mode_refused = false;

    // Login state.
    bool in_login = false;         // set for the whole of OpenControlConnection
    bool reconnecting = false;     // inside reconnect: a second loss is not hidden again
    bool stopped_by_user = false;  // the last wait for a reply ended with Esc
    char fw_userid[32] = {};
    char fw_password[32] = {};

    // The control-connection log: "(-)" commands sent, "[-]" our own comments, other lines
    // received.
    std::vector<std::string> cc_lines;
    int cc_first_shown = -1;  // -1: the view follows the end

    // Bytes read from the control connection and not used yet.
    std::string cc_rx;
    // Every line of the last reply read (a FEAT reply lists its features between them).
    std::vector<std::string> reply_lines;
    ServerFeatures feat;  // from this connection's FEAT replies

    // TLS of this connection.
    bool prot_p = false;          // PROT P agreed: every data connection is protected
    std::string tls_fingerprint;  // the control connection's certificate
    std::string trusted_once;     // a certificate the user trusted for this site's session
};
extern FtpState g_ftp;

// Makes the record empty: texts empty, no address, port 21, flags 0.
void init_site(Site *site);

// Fills *site from an FTP URL ("ftp://user:pass@host:2121/pub"). No %XX decoding is done.
// Returns 0, or 1 when no host name results.
int parse_url(std::string_view text, Site *site);

// Results of parse_user_url beyond those of parse_url.
enum UserUrlFault : int {
    URL_OK = 0,
    URL_NO_HOST = 1,
    URL_SCHEME = 2,    // a scheme other than ftp://, ftps:// and ftpes:// ("sftp://")
    URL_CONTROL = 4,   // a %0D, %0A or %00 that would end a command early
    URL_TOO_LONG = 5,  // a part longer than the site keeps (it would be cut silently)
    URL_BAD_PORT = 6,  // a port outside 1-65535
};

// A URL as a person types or passes it (the command line, command files, open-url, the
// clipboard): the scheme is read without regard to case, "[::1]:2121" is an IPv6 literal,
// and %XX escapes in the user, the password and the path are decoded (a leading "/%2F" marks
// the root explicitly, SF_ROOT_PATH). Returns a UserUrlFault; *why names the fault for the
// user. Stored bookmarks and history keep the raw reading of parse_url.
int parse_user_url(std::string_view text, Site *site, std::string *why);

// The text with each %XX (two hexadecimal digits) replaced by its byte; other '%' stay.
std::string percent_decode(std::string_view text);

// The FTP URL of a file of site (with an empty file name, of the directory); the user, the
// password and the path are %XX-encoded where they must be, so parse_user_url reads the URL
// back into the same site. The password is included only with with_password: use that only
// where a peer program needs it, never on screen.
std::string compose_url(const Site &site, std::string_view file, bool with_password);

// Where the password of an FTP URL stands ("ftp://bob:s3cret@h/" from 10, 6 bytes); false when
// it holds none.
bool url_password_span(std::string_view text, size_t *from, size_t *len);
// The URL as it may be shown or logged: its password replaced by "*".
std::string url_shown(std::string_view text);

// The text with every byte outside 0x21-0x7E and each of ;?:@&=+ "#%<> written as %XX.
std::string url_encode(std::string_view text);

// Makes site the current site: resets the connection state and always resolves the host (a
// stored address is never trusted). Failed when the server's (or the firewall's) address
// cannot be resolved.
Outcome Setup_site(const Site &site);

}  // namespace vorn
