// The dispatcher: one key (or direct action code) to the handler of the
// current view, then to the general handler, else a beep; then a redraw.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "config/keybind.h"
#include "config/menu.h"
#include "config/messages.h"
#include "config/settings.h"
#include "core/actions.h"
#include "core/core.h"
#include "core/seams.h"
#include "ftp/control.h"
#include "ftp/navigation.h"
#include "ftp/site.h"
#include "ftp/transfer.h"
#include "listing/directory.h"
#include "listing/marks.h"
#include "ops/transfers.h"
#include "toolkit/clipboard.h"
#include "toolkit/keys.h"
#include "toolkit/screen.h"
#include "toolkit/util.h"
#include "ui/dialogs.h"
#include "ui/draw.h"
#include "ui/help.h"
#include "ui/panels.h"
#include "ui/status_line.h"

namespace vorn {

namespace {

constexpr int kQuickSearchMax = 79;
const char kQuickSearchChars[] = "0123456789abcdefghijklmnopqrstuvwxyz.-_";

int g_remembered_panel = VIEW_REMOTE;  // where switch-to-cc returns to

bool site_connected() {
    return g_ftp.set_up;
}

int screen_rows() {
    return video_rows() > 0 ? video_rows() : 25;
}

// The list-cursor key that a navigation action moves by.
int nav_key(int action) {
    switch (action) {
        case ACT_NAV_UP:
            return KEY_UP;
        case ACT_NAV_DOWN:
            return KEY_DOWN;
        case ACT_NAV_PGUP:
            return KEY_PGUP;
        case ACT_NAV_PGDN:
            return KEY_PGDN;
        case ACT_NAV_HOME:
            return KEY_HOME;
        case ACT_NAV_END:
            return KEY_END;
        default:
            return 0;
    }
}

bool is_cursor_nav(int action) {
    return nav_key(action) != 0;
}

bool is_sort(int action) {
    return action >= ACT_SORT_NAME && action <= ACT_SORT_REVERSE;
}

bool is_selection(int action) {
    return action >= ACT_SELECT_ALL && action <= ACT_DESELECT_ALLDIRS;
}

void do_sort(bool remote, int action) {
    static const int kKeys[] = {SORT_NAME, SORT_EXT, SORT_TIME, SORT_SIZE, SORT_UNSORTED};
    if (action == ACT_SORT_REVERSE)
        sort_reverse_action(remote);
    else
        sort_action(remote, kKeys[action - ACT_SORT_NAME]);
}

// Moves the local panel by a directory name ("..", a subdirectory or "/").
// The full set of local operations (mkdir, rename, delete, viewing) comes
// with the file operations; changing directory is needed to use the panel.
void local_change_dir(const char *target) {
    std::string previous = g_listing.local.path;
    if (chdir(target) != 0) {
        message_box(DLG_WARN, "%s", msgf(M_DIRECTORY_DOESNT_EXIST, target).c_str());
        return;
    }
    g_panels.quick_search.clear();
    read_local_dir(previous.c_str());
}

// Quick search: appends the character to the text (when it is one of the
// searchable ones) and moves the cursor to the entry that shares the longest
// beginning with it, cutting the text back to that beginning.
bool quick_search(int key) {
    if (key < 1 || key > 255) return false;
    char c = static_cast<char>(key);
    if (strchr(kQuickSearchChars, c) == nullptr) return false;
    std::string &text = g_panels.quick_search;
    if (static_cast<int>(text.size()) < kQuickSearchMax) text += c;
    bool remote = g_core.view == VIEW_REMOTE;
    Directory &dir = remote ? current_remote_dir() : g_listing.local;
    if (dir.count <= 0) {
        text.clear();
        return true;
    }
    size_t best_len = 0;
    int best = 0;
    for (int i = 0; i < dir.count; i++) {
        size_t n = common_prefix_nocase(dir.entries[i].name, text.c_str());
        if (n > best_len) {
            best_len = n;
            best = i;
            if (n == text.size()) break;
        }
    }
    text.resize(best_len);
    dir.cursor = best;
    if (remote) {
        show_cursor_entry();
    } else {
        int half = (screen_rows() - 5) / 2;
        dir.top = dir.cursor > half ? dir.cursor - half : 0;
    }
    return true;
}

// ---- Control-connection view ----------------------------------------------------

bool handle_cc(int action) {
    if (action == ACT_CONTEXT_SENSITIVE_HELP) {
        show_help(site_connected() ? M_HLP_CC : M_HLP_SHORT);
        return true;
    }
    if (!site_connected()) return false;
    int lines = static_cast<int>(g_ftp.cc_lines.size());
    int rows = screen_rows();
    int last_page = std::max(0, lines + 2 - rows);
    int &pos = g_ftp.cc_first_shown;
    switch (action) {
        case ACT_NAV_UP:
        case ACT_NAV_DOWN:
        case ACT_NAV_PGUP:
        case ACT_NAV_PGDN:
        case ACT_NAV_HOME:
            if (pos == -1) pos = last_page;
            break;
        case ACT_NAV_END:
        case ACT_NAV_ESCAPE:
            pos = -1;
            return true;
        default:
            return false;
    }
    switch (action) {
        case ACT_NAV_UP:
            pos = std::max(0, pos - 1);
            break;
        case ACT_NAV_DOWN:
            pos = std::max(0, std::min(pos + 1, lines - 1));
            break;
        case ACT_NAV_PGUP:
            pos = std::max(0, pos - (rows - 2));
            break;
        case ACT_NAV_PGDN:
            pos = std::min(pos + (rows - 2), last_page);
            break;
        case ACT_NAV_HOME:
            pos = 0;
            break;
    }
    return true;
}

// ---- Remote panel -----------------------------------------------------------------

bool handle_remote(int action) {
    if (action == ACT_CONTEXT_SENSITIVE_HELP) {
        show_help(site_connected() ? M_HLP_DIR_RAW : M_HLP_SHORT);
        return true;
    }
    if (!site_connected()) return false;
    Directory &dir = current_remote_dir();
    if (is_cursor_nav(action)) {
        g_panels.quick_search.clear();
        move_cursor(nav_key(action), &dir.top, &dir.cursor, dir.count, screen_rows() - 5);
        if (action == ACT_NAV_HOME) g_panels.remote_offset = 0;
        return true;
    }
    if (is_sort(action)) {
        do_sort(true, action);
        return true;
    }
    if (is_selection(action)) return selection_action(true, action);
    switch (action) {
        case ACT_SCROLL_10_RIGHT:
        case ACT_NAV_RIGHT:
            g_panels.remote_offset += action == ACT_NAV_RIGHT ? 1 : 10;
            return true;
        case ACT_SCROLL_10_LEFT:
        case ACT_NAV_LEFT:
            g_panels.remote_offset =
                std::max(0, g_panels.remote_offset - (action == ACT_NAV_LEFT ? 1 : 10));
            return true;
        case ACT_ENTER_DIRECTORY:
        case ACT_NAV_ENTER:
            if (dir.cursor >= 0 && dir.cursor < dir.count) {
                const FileEntry &fe = dir.entries[dir.cursor];
                enter_directory(fe.name, (fe.flags & (FE_DIR | FE_LINK)) != 0);
                g_panels.quick_search.clear();
            }
            return true;
        case ACT_GO_UP:
            go_up();
            g_panels.quick_search.clear();
            return true;
        case ACT_GO_ROOT:
            go_root();
            g_panels.quick_search.clear();
            return true;
        case ACT_CHANGE_DIRECTORY:
            change_directory_prompt();
            g_panels.quick_search.clear();
            return true;
        case ACT_REREAD:
            if (g_listing.rdir.size() > 1) reread(true);
            return true;
        case ACT_DOWNLOAD:
            transfer_current(XFER_RECEIVE);
            return true;
        case ACT_DOWNLOAD_ALL_DIRS:
            download_all_dirs();
            return true;
        case ACT_RENAME:
        case ACT_DELETE:
        case ACT_MKDIR:
        case ACT_VIEW_INT:
        case ACT_VIEW_EXT:
        case ACT_SAVE_LISTING:
        case ACT_DOWNLOAD_WGET:
            not_available("Remote file operations");
            if (action == ACT_RENAME) {
                g_panels.quick_search.clear();
                g_core.view = VIEW_REMOTE;
            }
            return true;
        case ACT_LOAD_DESCRIPTIONS:
            not_available("File descriptions");
            g_core.view = VIEW_REMOTE;
            return true;
        case ACT_SEARCH:
        case ACT_REPEAT_SEARCH:
            return true;
        default:
            return false;
    }
}

// ---- Local panel ------------------------------------------------------------------

bool handle_local(int action) {
    Directory &dir = g_listing.local;
    if (action == ACT_CONTEXT_SENSITIVE_HELP) {
        show_help(M_HLP_LOCAL_PARSED);
        return true;
    }
    if (is_cursor_nav(action)) {
        g_panels.quick_search.clear();
        move_cursor(nav_key(action), &dir.top, &dir.cursor, dir.count, screen_rows() - 5);
        return true;
    }
    if (is_sort(action)) {
        do_sort(false, action);
        return true;
    }
    if (is_selection(action) && action != ACT_SELECT_ALLDIRS && action != ACT_DESELECT_ALLDIRS)
        return selection_action(false, action);
    switch (action) {
        case ACT_SCROLL_10_RIGHT:
        case ACT_NAV_RIGHT:
            g_panels.local_offset += action == ACT_NAV_RIGHT ? 1 : 10;
            return true;
        case ACT_SCROLL_10_LEFT:
        case ACT_NAV_LEFT:
            g_panels.local_offset =
                std::max(0, g_panels.local_offset - (action == ACT_NAV_LEFT ? 1 : 10));
            return true;
        case ACT_ENTER_DIRECTORY:
        case ACT_NAV_ENTER:
            if (dir.cursor >= 0 && dir.cursor < dir.count &&
                (dir.entries[dir.cursor].flags & FE_DIR))
                local_change_dir(dir.entries[dir.cursor].name);
            return true;
        case ACT_GO_UP:
            local_change_dir("..");
            return true;
        case ACT_GO_ROOT:
            local_change_dir("/");
            return true;
        case ACT_REREAD:
            reread(false);
            return true;
        case ACT_UPLOAD:
            if (site_connected()) transfer_current(XFER_SEND);
            return true;
        case ACT_VIEW_EXT:
            return true;  // no effect in the local panel
        case ACT_CHANGE_DIRECTORY: {
            char buffer[180] = "";
            if (input_line(msgf(M_ENTER_LOCAL_DIRECTORY).c_str(), buffer, sizeof buffer, 0) ==
                    EDIT_OK &&
                buffer[0] != '\0')
                local_change_dir(buffer);
            return true;
        }
        case ACT_MKDIR:
        case ACT_RENAME:
        case ACT_DELETE:
        case ACT_VIEW_INT:
            not_available("Local file operations");
            return true;
        default:
            return false;
    }
}

// ---- General handler --------------------------------------------------------------

void after_connect(bool ring) {
    if (ring && setting_login_bell()) sound_signal(3);
    if (g_ftp.connected) g_core.view = VIEW_REMOTE;
}

void login(int action) {
    Site site;
    init_site(&site);
    if (site_connected()) site = g_ftp.site;
    if (action == ACT_LOGIN_ANONYMOUS ||
        (action == ACT_LOGIN_NAMED && g_set.anonymous_name == site.userid)) {
        site.userid[0] = '\0';
        site.password[0] = '\0';
    }
    if (edit_site(&site) != EDIT_OK) return;
    if (connect_site(site) != 0) return;
    after_connect(action != ACT_LOGIN_NAMED);
}

void open_url() {
    char buffer[4096] = "";
    if (g_set.autopaste_url) {
        std::optional<std::string> clip = clip_get();
        if (clip) {
            std::string text = clip->substr(0, sizeof buffer - 1);
            trim_set(&text, " \t\r\n");
            if (text.find_first_of(" \t") == std::string::npos)
                snprintf(buffer, sizeof buffer, "%s", text.c_str());
        }
    }
    if (input_line(msgf(M_ENTER_HOSTNAME).c_str(), buffer, sizeof buffer, 0) == EDIT_CANCEL) return;
    if (buffer[0] == '\0') return;
    Site site;
    init_site(&site);
    if (parse_url(buffer, &site) != 0) {
        // The text is made for the control-connection log: its "[-]" mark of
        // our own lines does not belong in a box.
        std::string text = msgf(M_RESP_CANNOT_RESOLVE, buffer);
        if (text.compare(0, 3, "[-]") == 0) text.erase(0, 3);
        message_box(DLG_WARN, "%s", text.c_str());
        return;
    }
    if (connect_site(site) != 0) return;
    after_connect(true);
}

void update_vorn() {
    if (g_set.update_server.empty()) {
        message_box(DLG_INFO, "No update server is set (the setting update-server is empty).");
        return;
    }
    Site site;
    init_site(&site);
    set_field(site.hostname, g_set.update_server);
    set_field(site.pathname, "/pub/vorn");
    if (connect_site(site) != 0) return;
    after_connect(true);
}

void leave_program() {
    if (!g_ftp.connected) {
        if (ask_unless_unattended(1, "%s", msgf(M_REALLY_EXIT).c_str()) != 1) return;
    } else {
        if (confirm_log_off() != 0) return;
        log_off();
    }
    vorn_exit(0);
}

void enter_menu() {
    menu_prepare(g_core.view, site_connected());
    int r = menu_bar(setting_menu_open_submenu());
    if (r > 0) do_key(kDirectAction + r);
}

bool handle_general(int key, int action) {
    bool panel = g_core.view == VIEW_REMOTE || g_core.view == VIEW_LOCAL;
    switch (action) {
        case ACT_EXIT:
            leave_program();
            return true;
        case ACT_LOGOFF:
            if (site_connected() && confirm_log_off() == 0) log_off();
            return true;
        case ACT_LOGIN_ANONYMOUS:
        case ACT_LOGIN_NAMED:
            login(action);
            return true;
        case ACT_BOOKMARKS:
            not_available("Bookmarks");
            return true;
        case ACT_HISTORY:
            not_available("History");
            return true;
        case ACT_OPEN_URL:
            open_url();
            return true;
        case ACT_UPDATE_VORN:
            update_vorn();
            return true;
        case ACT_SHOW_VERSION:
            message_box(DLG_INFO, "VORN\n  Version%scompiled %s, %s ", " 1.41 ", __DATE__,
                        __TIME__);
            return true;
        case ACT_SCREEN_REDRAW:
            video_update(1);
            return true;
        case ACT_USEFLAGS:
            toggle_useflags();
            return true;
        case ACT_EDIT_INIFILE: {
            SettingsContext ctx;
            ctx.user_dir = g_core.user_dir;
            ctx.force_mono = g_core.force_mono;
            ctx.force_colour = g_core.force_colour;
            std::string why;
            int rc = edit_settings_file(ctx, &why);
            menu_refresh_key_texts();  // the bindings may have changed
            if (rc != 0) message_box(DLG_WARN, "%s", why.c_str());
            return true;
        }
        case ACT_ENTER_MENU:
            enter_menu();
            return true;
        case ACT_MENU_HELP:
            show_help(M_HLP_USING_MENU);
            return true;
        case ACT_MAIN_HELP:
            show_help(M_HLP_MAIN);
            return true;
        case ACT_CONCISE_HELP:
            show_help(M_HLP_SHORT);
            return true;
        case ACT_SWITCH_TO_CC:
            if (g_core.view == VIEW_CC) {
                g_core.view = g_remembered_panel;
            } else {
                g_remembered_panel = g_core.view == VIEW_LOCAL ? VIEW_LOCAL : VIEW_REMOTE;
                g_core.view = VIEW_CC;
            }
            g_ftp.cc_first_shown = -1;
            g_panels.quick_search.clear();
            return true;
        case ACT_SWITCH_LOCAL_REMOTE:
            if (g_core.view == VIEW_REMOTE)
                g_core.view = VIEW_LOCAL;
            else if (g_core.view == VIEW_LOCAL)
                g_core.view = VIEW_REMOTE;
            return true;
        default:
            break;
    }
    // Actions that need a connected site.
    if (site_connected()) {
        switch (action) {
            case ACT_INFORMATION:
                information_action();
                return true;
            case ACT_NO_OPERATION:
                status_note(msgf(M_SENDING_NOOP).c_str());
                SendToServer(nullptr, nullptr, "NOOP");
                g_hooks.redraw();
                if (g_ftp.connected) message_box(DLG_INFO, "%s", msgf(M_CONNECTION_OK).c_str());
                return true;
            case ACT_QUOTE:
                not_available("Sending a verbatim command");
                return true;
            case ACT_CHANGE_DIRECTORY:
                change_directory_prompt();
                g_panels.quick_search.clear();
                return true;
            case ACT_CHANGE_TRANSFER_MODE:
                SetTransferMode(g_ftp.mode == 1 ? 2 : 1);
                return true;
            case ACT_DIRECTORY_MODE_SWITCH:
                g_panels.remote_mode =
                    g_panels.remote_mode == DIRMODE_RAW ? DIRMODE_COLUMNS : DIRMODE_RAW;
                return true;
            case ACT_HIDE_DESCRIPTIONS:
                g_core.view = VIEW_REMOTE;
                not_available("File descriptions");
                return true;
            case ACT_SAVE_BOOKMARK:
                not_available("Bookmarks");
                return true;
            case ACT_DOWNLOAD_BYNAME:
                download_by_name();
                return true;
            default:
                break;
        }
    }
    // Escape, backspace and quick search belong to the panels (the remote one
    // only while connected).
    if (!panel || (g_core.view == VIEW_REMOTE && !site_connected())) return false;
    if (action == ACT_NAV_ESCAPE) {
        g_panels.quick_search.clear();
        return true;
    }
    if (action == ACT_NAV_BACKSPACE) {
        if (!g_panels.quick_search.empty()) g_panels.quick_search.pop_back();
        return true;
    }
    return quick_search(key);
}

}  // namespace

int translate_key(int key) {
    if (key > kDirectAction) return key - kDirectAction;
    if (key <= 0 || key >= kKeyMapSize) return ACT_NOTHING;
    int a = keymap_primary(key);
    return a != ACT_NOTHING ? a : keymap_fallback(key);
}

void quick_search_clear() {
    g_panels.quick_search.clear();
}

void do_key(int key) {
    debug_log("do_key(): key = %d\n", key);
    if (key == 0) return;
    // A resized terminal has its screen state rebuilt already: only repaint.
    if (key == KEY_RESIZE) {
        g_hooks.redraw();
        return;
    }
    int action = translate_key(key);
    bool handled = false;
    switch (g_core.view) {
        case VIEW_REMOTE:
            handled = handle_remote(action);
            break;
        case VIEW_LOCAL:
            handled = handle_local(action);
            break;
        case VIEW_CC:
            handled = handle_cc(action);
            break;
    }
    // The direct code of a menu choice is no character: quick search sees only keys.
    if (!handled) handled = handle_general(key > kDirectAction ? 0 : key, action);
    if (!handled) g_hooks.beep();
    g_hooks.redraw();
}

}  // namespace vorn
