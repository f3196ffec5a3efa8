// The table of named actions and the lookups by name and by code.
#include <string_view>

#include "base/actions.h"

namespace vorn {

namespace {

// Named actions in ascending code order; `nothing` first.
const ActionDef kActions[] = {
    {ACT_NOTHING, "nothing"},
    {ACT_CONTEXT_SENSITIVE_HELP, "context-sensitive-help"},
    {ACT_MAIN_HELP, "main-help"},
    {ACT_CONCISE_HELP, "concise-help"},
    {ACT_SCROLL_10_RIGHT, "scroll-10-right"},
    {ACT_SCROLL_10_LEFT, "scroll-10-left"},
    {ACT_SHOW_VERSION, "show-version"},
    {ACT_ENTER_MENU, "enter-menu"},
    {ACT_BOOKMARKS, "bookmarks"},
    {ACT_LOGIN_ANONYMOUS, "login-anonymous"},
    {ACT_LOGIN_NAMED, "login-named"},
    {ACT_LOGOFF, "logoff"},
    {ACT_EXIT, "exit"},
    {ACT_INFORMATION, "information"},
    {ACT_EDIT_INIFILE, "edit-inifile"},
    {ACT_HISTORY, "history"},
    {ACT_OPEN_URL, "open-url"},
    {ACT_CHANGE_TRANSFER_MODE, "change-transfer-mode"},
    {ACT_NO_OPERATION, "no-operation"},
    {ACT_USEFLAGS, "useflags"},
    {ACT_QUOTE, "quote"},
    {ACT_SWITCH_TO_CC, "switch-to-cc"},
    {ACT_SWITCH_LOCAL_REMOTE, "switch-local-remote"},
    {ACT_DIRECTORY_MODE_SWITCH, "directory-mode-switch"},
    {ACT_HIDE_DESCRIPTIONS, "hide-descriptions"},
    {ACT_SAVE_BOOKMARK, "save-bookmark"},
    {ACT_SCREEN_REDRAW, "screen-redraw"},
    {ACT_DOWNLOAD, "download"},
    {ACT_UPLOAD, "upload"},
    {ACT_DOWNLOAD_ALL_DIRS, "download-all-dirs"},
    {ACT_UPLOAD_ALL_DIRS, "upload-all-dirs"},
    {ACT_DOWNLOAD_BYNAME, "download-byname"},
    {ACT_SAVE_LISTING, "save-listing"},
    {ACT_DOWNLOAD_WGET, "download-wget"},
    {ACT_VIEW_INT, "view-int"},
    {ACT_VIEW_EXT, "view-ext"},
    {ACT_DELETE, "delete"},
    {ACT_MKDIR, "mkdir"},
    {ACT_RENAME, "rename"},
    {ACT_SEARCH, "search"},
    {ACT_REPEAT_SEARCH, "repeat-search"},
    {ACT_SORT_NAME, "sort-name"},
    {ACT_SORT_EXT, "sort-ext"},
    {ACT_SORT_TIME, "sort-time"},
    {ACT_SORT_SIZE, "sort-size"},
    {ACT_SORT_UNSORT, "sort-unsort"},
    {ACT_SORT_REVERSE, "sort-reverse"},
    {ACT_REREAD, "reread"},
    {ACT_ENTER_DIRECTORY, "enter-directory"},
    {ACT_GO_ROOT, "go-root"},
    {ACT_GO_UP, "go-up"},
    {ACT_CHANGE_DIRECTORY, "change-directory"},
    {ACT_CHANGE_LOCAL_DRIVE, "change-local-drive"},
    {ACT_LOAD_DESCRIPTIONS, "load-descriptions"},
    {ACT_SELECT_ALL, "select-all"},
    {ACT_DESELECT_ALL, "deselect-all"},
    {ACT_SELECT, "select"},
    {ACT_SELECT_BY_FILTER, "select-by-filter"},
    {ACT_DESELECT_BY_FILTER, "deselect-by-filter"},
    {ACT_INVERT_SELECTION, "invert-selection"},
    {ACT_SELECT_ALLDIRS, "select-alldirs"},
    {ACT_DESELECT_ALLDIRS, "deselect-alldirs"},
    {ACT_UPDATE_VORN, "update-vorn"},
};

}  // namespace

// The span views the static table, so callers own nothing and it stays valid for the whole run.
// Its length comes from the array: a new row reaches this view and both lookups with no count to
// update.
std::span<const ActionDef> action_table() {
    return kActions;
}

// Scans from the top for a row whose name has the same length and bytes. "sort-name" gives 60,
// while "Sort-Name", "sort" and an empty name match no row.
int action_by_name(std::string_view name) {
    for (const ActionDef &a : kActions)
        if (name == a.name) return a.code;
    // This is -2 because -1 is ACT_NOTHING, the proper result for "nothing". A caller that tests
    // for any negative code would confuse the two.
    return kUnknownAction;
}

// The result points to a string literal: it must not be freed or changed, and it outlives the
// call.
const char *action_name(int code) {
    // The codes have gaps (8 is followed by 10, 56 by 60) and start at -1, so a code cannot serve
    // as an index into the table.
    for (const ActionDef &a : kActions)
        if (a.code == code) return a.name;
    // ACT_MENU_HELP (7) and the navigation codes end here, so test the pointer before using it as
    // text.
    return nullptr;
}

}  // namespace vorn
