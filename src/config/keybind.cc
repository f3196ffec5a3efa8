// The key maps: built-in bindings and the user's `keys` section.
#include "config/keybind.h"

#include <string>

#include "base/actions.h"
#include "config/ini.h"
#include "config/messages.h"
#include "toolkit/keys.h"
#include "toolkit/util.h"

namespace vorn {

// Holds the two key maps and turns key codes into actions. The maps are filled in a fixed order:
// keymaps_clear marks every key unbound, apply_builtin_bindings writes the built-in tables, and
// load_user_bindings then overwrites single primary entries from the settings. Another order loses
// data, since each step simply stores over what is there. Lookups read the primary map first and
// the fall-back map only where the primary one holds ACT_NOTHING, so shift-f5 uploads until the
// user binds that key to something else.
KeyMaps g_keys;

namespace {

// One row of a built-in table; the name is resolved through the same lookup as the names users
// write.
struct Binding {
    const char *key;  // a settings key name
    int action;
};

// Built-in main bindings; letters are capital letters.
const Binding kPrimary[] = {
    {"f1", ACT_CONTEXT_SENSITIVE_HELP},
    {"f2", ACT_HISTORY},
    {"f3", ACT_VIEW_INT},
    {"f4", ACT_SAVE_BOOKMARK},
    {"f5", ACT_DOWNLOAD},
    {"f6", ACT_UPLOAD},
    {"f7", ACT_MKDIR},
    {"f8", ACT_DELETE},
    {"f9", ACT_ENTER_MENU},
    {"f10", ACT_EXIT},
    {"ctrl-a", ACT_SELECT_ALL},
    {"ctrl-b", ACT_BOOKMARKS},
    {"ctrl-d", ACT_DOWNLOAD_ALL_DIRS},
    {"ctrl-e", ACT_HISTORY},
    {"ctrl-f", ACT_ENTER_MENU},
    {"ctrl-g", ACT_MKDIR},
    {"ctrl-k", ACT_LOGOFF},
    {"ctrl-l", ACT_LOGIN_ANONYMOUS},
    {"ctrl-n", ACT_LOGIN_NAMED},
    {"ctrl-o", ACT_HIDE_DESCRIPTIONS},
    {"ctrl-p", ACT_DIRECTORY_MODE_SWITCH},
    {"ctrl-r", ACT_REREAD},
    {"ctrl-t", ACT_CHANGE_TRANSFER_MODE},
    {"ctrl-u", ACT_UPLOAD_ALL_DIRS},
    {"ctrl-v", ACT_VIEW_INT},
    {"ctrl-w", ACT_SHOW_VERSION},
    {"ctrl-x", ACT_DESELECT_ALL},
    {"ctrl-y", ACT_DESELECT_ALLDIRS},
    {"ctrl-z", ACT_CTRL_Z},
    {"A", ACT_NO_OPERATION},
    {"B", ACT_SAVE_BOOKMARK},
    {"C", ACT_CHANGE_DIRECTORY},
    {"D", ACT_DOWNLOAD},
    {"E", ACT_SORT_REVERSE},
    {"F", ACT_USEFLAGS},
    {"G", ACT_DOWNLOAD_BYNAME},
    {"H", ACT_MAIN_HELP},
    {"I", ACT_INFORMATION},
    {"K", ACT_CONCISE_HELP},
    {"L", ACT_OPEN_URL},
    {"M", ACT_SELECT},
    {"N", ACT_SORT_NAME},
    {"O", ACT_LOAD_DESCRIPTIONS},
    {"Q", ACT_QUOTE},
    {"R", ACT_RENAME},
    {"S", ACT_SORT_SIZE},
    {"T", ACT_SORT_TIME},
    {"U", ACT_UPLOAD},
    {"V", ACT_VIEW_EXT},
    {"W", ACT_DOWNLOAD_WGET},
    {"X", ACT_SORT_EXT},
    {"Y", ACT_SORT_UNSORT},
    {"Z", ACT_CHANGE_LOCAL_DRIVE},
    {"questionmark", ACT_CONTEXT_SENSITIVE_HELP},
    {"greaterthan", ACT_SCROLL_10_RIGHT},
    {"lessthan", ACT_SCROLL_10_LEFT},
    {"lrbracket", ACT_GO_UP},
    {"rrbracket", ACT_ENTER_DIRECTORY},
    {"backslash", ACT_GO_ROOT},
    {"space", ACT_SWITCH_TO_CC},
    {"tab", ACT_SWITCH_LOCAL_REMOTE},
    {"insert", ACT_SELECT},
    {"delete", ACT_DELETE},
    {"plus", ACT_SELECT_BY_FILTER},
    {"minus", ACT_DESELECT_BY_FILTER},
    {"asterisk", ACT_INVERT_SELECTION},
    {"up", ACT_NAV_UP},
    {"down", ACT_NAV_DOWN},
    {"right", ACT_NAV_RIGHT},
    {"left", ACT_NAV_LEFT},
    {"pgup", ACT_NAV_PGUP},
    {"pgdn", ACT_NAV_PGDN},
    {"home", ACT_NAV_HOME},
    {"end", ACT_NAV_END},
    {"esc", ACT_NAV_ESCAPE},
    {"enter", ACT_NAV_ENTER},
    {"backspace", ACT_NAV_BACKSPACE},
};

// Built-in alternatives: they show through wherever the primary map holds nothing.
const Binding kFallback[] = {
    {"shift-f1", ACT_MAIN_HELP},
    {"shift-f5", ACT_UPLOAD},
    {"alt-f3", ACT_VIEW_EXT},
    {"alt-f5", ACT_DOWNLOAD_ALL_DIRS},
    {"ctrl-f1", ACT_CONTEXT_SENSITIVE_HELP},
    {"ctrl-f3", ACT_SORT_NAME},
    {"ctrl-f4", ACT_SORT_EXT},
    {"ctrl-f5", ACT_SORT_TIME},
    {"ctrl-f6", ACT_SORT_SIZE},
    {"ctrl-f7", ACT_SORT_UNSORT},
    {"ctrl-f8", ACT_SORT_REVERSE},
    {"alt-c", ACT_CHANGE_DIRECTORY},
    {"alt-d", ACT_DOWNLOAD_BYNAME},
    {"alt-f", ACT_USEFLAGS},
    {"alt-i", ACT_INFORMATION},
    {"alt-n", ACT_NO_OPERATION},
    {"alt-o", ACT_LOAD_DESCRIPTIONS},
    {"alt-s", ACT_SAVE_LISTING},
    {"alt-q", ACT_QUOTE},
    {"ctrl-right", ACT_SCROLL_10_RIGHT},
    {"ctrl-left", ACT_SCROLL_10_LEFT},
    {"ctrl-pgdn", ACT_ENTER_DIRECTORY},
    {"ctrl-pgup", ACT_GO_UP},
    {"ctrl-backslash", ACT_GO_ROOT},
    {"ctrl-numplus", ACT_SELECT_ALL},
    {"ctrl-numminus", ACT_DESELECT_ALL},
    {"alt-numplus", ACT_SELECT_ALLDIRS},
    {"alt-numminus", ACT_DESELECT_ALLDIRS},
};

// A name that is unknown or whose code lies outside the map is passed over without a report. When
// two rows name the same key, the later row stays.
void bind(int *map, const Binding &b) {
    int code = keys_section_code(b.key);
    if (code >= 0 && code < kKeyMapSize) map[code] = b.action;
}

}  // namespace

// Needed before any binding: the maps start out as zeros, and zero is not ACT_NOTHING, so an
// untouched primary entry would count as bound and hide its fall-back.
void keymaps_clear() {
    for (int i = 0; i < kKeyMapSize; i++) {
        g_keys.primary[i] = ACT_NOTHING;
        g_keys.fallback[i] = ACT_NOTHING;
    }
}

void apply_builtin_bindings(bool lynx) {
    for (const Binding &b : kPrimary) bind(g_keys.primary, b);
    for (const Binding &b : kFallback) bind(g_keys.fallback, b);
    // Comes after the tables, because it replaces the ACT_NAV_RIGHT and ACT_NAV_LEFT that kPrimary
    // has just stored.
    if (lynx) {
        bind(g_keys.primary, {"right", ACT_ENTER_DIRECTORY});
        bind(g_keys.primary, {"left", ACT_GO_UP});
    }
}

// Capitals come first in the name table, so "d" finds "D" (68) before "d" (100):
// lower-case letters stay free for quick search.
int keys_section_code(std::string_view name) {
    // An empty or overlong name is answered without searching the table.
    if (name.empty() || name.size() > kMaxKeyNameLength) return -1;
    for (const KeyName &k : settings_key_names()) {
        if (equal_nocase(k.name, name)) return k.code;
    }
    return -1;
}

// download = f5, d
int load_user_bindings(std::string_view ini, FILE *err, const std::string &file) {
    int errors = 0;
    std::string name;
    // The loop follows the action table, not the file. If two actions list the same key, the
    // action later in that table gets it, whatever the order of the lines.
    for (const ActionDef &a : action_table()) {
        for (int field = 1; field <= kMaxKeysPerAction; field++) {
            // False means that the action has no entry or that its list has ended, so no later
            // field can exist either.
            if (!ini_get_string(ini, "keys", a.name, field, &name)) break;
            // "update-vorn =" binds no key; an empty field names none.
            if (name.empty()) continue;
            int code = keys_section_code(name);
            // A known key whose code does not fit the map is reported and counted like an unknown
            // name.
            if (code < 0 || code >= kKeyMapSize) {
                // With a null `err` the errors are still counted. The message text comes from the
                // catalogue, so it reads "undefined" until a language file has been loaded.
                if (err) {
                    std::string line = (file.empty() ? "" : file + ": ") + "[keys] " + a.name +
                                       ": " + msgf(M_WRONG_KEYNAME, name.c_str());
                    // A catalogue text may lack a final newline; one is added so that each report
                    // has its own line.
                    if (line.empty() || line.back() != '\n') line.push_back('\n');
                    fputs(line.c_str(), err);
                }
                errors++;
                continue;
            }
            // "download = f5, d" stores the action under F5 and under 68, the code of "D". Other
            // keys that already lead to the same action keep it: an entry adds keys and does not
            // replace the built-in list.
            g_keys.primary[code] = a.code;
        }
    }
    return errors;
}

int key_action(int k) {
    if (k < 0 || k >= kKeyMapSize) return ACT_NOTHING;
    int a = g_keys.primary[k];
    // Storing ACT_NOTHING in the primary map does not silence a key that has a fall-back binding;
    // the fall-back shows through.
    return a != ACT_NOTHING ? a : g_keys.fallback[k];
}

int translate_key(int key) {
    // Direct action codes lie above kDirectAction and skip the maps: kDirectAction + 5 gives
    // action 5. This test must precede the range test, which would turn such values into
    // ACT_NOTHING.
    if (key > kDirectAction) return key - kDirectAction;
    // Key 0 is refused here, whereas key_action accepts it and looks it up.
    if (key <= 0 || key >= kKeyMapSize) return ACT_NOTHING;
    int a = g_keys.primary[key];
    return a != ACT_NOTHING ? a : g_keys.fallback[key];
}

}  // namespace vorn
