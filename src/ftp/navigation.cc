// Remote directory navigation: connecting to a site, changing directory through the cache or
// with CWD and PWD, and the VMS directory forms.

#include "ftp/navigation.h"

#include <cstring>
#include <string>

#include "base/actions.h"
#include "base/core_state.h"
#include "base/user_port.h"
#include "config/messages.h"
#include "config/settings.h"
#include "ftp/control.h"
#include "ftp/listing_fetch.h"
#include "ftp/transfer.h"
#include "listing/directory.h"
#include "toolkit/util.h"

namespace vorn {

// A progress note in the message window, once the screen is ours.
static void progress(const std::string &text) {
    g_user.tell(Notice::busy, text);
}

// Sets the window title "host - path"; server text loses its control bytes on the way.
static void title_for(const char *path) {
    std::string t = std::string(g_ftp.site.hostname) + " - " + path;
    std::string clean;
    for (char c : t)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) clean += c;
    g_user.set_title(clean);
}

static bool nothing_listed() {
    return g_listing.rdir.size() <= 1;
}

std::string server_dir_text(std::string_view path, int system_type) {
    std::string text;
    if (system_type == SYS_VMS && path.find(":[") == std::string_view::npos) {
        // "/" and "" are the master directory, "[000000]"; a leading '/' is no level.
        while (!path.empty() && path[0] == '/') path.remove_prefix(1);
        text = "[";
        if (path.substr(0, 6) != "000000") text += path.empty() ? "000000" : "000000.";
        text += path;
        text += "]";
        for (char &c : text)
            if (c == '/') c = '.';
    } else {
        text = path;
    }
    if (text.size() > 8191) text.resize(8191);
    return text;
}

// 257 "/pub/a ""quoted"" name" is current directory
int parse_pwd_reply(std::string_view line, int system_type, std::string *dir) {
    size_t open = line.find('"');
    char q = '"';
    if (open == std::string_view::npos) {
        open = line.find('\'');
        q = '\'';
    }
    if (open == std::string_view::npos) return 2;
    std::string text;
    size_t i = open + 1;
    for (;; i++) {
        if (i >= line.size()) return 2;
        if (line[i] != q) {
            text += line[i];
            continue;
        }
        // A doubled quote inside the name stands for one quote.
        if (q == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            text += '"';
            i++;
            continue;
        }
        break;
    }
    for (char &c : text)
        if (c == '\\') c = '/';
    if (system_type == SYS_MADGOAT) {
        size_t p = text.find("/000000/");
        if (p != std::string::npos) text.erase(0, p + 7);
    } else if (system_type == SYS_VMS) {
        size_t p = text.find(":[");
        if (p != std::string::npos) {
            text.erase(0, p + 2);
            size_t close = text.rfind(']');
            if (close != std::string::npos) text.resize(close);
            for (char &c : text)
                if (c == '.') c = '/';
        }
    }
    *dir = text;
    return 0;
}

Outcome get_dirname(std::string *path) {
    progress(msgf(M_QUERYING_DIR));
    int code = 0;
    std::string reply;
    Outcome rc = SendToServer(&code, &reply, "PWD");
    if (rc != Outcome::done) return rc;
    if (code != 2) {
        if (!g_core.unattended) g_user.tell(Notice::warning, msgf(M_CANT_GUESS_CURDIR));
        *path = ".";
        return Outcome::done;
    }
    if (parse_pwd_reply(reply, g_ftp.system_type, path) != 0) return Outcome::failed;
    debug_log("get_dirname: returning [%s]\n", path->c_str());
    return Outcome::done;
}

// Sends the CWD and, behind it before any reply, the passive request of the listing to come:
// one wait for the server instead of two. False when it could not be sent so (the connection
// is down, or the server is not asked ahead): the CWD then goes the usual way, which also
// logs in again.
static bool cwd_with_passive(const std::string &command, int *code, std::string *reply,
                             Outcome *rc) {
    if (!g_ftp.connected || !command_line_ok(command.c_str()) || WriteCC(command) != 0)
        return false;
    const bool ahead = send_passive_ahead();
    *rc = SendToServer2(code, reply, nullptr);
    if (*rc == Outcome::done && ahead) read_passive_ahead();
    return *rc != Outcome::lost;
}

