// The dispatcher: one key (or direct action code) to the handler of its action in the
// current view (see dispatch.h), else quick search in the panels, else a beep; then a redraw.
#include "core/dispatch.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "base/actions.h"
#include "base/core_state.h"
#include "config/keybind.h"
#include "config/messages.h"
#include "config/settings.h"
#include "core/seams.h"
#include "ftp/control.h"
#include "ftp/listing_fetch.h"
#include "ftp/navigation.h"
#include "ftp/site.h"
#include "ftp/transfer.h"
#include "listing/directory.h"
#include "ops/transfers.h"
#include "toolkit/clipboard.h"
#include "toolkit/keys.h"
#include "toolkit/process.h"
#include "toolkit/screen.h"
#include "toolkit/util.h"
#include "ui/bookmark_lists.h"
#include "ui/dialogs.h"
#include "ui/draw.h"
#include "ui/file_actions.h"
#include "ui/help.h"
#include "ui/history_list.h"
#include "ui/menu.h"
#include "ui/panels.h"
#include "ui/selection.h"
#include "ui/status_line.h"

namespace vorn {

namespace {

constexpr int kQuickSearchMax = 79;
// Lower case only: a capital letter is no search character, but the comparison ignores case, so
// "r" still finds "README".
const char kQuickSearchChars[] = "0123456789abcdefghijklmnopqrstuvwxyz.-_";

int g_remembered_panel = VIEW_REMOTE;  // where switch-to-cc returns to

// Tests set_up, not connected. The needs_site column of the dispatch table is checked against
// this, while several handlers look at g_ftp.connected for the live connection.
bool site_connected() {
    return g_ftp.set_up;
}

// Falls back to 25 rows when the screen reports no height, so the page sizes computed from it stay
// positive.
int screen_rows() {
    return video_rows() > 0 ? video_rows() : 25;
}

bool remote_view() {
    return g_core.view == VIEW_REMOTE;
}

// Every view but the remote one gives the local directory, the control-connection view included.
// It is a reference: changes to cursor and top go straight into the shared listing.
Directory &panel_dir() {
    return remote_view() ? current_remote_dir() : g_listing.local;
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
            // Means no list key. The six actions that the table sends to panel_cursor() all have a
            // case above.
            return 0;
    }
}

// Moves the local panel by a directory name ("..", a subdirectory or "/").
void local_change_dir(const char *target) {
    // Copied before the move, because g_listing.local is about to be read anew. The target may
    // point into that same listing (see local_enter), so do not use it after read_local_dir().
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
    // Keys above 255 are not characters. Zero must be refused too, since strchr() would find it as
    // the closing zero of the character list.
    if (key < 1 || key > 255) return false;
    char c = static_cast<char>(key);
    if (strchr(kQuickSearchChars, c) == nullptr) return false;
    std::string &text = g_panels.quick_search;
    // At the limit the key is dropped, but it still counts as handled and the search runs again
    // with the old text.
    if (static_cast<int>(text.size()) < kQuickSearchMax) text += c;
    bool remote = remote_view();
    Directory &dir = panel_dir();
    // With nothing to search the text is emptied, and true is returned so that do_key() does not
    // beep.
    if (dir.count <= 0) {
        text.clear();
        return true;
    }
    // With the entries "alpha", "beta", "bin" and the text "bi", the lengths are 0, 1 and 2, so
    // the cursor lands on "bin" and the loop stops at the full match. With "bx" both "beta" and
    // "bin" share one letter; the first one stays best and the text is cut to "b".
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
    // When no entry shares even the first letter, the text becomes empty and the cursor goes to
    // the first entry.
    text.resize(best_len);
    dir.cursor = best;
    if (remote) {
        show_cursor_entry();
    } else {
        // Puts the cursor near the middle of the local panel: 25 rows give half = 10, so cursor 14
        // sets top to 4, and a cursor of 10 or less sets it to 0.
        int half = (screen_rows() - 5) / 2;
        dir.top = dir.cursor > half ? dir.cursor - half : 0;
    }
    return true;
}

// ---- Handlers: each gets the action it was chosen for ------------------------------

void context_help(int) {
    switch (g_core.view) {
        case VIEW_CC:
            show_help(site_connected() ? M_HLP_CC : M_HLP_SHORT);
            break;
        case VIEW_REMOTE:
            show_help(site_connected() ? M_HLP_DIR_RAW : M_HLP_SHORT);
            break;
        default:
            show_help(M_HLP_LOCAL_PARSED);
            break;
    }
}

// Scrolls the log of the control connection. cc_first_shown is the index of the first line shown,
// or -1 for the last page, wherever that is by now; End and Escape go back to -1.
void cc_scroll(int action) {
    int lines = static_cast<int>(g_ftp.cc_lines.size());
    int rows = screen_rows();
    // A page holds rows - 2 lines: 100 lines on 25 rows put the last page at 77. A log shorter
    // than a page gives 0.
    int last_page = std::max(0, lines + 2 - rows);
    int &pos = g_ftp.cc_first_shown;
    if (action == ACT_NAV_END || action == ACT_NAV_ESCAPE) {
        pos = -1;
        return;
    }
    // The steps below need a real index, so -1 is first resolved: with the last page at 77, Up
    // goes to 76.
    if (pos == -1) pos = last_page;
    switch (action) {
        case ACT_NAV_UP:
            pos = std::max(0, pos - 1);
            break;
        case ACT_NAV_DOWN:
            // Down may go on until only the last line is left at the top. The outer max matters
            // for an empty log, where lines - 1 would be -1, the mark for the last page.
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
}

// A move by hand ends the quick search, as the cursor no longer stands on its match. move_cursor()
// gets top and cursor by address and a page of rows - 5. Home in the remote panel also undoes the
// sideways scroll.
void panel_cursor(int action) {
    Directory &dir = panel_dir();
    g_panels.quick_search.clear();
    move_cursor(nav_key(action), &dir.top, &dir.cursor, dir.count, screen_rows() - 5);
    if (action == ACT_NAV_HOME && remote_view()) g_panels.remote_offset = 0;
}

// The arrow keys shift by 1 and the scroll-10 actions by 10. To the left the offset stops at 0, so
// 4 less 10 gives 0; to the right nothing here limits it.
void panel_scroll(int action) {
    int &offset = remote_view() ? g_panels.remote_offset : g_panels.local_offset;
    if (action == ACT_SCROLL_10_RIGHT || action == ACT_NAV_RIGHT)
        offset += action == ACT_NAV_RIGHT ? 1 : 10;
    else
        offset = std::max(0, offset - (action == ACT_NAV_LEFT ? 1 : 10));
}

void panel_sort(int action) {
    // Indexed by the distance from ACT_SORT_NAME, so the codes for name, ext, time, size and
    // unsort must stay consecutive and in this order. ACT_SORT_REVERSE has no element here and is
    // handled first.
    static const int kKeys[] = {SORT_NAME, SORT_EXT, SORT_TIME, SORT_SIZE, SORT_UNSORTED};
    if (action == ACT_SORT_REVERSE)
        sort_reverse_action(remote_view());
    else
        sort_action(remote_view(), kKeys[action - ACT_SORT_NAME]);
}

void panel_select(int action) {
    selection_action(remote_view(), action);
}

void quick_search_escape(int) {
    g_panels.quick_search.clear();
}

// Only shortens the text; the cursor stays until the next character starts a new search.
void quick_search_backspace(int) {
    if (!g_panels.quick_search.empty()) g_panels.quick_search.pop_back();
}

void remote_enter(int) {
    Directory &dir = current_remote_dir();
    // In an empty directory no cursor value passes this test, so no entry is touched.
    if (dir.cursor >= 0 && dir.cursor < dir.count) {
        const FileEntry &fe = dir.entries[dir.cursor];
        // A link is passed on like a directory, since it may lead to one. fe refers into the
        // listing, which entering a directory can replace, so it is not used afterwards.
        ignore(enter_directory(fe.name, (fe.flags & (FE_DIR | FE_LINK)) != 0));
        g_panels.quick_search.clear();
    }
}

void remote_up(int) {
    ignore(go_up());
    g_panels.quick_search.clear();
}

void remote_root(int) {
    ignore(go_root());
    g_panels.quick_search.clear();
}

void remote_change_dir(int) {
    ignore(change_directory_prompt());
    g_panels.quick_search.clear();
}

void remote_reread(int) {
    // With at most one element in rdir this does nothing, and without a beep, because the action
    // had a row.
    if (g_listing.rdir.size() > 1) ignore(reread_remote());
}

void download(int) {
    transfer_current(XFER_RECEIVE);
}

void download_all(int) {
    download_all_dirs();
}

void download_named(int) {
    download_by_name();
}

// Serves the file actions whose rows name the remote view only, so setting the view at the end
// brings back the panel the user came from, whatever the action displayed meanwhile.
void remote_file_ops(int action) {
    g_panels.quick_search.clear();
    switch (action) {
        case ACT_DELETE:
            remote_delete_action();
            break;
        case ACT_MKDIR:
            remote_mkdir_action();
            break;
        case ACT_RENAME:
            remote_rename_action();
            break;
        case ACT_VIEW_INT:
        case ACT_VIEW_EXT:
            remote_view_action(action == ACT_VIEW_EXT);
            break;
        case ACT_SAVE_LISTING:
            save_listing_action();
            break;
        case ACT_DOWNLOAD_WGET:
            download_wget_action();
            break;
        default:
            break;
    }
    g_core.view = VIEW_REMOTE;
}

void descriptions(int) {
    load_descriptions_action();
    g_core.view = VIEW_REMOTE;
}

void hide_descriptions(int) {
    g_core.view = VIEW_REMOTE;
    hide_descriptions_action();
}

// Not the same as having no row: an action sent here counts as handled, so its key neither beeps
// nor falls through to quick search.
void nothing(int) {}

void local_enter(int) {
    Directory &dir = g_listing.local;
    // Enter on a plain file does nothing. Unlike in the remote panel, the FE_DIR flag is required;
    // FE_LINK alone is not enough.
    if (dir.cursor >= 0 && dir.cursor < dir.count && (dir.entries[dir.cursor].flags & FE_DIR))
        local_change_dir(dir.entries[dir.cursor].name);
}

void local_up(int) {
    local_change_dir("..");
}

void local_root(int) {
    local_change_dir("/");
}

void local_reread(int) {
    reread_local();
}

void upload(int) {
    transfer_current(XFER_SEND);
}

void local_change_dir_prompt(int) {
    char buffer[180] = "";
    // A cancelled or empty input leaves the directory as it was.
    if (input_line(msgf(M_ENTER_LOCAL_DIRECTORY).c_str(), buffer, sizeof buffer, 0) == EDIT_OK &&
        buffer[0] != '\0')
        local_change_dir(buffer);
}

// ACT_VIEW_EXT does not come here; its local row goes to nothing().
void local_file_ops(int action) {
    g_panels.quick_search.clear();
    switch (action) {
        case ACT_DELETE:
            local_delete_action();
            break;
        case ACT_MKDIR:
            local_mkdir_action();
            break;
        case ACT_RENAME:
            local_rename_action();
            break;
        case ACT_VIEW_INT:
            local_view_action();
            break;
        default:
            break;
    }
}

// The common end of every successful connect. The bell needs both the caller's wish and the
// setting. The view moves to the remote panel only if the connection is really up, and the hint
// set here survives because do_key() clears it before the handler runs.
void after_connect(bool ring) {
    if (ring && g_set.login_bell) sound_signal(3);
    if (g_ftp.connected) g_core.view = VIEW_REMOTE;
    g_panels.hint = g_ftp.connected;
}

// The dialog starts from the current site if one is set up, else from the defaults. Name and
// password are blanked for an anonymous login, and also for a named one when the current user is
// the anonymous one, so that a real name can be typed. Cancelling leaves the current connection
// alone.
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
    if (connect_site(site) != Outcome::done) return;
    after_connect(action != ACT_LOGIN_NAMED);
}

void open_url(int) {
    char buffer[4096] = "";
    if (g_set.autopaste_url) {
        std::optional<std::string> clip = clip_get();
        if (clip) {
            // Cut to what the buffer can hold with its closing zero, then trimmed, so a newline
            // copied along with the address does no harm. Text that still has a space or tab
            // inside is not offered, and the input starts empty.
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
    std::string why;
    int fault = parse_user_url(buffer, &site, &why);
    if (fault != URL_OK) {
        // The text is made for the control-connection log: its "[-]" mark of
        // our own lines does not belong in a box.
        std::string text =
            fault == URL_NO_HOST ? msgf(M_RESP_CANNOT_RESOLVE, url_shown(buffer).c_str()) : why;
        // compare() stops at the end of a shorter text, so an empty message simply does not match.
        if (text.compare(0, 3, "[-]") == 0) text.erase(0, 3);
        message_box(DLG_WARN, "%s", text.c_str());
        return;
    }
    if (connect_site(site) != Outcome::done) return;
    after_connect(true);
}

void update_vorn(int) {
    if (g_set.update_server.empty()) {
        message_box(DLG_INFO, "No update server is set (the setting update-server is empty).");
        return;
    }
    // Connects at once with the default login, without the site dialog; only host and path are
    // filled in.
    Site site;
    init_site(&site);
    set_field(site.hostname, g_set.update_server);
    set_field(site.pathname, "/pub/vorn");
    if (connect_site(site) != Outcome::done) return;
    after_connect(true);
}

// Asks one question in either case. Mind the opposite results: the exit question goes ahead on 1,
// confirm_log_off() on 0. With a live connection the program logs off before it exits.
void leave_program(int) {
    if (!g_ftp.connected) {
        if (ask_unless_unattended(1, "%s", msgf(M_REALLY_EXIT).c_str()) != 1) return;
    } else {
        if (confirm_log_off() != 0) return;
        log_off();
    }
    vorn_exit(g_core.exit_status);
}

void logoff(int) {
    // The row for this action needs no site, so the check is made here; without a site nothing
    // happens and nothing beeps.
    if (site_connected() && confirm_log_off() == 0) log_off();
}

// A site picked from the bookmarks or the history: shown in the site dialog, connected when
// the dialog is confirmed.
void connect_picked(const Site &picked) {
    // The dialog edits a copy, so the caller's picked site keeps its values.
    Site site = picked;
    if (edit_site(&site) != EDIT_OK) return;
    if (connect_site(site) != Outcome::done) return;
    after_connect(true);
}

// The lists start from the current site's host name only.
Site current_host_only() {
    // User name and password of the current site are left out on purpose of the starting values;
    // the lists get defaults plus the host.
    Site site;
    init_site(&site);
    if (site_connected()) set_field(site.hostname, g_ftp.site.hostname);
    return site;
}

void bookmarks(int) {
    Site site = current_host_only();
    if (choose_bookmark(&site) == 1) connect_picked(site);
}

void history(int) {
    Site site = current_host_only();
    if (choose_history(&site) == 1) connect_picked(site);
}

void show_version(int) {
    // __DATE__ and __TIME__ tell when this source file was compiled, which need not be when the
    // program was linked.
    message_box(DLG_INFO, "VORN\n  Version %s compiled %s, %s ", kVornVersion, __DATE__, __TIME__);
}

void screen_redraw(int) {
    video_update(1);
}

void useflags(int) {
    toggle_useflags();
}

void edit_inifile(int) {
    std::string why;
    // Blocks until the editor ends, then returns the result of loading the file again. The
    // settings are applied even when that failed, and before the warning is shown.
    int rc = edit_settings_file(settings_context(), &why);
    apply_settings();  // what the file says now takes effect at once
    if (rc != 0) message_box(DLG_WARN, "%s", why.c_str());
}

void enter_menu(int) {
    // The menu gets action_available() as a callback, so it judges its entries by the same table
    // that will carry them out.
    menu_prepare(action_available);
    int r = menu_bar(g_set.menu_open_submenu);
    // The choice goes back through do_key() as a direct code, so it follows the same path as a
    // key, nested in the call that opened the menu. A result of 0 or less means nothing was
    // chosen.
    if (r > 0) do_key(kDirectAction + r);
}

void help_page(int action) {
    show_help(action == ACT_MENU_HELP   ? M_HLP_USING_MENU
              : action == ACT_MAIN_HELP ? M_HLP_MAIN
                                        : M_HLP_SHORT);
}

// Toggles between the log and the panel it was opened from: local to log and back gives local
// again. Either way the log position returns to the last page, so the log opens at its newest
// lines.
void switch_to_cc(int) {
    if (g_core.view == VIEW_CC) {
        g_core.view = g_remembered_panel;
    } else {
        g_remembered_panel = g_core.view == VIEW_LOCAL ? VIEW_LOCAL : VIEW_REMOTE;
        g_core.view = VIEW_CC;
    }
    g_ftp.cc_first_shown = -1;
    g_panels.quick_search.clear();
}

void switch_local_remote(int) {
    // The row allows only the two panels, so VIEW_CC cannot get lost here.
    g_core.view = g_core.view == VIEW_REMOTE ? VIEW_LOCAL : VIEW_REMOTE;
}

void information(int) {
    information_action();
}

void no_operation(int) {
    status_note(msgf(M_SENDING_NOOP).c_str());
    // NOOP asks the server for nothing but a reply. The outcome is ignored because
    // g_ftp.connected, tested below, tells whether the connection survived; the redraw comes first
    // so that the box appears over the current state.
    ignore(SendToServer(nullptr, nullptr, "NOOP"));
    g_hooks.redraw();
    if (g_ftp.connected) message_box(DLG_INFO, "%s", msgf(M_CONNECTION_OK).c_str());
}

void quote(int) {
    quote_action();
}

void change_transfer_mode(int) {
    // Anything other than binary switches to binary.
    ignore(SetTransferMode(g_ftp.mode == MODE_BINARY ? MODE_ASCII : MODE_BINARY));
}

void directory_mode_switch(int) {
    g_panels.remote_mode = g_panels.remote_mode == DIRMODE_RAW ? DIRMODE_COLUMNS : DIRMODE_RAW;
    // The raw form shows LIST's lines, which machine-read facts do not replace.
    g_ftp.list_raw = g_panels.remote_mode == DIRMODE_RAW;
    // A directory read without keeping its raw lines is read again to show them.
    const Directory &shown = current_remote_dir();
    // Switching to columns clears list_raw, so that direction reads nothing from the server. The
    // flag is set before the reread so that the new listing is fetched in the new form.
    if (g_ftp.list_raw && g_ftp.connected && (shown.facts || !shown.raw_kept))
        ignore(reread_remote());
}

void save_bookmark(int) {
    // The directory shown, which a cached directory need not have sent the server to.
    const char *shown = current_remote_dir().path;
    // Before any directory has a path, the one given with the site is saved instead.
    add_bookmark(g_ftp.site, shown[0] != '\0' ? shown : g_ftp.site.pathname);
}

// View bits for the second column and names for the third, needs_site. These are the DV_ values,
// not the AV_ ones that carry the same letters in action_table.cc.
constexpr unsigned R = DV_REMOTE, L = DV_LOCAL, C = DV_CC, ANY = DV_ANY;
constexpr bool SITE = true, ALWAYS = false;

// Where each action acts. Rows of one action are tried in order; actions without a row
// (change-local-drive: no drives here; upload-all-dirs: no panel performs it) beep.
const DispatchRow kDispatch[] = {
    {ACT_CONTEXT_SENSITIVE_HELP, ANY, ALWAYS, context_help},
    {ACT_MAIN_HELP, ANY, ALWAYS, help_page},
    {ACT_CONCISE_HELP, ANY, ALWAYS, help_page},
    {ACT_MENU_HELP, ANY, ALWAYS, help_page},
    {ACT_SCROLL_10_RIGHT, R, SITE, panel_scroll},
    {ACT_SCROLL_10_RIGHT, L, ALWAYS, panel_scroll},
    {ACT_SCROLL_10_LEFT, R, SITE, panel_scroll},
    {ACT_SCROLL_10_LEFT, L, ALWAYS, panel_scroll},
    {ACT_SHOW_VERSION, ANY, ALWAYS, show_version},
    {ACT_ENTER_MENU, ANY, ALWAYS, enter_menu},
    {ACT_BOOKMARKS, ANY, ALWAYS, bookmarks},
    {ACT_LOGIN_ANONYMOUS, ANY, ALWAYS, login},
    {ACT_LOGIN_NAMED, ANY, ALWAYS, login},
    {ACT_LOGOFF, ANY, ALWAYS, logoff},
    {ACT_EXIT, ANY, ALWAYS, leave_program},
    {ACT_INFORMATION, ANY, SITE, information},
    {ACT_EDIT_INIFILE, ANY, ALWAYS, edit_inifile},
    {ACT_HISTORY, ANY, ALWAYS, history},
    {ACT_OPEN_URL, ANY, ALWAYS, open_url},
    {ACT_CHANGE_TRANSFER_MODE, ANY, SITE, change_transfer_mode},
    {ACT_NO_OPERATION, ANY, SITE, no_operation},
    {ACT_USEFLAGS, ANY, ALWAYS, useflags},
    {ACT_QUOTE, ANY, SITE, quote},
    {ACT_SWITCH_TO_CC, ANY, ALWAYS, switch_to_cc},
    {ACT_SWITCH_LOCAL_REMOTE, R | L, ALWAYS, switch_local_remote},
    {ACT_DIRECTORY_MODE_SWITCH, R | L, SITE, directory_mode_switch},
    {ACT_HIDE_DESCRIPTIONS, R, SITE, hide_descriptions},
    {ACT_SAVE_BOOKMARK, ANY, SITE, save_bookmark},
    {ACT_SCREEN_REDRAW, ANY, ALWAYS, screen_redraw},
    {ACT_DOWNLOAD, R, SITE, download},
    {ACT_UPLOAD, L, SITE, upload},
    {ACT_DOWNLOAD_ALL_DIRS, R, SITE, download_all},
    {ACT_DOWNLOAD_BYNAME, ANY, SITE, download_named},
    {ACT_SAVE_LISTING, R, SITE, remote_file_ops},
    {ACT_DOWNLOAD_WGET, R, SITE, remote_file_ops},
    {ACT_VIEW_INT, R, SITE, remote_file_ops},
    {ACT_VIEW_INT, L, ALWAYS, local_file_ops},
    {ACT_VIEW_EXT, R, SITE, remote_file_ops},
    {ACT_VIEW_EXT, L, ALWAYS, nothing},  // no external viewing of local files
    {ACT_DELETE, R, SITE, remote_file_ops},
    {ACT_DELETE, L, ALWAYS, local_file_ops},
    {ACT_MKDIR, R, SITE, remote_file_ops},
    {ACT_MKDIR, L, ALWAYS, local_file_ops},
    {ACT_RENAME, R, SITE, remote_file_ops},
    {ACT_RENAME, L, ALWAYS, local_file_ops},
    {ACT_SEARCH, R, SITE, nothing},
    {ACT_REPEAT_SEARCH, R, SITE, nothing},
    {ACT_SORT_NAME, R, SITE, panel_sort},
    {ACT_SORT_NAME, L, ALWAYS, panel_sort},
    {ACT_SORT_EXT, R, SITE, panel_sort},
    {ACT_SORT_EXT, L, ALWAYS, panel_sort},
    {ACT_SORT_TIME, R, SITE, panel_sort},
    {ACT_SORT_TIME, L, ALWAYS, panel_sort},
    {ACT_SORT_SIZE, R, SITE, panel_sort},
    {ACT_SORT_SIZE, L, ALWAYS, panel_sort},
    {ACT_SORT_UNSORT, R, SITE, panel_sort},
    {ACT_SORT_UNSORT, L, ALWAYS, panel_sort},
    {ACT_SORT_REVERSE, R, SITE, panel_sort},
    {ACT_SORT_REVERSE, L, ALWAYS, panel_sort},
    {ACT_REREAD, R, SITE, remote_reread},
    {ACT_REREAD, L, ALWAYS, local_reread},
    {ACT_ENTER_DIRECTORY, R, SITE, remote_enter},
    {ACT_ENTER_DIRECTORY, L, ALWAYS, local_enter},
    {ACT_GO_ROOT, R, SITE, remote_root},
    {ACT_GO_ROOT, L, ALWAYS, local_root},
    {ACT_GO_UP, R, SITE, remote_up},
    {ACT_GO_UP, L, ALWAYS, local_up},
    {ACT_CHANGE_DIRECTORY, R | C, SITE, remote_change_dir},
    {ACT_CHANGE_DIRECTORY, L, ALWAYS, local_change_dir_prompt},
    {ACT_LOAD_DESCRIPTIONS, R, SITE, descriptions},
    {ACT_SELECT_ALL, R, SITE, panel_select},
    {ACT_SELECT_ALL, L, ALWAYS, panel_select},
    {ACT_DESELECT_ALL, R, SITE, panel_select},
    {ACT_DESELECT_ALL, L, ALWAYS, panel_select},
    {ACT_SELECT, R, SITE, panel_select},
    {ACT_SELECT, L, ALWAYS, panel_select},
    {ACT_SELECT_BY_FILTER, R, SITE, panel_select},
    {ACT_SELECT_BY_FILTER, L, ALWAYS, panel_select},
    {ACT_DESELECT_BY_FILTER, R, SITE, panel_select},
    {ACT_DESELECT_BY_FILTER, L, ALWAYS, panel_select},
    {ACT_INVERT_SELECTION, R, SITE, panel_select},
    {ACT_INVERT_SELECTION, L, ALWAYS, panel_select},
    {ACT_SELECT_ALLDIRS, R, SITE, panel_select},
    {ACT_DESELECT_ALLDIRS, R, SITE, panel_select},
    {ACT_UPDATE_VORN, ANY, ALWAYS, update_vorn},
    // Navigation keys.
    {ACT_NAV_UP, R, SITE, panel_cursor},
    {ACT_NAV_UP, L, ALWAYS, panel_cursor},
    {ACT_NAV_UP, C, SITE, cc_scroll},
    {ACT_NAV_DOWN, R, SITE, panel_cursor},
    {ACT_NAV_DOWN, L, ALWAYS, panel_cursor},
    {ACT_NAV_DOWN, C, SITE, cc_scroll},
    {ACT_NAV_PGUP, R, SITE, panel_cursor},
    {ACT_NAV_PGUP, L, ALWAYS, panel_cursor},
    {ACT_NAV_PGUP, C, SITE, cc_scroll},
    {ACT_NAV_PGDN, R, SITE, panel_cursor},
    {ACT_NAV_PGDN, L, ALWAYS, panel_cursor},
    {ACT_NAV_PGDN, C, SITE, cc_scroll},
    {ACT_NAV_HOME, R, SITE, panel_cursor},
    {ACT_NAV_HOME, L, ALWAYS, panel_cursor},
    {ACT_NAV_HOME, C, SITE, cc_scroll},
    {ACT_NAV_END, R, SITE, panel_cursor},
    {ACT_NAV_END, L, ALWAYS, panel_cursor},
    {ACT_NAV_END, C, SITE, cc_scroll},
    {ACT_NAV_RIGHT, R, SITE, panel_scroll},
    {ACT_NAV_RIGHT, L, ALWAYS, panel_scroll},
    {ACT_NAV_LEFT, R, SITE, panel_scroll},
    {ACT_NAV_LEFT, L, ALWAYS, panel_scroll},
    {ACT_NAV_ENTER, R, SITE, remote_enter},
    {ACT_NAV_ENTER, L, ALWAYS, local_enter},
    {ACT_NAV_ESCAPE, C, SITE, cc_scroll},
    {ACT_NAV_ESCAPE, R, SITE, quick_search_escape},
    {ACT_NAV_ESCAPE, L, ALWAYS, quick_search_escape},
    {ACT_NAV_BACKSPACE, R, SITE, quick_search_backspace},
    {ACT_NAV_BACKSPACE, L, ALWAYS, quick_search_backspace},
};

// An unknown view gives no bits, so no row matches it and every action is unavailable there.
unsigned view_bit(int view) {
    switch (view) {
        case VIEW_REMOTE:
            return DV_REMOTE;
        case VIEW_LOCAL:
            return DV_LOCAL;
        case VIEW_CC:
            return DV_CC;
        default:
            return 0;
    }
}

}  // namespace

std::span<const DispatchRow> dispatch_table() {
    return kDispatch;
}

// Returns the first row that fits action, view and site, or null. A row that needs a site is
// passed over without one, and the search goes on. ACT_CHANGE_DIRECTORY in the log view finds
// remote_change_dir with a site and null without. It reads no global state, and the row returned
// is part of the static table.
const DispatchRow *dispatch_row(int action, int view, bool site_set_up) {
    unsigned bit = view_bit(view);
    for (const DispatchRow &row : kDispatch)
        if (row.action == action && (row.views & bit) != 0 && (site_set_up || !row.needs_site))
            return &row;
    return nullptr;
}

bool action_available(int action) {
    return dispatch_row(action, g_core.view, site_connected()) != nullptr;
}

// A key becomes an action, the action a row for the current view, and the row's handler runs.
// Without a row, a character may go to quick search, and what is still unhandled beeps. Having a
// row is enough to count as handled, even if the handler then does nothing.
void do_key(int key) {
    debug_log("do_key(): key = %d\n", key);
    // Zero means no key: it neither clears the notice nor redraws.
    if (key == 0) return;
    // A resized terminal has its screen state rebuilt already: only repaint.
    if (key == KEY_RESIZE) {
        g_hooks.redraw();
        return;
    }
    // Cleared before the handler runs, so that a notice or hint set by the handler itself stays
    // visible.
    g_panels.notice.clear();
    g_panels.hint = false;
    int action = translate_key(key);
    const DispatchRow *row = dispatch_row(action, g_core.view, site_connected());
    bool handled = row != nullptr;
    if (row != nullptr) row->handler(action);
    // Quick search belongs to the panels (the remote one only while connected); the direct
    // code of a menu choice is no character.
    bool panel = g_core.view == VIEW_LOCAL || (remote_view() && site_connected());
    // Quick search gets the key, not the action. A letter bound to an action with a row in this
    // view is therefore never searched for; an unbound "b" is appended in a panel but beeps in the
    // log view.
    if (!handled && panel && key < kDirectAction) handled = quick_search(key);
    if (!handled) g_hooks.beep();
    // One redraw for all paths, so handlers need not repaint after changing the view, a cursor or
    // an offset.
    g_hooks.redraw();
}

}  // namespace vorn
