// Opening the control connection and logging in, directly or through a firewall, and the
// server's system type from its SYST reply.

#include <cstring>
#include <optional>
#include <string>

#include "base/actions.h"
#include "base/core_state.h"
#include "base/user_port.h"
#include "config/messages.h"
#include "config/settings.h"
#include "ftp/control.h"
#include "ftp/site.h"
#include "ftp/tls.h"
#include "ftp/transfer.h"
#include "listing/directory.h"
#include "toolkit/util.h"

namespace vorn {

// How a SYST reply names its system, tried in order; the first rule that holds decides.
// both: the reply holds a and b; otherwise it holds a, or b when b is given.
struct SystRule {
    const char *a;
    const char *b;
    bool both;
    int type;
};
static const SystRule kSystRules[] = {
    {"unix", "powerweb", true, SYS_POWERWEB},
    {"unix", nullptr, false, SYS_UNIX},
    {"os/2", "neologic", true, SYS_OS2_COLUMNS},
    {"os/2", "hethmon", true, SYS_OS2_COLUMNS},
    {"os/2 operating system", "betriebssystem os/2", false, SYS_OS2},
    {"windows_nt", nullptr, false, SYS_NT},
    {"msdos a n (wftpd", "war-ftpd", false, SYS_WIN_UNIXLIST},
    {"worldgroup", nullptr, false, SYS_WORLDGROUP},
    {"macos peter's server", nullptr, false, SYS_MACOS},
    {"a series ftp version", nullptr, false, SYS_ASERIES},
    {"os/400", nullptr, false, SYS_OS400},
    {"vms multinet", nullptr, false, SYS_VMS_MULTINET},
    {"vms vax/vms", nullptr, false, SYS_VMS},
    {"madgoat system type", nullptr, false, SYS_MADGOAT},
};

static std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

int system_type_from_syst(std::string_view line, bool class2) {
    if (!class2) return SYS_UNIX;
    std::string low = lower_ascii(line);
    auto has = [&](const char *s) { return s != nullptr && low.find(s) != std::string::npos; };
    for (const SystRule &r : kSystRules) {
        bool hit = r.both ? has(r.a) && has(r.b) : has(r.a) || has(r.b);
        if (hit) return r.type;
    }
    return SYS_UNKNOWN;
}

// A login step either ends the login with an outcome or sends it to the retry pause (none).
using Step = std::optional<Outcome>;
constexpr std::nullopt_t kRetry = std::nullopt;
// Without anybody to press Esc, a failing login is tried at most this often.
constexpr int kUnattendedLoginAttempts = 3;

// Only Esc counts here: other keys typed during the login stay for what comes after it.
static bool esc_waiting() {
    return g_user.stop_requested();
}

// Asks for the firewall's user id and password; stopped on Esc.
static Outcome ask_firewall_login() {
    if (g_core.unattended) return Outcome::stopped;
    char user[32], pass[32];
    set_field(user, g_ftp.fw_userid);
    if (g_user.input(message(M_ENTER_FIREWALL_USERID), user, sizeof user, 0) == EDIT_CANCEL)
        return Outcome::stopped;
    pass[0] = '\0';
    if (g_user.input(message(M_ENTER_FIREWALL_PASSWORD), pass, sizeof pass, EDIT_HIDDEN) ==
        EDIT_CANCEL)
        return Outcome::stopped;
    set_field(g_ftp.fw_userid, user);
    set_field(g_ftp.fw_password, pass);
    memset(pass, 0, sizeof pass);
    return Outcome::done;
}

// Logs in to the firewall itself (types 1, 2 and 4).
static Outcome firewall_login(int type) {
    const Site &s = g_ftp.site;
    int code = 0;
    if (type == 1 || type == 2) {
        if (g_ftp.fw_password[0] == '\0' && ask_firewall_login() != Outcome::done)
            return Outcome::stopped;
        Outcome rc = SendToServer(&code, nullptr, "USER %s", g_ftp.fw_userid);
        if (rc != Outcome::done) return rc;
        if (code != 2 && code != 3) return Outcome::failed;
        if (code == 3) {
            rc = SendToServer(&code, nullptr, "PASS %s", g_ftp.fw_password);
            if (rc != Outcome::done) return rc;
            if (code != 2) return Outcome::failed;
        }
        if (type == 1) return SendToServer(&code, nullptr, "SITE %s", s.hostname);
        return Outcome::done;
    }
    if (type == 4) return SendToServer(&code, nullptr, "OPEN %s", s.hostname);
    return Outcome::done;
}

// The user command for the server (or for the firewall of types 2 and 3, which want the host).
static std::string user_command(int type) {
    const Site &s = g_ftp.site;
    if (type != 2 && type != 3) return std::string("USER ") + s.userid;
    std::string at = std::string(s.userid) + "@" + s.hostname;
    if (s.port != g_set.default_port) at += ":" + std::to_string(static_cast<unsigned>(s.port));
    return g_set.fwbug1 ? at : "USER " + at;
}

// What the server is, from SYST, and what that asks of the connection.
static Outcome learn_system() {
    int code = 0;
    std::string reply;
    Outcome rc = SendToServer(&code, &reply, "SYST");
    if (rc != Outcome::done) return rc;
    if (code != 2) {
        g_ftp.system_type = SYS_UNIX;
    } else {
        g_ftp.system_type = system_type_from_syst(reply, true);
        if (lower_ascii(reply).find("os/2") != std::string::npos) g_set.use_flags = 0;
        if (g_ftp.system_type == SYS_UNKNOWN && !g_core.unattended)
            g_user.tell(Notice::info, msgf(M_UNKNOWN_SERVER_OS, reply.c_str()));
    }
    debug_log("system type %s\n", system_type_name(g_ftp.system_type));
    if (g_ftp.system_type == SYS_OS400) rc = SendToServer(nullptr, nullptr, "SITE NAMEFMT 1");
    if (g_ftp.system_type == SYS_VMS_MULTINET || g_ftp.system_type == SYS_MADGOAT)
        rc = SendToServer(nullptr, nullptr, "CWD /");
    if (rc != Outcome::done) return rc;
    // A refused TYPE I leaves the login standing; files wait until the server accepts it.
    rc = SetTransferMode(MODE_BINARY);
    return rc == Outcome::refused ? Outcome::done : rc;
}

// Sends FEAT and keeps what the reply offers; a refusal leaves every feature off.
static Outcome read_features() {
    int code = 0;
    Outcome rc = SendToServer(&code, nullptr, "FEAT");
    if (rc != Outcome::done) return rc;
    g_ftp.feat = parse_feat_reply(g_ftp.reply_lines, code == 2);
    return Outcome::done;
}

// How the current site is to be encrypted.
enum TlsPlan { PLAN_PLAIN, PLAN_AUTO, PLAN_REQUIRED, PLAN_IMPLICIT };

static TlsPlan tls_plan() {
    if (g_ftp.site.tls == SITE_TLS_IMPLICIT) return PLAN_IMPLICIT;
    if (g_ftp.site.tls == SITE_TLS_EXPLICIT) return PLAN_REQUIRED;
    if (g_set.tls_mode == TLS_OFF) return PLAN_PLAIN;
    return g_set.tls_mode == TLS_REQUIRE ? PLAN_REQUIRED : PLAN_AUTO;
}

// AUTH TLS and the handshake. Done with TLS up, or with a plain connection where auto allows
// it; failed when TLS is required and refused, or offered and then failing.
static Outcome explicit_tls(TlsPlan plan) {
    int code = 0;
    Outcome rc = SendToServer(&code, nullptr, "AUTH TLS");
    if (rc != Outcome::done) return rc;
    if (code != 2) {
        if (plan == PLAN_REQUIRED) {
            cc_log("[-]The server refused AUTH TLS; TLS is required, so no password is sent");
            return Outcome::failed;
        }
        cc_log("[-]not encrypted: the server refused AUTH TLS");
        if (!g_core.unattended) g_user.tell(Notice::status, "not encrypted");
        return Outcome::done;
    }
    return tls_secure_control();
}

// PBSZ 0 and PROT P on a protected control connection: data connections are protected too.
static Outcome protect_data_connections() {
    int code = 0;
    Outcome rc = SendToServer(&code, nullptr, "PBSZ 0");
    if (rc != Outcome::done) return rc;
    rc = SendToServer(&code, nullptr, "PROT P");
    if (rc != Outcome::done) return rc;
    if (code != 2) {
        cc_log("[-]The server refused PROT P; its data connections would not be encrypted");
        return Outcome::failed;
    }
    g_ftp.prot_p = true;
    return Outcome::done;
}

// Connects to the first address of the host that answers, trying each in turn.
static int connect_any(Conn *c, uint16_t port, std::string *why) {
    std::vector<NetAddr> addrs = g_ftp.addrs;
    if (addrs.empty()) addrs.push_back(g_ftp.site.addr);
    int rc = TR_ERROR;
    for (const NetAddr &a : addrs) {
        // Esc ends the wait for a server that does not answer, as it ends every other wait.
        rc = conn_connect(c, a.with_port(port), g_set.connect_timeout_ms, why,
                          g_user.stop_requested);
        if (rc == TR_OK || rc == TR_STOPPED) return rc;
        debug_log("connect to %s failed: %s\n", addr_text(a).c_str(), why->c_str());
    }
    return rc;
}

// One attempt: connect, greeting, FEAT, firewall, USER and PASS, FEAT, SYST, TYPE I.
static Step login_attempt() {
    const Site &s = g_ftp.site;
    int type = g_set.firewall_type;
    debug_log("begin OpenControlConnection()\n");
    close_control();
    g_user.set_title(msgf(M_CONNECTING, s.hostname));

    unsigned port = static_cast<unsigned>(type != 0 ? g_set.firewall_port : s.port);
    cc_log("%s", msgf(M_RESP_CONNECTING, s.hostname).c_str());
    std::string why;
    Conn c;
    int connected =
        port == 0 || port > 65535 ? TR_ERROR : connect_any(&c, static_cast<uint16_t>(port), &why);
    if (connected != TR_OK) {
        // The port as typed: wrapping it would name another port than the one that failed.
        cc_log("%s", msgf(M_RESP_FAILED_TO_CONNECT, static_cast<int>(port)).c_str());
        debug_log("connect failed: %s\n", why.c_str());
        if (connected == TR_STOPPED || esc_waiting()) return Outcome::stopped;
        return kRetry;
    }
    cc_log("%s", msgf(M_RESP_CONNECTED, static_cast<int>(port)).c_str());
    g_ftp.cc = c;
    g_ftp.cc_rx.clear();
    g_ftp.local_addr = c.local;
    g_ftp.peer_addr = c.peer;
    conn_keepalive(&g_ftp.cc);
    g_ftp.connected = true;
    g_ftp.prot_p = false;
    g_ftp.feat = ServerFeatures{};
    g_ftp.tls_fingerprint.clear();

    // Behind a firewall the greeting is the firewall's: the server is asked once logged in,
    // and TLS with the server itself cannot be set up.
    const bool direct = type == 0;
    const TlsPlan plan = direct ? tls_plan() : PLAN_PLAIN;
    if (!direct && (tls_plan() == PLAN_IMPLICIT || tls_plan() == PLAN_REQUIRED)) {
        cc_log("[-]TLS is required but cannot be set up through a firewall");
        return Outcome::failed;
    }
    if (plan == PLAN_IMPLICIT && tls_secure_control() != Outcome::done) return Outcome::failed;

    int code = 0;
    if (SendToServer(&code, nullptr, nullptr) != Outcome::done) return kRetry;
    if (esc_waiting()) return Outcome::stopped;
    if (direct && read_features() != Outcome::done) return kRetry;
    if (plan == PLAN_AUTO || plan == PLAN_REQUIRED) {
        Outcome rc = explicit_tls(plan);
        // Once TLS was offered there is no way back to plain text: a failure ends the login.
        if (rc == Outcome::lost) return kRetry;
        if (rc != Outcome::done) return rc;
        if (g_ftp.cc.tls && g_ftp.feat.answered && read_features() != Outcome::done) return kRetry;
    }

    if (g_ftp.fw_userid[0] == '\0') set_field(g_ftp.fw_userid, g_set.firewall_login);
    if (g_ftp.fw_password[0] == '\0') set_field(g_ftp.fw_password, g_set.firewall_password);
    if (type != 0 && (s.flags & SF_SKIP_FWLOGIN) == 0) {
        Outcome rc = firewall_login(type);
        if (rc != Outcome::done) return rc;
    }

    debug_log("going to log in\n");
    std::string user = user_command(type);
    std::string reply;
    Outcome rc = SendToServer2(&code, &reply, user.c_str());
    if (rc != Outcome::done) return rc;
    bool retry_flag = (s.flags & SF_RETRY) != 0;
    if (code != 2 && code != 3) g_ftp.refusal = reply;
    if (code == 4 || code == 5) return kRetry;
    if (code == 3) {
        rc = SendToServer(&code, &reply, "PASS %s", s.password);
        if (rc != Outcome::done) return rc;
        if (code != 2) {
            g_ftp.refusal = reply;
            if (g_set.anonymous_name == s.userid || retry_flag) return kRetry;
            return Outcome::failed;
        }
    } else if (code != 2) {
        if (retry_flag) return kRetry;
        return Outcome::failed;
    }

    cc_log("%s", msgf(M_RESP_LOGIN, s.userid, s.hostname).c_str());
    if (g_ftp.cc.tls) {
        rc = protect_data_connections();
        if (rc != Outcome::done) return rc;
    }
    // Some servers list more once you are in; one that refused FEAT is not asked again.
    if (!direct || g_ftp.feat.answered) {
        rc = read_features();
        if (rc != Outcome::done) return rc;
    }
    // Names travel as their bytes either way; this only tells the server to read them so.
    if (g_ftp.feat.utf8) {
        rc = SendToServer(nullptr, nullptr, "OPTS UTF8 ON");
        if (rc != Outcome::done) return rc;
    }
    // A refusal leaves the server's own choice of facts, which the listing reads as well.
    if (std::string opts = mlst_opts_command(g_ftp.feat); g_ftp.feat.mlsd && !opts.empty()) {
        rc = SendToServer(nullptr, nullptr, "%s", opts.c_str());
        if (rc != Outcome::done) return rc;
    }
    rc = learn_system();
    // A connection lost right after the login is set up again like any other drop.
    if (rc == Outcome::lost || rc == Outcome::failed) return kRetry;
    if (rc != Outcome::done) return rc;
    debug_log("OpenControlConnection -- success\n");
    return Outcome::done;
}

// Closes the connection and waits login-retry seconds for a key. Retry to try again; stopped
// when the user pressed Esc or retrying is off.
static Step retry_pause() {
    close_control();
    if (g_set.login_retry <= 0) return Outcome::stopped;
    cc_log(" ");
    cc_log("%s", msgf(M_RESP_RETRYING, static_cast<int64_t>(g_set.login_retry)).c_str());
    int64_t ms = g_set.login_retry * 1000;
    if (g_user.key_read(ms > INT32_MAX ? INT32_MAX : static_cast<int>(ms)) == kKeyEsc) {
        cc_log("%s", msgf(M_RESP_RETRY_ABORTED).c_str());
        return Outcome::stopped;
    }
    return kRetry;
}

static Outcome open_and_login() {
    if (!g_ftp.set_up) engine_fatal("site isn't set up in OpenControlConnection");
    int type = g_set.firewall_type;
    if (type < 0 || type > 4) engine_fatal(msgf(M_INCORRECT_FIREWALL, type));
    ftp_set_view(VIEW_CC);
    for (int attempt = 1;; attempt++) {
        Step rc = login_attempt();
        if (rc) return *rc;
        rc = retry_pause();
        if (rc) return *rc;
        if (g_core.unattended && attempt >= kUnattendedLoginAttempts) return Outcome::failed;
    }
}

Outcome OpenControlConnection() {
    // in login holds for the whole login, so that a loss inside it is never re-established
    // from within, and it is cleared on every way out.
    g_ftp.in_login = true;
    g_ftp.refusal.clear();
    Outcome rc = open_and_login();
    g_ftp.in_login = false;
    if (rc != Outcome::done) close_control();
    // The control view keeps the dialogue; the panel's screen says why in one line.
    if (rc != Outcome::done && !g_ftp.refusal.empty())
        g_user.tell(Notice::failure,
                    msgf(M_NOTE_LOGIN_REFUSED, sanitize_text(g_ftp.refusal).c_str()));
    return rc;
}

}  // namespace vorn