Outcome set_server_dir(std::string_view path, bool listing_next) {
    if (!g_ftp.dir_unknown && path == g_ftp.site.pathname) return Outcome::done;
    std::string text = server_dir_text(path, g_ftp.system_type);
    progress(msgf(M_CHANGING_DIRECTORY, text.c_str()));
    int code = 0;
    std::string reply;
    const std::string command = "CWD " + text;
    Outcome rc = Outcome::done;
    if (!listing_next || !cwd_with_passive(command, &code, &reply, &rc))
        rc = SendToServer(&code, &reply, "%s", command.c_str());
    if (rc != Outcome::done) return rc;
    // Only 2xx means the server is there: a 1xx or 3xx answer to CWD is no arrival either.
    if (code != 2) {
        g_ftp.refusal = reply;
        return Outcome::refused;
    }
    set_field(g_ftp.site.pathname, path);
    g_ftp.dir_unknown = false;
    return Outcome::done;
}

// Asks the server where it is; the server's working directory is then known to be there.
static Outcome ask_server(std::string *full) {
    Outcome rc = get_dirname(full);
    if (rc != Outcome::done) return rc;
    if (g_ftp.system_type != SYS_VMS) normalize_path(full);
    if (*full != ".") set_field(g_ftp.site.pathname, *full);
    return Outcome::done;
}

// Tells why a change of directory the user asked for did not happen (the engine's own walks,
// in unattended mode, leave it to the control-connection view).
static void tell_refused(std::string_view target, bool first) {
    if (g_core.unattended) return;
    std::string shown = sanitize_text(target), why = sanitize_text(g_ftp.refusal);
    g_user.tell(Notice::failure, msgf(first ? M_NOTE_START_DIR_REFUSED : M_NOTE_CWD_REFUSED,
                                      shown.c_str(), why.c_str()));
}

static bool is_drive_form(std::string_view t) {
    return t.size() >= 2 && t[1] == ':';
}

Outcome change_dir(std::string_view target) {
    int type = g_ftp.system_type;
    bool vms = type == SYS_VMS || type == SYS_VMS_MULTINET;
    std::string full;
    bool asked = false;
    Outcome rc = Outcome::done;
    g_ftp.start_dir_refused = false;

    if (target.empty()) {
        asked = true;
    } else if (target[0] == '~') {
        rc = set_server_dir(target);
        if (rc == Outcome::refused) tell_refused(target, false);
        if (rc != Outcome::done) return rc;
        asked = true;
    } else if (nothing_listed() && type != SYS_VMS && target[0] != '/' && !is_drive_form(target)) {
        // The first change goes where the server takes a relative name from its login directory;
        // one-character names ("a", ".") too.
        // A refused one still leaves the user in the server's login directory.
        rc = set_server_dir(target);
        if (rc != Outcome::done && rc != Outcome::refused) return rc;
        if (rc == Outcome::refused) {
            g_ftp.start_dir_refused = true;
            cc_log("%s", msgf(M_RESP_DIR_REFUSED, sanitize_text(target).c_str()).c_str());
            tell_refused(target, true);
        }
        asked = true;
    } else if (target[0] == '/' || is_drive_form(target) ||
               (vms && target.find(":[") != std::string_view::npos)) {
        full = target;
    } else if (nothing_listed()) {
        // The placeholder slot names no directory to start from.
        full = target;
    } else {
        full = current_remote_dir().path;
        path_append(&full, target);
    }
    if (asked) {
        rc = ask_server(&full);
        if (rc != Outcome::done) return rc;
    } else if (!(vms && full.find(":[") != std::string::npos)) {
        // VMS paths are kept with '/' between the levels, so ".." folds away as anywhere
        // else; only a full VMS path stays as typed.
        normalize_path(&full);
    }

    int slot = find_cached_dir(full.c_str());
    if (slot >= 1) {
        g_listing.rdir_cur = slot;
        title_for(full.c_str());
        g_user.directory_changed();
        return Outcome::done;
    }

    if (!asked) {
        rc = set_server_dir(full, true);
        if (rc == Outcome::refused && nothing_listed()) {
            // A URL's path is relative to the login directory where that is not "/": the
            // absolute reading first, then the same path from the login directory, unless
            // the URL named the root explicitly (%2F).
            bool found = false;
            if (full.size() > 1 && full[0] == '/' && (g_ftp.site.flags & SF_ROOT_PATH) == 0) {
                Outcome again = set_server_dir(std::string_view(full).substr(1));
                if (again != Outcome::done && again != Outcome::refused) return again;
                found = again == Outcome::done;
            }
            if (!found) {
                g_ftp.start_dir_refused = true;
                cc_log("%s", msgf(M_RESP_DIR_REFUSED, sanitize_text(full).c_str()).c_str());
                tell_refused(full, true);
            }
            rc = ask_server(&full);
            if (rc != Outcome::done) return rc;
        } else if (rc != Outcome::done) {
            if (rc == Outcome::refused) tell_refused(full, false);
            return rc;
        } else if (type == SYS_OS2 || type == SYS_OS2_COLUMNS || type == SYS_NT ||
                   type == SYS_VMS) {
            // These servers name the directory their own way; list it under that name.
            rc = ask_server(&full);
            if (rc != Outcome::done) return rc;
        }
    }

    int prev = g_listing.rdir_cur;
    rc = retrieve_dir(full.c_str(), -1);
    if (rc != Outcome::done) g_listing.rdir_cur = prev;
    title_for(current_remote_dir().path);
    g_user.directory_changed();
    g_user.repaint();
    return rc;
}

