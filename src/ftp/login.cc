// Opening the control connection and logging in, directly or through a firewall, and the
// server's system type from its SYST reply.

#include <cstring>
#include <string>

#include "config/messages.h"
#include "config/settings.h"
#include "core/actions.h"
#include "core/core.h"
#include "ftp/control.h"
#include "ftp/control_hooks.h"
#include "ftp/site.h"
#include "ftp/transfer.h"
#include "listing/directory.h"
#include "ui/dialogs.h"
#include "ui/panels.h"

namespace vorn {

const SystemTypeDef kSystemTypes[SYS_COUNT] = {
    {SYS_UNKNOWN, "SYS_UNKNOWN", "SYST reply not recognised"},
    {SYS_UNIX, "SYS_UNIX", "Unix, and servers whose SYST is refused"},
    {SYS_OS2, "SYS_OS2", "OS/2 with the fixed-column OS/2 listing"},
    {SYS_NT_UNIXLIST, "SYS_NT_UNIXLIST", "Windows NT listing in Unix style"},
    {SYS_WIN_UNIXLIST, "SYS_WIN_UNIXLIST", "MS-DOS/Windows listing in Unix style"},
    {SYS_OS2_COLUMNS, "SYS_OS2_COLUMNS", "OS/2 with a short fixed-column listing"},
    {SYS_POWERWEB, "SYS_POWERWEB", "Unix-like PowerWeb"},
    {SYS_NT, "SYS_NT", "Windows NT"},
    {SYS_WORLDGROUP, "SYS_WORLDGROUP", "Worldgroup"},
    {SYS_ASERIES, "SYS_ASERIES", "Unisys A Series"},
    {SYS_MACOS, "SYS_MACOS", "MacOS"},
    {SYS_OS400, "SYS_OS400", "AS/400"},
    {SYS_VMS_MULTINET, "SYS_VMS_MULTINET", "VMS with MultiNet"},
    {SYS_VMS, "SYS_VMS", "VAX/VMS"},
    {SYS_MADGOAT, "SYS_MADGOAT", "VMS MadGoat"},
};

const char *system_type_name(int type) {
    if (type < 0 || type >= SYS_COUNT) return "SYS_UNKNOWN";
    return kSystemTypes[type].name;
}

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

// Login steps that end the attempt go to the retry pause with this result.
constexpr int kRetry = -100;
// Without anybody to press Esc, a failing login is tried at most this often.
constexpr int kUnattendedLoginAttempts = 3;

static bool esc_waiting() {
    return g_ftp_hooks.key_poll() == kKeyEsc;
}

// Asks for the firewall's user id and password. Returns 0, or 4 on Esc.
static int ask_firewall_login() {
    if (g_core.unattended) return 4;
    char user[32], pass[32];
    set_field(user, g_ftp.fw_userid);
    if (input_line(message(M_ENTER_FIREWALL_USERID), user, sizeof user, 0) == EDIT_CANCEL) return 4;
    pass[0] = '\0';
    if (input_line(message(M_ENTER_FIREWALL_PASSWORD), pass, sizeof pass, EDIT_HIDDEN) ==
        EDIT_CANCEL)
        return 4;
    set_field(g_ftp.fw_userid, user);
    set_field(g_ftp.fw_password, pass);
    memset(pass, 0, sizeof pass);
    return 0;
}

// Logs in to the firewall itself (types 1, 2 and 4). Returns 0 or the failure's result.
static int firewall_login(int type) {
    const Site &s = g_ftp.site;
    int code = 0;
    if (type == 1 || type == 2) {
        if (g_ftp.fw_password[0] == '\0' && ask_firewall_login() != 0) return 4;
        int rc = SendToServer(&code, nullptr, "USER %s", g_ftp.fw_userid);
        if (rc != 0) return rc;
        if (code != 2 && code != 3) return 2;
        if (code == 3) {
            rc = SendToServer(&code, nullptr, "PASS %s", g_ftp.fw_password);
            if (rc != 0) return rc;
            if (code != 2) return 2;
        }
        if (type == 1) return SendToServer(&code, nullptr, "SITE %s", s.hostname);
        return 0;
    }
    if (type == 4) return SendToServer(&code, nullptr, "OPEN %s", s.hostname);
    return 0;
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
static int learn_system() {
    int code = 0;
    std::string reply;
    int rc = SendToServer(&code, &reply, "SYST");
    if (rc != 0) return rc;
    if (code != 2) {
        g_ftp.system_type = SYS_UNIX;
    } else {
        g_ftp.system_type = system_type_from_syst(reply, true);
        if (lower_ascii(reply).find("os/2") != std::string::npos) g_listing.use_flags = false;
        if (g_ftp.system_type == SYS_UNKNOWN && !g_core.unattended)
            message_box(DLG_INFO, "%s", msgf(M_UNKNOWN_SERVER_OS, reply.c_str()).c_str());
    }
    debug_log("system type %s\n", system_type_name(g_ftp.system_type));
    if (g_ftp.system_type == SYS_OS400) rc = SendToServer(nullptr, nullptr, "SITE NAMEFMT 1");
    if (g_ftp.system_type == SYS_VMS_MULTINET || g_ftp.system_type == SYS_MADGOAT)
        rc = SendToServer(nullptr, nullptr, "CWD /");
    if (rc != 0) return rc;
    return SetTransferMode(MODE_BINARY);
}

// One attempt: connect, greeting, firewall, USER and PASS, SYST, TYPE I.
// Returns 0, 2, 4, or kRetry for the retry pause.
static int login_attempt() {
    const Site &s = g_ftp.site;
    int type = g_set.firewall_type;
    debug_log("begin OpenControlConnection()\n");
    close_control();
    g_ftp_hooks.set_title(msgf(M_CONNECTING, s.hostname).c_str());

    unsigned port = static_cast<unsigned>(type != 0 ? g_set.firewall_port : s.port);
    cc_log("%s", msgf(M_RESP_CONNECTING, s.hostname).c_str());
    std::string why;
    Conn c;
    int64_t connect_ms = g_set.network_timeout * 1000;
    if (connect_ms <= 0 || connect_ms > 600000) connect_ms = 600000;
    if (port == 0 || port > 65535 ||
        conn_connect(&c, s.ip, static_cast<uint16_t>(port), static_cast<int>(connect_ms), &why) !=
            TR_OK) {
        cc_log("%s", msgf(M_RESP_FAILED_TO_CONNECT, static_cast<int>(port % 65536)).c_str());
        debug_log("connect failed: %s\n", why.c_str());
        if (esc_waiting()) return 4;
        return kRetry;
    }
    cc_log("%s", msgf(M_RESP_CONNECTED, static_cast<int>(port)).c_str());
    g_ftp.cc = c;
    g_ftp.cc_rx.clear();
    g_ftp.local_ip = c.local_ip;
    g_ftp.peer_ip = c.peer_ip;
    conn_keepalive(&g_ftp.cc);
    g_ftp.connected = true;

    int code = 0;
    if (SendToServer(&code, nullptr, nullptr) != 0) return kRetry;
    if (esc_waiting()) return 4;

    if (g_ftp.fw_userid[0] == '\0') set_field(g_ftp.fw_userid, g_set.firewall_login);
    if (g_ftp.fw_password[0] == '\0') set_field(g_ftp.fw_password, g_set.firewall_password);
    if (type != 0 && (s.flags & SF_SKIP_FWLOGIN) == 0) {
        int rc = firewall_login(type);
        if (rc != 0) return rc;
    }

    debug_log("going to log in\n");
    std::string user = user_command(type);
    int rc = SendToServer2(&code, nullptr, user.c_str());
    if (rc != 0) return rc;
    bool retry_flag = (s.flags & SF_RETRY) != 0;
    if (code == 4 || code == 5) return kRetry;
    if (code == 3) {
        rc = SendToServer(&code, nullptr, "PASS %s", s.password);
        if (rc != 0) return rc;
        if (code != 2) {
            if (g_set.anonymous_name == s.userid || retry_flag) return kRetry;
            return 2;
        }
    } else if (code != 2) {
        return retry_flag ? kRetry : 2;
    }

    cc_log("%s", msgf(M_RESP_LOGIN, s.userid, s.hostname).c_str());
    rc = learn_system();
    if (rc != 0) return rc;
    debug_log("OpenControlConnection -- success\n");
    return 0;
}

// Closes the connection and waits login-retry seconds for a key. Returns kRetry to try
// again, or 4 when the user pressed Esc or retrying is off.
static int retry_pause() {
    close_control();
    if (g_set.login_retry <= 0) return 4;
    cc_log(" ");
    cc_log("%s", msgf(M_RESP_RETRYING, static_cast<int64_t>(g_set.login_retry)).c_str());
    int64_t ms = g_set.login_retry * 1000;
    if (g_ftp_hooks.key_read(ms > INT32_MAX ? INT32_MAX : static_cast<int>(ms)) == kKeyEsc) {
        cc_log("%s", msgf(M_RESP_RETRY_ABORTED).c_str());
        return 4;
    }
    return kRetry;
}

static int open_and_login() {
    if (!g_ftp.set_up) fatal_error("site isn't set up in OpenControlConnection");
    int type = g_set.firewall_type;
    if (type < 0 || type > 4) fatal_error("%s", msgf(M_INCORRECT_FIREWALL, type).c_str());
    ftp_set_view(VIEW_CC);
    for (int attempt = 1;; attempt++) {
        int rc = login_attempt();
        if (rc != kRetry) return rc;
        rc = retry_pause();
        if (rc != kRetry) return rc;
        if (g_core.unattended && attempt >= kUnattendedLoginAttempts) return 2;
    }
}

int OpenControlConnection() {
    // in login holds for the whole login, so that a loss inside it is never re-established
    // from within, and it is cleared on every way out.
    g_ftp.in_login = true;
    int rc = open_and_login();
    g_ftp.in_login = false;
    if (rc != 0) close_control();
    return rc;
}

}  // namespace vorn
