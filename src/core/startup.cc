// Start-up, command line and main loop.
#include "core/startup.h"

#include <getopt.h>
#include <malloc.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "base/actions.h"
#include "base/core_state.h"
#include "base/user_port.h"
#include "config/messages.h"
#include "config/settings.h"
#include "core/dispatch.h"
#include "core/seams.h"
#include "ftp/control.h"
#include "ftp/listing_fetch.h"
#include "ftp/navigation.h"
#include "ftp/site.h"
#include "listing/directory.h"
#include "listing/marks.h"
#include "listing/temp_files.h"
#include "ops/transfers.h"
#include "ops/unattended.h"
#include "store/bookmarks.h"
#include "toolkit/util.h"
#include "ui/dialogs.h"
#include "ui/menu.h"
#include "ui/panels.h"

namespace vorn {

namespace {

// The version as the banners show it, blanks included.
std::string banner_version() {
    return std::string(" ") + kVornVersion + " ";
}

[[noreturn]] void die(const std::string &message) {
    fputs(message.c_str(), stderr);
    if (message.empty() || message.back() != '\n') fputc('\n', stderr);
    vorn_exit(1);
}

[[noreturn]] void usage_exit() {
    print_usage(stderr);
    vorn_exit(1);
}

// A message on standard error, ending its line when the text does not.
void put_line(const std::string &text) {
    fputs(text.c_str(), stderr);
    if (text.empty() || text.back() != '\n') fputc('\n', stderr);
}

bool readable(const std::string &path) {
    return access(path.c_str(), R_OK) == 0;
}

bool accessible_dir(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           access(path.c_str(), R_OK | X_OK) == 0;
}

// Connects to a site found for the command line; on success rings the login
// bell and makes the remote panel current.
void connect_and_show(const Site &site) {
    if (connect_site(site) != Outcome::done) return;
    if (g_set.login_bell) sound_signal(3);
    g_core.view = VIEW_REMOTE;
    g_panels.hint = true;
}

void change_to_download_path() {
    std::string dir = g_set.default_download_path;
    if (dir.empty()) return;
    if (chdir(dir.c_str()) != 0)
        message_box(DLG_WARN, "%s", msgf(M_DIRECTORY_DOESNT_EXIST, dir.c_str()).c_str());
    read_local_dir(nullptr);
}

// Runs without the screen: notices, progress and the control-connection log go to standard
// error as plain lines, and nothing waits for a key.
void plain_tell(Notice kind, const std::string &text) {
    if (kind == Notice::busy || kind == Notice::status) return;
    put_line("vorn: " + sanitize_text(text));
}

void plain_progress(const TransferProgress &p) {
    static double last_line = 0;
    if (p.kind != 1) return;
    double now = now_seconds();
    if (!p.force && now - last_line < 1.0) return;
    last_line = now;
    int64_t done = p.file.offset + p.file.transferred;
    double rate = now > p.file.start ? double(p.file.transferred) / (now - p.file.start) : 0;
    std::string size = p.file.size > 0 ? human_size(p.file.size) : "?";
    fprintf(stderr, "%s: %s of %s, %s\n", sanitize_text(p.name).c_str(), human_size(done).c_str(),
            size.c_str(), human_rate(rate).c_str());
}

void plain_fatal(const std::string &text) {
    put_line("vorn: " + text);
}

void echo_cc_line(const std::string &line) {
    std::string_view text = line;
    std::string lead;
    if (text.substr(0, 3) == "[-]") {
        text.remove_prefix(3);
    } else if (text.substr(0, 3) == "(-)") {
        text.remove_prefix(3);
        lead = "> ";
    }
    std::string shown = sanitize_text(text);
    if (shown.find_first_not_of(' ') == std::string::npos) return;
    put_line(lead + shown);
}

[[noreturn]] void headless_transfers() {
    UserPort plain = quiet_user_port();
    plain.tell = plain_tell;
    plain.progress = plain_progress;
    plain.fatal = plain_fatal;
    g_user = plain;
    g_ftp_hooks.cc_echo = echo_cc_line;
    g_core.view = VIEW_CC;
    reset_remote_cache();
    signal(SIGPIPE, SIG_IGN);
    init_local_sort();
    read_local_dir(nullptr);
    g_core.unattended = true;
    int status = 1;
    if (g_core.start_mode == START_CMDFILE) {
        FILE *f = fopen(g_core.start_arg.c_str(), "r");
        if (f == nullptr) usage_exit();
        RunCount count = run_commands(f);
        fclose(f);
        status = transfer_exit_status(count.transfers, count.succeeded);
    } else {
        Outcome rc = g_core.start_mode == START_GET ? get_by_url(g_core.start_arg)
                                                    : put_by_url(g_core.start_arg);
        status = transfer_exit_status(1, rc == Outcome::done ? 1 : 0);
        if (rc != Outcome::done) put_line(msgf(M_TRANSFER_FAILED, g_core.start_arg.c_str()));
    }
    log_off();
    vorn_exit(status);
}

// A command-line transfer: runs unattended, then either ends the program or
// stays interactive.
void command_line_transfer() {
    bool was_unattended = g_core.unattended;
    g_core.unattended = true;
    Outcome rc = g_core.start_mode == START_GET ? get_by_url(g_core.start_arg)
                                                : put_by_url(g_core.start_arg);
    // Restored before the box, so that the box is shown and the session that
    // follows asks its questions again.
    g_core.unattended = was_unattended;
    g_core.view = VIEW_CC;
    g_hooks.redraw();
    if (rc != Outcome::done) {
        // Leaving the program later still tells a script that the transfer did not happen.
        g_core.exit_status = 1;
        std::string shown = url_shown(g_core.start_arg);
        message_box(DLG_WARN, "%s", msgf(M_TRANSFER_FAILED, shown.c_str()).c_str());
        return;
    }
    if (g_core.exit_after_transfer) {
        log_off();
        vorn_exit(0);
    }
}

// The console and the first action; returns the initial key code or 0.
int init_screen_and_first_action() {
    if (g_core.start_mode == START_CHECK) vorn_exit(0);
    if (headless_run(g_core.start_mode, isatty(STDIN_FILENO) != 0, isatty(STDOUT_FILENO) != 0))
        headless_transfers();
    // Started only by a run that uses the terminal: a check or a wrong command
    // line leaves no server behind.
    start_clipboard_server(g_core.program_dir + "/cliphost");
    if (console_take_over(g_set.monochrome != 0) != 0) die("Cannot take over the terminal");
    // The screen module gives the terminal back on SIGTERM, SIGHUP and crashes.
    g_core.console_open = true;
    g_panels = {};
    g_panels.remote_mode = g_set.default_dir_mode;
    g_ftp.list_raw = g_panels.remote_mode == DIRMODE_RAW;
    g_core.view = VIEW_CC;
    reset_remote_cache();
    signal(SIGPIPE, SIG_IGN);
    set_title("VORN" + banner_version());
    init_local_sort();
    g_core.unattended = false;
    cc_log("[-]VORN Version%s(%s)", banner_version().c_str(), __DATE__);
    cc_log("%s", msgf(M_RESP_F9_FOR_MENU).c_str());
    g_hooks.redraw();
    read_local_dir(nullptr);

    switch (g_core.start_mode) {
        case START_INTERACTIVE:
            change_to_download_path();
            return start_prompt_key(g_set.start_prompt);
        case START_GET:
        case START_PUT:
            command_line_transfer();
            return 0;
        case START_CMDFILE: {
            FILE *f = fopen(g_core.start_arg.c_str(), "r");
            if (f == nullptr) {
                console_give_back();
                g_core.console_open = false;
                usage_exit();
            }
            bool was_unattended = g_core.unattended;
            g_core.unattended = true;
            RunCount count = run_commands(f);
            fclose(f);
            g_core.exit_status = transfer_exit_status(count.transfers, count.succeeded);
            g_core.unattended = was_unattended;
            g_core.view = VIEW_CC;
            g_hooks.redraw();
            return 0;
        }
        case START_BOOKMARK:
        case START_HISTORY: {
            Site site;
            init_site(&site);
            int rc = g_core.start_mode == START_BOOKMARK ? look_up_bookmark(g_core.start_arg, &site)
                                                         : look_up_history(g_core.start_arg, &site);
            if (rc == 0) connect_and_show(site);
            return 0;
        }
        case START_SITE: {
            change_to_download_path();
            Site site;
            init_site(&site);
            // A URL without a host name is reported like a failed connection; another
            // scheme or an address not supported yet says so.
            std::string why;
            int fault = parse_user_url(g_core.start_arg, &site, &why);
            if (fault == URL_NO_HOST) {
                cc_log("%s",
                       msgf(M_RESP_CANNOT_RESOLVE, url_shown(g_core.start_arg).c_str()).c_str());
                return 0;
            }
            if (fault != URL_OK) {
                cc_log("[-]%s", why.c_str());
                message_box(DLG_WARN, "%s", why.c_str());
                return 0;
            }
            connect_and_show(site);
            return 0;
        }
        default:
            fatal_error("internal error in init()");
    }
}

}  // namespace

void hide_url_passwords(int argc, char **argv) {
    for (int i = 1; i < argc; i++) {
        size_t from = 0, len = 0;
        if (url_password_span(argv[i], &from, &len)) memset(argv[i] + from, '*', len);
    }
}

int parse_command_line(int argc, char *const *argv, std::string *fault) {
    if (fault) fault->clear();
    // The long options of every command-line program; anything else long is unknown.
    for (int i = 1; i < argc; i++) {
        std::string_view a = argv[i];
        if (a == "--help") return 2;
        if (a == "--version") return 3;
        if (a == "--") break;
        if (a.substr(0, 2) == "--") {
            if (fault) *fault = msgf(M_UNKNOWN_OPTION, argv[i]);
            return 1;
        }
        if (a.empty() || a[0] != '-') break;
    }
    // getopt works on a copy: glibc permutes the vector it is given.
    std::vector<std::string> copy(argv, argv + argc);
    std::vector<char *> args;
    for (std::string &s : copy) args.push_back(s.data());
    args.push_back(nullptr);

    g_core.start_mode = START_INTERACTIVE;
    g_core.start_arg.clear();
    g_core.exit_after_transfer = false;
    g_core.force_mono = g_core.force_colour = false;
    bool mode_set = false;

    opterr = 0;
    optind = 0;  // glibc: a full re-initialisation, so tests may parse again
    int c;
    // '+': stop at the first argument that is not an option (POSIX order).
    // ':' after '+': a missing argument comes back as ':', an unknown option as '?'.
    while ((c = getopt(argc, args.data(), "+:f:F:g:G:p:P:@:h:b:mct")) != -1) {
        int mode = -1;
        switch (c) {
            case 'g':
            case 'f':
                mode = START_GET;
                break;
            case 'G':
            case 'F':
                mode = START_GET;
                g_core.exit_after_transfer = true;
                break;
            case 'p':
                mode = START_PUT;
                break;
            case 'P':
                mode = START_PUT;
                g_core.exit_after_transfer = true;
                break;
            case '@':
                mode = START_CMDFILE;
                break;
            case 'b':
                mode = START_BOOKMARK;
                break;
            case 'h':
                mode = START_HISTORY;
                break;
            case 't':
                g_core.start_mode = START_CHECK;
                mode_set = true;
                continue;
            case 'm':
                g_core.force_mono = true;
                continue;
            case 'c':
                g_core.force_colour = true;
                continue;
            case ':':
                if (fault)
                    *fault = msgf(M_OPTION_NEEDS_ARG, ("-" + std::string(1, char(optopt))).c_str());
                return 1;
            default:
                if (fault)
                    *fault = msgf(M_UNKNOWN_OPTION, ("-" + std::string(1, char(optopt))).c_str());
                return 1;
        }
        if (mode_set) return 1;
        mode_set = true;
        g_core.start_mode = mode;
        g_core.start_arg = optarg;
    }
    if (optind < argc) {
        if (mode_set) return 1;
        g_core.start_mode = START_SITE;
        g_core.start_arg = args[optind];
    }
    return 0;
}

void print_usage(FILE *out) {
    fprintf(out,
            "\n%s\n\n  vorn site-URL\n      %s\n\n  vorn -{G|g|P|p} file-URL\n      %s\n\n"
            "  vorn -@ cmdfile.txt\n      %s\n\n  vorn -{b|h} word\n      %s\n\n%s\n%s\n\n",
            msgf(M_USAGE0).c_str(), msgf(M_USAGE1).c_str(), msgf(M_USAGE2).c_str(),
            msgf(M_USAGE3).c_str(), msgf(M_USAGE4).c_str(), msgf(M_USAGE5).c_str(),
            msgf(M_USAGE_HELP).c_str());
}

int locate_directories(std::string *why) {
    const char *home = getenv("HOME");
    if (home == nullptr) {
        *why = "HOME variable is not set, aborting\n\n";
        return 1;
    }
    std::string h(home, strnlen(home, 8191));
    std::string user = h;
    path_append(&user, ".vorn");
    if (!accessible_dir(user) && mkdir(user.c_str(), 0700) != 0) {
        *why = "\nCannot create directory `" + user + "'\n\n";
        return 1;
    }
    chmod(user.c_str(), 0700);
    g_core.user_dir = user;
    g_core.program_dir = user;
    for (const char *dir :
         {"/usr/lib/vorn", "/usr/local/lib/vorn", VORN_DATA_INSTALL_DIR, VORN_SOURCE_DATA_DIR}) {
        if (accessible_dir(dir)) {
            g_core.program_dir = dir;
            break;
        }
    }
    return 0;
}

std::string version_for_settings(const std::string &version) {
    std::string v = version;
    trim_set(&v, " \t");
    if (count_char(v, '.') > 1) v.erase(v.rfind('.'));
    return v;
}

char read_version_answer(FILE *in) {
    std::string line;
    int c;
    while ((c = fgetc(in)) != EOF && c != '\n')
        if (line.size() < 512) line += static_cast<char>(c);
    // End of input before any answer counts as "N": no terminal to ask.
    if (c == EOF && line.empty()) return 'n';
    if (!line.empty() && (line[0] == 'N' || line[0] == 'n')) return 'n';
    if (!line.empty() && (line[0] == 'Q' || line[0] == 'q')) return 'q';
    return 'u';
}

int load_settings_step(std::string *why, FILE *in) {
    std::string ini = g_core.user_dir + "/vorn.ini";
    fprintf(stderr, "loading %s......\n", ini.c_str());
    std::string tmpl = g_core.user_dir + "/vorn.i";
    if (!readable(tmpl)) {
        tmpl = g_core.program_dir + "/vorn.i";
        if (!readable(tmpl)) {
            *why =
                msgf(M_INI_CANT_FIND_VORN_I, g_core.user_dir.c_str(), g_core.program_dir.c_str());
            return 1;
        }
    }
    struct stat st;
    if (lstat(ini.c_str(), &st) != 0 && copy_file(tmpl, ini, kPrivateFileMode) != 0) {
        *why = "Error copying " + tmpl + " to " + ini;
        return 1;
    }
    if (!readable(ini)) {
        *why = msgf(M_INI_UNREADABLE);
        return 1;
    }
    // The update is offered at most once: a template of yet another version
    // must not send the start round for ever.
    for (bool offered = false;; offered = true) {
        if (read_settings(ini, why) != 0) return 1;
        if (g_set.debug) debug_log_open();
        std::string mine = version_for_settings(banner_version());
        std::string theirs = g_set.version;
        if (theirs == mine || offered) return 0;
        put_line(msgf(M_INI_CONFIG_VERSION, ini.c_str(), theirs.c_str(), mine.c_str()));
        fputs(msgf(M_INI_UPDATE, ini.c_str(), tmpl.c_str()).c_str(), stderr);
        char answer = read_version_answer(in);
        if (answer == 'n') return 0;
        if (answer == 'q') return -2;
        if (update_settings(ini, tmpl, in) != 0) {
            *why = "Cannot update " + ini;
            return 1;
        }
    }
}

int start_prompt_key(int start_prompt) {
    switch (start_prompt) {
        case 1:
            return kDirectAction + ACT_LOGIN_ANONYMOUS;
        case 2:
            return kDirectAction + ACT_BOOKMARKS;
        case 3:
            return kDirectAction + ACT_HISTORY;
        case 4:
            return kDirectAction + ACT_LOGIN_NAMED;
        case 5:
            return kDirectAction + ACT_ENTER_MENU;
        default:
            return 0;
    }
}

bool headless_run(int start_mode, bool stdin_tty, bool stdout_tty) {
    bool transfer =
        start_mode == START_GET || start_mode == START_PUT || start_mode == START_CMDFILE;
    return transfer && !(stdin_tty && stdout_tty);
}

int transfer_exit_status(int transfers, int succeeded) {
    return succeeded == transfers ? 0 : 1;
}

void main_loop_once() {
    int key = g_hooks.key_wait();
    debug_log("main: got key %d\n", key);
    do_key(key);
}

void vorn_main(int argc, char **argv) {
    // The arrays of a large directory and of its sorts go back to the system when freed; with
    // the allocator's moving threshold they stayed in the heap and the peak grew by theirs.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    install_services();
    std::string why;
    if (locate_directories(&why) != 0) die(why);
    // Where a bookmarks file of the old name may wait to be carried over.
    g_bookmarks.program_dir = g_core.program_dir;
    g_bookmarks.user_dir = g_core.user_dir;
    if (load_messages(g_core.program_dir, g_core.user_dir, &why) != 0) die(why);
    // The command line first: a wrong one, --help and --version print only what they are about.
    std::string fault;
    switch (parse_command_line(argc, argv, &fault)) {
        case 0:
            break;
        case 2:
            print_usage(stdout);
            vorn_exit(0);
        case 3:
            printf("vorn %s\n", kVornVersion);
            vorn_exit(0);
        default:
            if (!fault.empty()) put_line(fault);
            usage_exit();
    }
    // The arguments are readable by every user (ps, /proc/PID/cmdline) for the whole run.
    hide_url_passwords(argc, argv);
    fprintf(stderr, "\nVORN - Version%sof %s, %s\n", banner_version().c_str(), __DATE__, __TIME__);
    std::string tmp = temp_dir();
    if (!tmp.empty()) sweep_temp_files(tmp, time(nullptr));
    int rc = load_settings_step(&why, stdin);
    if (rc == -2) vorn_exit(0);
    if (rc != 0) die(why);
    load_menu(g_core.program_dir, g_core.user_dir);

    int key = init_screen_and_first_action();
    if (key != 0) do_key(key);
    g_hooks.redraw();
    for (;;) main_loop_once();
}

}  // namespace vorn