Outcome connect_site(const Site &site) {
    if (site.hostname[0] == '\0') return Outcome::stopped;
    if (g_ftp_hooks.record_history) g_ftp_hooks.record_history(site);
    Site s = site;
    if (s.userid[0] == '\0') set_field(s.userid, g_set.anonymous_name);
    if (g_set.anonymous_name == s.userid || strcmp(s.userid, "ftp") == 0) {
        set_field(s.password, g_set.anonymous_password);
    } else if (s.password[0] == '\0') {
        if (g_core.unattended) return Outcome::stopped;
        char pass[32] = {};
        int rc = g_user.input(message(M_ENTER_PASSWORD), pass, sizeof pass, EDIT_HIDDEN);
        if (rc == EDIT_CANCEL) return Outcome::stopped;
        set_field(s.password, pass);
        memset(pass, 0, sizeof pass);
    }

    int port = s.port == 0 ? g_set.default_port : s.port;
    const Site &cur = g_ftp.site;
    if (g_ftp.set_up && strcmp(cur.hostname, s.hostname) == 0 && cur.port == port &&
        strcmp(cur.userid, s.userid) == 0) {
        // Same server and user: keep the connection, only take the new password.
        if (strcmp(cur.password, s.password) != 0) set_field(g_ftp.site.password, s.password);
    } else {
        if (confirm_log_off() != 0) return Outcome::stopped;
        ftp_set_view(VIEW_CC);
        if (g_ftp.connected) close_control();
        Outcome rc = Setup_site(s);
        if (rc != Outcome::done) return rc;
        rc = OpenControlConnection();
        if (rc != Outcome::done) return rc;
    }

    std::string path = s.pathname;
    if (g_ftp.system_type == SYS_VMS_MULTINET && path.empty()) path = "/";
    Outcome rc = change_dir(path);
    if (rc == Outcome::done) title_for(g_ftp.site.pathname);
    return rc;
}

Outcome enter_directory(std::string_view name, bool is_dir_or_link) {
    Outcome rc = Outcome::done;
    if (is_dir_or_link && g_ftp.set_up) rc = change_dir(name);
    // A link the server will not enter is a link to a file: from now on it is one, to mark,
    // view and download.
    if (rc == Outcome::refused) {
        Directory &dir = current_remote_dir();
        for (FileEntry &fe : dir.entries)
            if ((fe.flags & (FE_LINK | FE_DIR)) == FE_LINK && name == fe.name) fe.flags |= FE_FILE;
    }
    ftp_set_view(VIEW_REMOTE);
    g_user.directory_changed();
    return rc;
}

Outcome go_root() {
    if (!g_ftp.set_up) return Outcome::done;
    progress(msgf(M_GOING_ROOT));
    Outcome rc = change_dir("/");
    ftp_set_view(VIEW_REMOTE);
    return rc;
}

Outcome go_up() {
    if (!g_ftp.set_up) return Outcome::done;
    progress(msgf(M_GOING_UP));
    Outcome rc = change_dir("..");
    ftp_set_view(VIEW_REMOTE);
    g_user.directory_changed();
    return rc;
}

Outcome change_directory_prompt() {
    if (!g_ftp.set_up) return Outcome::done;
    char buf[2048];
    set_field(buf, current_remote_dir().path);
    Outcome rc = Outcome::done;
    if (g_user.input(message(M_ENTER_DIRECTORY), buf, sizeof buf, 0) != EDIT_CANCEL &&
        buf[0] != '\0') {
        progress(msgf(M_CHANGING_DIR));
        rc = change_dir(buf);
    }
    ftp_set_view(VIEW_REMOTE);
    g_user.directory_changed();
    return rc;
}

}  // namespace vorn
