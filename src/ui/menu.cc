// The menu file: reading and checking it, the hot keys and key texts of its
// items, and running the menu bar with its pull-downs.
#include "ui/menu.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/actions.h"
#include "base/core_state.h"
#include "config/colours.h"
#include "config/keybind.h"
#include "config/messages.h"
#include "config/settings.h"
#include "toolkit/keyboard.h"
#include "toolkit/keys.h"
#include "toolkit/screen.h"
#include "toolkit/util.h"
#include "ui/draw.h"

namespace vorn {

// Rebuilt as a whole by load_menu_text. Its bar stays negative until a group named main is found,
// which menu_bar checks before using it as an index.
MenuState g_menu;

namespace {

// Builds the text that ends up in *why. A message longer than the buffer is cut to 159 characters.
std::string line_error(int line_no, const char *what) {
    char buf[160];
    snprintf(buf, sizeof buf, "line %d: %s\n", line_no, what);
    return buf;
}

// Only narrows the view, so the characters it points to must outlive it.
void trim_blanks(std::string_view *s) {
    while (!s->empty() && (s->front() == ' ' || s->front() == '\t')) s->remove_prefix(1);
    while (!s->empty() && (s->back() == ' ' || s->back() == '\t')) s->remove_suffix(1);
}

// Position of the first c outside double quotes and not escaped by '\', or npos.
size_t find_outside_quotes(std::string_view s, char c, size_t from) {
    // In the text "a,b",5 with its quotes, a search for the comma skips the one at 2 and returns
    // 5. A character after a backslash is stepped over, so an escaped quote does not open or close
    // anything.
    bool quoted = false;
    for (size_t i = from; i < s.size(); i++) {
        if (s[i] == '\\') {
            i++;
            continue;
        }
        if (s[i] == '"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && s[i] == c) return i;
    }
    return std::string_view::npos;
}

// Takes the first '&' of the text as the hot-key marker.
void take_hot_key(MenuItem *item) {
    // E&xit becomes Exit with hot key x and hot_pos 1. Only the first marker is taken out; a later
    // one stays in the text.
    size_t amp = item->text.find('&');
    if (amp == std::string::npos) return;
    item->text.erase(amp, 1);
    // A marker at the very end has no character after it. The 0 then fails the test below and the
    // item gets no hot key.
    unsigned char c = amp < item->text.size() ? item->text[amp] : 0;
    // Only a plain ASCII character can be typed as a hot key.
    if (c > 0x20 && c < 0x7f) {
        item->hot_key = c;
        item->hot_pos = static_cast<int>(amp);
    }
}

// Joins the names of the keys whose primary binding is this action with a slash, in key map order.
// Keys without a name are left out, and an unbound action gives an empty text.
std::string key_text_of(int action) {
    std::string text;
    for (int k = 0; k < kKeyMapSize; k++) {
        if (g_keys.primary[k] != action) continue;
        const char *name = key_display_name(k);
        if (name == nullptr || *name == '\0') continue;
        if (!text.empty()) text += '/';
        text += name;
    }
    return text;
}

// Disabled items count as selectable: the selection may rest on them, and the code that acts on a
// choice tests enabled itself.
bool selectable(const MenuItem &it) {
    return it.type != MENU_SEP && it.type != MENU_END;
}

// The item the selection rests on after a step of d from sel (Home and End
// are given as their own kinds). Separators are skipped in the direction of
// the move; a single step past either end wraps round, a longer one stops at
// the end; the selection never leaves the list, and a list with nothing to
// select keeps sel.
enum Move { MOVE_STEP, MOVE_HOME, MOVE_END };
int move_selection(const std::vector<MenuItem> &items, int sel, Move how, int d) {
    int n = static_cast<int>(items.size());
    // The 0 is no valid index here, so callers have to check for an empty list before using it.
    if (n == 0) return 0;
    // Looks from a position in one direction for the first selectable item. A start outside the
    // list gives -1 at once, which is how a step past either end is noticed.
    auto scan = [&](int from, int dir) {
        for (int i = from; i >= 0 && i < n; i += dir)
            if (selectable(items[i])) return i;
        return -1;
    };
    int found;
    if (how == MOVE_HOME) {
        found = scan(0, 1);
    } else if (how == MOVE_END) {
        found = scan(n - 1, -1);
    } else if (d == 1 || d == -1) {
        found = scan(sel + d, d);
        // Wraps round: with three items and sel 2, a step of 1 finds nothing from 3 on and starts
        // again at 0.
        if (found < 0) found = scan(d > 0 ? 0 : n - 1, d);
    } else {
        // With 8 items, sel 6 and d 5, the target is held at 7 instead of 11.
        int target = std::clamp(sel + d, 0, n - 1);
        int dir = d < 0 ? -1 : 1;
        found = scan(target, dir);
        // If only separators lie from the target to the end, the search turns back. With a
        // separator at 7 the selection returns to 6.
        if (found < 0) found = scan(target, -dir);
    }
    // Reached without a hit when the list holds only separators; sel is kept but forced into
    // range.
    return found >= 0 ? found : std::clamp(sel, 0, n - 1);
}

// A hot_key of 0 means none. The range test keeps function keys away from the character
// comparison, which ignores case.
bool hot_key_matches(const MenuItem &it, int key) {
    return key >= 1 && key <= 255 && it.hot_key != 0 &&
           tolower(it.hot_key) == tolower(static_cast<unsigned char>(key));
}

void draw_item_text(const MenuItem &it, int row, int col, int cells, bool selected) {
    int attr, hot;
    if (!it.enabled) {
        // Both colours are the same for a disabled item, and its hot key is not picked out below.
        attr = hot = colour(selected ? CLR_MENU_CURSOR_DISABLED : CLR_MENU_MAIN_DISABLED);
    } else {
        attr = colour(selected ? CLR_MENU_CURSOR : CLR_MENU_MAIN);
        hot = colour(selected ? CLR_MENU_CURSOR_HOTKEY : CLR_MENU_MAIN_HOTKEY);
    }
    // The fill covers the whole width first; the text then starts one cell in, leaving a blank at
    // its left.
    video_fill(" ", attr, cells, row, col);
    video_put_text(it.text, row, col + 1);
    if (it.hot_key != 0 && it.enabled) {
        // hot_pos is a byte position, so the text before it is measured to find the screen cell. A
        // wide character ahead of the marker would otherwise shift the highlight.
        int at = text_width(std::string_view(it.text).substr(0, it.hot_pos));
        video_fill_attrs(hot, 1, row, col + 1 + at);
    }
}

void draw_bar(int sel) {
    const MenuGroup &bar = g_menu.groups[g_menu.bar];
    video_fill(" ", colour(CLR_MENU_MAIN), video_cols(), 0, 0);
    for (int i = 0; i < static_cast<int>(bar.items.size()); i++) {
        const MenuItem &it = bar.items[i];
        // The two extra cells are the blanks on either side, matching the spacing load_menu_text
        // used for the columns. A separator is never shown as selected, even if sel rests on it.
        draw_item_text(it, 0, it.column, text_width(it.text) + 2, i == sel && selectable(it));
    }
}

std::string glyph(int msg) {
    std::string s;
    utf8_append(&s, message_char(msg));
    return s;
}

// One pull-down at (row, col), its selection starting at and left in *sel.
// Returns an action code, -2 (Esc), -3 (Right), -4 (Left) or -5 when the
// terminal was resized (the background it covered is gone then: the caller
// repaints and opens it again).
int pull_down(std::vector<MenuItem> &items, int row, int col, int *sel_io) {
    int n = static_cast<int>(items.size());
    int w = 0;
    // w is the widest text and key text together. The inside of the frame is w + 4 cells, so at
    // least two blanks separate them. On 80 columns, w 20 at column 60 is moved to 55, which puts
    // the right border in the last column.
    for (const MenuItem &it : items) w = std::max(w, text_width(it.text) + text_width(it.key_text));
    // Shifted left to fit, keeping the left border on the screen.
    if (col + w + 4 >= video_cols()) col = std::max(1, video_cols() - w - 5);
    SavedRect *saved = video_save(0, 0, video_rows() - 1, video_cols() - 1);
    // A caller passing -1, or an index that cannot be selected, gets the first selectable item. A
    // valid index is kept, which lets a pull-down reopen where it was.
    int sel = *sel_io >= 0 && *sel_io < n && selectable(items[*sel_io])
                  ? *sel_io
                  : move_selection(items, 0, MOVE_HOME, 0);
    int result = 0;
    while (result == 0) {
        video_clear_box(row, col - 1, row + n + 1, col + w + 4, colour(CLR_MENU_MAIN));
        draw_frame(row, col - 1, row + n + 1, col + w + 4);
        for (int i = 0; i < n; i++) {
            const MenuItem &it = items[i];
            int r = row + 1 + i;
            if (it.type == MENU_SEP) {
                // The separator ends in tee pieces drawn over the side borders, so its line joins
                // the frame.
                video_fill_chars(glyph(M_LT), 1, r, col - 1);
                video_fill_chars(glyph(M_HBAR), w + 4, r, col);
                video_fill_chars(glyph(M_RT), 1, r, col + w + 4);
                continue;
            }
            draw_item_text(it, r, col, w + 4, i == sel);
            int kw = text_width(it.key_text);
            // Right-aligned, ending one cell before the inner edge.
            if (kw > 0) video_put_text(it.key_text, r, col + w + 3 - kw);
        }
        video_update(0);
        // A key_wait hook, when set, takes the place of the plain key reader, as it does in
        // menu_bar.
        int key = g_hooks.key_wait ? g_hooks.key_wait() : key_wait();
        switch (key) {
            case KEY_UP:
                sel = move_selection(items, sel, MOVE_STEP, -1);
                break;
            case KEY_DOWN:
                sel = move_selection(items, sel, MOVE_STEP, 1);
                break;
            case KEY_PGUP:
                sel = move_selection(items, sel, MOVE_STEP, -5);
                break;
            case KEY_PGDN:
                sel = move_selection(items, sel, MOVE_STEP, 5);
                break;
            case KEY_HOME:
                sel = move_selection(items, sel, MOVE_HOME, 0);
                break;
            case KEY_END:
                sel = move_selection(items, sel, MOVE_END, 0);
                break;
            case KEY_LEFT:
                result = -4;
                break;
            case KEY_RIGHT:
                result = -3;
                break;
            case KEY_ESC:
                result = -2;
                break;
            case KEY_ENTER:
                // Enter does nothing on a disabled item, a separator or a sub-menu, and the
                // pull-down stays open. The test of sel against n covers an empty list.
                if (sel < n && items[sel].enabled && items[sel].type == MENU_ACTION)
                    result = items[sel].action;
                break;
            case KEY_RESIZE:
                result = -5;
                break;
            default:
                // A hot key chooses only action items; a sub-menu inside a pull-down
                // cannot be opened.
                for (const MenuItem &it : items)
                    if (it.enabled && it.type == MENU_ACTION && hot_key_matches(it, key)) {
                        // The break leaves only the loop over the items, so the first match wins
                        // and the check of result below skips the key map.
                        result = it.action;
                        break;
                    }
                // Keys that are not characters go through the key map, so the shortcut of an item
                // listed here chooses it. Characters are left out, as they serve as hot keys.
                if (result == 0 && (key < 32 || key > 256)) {
                    int action = translate_key(key);
                    for (const MenuItem &it : items)
                        if (it.enabled && it.type == MENU_ACTION && it.action == action &&
                            action > 0) {
                            result = action;
                            break;
                        }
                }
                break;
        }
    }
    *sel_io = sel;
    // The selection has already been handed back through sel_io, so the caller can open the
    // pull-down at the same item.
    if (result == -5) {
        delete saved;  // saved at the old size: the caller repaints instead
        return result;
    }
    video_restore(saved);
    video_update(0);
    return result;
}

}  // namespace

// Returns 0, or -1 with the reason in *why. A line {ACTION,"&Open",5} gives the text &Open and
// action 5; load_menu_text takes the marker out later.
int parse_item(MenuItem *item, const std::string &line, int line_no, std::string *why) {
    std::string_view s = line;
    if (s.empty() || s[0] != '{') {
        *why = line_error(line_no, "menu item does not start with {");
        return -1;
    }
    // Starts after the opening brace. A brace inside the quoted text does not close the item, and
    // what follows the closing one is ignored.
    size_t close = find_outside_quotes(s, '}', 1);
    if (close == std::string_view::npos) {
        *why = line_error(line_no, "menu item does not have closing }");
        return -1;
    }
    std::string_view body = s.substr(1, close - 1);
    *item = MenuItem{};
    // Without a comma this is npos and the type is the whole body, which is what lets {SEP}
    // through.
    size_t comma = find_outside_quotes(body, ',', 0);
    std::string_view type = body.substr(0, comma);
    trim_blanks(&type);
    if (type == "SEP") {
        item->type = MENU_SEP;
        return 0;
    }
    if (type == "ACTION") {
        item->type = MENU_ACTION;
    } else if (type == "SUBMENU") {
        item->type = MENU_SUBMENU;
    } else {
        *why = line_error(line_no, ("unknown type `" + std::string(type) + "'").c_str());
        return -1;
    }
    std::string_view rest = comma == std::string_view::npos ? "" : body.substr(comma + 1);
    trim_blanks(&rest);
    if (rest.empty()) {
        *why = line_error(line_no, "missing item text");
        return -1;
    }
    if (rest[0] != '"') {
        *why = line_error(line_no, "item text does not start with double quote");
        return -1;
    }
    size_t endq = rest.find('"', 1);
    if (endq == std::string_view::npos) {
        *why = line_error(line_no, "missing closing double quote");
        return -1;
    }
    item->text = std::string(rest.substr(1, endq - 1));
    rest.remove_prefix(endq + 1);
    trim_blanks(&rest);
    if (rest.empty() || rest[0] != ',') {
        *why = line_error(line_no, "missing value");
        return -1;
    }
    rest.remove_prefix(1);
    trim_blanks(&rest);
    if (item->type == MENU_SUBMENU) {
        // Only the name is kept here, since the group may stand further down in the file.
        // load_menu_text turns it into an index once the groups are read.
        item->group = std::string(rest);
        return 0;
    }
    std::string num(rest);
    // strtol gives 0 when it finds no digits, so one test rejects an empty value, a word and a
    // real zero.
    long v = strtol(num.c_str(), nullptr, 10);
    if (v == 0) {
        *why = line_error(line_no, "value is zero, empty or not a number");
        return -1;
    }
    // Negative codes would read as the menu's own results (Esc, left, right).
    if (v < 0 || v >= kDirectAction) {
        *why = line_error(line_no, "value is not an action code");
        return -1;
    }
    item->action = static_cast<int>(v);
    return 0;
}

// Reads the groups line by line, then links sub-menus, finds the bar, builds key texts, takes out
// markers, lays out the bar and checks hot keys. On -1 the reason is in *why and g_menu keeps what
// had been read, so it must not be used.
int load_menu_text(const std::string &text, std::string *why) {
    g_menu = MenuState{};
    // The state says what the next line has to be: a group name, its opening brace, or an item or
    // closing brace.
    enum { WANT_NAME, WANT_BRACE, IN_GROUP } state = WANT_NAME;
    MenuGroup group;
    int line_no = 0;
    size_t pos = 0;
    // Lines are taken whole, however long: a piece of a line is never a line.
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        // The last line may end without a newline.
        if (nl == std::string::npos) nl = text.size();
        std::string_view raw(text.data() + pos, nl - pos);
        pos = nl + 1;
        // Counted before comments and blank lines are skipped, so the number in a message agrees
        // with the file.
        line_no++;
        // Tested before the blanks are trimmed, so only a # in the first column starts a comment.
        if (!raw.empty() && raw[0] == '#') continue;
        while (!raw.empty() && strchr(" \t\r\n", raw.front())) raw.remove_prefix(1);
        while (!raw.empty() && strchr(" \t\r\n", raw.back())) raw.remove_suffix(1);
        if (raw.empty()) continue;
        std::string line(raw);
        switch (state) {
            case WANT_NAME:
                if (line[0] == '{') {
                    *why = line_error(line_no, "missing group name");
                    return -1;
                }
                group = MenuGroup{};
                group.name = line;
                state = WANT_BRACE;
                break;
            case WANT_BRACE:
                // The brace needs a line to itself, apart from blanks around it.
                if (line != "{") {
                    *why = line_error(line_no, "group name must be followed by {");
                    return -1;
                }
                state = IN_GROUP;
                break;
            case IN_GROUP:
                if (line == "}") {
                    if (static_cast<int>(g_menu.groups.size()) >= kMenuMaxGroups) {
                        *why = line_error(line_no, "too many groups (at most 64)");
                        return -1;
                    }
                    g_menu.groups.push_back(std::move(group));
                    // The old group was moved from, so a fresh one takes its place.
                    group = MenuGroup{};
                    state = WANT_NAME;
                    break;
                }
                if (static_cast<int>(group.items.size()) >= kMenuMaxItems) {
                    *why = line_error(line_no, "too many items in the group (at most 127)");
                    return -1;
                }
                MenuItem item;
                if (parse_item(&item, line, line_no, why) != 0) return -1;
                group.items.push_back(std::move(item));
                break;
        }
    }
    // Runs after the whole text is read, so a sub-menu may name a group defined before or after
    // it. If two groups share a name, the first is taken.
    for (MenuGroup &g : g_menu.groups) {
        for (MenuItem &it : g.items) {
            if (it.type != MENU_SUBMENU) continue;
            for (size_t i = 0; i < g_menu.groups.size() && it.sub < 0; i++)
                if (g_menu.groups[i].name == it.group) it.sub = static_cast<int>(i);
            if (it.sub < 0) {
                *why = "group `" + it.group + "' is missing\n";
                return -1;
            }
        }
    }
    for (size_t i = 0; i < g_menu.groups.size() && g_menu.bar < 0; i++)
        if (g_menu.groups[i].name == "main") g_menu.bar = static_cast<int>(i);
    if (g_menu.bar < 0) {
        *why = "group `main' is missing\n";
        return -1;
    }
    // Runs before the markers are taken out, which does no harm because key texts depend only on
    // the action codes.
    menu_refresh_key_texts();
    for (MenuGroup &g : g_menu.groups)
        for (MenuItem &it : g.items)
            if (it.type == MENU_ACTION || it.type == MENU_SUBMENU) take_hot_key(&it);
    // The bar is laid out after the markers are gone, so items sit side by side.
    int column = 1;
    // Each item takes its width plus two blanks. With File first, at column 1 and 4 cells wide,
    // the next item starts at column 7.
    for (MenuItem &it : g_menu.groups[g_menu.bar].items) {
        if (it.type == MENU_SEP) it.text = "|";
        it.column = column;
        column += text_width(it.text) + 2;
    }
    // Items without a hot key never clash.
    for (MenuGroup &g : g_menu.groups)
        for (size_t i = 0; i < g.items.size(); i++)
            for (size_t j = 0; j < i; j++) {
                const MenuItem &a = g.items[i], &b = g.items[j];
                // Compares each pair within one group and ignores case. The same hot key in two
                // different groups is allowed.
                if (a.hot_key != 0 && b.hot_key != 0 && tolower(a.hot_key) == tolower(b.hot_key)) {
                    *why = "duplicate hotkey: `" + a.text + "' and `" + b.text + "'\n";
                    return -1;
                }
            }
    return 0;
}

// Works from the current key map and touches nothing else, so it can be called again after the
// bindings change without reading the menu file anew.
void menu_refresh_key_texts() {
    for (MenuGroup &g : g_menu.groups)
        for (MenuItem &it : g.items)
            if (it.type == MENU_ACTION) it.key_text = key_text_of(it.action);
}

int load_menu(const std::string &program_dir, const std::string &user_dir) {
    std::string lang = "english";
    // The environment chooses the language unless the setting asks for the English menu. An unset
    // or blank variable also leaves English.
    if (!(g_set.english_menu != 0)) {
        const char *env = getenv("VORN_LANG");
        std::string v = env != nullptr ? env : "";
        while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.pop_back();
        if (!v.empty()) lang = v;
    }
    // A language is a plain name: it must not lead the search to other directories.
    bool plain = !lang.empty();
    // A name such as ../x has characters outside letters, digits, underscore and hyphen, so no
    // path is built from it and the English fallback follows.
    for (char c : lang)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') plain = false;
    std::string file;
    // Makes at most two rounds: the chosen language, then English.
    for (;;) {
        if (plain) {
            // The order is the user directory, its nls, then the program directory and its nls, so
            // a user's own menu wins over the installed one.
            for (const std::string *dir : {&user_dir, &program_dir})
                for (const char *sub : {"", "nls"}) {
                    // Leaves only the inner loop. The outer one goes on to the next directory,
                    // where the same test stops it again.
                    if (!file.empty()) break;
                    std::string p = *dir;
                    if (*sub != '\0') path_append(&p, sub);
                    path_append(&p, lang + ".mnu");
                    if (access(p.c_str(), R_OK) == 0) file = p;
                }
        }
        if (!file.empty()) break;
        // The loop relies on fatal not returning: English is the last choice, and going on would
        // search for it again without end.
        if (lang == "english") fatal("Failed to load \"%s.mnu\".", lang.c_str());
        fprintf(stderr, "Failed to load \"%s.mnu\", trying English.\n", lang.c_str());
        lang = "english";
        plain = true;
    }
    fprintf(stderr, "loading %s......\n", file.c_str());
    std::string text;
    if (load_file(file, &text) < 0) fatal("Cannot open %s\n\n", file.c_str());
    std::string why;
    // A menu with an error ends the program instead of running with the partly filled g_menu.
    if (load_menu_text(text, &why) != 0) fatal("%s: %s", file.c_str(), why.c_str());
    return 0;
}

void menu_enable_all() {
    for (MenuGroup &g : g_menu.groups)
        for (MenuItem &it : g.items)
            if (it.type == MENU_ACTION) it.enabled = true;
}

// Changes only the items whose action is in the list; the others keep their flag, and a count of 0
// changes nothing.
void menu_set_enabled(const int *actions, int count, bool flag) {
    for (MenuGroup &g : g_menu.groups)
        for (MenuItem &it : g.items)
            if (it.type == MENU_ACTION &&
                std::find(actions, actions + count, it.action) != actions + count)
                it.enabled = flag;
}

// Sets the flag of each action item anew from the callback, so an earlier menu_set_enabled is
// overwritten and has to be repeated after this call.
void menu_prepare(bool (*available)(int action)) {
    for (MenuGroup &g : g_menu.groups)
        for (MenuItem &it : g.items)
            if (it.type == MENU_ACTION) it.enabled = available(it.action);
}

// Returns the chosen action, or -2 after Esc or when no bar is loaded. A start of 0 or more opens
// that item's pull-down at once, -1 only selects the first item, and -2 draws the bar and returns
// -1 without reading a key.
int menu_bar(int start) {
    if (g_menu.bar < 0) return -2;
    std::vector<MenuItem> &bar = g_menu.groups[g_menu.bar].items;
    int n = static_cast<int>(bar.size());
    int sel = n == 0 ? 0 : std::clamp(start, 0, n - 1);
    // Moves off a separator to the next item that can be selected.
    if (n > 0 && !selectable(bar[sel])) sel = move_selection(bar, sel, MOVE_STEP, 1);
    if (start == -2) {
        draw_bar(sel);
        video_update(0);
        return -1;
    }
    // Only the top row is kept, since pull_down saves and restores the screen under its own box.
    SavedRect *saved = video_save(0, 0, 0, video_cols() - 1);
    bool pulled = start >= 0;
    int result = 0, item = -1;
    // A resized terminal: the view is painted again at the new size beneath
    // the bar, and an open pull-down comes back where it was.
    auto repaint_beneath = [&saved]() {
        // The old area was saved at the former size and must not be restored. The view is redrawn
        // before the new save, so the save holds the view and not the bar.
        delete saved;
        g_hooks.redraw();
        saved = video_save(0, 0, 0, video_cols() - 1);
    };
    while (result == 0) {
        draw_bar(sel);
        video_update(0);
        if (!pulled) {
            int key = g_hooks.key_wait ? g_hooks.key_wait() : key_wait();
            // Makes the next pull-down start at its first selectable item.
            item = -1;
            switch (key) {
                case KEY_RESIZE:
                    repaint_beneath();
                    break;
                case KEY_LEFT:
                    sel = move_selection(bar, sel, MOVE_STEP, -1);
                    break;
                case KEY_RIGHT:
                    sel = move_selection(bar, sel, MOVE_STEP, 1);
                    break;
                case KEY_HOME:
                    sel = move_selection(bar, sel, MOVE_HOME, 0);
                    break;
                case KEY_END:
                    sel = move_selection(bar, sel, MOVE_END, 0);
                    break;
                case KEY_ESC:
                    result = -2;
                    break;
                default: {
                    int chosen = -1;
                    // Enter and Down act on the selected item, and other keys are tried as hot
                    // keys. Either way a disabled item is ignored below.
                    if (key == KEY_ENTER || key == KEY_DOWN) {
                        chosen = sel;
                    } else {
                        for (int i = 0; i < n && chosen < 0; i++)
                            if (bar[i].enabled && hot_key_matches(bar[i], key)) chosen = i;
                    }
                    if (chosen < 0 || chosen >= n || !bar[chosen].enabled) break;
                    sel = chosen;
                    if (bar[sel].type == MENU_ACTION)
                        result = bar[sel].action;
                    else if (bar[sel].type == MENU_SUBMENU)
                        pulled = true;
                    break;
                }
            }
            // Goes back through draw_bar, so the new selection is on the screen before a pull-down
            // opens under it.
            continue;
        }
        // Pull-down mode: only a sub-menu has something to pull down.
        if (n == 0 || bar[sel].type != MENU_SUBMENU) {
            // Reached when Left or Right moved from an open pull-down to a plain action, or when
            // start named one. The bar then waits for a key itself.
            pulled = false;
            continue;
        }
        int r = pull_down(g_menu.groups[bar[sel].sub].items, 1, bar[sel].column, &item);
        if (r == -5) {
            repaint_beneath();
            // Skips the reset of item below, so the same pull-down opens again with its selection
            // kept.
            continue;
        }
        item = -1;
        if (r == -3) {
            // pulled stays true, so the neighbour's pull-down opens in the next round if it has
            // one.
            sel = move_selection(bar, sel, MOVE_STEP, 1);
        } else if (r == -4) {
            sel = move_selection(bar, sel, MOVE_STEP, -1);
        } else if (r == -2) {
            // Esc closes just the pull-down; a second Esc, read by the bar, ends the menu.
            pulled = false;
        } else if (r > 0) {
            result = r;
        }
    }
    video_restore(saved);
    video_update(0);
    return result;
}

}  // namespace vorn
