// The table of named actions and the lookups by name and by code.
#include <string_view>

#include "core/actions.h"

namespace vorn {

namespace {

// Short names for the flag bits, combined with | in the rows below; 0 sets none of them, as for
// "nothing" and "upload-all-dirs". They are local to this file, and dispatch.cc gives R, L and C
// other values for its own table.
constexpr unsigned R = AV_REMOTE, L = AV_LOCAL, C = AV_CC, G = AV_GENERAL;

// Named actions in ascending code order; `nothing` first.
const ActionDef kActions[] = {
    {ACT_NOTHING, "nothing", 0},
    {ACT_CONTEXT_SENSITIVE_HELP, "context-sensitive-help", R | L | C},
    {ACT_MAIN_HELP, "main-help", G},
    {ACT_CONCISE_HELP, "concise-help", G},
    {ACT_SCROLL_10_RIGHT, "scroll-10-right", R | L},
    {ACT_SCROLL_10_LEFT, "scroll-10-left", R | L},
    {ACT_SHOW_VERSION, "show-version", G},
    {ACT_ENTER_MENU, "enter-menu", G},
    {ACT_BOOKMARKS, "bookmarks", G},
    {ACT_LOGIN_ANONYMOUS, "login-anonymous", G},
    {ACT_LOGIN_NAMED, "login-named", G},
    {ACT_LOGOFF, "logoff", G},
    {ACT_EXIT, "exit", G},
    {ACT_INFORMATION, "information", G},
    {ACT_EDIT_INIFILE, "edit-inifile", G},
    {ACT_HISTORY, "history", G},
    {ACT_OPEN_URL, "open-url", G},
    {ACT_CHANGE_TRANSFER_MODE, "change-transfer-mode", G},
    {ACT_NO_OPERATION, "no-operation", G},
    {ACT_USEFLAGS, "useflags", G},
    {ACT_QUOTE, "quote", G},
    {ACT_SWITCH_TO_CC, "switch-to-cc", G},
    {ACT_SWITCH_LOCAL_REMOTE, "switch-local-remote", G},
    {ACT_DIRECTORY_MODE_SWITCH, "directory-mode-switch", G},
    {ACT_HIDE_DESCRIPTIONS, "hide-descriptions", G},
    {ACT_SAVE_BOOKMARK, "save-bookmark", G},
    {ACT_SCREEN_REDRAW, "screen-redraw", G},
    {ACT_DOWNLOAD, "download", R},
    {ACT_UPLOAD, "upload", L},
    {ACT_DOWNLOAD_ALL_DIRS, "download-all-dirs", R},
    {ACT_UPLOAD_ALL_DIRS, "upload-all-dirs", 0},
    {ACT_DOWNLOAD_BYNAME, "download-byname", G},
    {ACT_SAVE_LISTING, "save-listing", R},
    {ACT_DOWNLOAD_WGET, "download-wget", R},
    {ACT_VIEW_INT, "view-int", R | L},
    {ACT_VIEW_EXT, "view-ext", R | L},
    {ACT_DELETE, "delete", R | L},
    {ACT_MKDIR, "mkdir", R | L},
    {ACT_RENAME, "rename", R | L},
    {ACT_SEARCH, "search", R},
    {ACT_REPEAT_SEARCH, "repeat-search", R},
    {ACT_SORT_NAME, "sort-name", R | L},
    {ACT_SORT_EXT, "sort-ext", R | L},
    {ACT_SORT_TIME, "sort-time", R | L},
    {ACT_SORT_SIZE, "sort-size", R | L},
    {ACT_SORT_UNSORT, "sort-unsort", R | L},
    {ACT_SORT_REVERSE, "sort-reverse", R | L},
    {ACT_REREAD, "reread", R | L},
    {ACT_ENTER_DIRECTORY, "enter-directory", R | L},
    {ACT_GO_ROOT, "go-root", R | L},
    {ACT_GO_UP, "go-up", R | L},
    {ACT_CHANGE_DIRECTORY, "change-directory", R | L | G},
    {ACT_CHANGE_LOCAL_DRIVE, "change-local-drive", G},
    {ACT_LOAD_DESCRIPTIONS, "load-descriptions", R},
    {ACT_SELECT_ALL, "select-all", R | L},
    {ACT_DESELECT_ALL, "deselect-all", R | L},
    {ACT_SELECT, "select", R | L},
    {ACT_SELECT_BY_FILTER, "select-by-filter", R | L},
    {ACT_DESELECT_BY_FILTER, "deselect-by-filter", R | L},
    {ACT_INVERT_SELECTION, "invert-selection", R | L},
    {ACT_SELECT_ALLDIRS, "select-alldirs", R},
    {ACT_DESELECT_ALLDIRS, "deselect-alldirs", R},
    {ACT_UPDATE_VORN, "update-vorn", G},
};

}  // namespace

// The span refers to the static array itself, so it stays valid for the whole run and costs no
// copy.
std::span<const ActionDef> action_table() {
    return kActions;
}

// Compares the whole name, case included: "exit" gives ACT_EXIT, while "Exit" and "exi" give
// kUnknownAction. The view need not end in a zero byte. The scan stops at the first match, so a
// name used in two rows would only ever reach the upper one.
int action_by_name(std::string_view name) {
    for (const ActionDef &a : kActions)
        if (name == a.name) return a.code;
    return kUnknownAction;
}

// The reverse of action_by_name(), also a scan from the top. Returns null for a code without a
// row, so test the result before printing it; the navigation codes that dispatch.cc uses, such as
// ACT_NAV_UP, are not listed here. The text belongs to the table and must not be freed.
const char *action_name(int code) {
    for (const ActionDef &a : kActions)
        if (a.code == code) return a.name;
    return nullptr;
}

}  // namespace vorn
