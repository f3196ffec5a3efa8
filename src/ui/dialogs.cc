// The dialog box and its short forms, the input box, the multi-field form,
// the site dialog, the list chooser and the sound signals.
#include "ui/dialogs.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/core_state.h"
#include "config/colours.h"
#include "config/messages.h"
#include "ftp/site.h"
#include "toolkit/keyboard.h"
#include "toolkit/keys.h"
#include "toolkit/process.h"
#include "toolkit/screen.h"
#include "toolkit/util.h"
#include "ui/draw.h"
#include "ui/ui_private.h"

namespace vorn {

UiState g_ui;

// A source set in g_ui wins over the hook and fills *ch itself. Otherwise the character is fetched
// after the wait, because it belongs to the key just read.
int ui_key(char32_t *ch) {
    if (g_ui.key_source != nullptr) return g_ui.key_source(ch);
    // The program's one key source, so that a script of keys given to the
    // main loop also answers the windows its actions open.
    int key = g_hooks.key_wait != nullptr ? g_hooks.key_wait() : key_wait();
    *ch = key_last_char();
    return key;
}

// Every modal window pairs this with window_closed. repaint_beneath reads the count to learn
// whether another window lies beneath the one being redrawn.
void window_opened() {
    g_ui.windows_open++;
}

void window_closed() {
    // Stops at 0, so that a close without a matching open, for example after g_ui was reset,
    // cannot make the count negative.
    g_ui.windows_open = std::max(0, g_ui.windows_open - 1);
}

// Used up by the call: the old saved cells are put back, and the caller must replace its pointer
// with the returned one, which covers the given rectangle at the new screen size.
SavedRect *repaint_beneath(SavedRect *saved, int top, int left, int bottom, int right) {
    video_restore(saved);
    // Only the outermost window has the main view drawn again. With two windows open the redraw
    // could paint over the outer one, so there the restored cells are all that is used.
    if (g_ui.windows_open <= 1 && g_hooks.redraw != nullptr) g_hooks.redraw();
    return video_save(top, left, bottom, right);
}

namespace {

constexpr int kMaxButtons = 16;

// Geometry and contents of one dialog box, computed for the current screen.
struct DialogLayout {
    int top, left, bottom, right;
    std::vector<int> button_col;
};

// Computes the box from the current screen and draws all of it except the highlight. On 80 by 24
// with one text line of 30 cells and the buttons Yes and No, w is 30, the box spans rows 9 to 13
// and columns 24 to 55, the text is on row 10, the separator on 11 and the buttons on 12.
DialogLayout draw_dialog(int attr, const std::vector<std::string_view> &lines,
                         const std::vector<std::string_view> &labels) {
    const int rows = video_rows(), cols = video_cols();
    int n = static_cast<int>(lines.size());
    int w = 0;
    for (std::string_view l : lines) w = std::max(w, text_width(l));
    // The box needs four rows besides the text: two borders, the separator and the buttons. Lines
    // beyond that room are not shown, and an empty text still gets one row.
    n = std::max(1, std::min(n, rows - 4));
    int buttons_width = 0;
    for (std::string_view l : labels) buttons_width += text_width(l) + 1;
    buttons_width = std::max(0, buttons_width - 1);
    // The order of these limits matters: first wide enough for the buttons, then at least 20
    // cells, and last the screen's width less the two borders, which wins over both.
    if (w <= buttons_width + 4) w = buttons_width + 4;
    w = std::max(w, 20);
    w = std::min(w, cols - 2);

    DialogLayout d;
    d.top = (rows - n - 4) / 2;
    d.bottom = d.top + n + 3;
    d.left = (cols - w - 2) / 2;
    d.right = d.left + w + 1;
    video_clear_box(d.top, d.left, d.bottom, d.right, attr);
    draw_frame(d.top, d.left, d.bottom, d.right);
    int sep = d.bottom - 2;
    if (d.right - d.left - 1 > 0)
        video_fill_chars(message(M_HBAR), d.right - d.left - 1, sep, d.left + 1);
    video_fill_chars(message(M_LT), 1, sep, d.left);
    video_fill_chars(message(M_RT), 1, sep, d.right);
    for (int j = 0; j < n; j++) {
        put_text_cells(lines[static_cast<size_t>(j)], w, d.top + 1 + j, d.left + 1, false);
    }

    int col = d.left + 2, sum = 0;
    for (std::string_view l : labels) {
        d.button_col.push_back(col);
        col += text_width(l) + 1;
        sum += text_width(l) + 1;
    }
    // Centres the row of buttons. In the example of 30 cells with Yes and No, sum is 7 and the
    // shift is (31 - 9) / 2 = 11, which moves the buttons from columns 26 and 30 to 37 and 41.
    int shift = ((d.right - d.left) - (2 + sum)) / 2;
    for (size_t i = 0; i < labels.size(); i++) {
        d.button_col[i] += shift;
        // Labels stay inside the box on a screen too narrow for them.
        int room = d.right - d.button_col[i];
        put_text_cells(labels[i], room, d.bottom - 1, d.button_col[i], false);
    }
    return d;
}

}  // namespace

int hotkey_button(const std::vector<std::string_view> &labels, char32_t ch, int *sel) {
    auto lower = [](char32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    // Space, control codes and characters outside ASCII are no hot keys; labels are compared by
    // their first byte only.
    if (ch <= 32 || ch >= 128) return -1;
    const int count = static_cast<int>(labels.size());
    int matches = 0, first_after = -1, only = -1;
    for (int k = 1; k <= count; k++) {
        // The search starts just after the selected button and ends on that button itself. With
        // Resume, Rename, Skip and *sel 0, the key r visits 1, 2, 0, finds two matches and moves
        // *sel to 1; pressed again it goes back to 0. The key s has one match and returns 3.
        // Without labels the loop does not run, so there is no division by zero.
        int i = (*sel + k) % count;
        std::string_view l = labels[static_cast<size_t>(i)];
        if (l.empty() || lower(static_cast<unsigned char>(l[0])) != lower(ch)) continue;
        matches++;
        only = i;
        if (first_after < 0) first_after = i;
    }
    if (matches == 1) return only + 1;
    // Two buttons of the same letter ("Resume", "Rename"): the key moves between them.
    if (matches > 1) *sel = first_after;
    return -1;
}

int dialog_box(int flags, const char *text, const char *buttons) {
    // Without a screen (before the take-over, or in a driver program without a
    // terminal) nobody can answer: the answer is Esc.
    if (!g_screen.open) return 0;
    int attr = colour((flags & DLG_WARN) ? CLR_DIALOG_BOX_TEXT_WARN : CLR_DIALOG_BOX_TEXT);
    int selected_attr = colour(CLR_DIALOG_BOX_SELECTED);
    // Both vectors hold views into text and buttons, and a resize draws from them again, so the
    // two strings must stay alive until the box is closed.
    std::vector<std::string_view> lines = split_text_lines(text);
    std::vector<std::string_view> labels = split_text_lines(buttons);
    if (labels.size() > kMaxButtons) labels.resize(kMaxButtons);
    const int count = static_cast<int>(labels.size());

    window_opened();
    // Saves the whole screen, so the saved area does not depend on the box's geometry, which is
    // computed only afterwards and changes with a resize.
    SavedRect *saved = video_save(0, 0, video_rows() - 1, video_cols() - 1);
    DialogLayout d = draw_dialog(attr, lines, labels);
    // A result of -1 means that the box stays open; 0 is Esc and 1 or more is a button.
    // hotkey_button follows the same convention, so its return value can be assigned directly.
    int sel = 0, result = -1;
    while (result < 0) {
        // Recolours every button on each pass, so the one that was selected before loses its
        // highlight. Only attributes change here; the labels were drawn by draw_dialog.
        for (int i = 0; i < count; i++) {
            int room = d.right - d.button_col[static_cast<size_t>(i)];
            int cells = std::min(text_width(labels[static_cast<size_t>(i)]), room);
            if (cells > 0) {
                video_fill_attrs(i == sel ? selected_attr : attr, cells, d.bottom - 1,
                                 d.button_col[static_cast<size_t>(i)]);
            }
        }
        video_update(0);
        char32_t ch = 0;
        int key = ui_key(&ch);
        switch (key) {
            case KEY_LEFT:
                sel = sel == 0 ? count - 1 : sel - 1;
                break;
            case KEY_RIGHT:
                sel = sel == count - 1 ? 0 : sel + 1;
                break;
            case KEY_ENTER:
                result = sel + 1;
                break;
            case KEY_ESC:
                result = 0;
                break;
            case KEY_RESIZE:
                // The saved cells belong to the old size: the screen beneath is
                // made again and the box drawn for the new size.
                saved = repaint_beneath(saved, 0, 0, video_rows() - 1, video_cols() - 1);
                d = draw_dialog(attr, lines, labels);
                break;
            default:
                // Codes from 33 to 127 are used as the character itself; for other keys the
                // character delivered by ui_key is tried. When several labels share the letter,
                // sel moves and the loop goes on.
                result = hotkey_button(labels, key > 32 && key < 128 ? char32_t(key) : ch, &sel);
                break;
        }
    }
    video_restore(saved);
    video_update(0);
    window_closed();
    return result;
}

int dialog_box_fmt(int flags, const char *format, const char *buttons, ...) {
    va_list ap;
    va_start(ap, buttons);
    std::string text = vformat(format, ap);
    va_end(ap);
    return dialog_box(flags, text.c_str(), buttons);
}

static int message_box_v(int flags, const char *format, va_list ap) {
    std::string text = vformat(format, ap);
    std::string buttons = message(M_OK);
    if (flags & DLG_QUESTION) buttons = std::string(message(M_YES)) + "\n" + message(M_NO);
    int rc = dialog_box(flags, text.c_str(), buttons.c_str());
    // No is the second button and becomes 0, the same answer as Esc, so callers can test the
    // result as a plain yes or no.
    return rc == 2 ? 0 : rc;
}

int message_box(int flags, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    int rc = message_box_v(flags, format, ap);
    va_end(ap);
    return rc;
}

int ask_unless_unattended(int unattended_answer, const char *format, ...) {
    // Returns before the arguments are read or a window is opened, so an unattended run never
    // waits here.
    if (g_core.unattended) return unattended_answer;
    va_list ap;
    va_start(ap, format);
    int rc = message_box_v(DLG_QUESTION, format, ap);
    va_end(ap);
    return rc;
}

void fatal_error(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    std::string text = vformat(format, ap);
    va_end(ap);
    if (g_screen.open) {
        message_box(DLG_WARN | DLG_INFO, "%s", text.c_str());
        // The terminal goes back to the shell first, so that the message stays
        // readable after the program has ended.
        g_hooks.give_back();
    }
    // From here on the console counts as closed, which several functions of the console port test
    // before they draw or read keys.
    g_core.console_open = false;
    fprintf(stderr, "%s\n", text.c_str());
    vorn_exit(1);
}

namespace {

// The input box: a frame three rows high near the bottom, the prompt on its
// top border and the field inside.
struct InputBox {
    const char *prompt;
    // Null until the first drawing; draw_input_box tells by it whether to save the cells beneath
    // or to make them again after a resize.
    SavedRect *saved = nullptr;
};

// Draws the box and reports where the field goes. On 80 by 24 the frame covers rows 18 to 20 and
// columns 4 to 76; the field is on row 19, from column 6 to 74, which is 69 cells and leaves one
// free before the border.
void draw_input_box(InputBox *box, int *row, int *col, int *width) {
    const int rows = video_rows(), cols = video_cols();
    int top = rows - 6, bottom = rows - 4, left = 4, right = cols - 4;
    box->saved = box->saved == nullptr ? video_save(top, left, bottom, right)
                                       : repaint_beneath(box->saved, top, left, bottom, right);
    video_clear_box(top, left, bottom, right, colour(CLR_DIALOG_BOX_TEXT));
    draw_frame(top, left, bottom, right);
    put_text_cells(box->prompt, right - 6, top, 6, false);
    *row = rows - 5;
    *col = 6;
    *width = std::max(1, cols - 11);
}

}  // namespace

int input_line(const char *prompt, char *buffer, int size, int flags) {
    if (!g_screen.open) return EDIT_CANCEL;
    window_opened();
    InputBox box{prompt};
    int row, col, width;
    draw_input_box(&box, &row, &col, &width);
    EditPlace place;
    // The editor gets the box through this pointer, so that the layout function can draw it again
    // for a new screen size and hand back the new position. The box must therefore outlive the
    // edit.
    place.context = &box;
    place.layout = [](void *context, int *r, int *c, int *w) {
        draw_input_box(static_cast<InputBox *>(context), r, c, w);
    };
    int rc = edit_line_placed(buffer, size, width, colour(CLR_DIALOG_BOX_ENTRYFIELD), row, col,
                              flags, place);
    // Must read the pointer from the box: the layout function may have replaced it during the
    // edit, and the first one is then used up.
    video_restore(box.saved);
    video_update(0);
    window_closed();
    return rc;
}

namespace {

// The text the editor starts with. The yes and no written here are the words that store_field
// accepts back.
std::string field_text(const Field &f) {
    if (f.type == FIELD_INT) return std::to_string(f.number);
    if (f.type == FIELD_YESNO) return f.number ? "yes" : "no";
    return f.text;
}

std::string field_shown(const Field &f) {
    if (!(f.flags & EDIT_HIDDEN)) return field_text(f);
    // A hidden number or yes/no value shows a single star, so its length does not show either.
    if (f.type != FIELD_STRING) return "*";
    std::string stars;
    size_t pos = 0;
    while (pos < f.text.size()) {
        // Steps by character, not by byte, so a two-byte letter gives one star.
        utf8_next(f.text, &pos);
        stars += '*';
    }
    return stars;
}

// " YES " -> 1, "no" -> 0; anything else keeps the old value.
void store_field(Field *f, const char *text) {
    if (f->type == FIELD_STRING) {
        f->text = text;
    } else if (f->type == FIELD_INT) {
        // strtol reports a number out of range only through errno and leaves it alone on success,
        // so an old error must be cleared first.
        errno = 0;
        long v = strtol(text, nullptr, 10);
        // Where long has 64 bits, a number too big for the field passes strtol without an error,
        // hence the two comparisons. Out of range becomes 0, and so does text that does not start
        // with a number; "21x" gives 21.
        if (errno != 0 || v > INT32_MAX || v < INT32_MIN) v = 0;
        f->number = static_cast<int32_t>(v);
    } else {
        std::string t = text;
        trim_set(&t, " \t");
        lower_string(&t);
        if (t == "yes") f->number = 1;
        if (t == "no") f->number = 0;
    }
}

}  // namespace

namespace {

// The multi-field form: its geometry for the current screen, and the cells it
// covers.
struct Form {
    int count;
    Field *fields;
    // cur is the field being edited. It lives here, not in edit_fields alone, because the layout
    // function needs it to find the right row after a resize.
    int label_w = 0, value_col = 0, value_w = 0, top = 0, bottom = 0, cur = 0;
    SavedRect *saved = nullptr;
};

void show_field(const Form &form, int i) {
    const int entry = colour(CLR_DIALOG_BOX_ENTRYFIELD);
    video_fill_attrs(entry, form.value_w, form.top + 1 + i, form.value_col);
    // Padded to the full width, so that a value shorter than the one shown before leaves nothing
    // of it behind.
    put_text_cells(field_shown(form.fields[i]), form.value_w, form.top + 1 + i, form.value_col,
                   true);
}

// Lays the form out for the current screen and draws it with every value.
void draw_form(Form *form) {
    // With 80 by 24 cells, seven fields and a widest label of 12, the values start at column 19
    // and take 56 cells, up to column 74 just inside the right border at 75. The frame covers rows
    // 12 to 20, with one field on each of rows 13 to 19.
    const int rows = video_rows(), cols = video_cols();
    form->label_w = 0;
    for (int i = 0; i < form->count; i++)
        form->label_w = std::max(form->label_w, text_width(form->fields[i].label));
    // On a narrow screen the labels give up half the room, so that the values
    // stay inside the frame.
    form->label_w = std::min(form->label_w, std::max(1, (cols - 12) / 2));
    form->value_col = form->label_w + 7;
    form->value_w = std::max(1, cols - form->label_w - 12);
    // When there are more fields than the screen has room for, the box starts at row 0 instead of
    // a negative row.
    form->top = std::max(0, rows - 4 - form->count - 1);
    form->bottom = form->top + form->count + 1;
    form->saved = form->saved == nullptr ? video_save(0, 0, rows - 1, cols - 1)
                                         : repaint_beneath(form->saved, 0, 0, rows - 1, cols - 1);
    video_clear_box(form->top, 4, form->bottom, cols - 5, colour(CLR_DIALOG_BOX_TEXT));
    draw_frame(form->top, 4, form->bottom, cols - 5);
    put_text_cells(message(M_USETAB2), cols - 11, form->bottom, 6, false);
    for (int i = 0; i < form->count; i++) {
        put_text_cells(form->fields[i].label, form->label_w, form->top + 1 + i, 6, false);
        show_field(*form, i);
    }
}

}  // namespace

// Each round copies one value into a byte buffer, lets the editor change it, stores it back and
// moves on. Any result other than next or previous closes the form and is returned as it is.
int edit_fields(int count, Field *fields) {
    if (count <= 0 || !g_screen.open) return EDIT_CANCEL;
    window_opened();
    Form form{count, fields};
    draw_form(&form);
    EditPlace place;
    place.context = &form;
    // After a resize the value being edited is drawn by the editor itself.
    place.layout = [](void *context, int *row, int *col, int *width) {
        Form *f = static_cast<Form *>(context);
        draw_form(f);
        *row = f->top + 1 + f->cur;
        *col = f->value_col;
        *width = f->value_w;
    };
    for (;;) {
        Field *f = &fields[form.cur];
        std::string text = field_text(*f);
        // Room for the whole value, so that passing through a field never cuts it.
        size_t size = std::max<size_t>(static_cast<size_t>(std::max(f->size, 2)), text.size() + 1);
        std::vector<char> buf(size, '\0');
        // The buffer starts as all zeros and at most size - 1 bytes are copied, so the text is
        // always terminated.
        memcpy(buf.data(), text.data(), std::min(text.size(), size - 1));
        int rc = edit_line_placed(buf.data(), static_cast<int>(size), form.value_w,
                                  colour(CLR_DIALOG_BOX_ENTRYFIELD), form.top + 1 + form.cur,
                                  form.value_col, f->flags | EDIT_TAB | EDIT_UPDOWN, place);
        // Stored whatever the editor returned, even on cancel. That is why edit_site works on
        // copies and leaves the site alone unless the result is EDIT_OK.
        store_field(f, buf.data());
        // Shows the value as it was understood, not as it was typed: 007 becomes 7, and YES
        // becomes yes.
        show_field(form, form.cur);
        if (rc == EDIT_NEXT) {
            form.cur = (form.cur + 1) % count;
        } else if (rc == EDIT_PREV) {
            // Adding count first keeps the remainder from going negative: from field 0 of 7 this
            // gives 6, so the form wraps at both ends.
            form.cur = (form.cur + count - 1) % count;
        } else {
            video_restore(form.saved);
            video_update(0);
            window_closed();
            return rc;
        }
    }
}

// Flags 5 give the letters f and r. The next call overwrites the static buffer, so a caller that
// keeps the text must copy it, as edit_site does.
const char *letters_from_flags(int flags) {
    static char letters[8];
    size_t n = 0;
    for (const SiteFlagDef &d : kSiteFlags) {
        if (flags & d.bit) letters[n++] = d.letter;
    }
    letters[n] = '\0';
    return letters;
}

int flags_from_letters(const char *text) {
    int flags = 0;
    for (const SiteFlagDef &d : kSiteFlags) {
        // Order and repeats of the letters do not matter and letters that are not in the table are
        // ignored, but capitals do not count: F sets nothing.
        if (strchr(text, d.letter) != nullptr) flags |= d.bit;
    }
    return flags;
}

int edit_site(Site *site) {
    // The index ties each field to its label, its size and the write-back below, so a new field
    // must be added at the same position in all of them.
    Field f[7];
    const int labels[7] = {M_SITE_EDIT1, M_SITE_EDIT2, M_SITE_EDIT3, M_SITE_EDIT4,
                           M_SITE_EDIT5, M_SITE_EDIT6, M_EDIT3};
    for (int i = 0; i < 7; i++) f[i].label = message(labels[i]);
    f[0].text = site->hostname;
    // The editing room is the size of the site's own array, zero included, so a value typed here
    // fits when it is written back.
    f[0].size = sizeof site->hostname;
    f[1].text = site->userid;
    f[1].size = sizeof site->userid;
    f[2].text = site->password;
    f[2].size = sizeof site->password;
    f[2].flags = EDIT_HIDDEN;
    f[3].type = FIELD_INT;
    f[3].number = site->port;
    f[4].text = site->pathname;
    f[4].size = sizeof site->pathname;
    f[5].text = letters_from_flags(site->flags);
    f[5].size = 32;
    f[6].text = site->description;
    f[6].size = sizeof site->description;

    int rc = edit_fields(7, f);
    if (rc != EDIT_OK) return rc;
    // Must come before the host name is stored; after that the two would be equal and the address
    // of the old host would stay.
    if (f[0].text != site->hostname) site->addr = NetAddr{};
    set_field(site->hostname, f[0].text);
    set_field(site->userid, f[1].text);
    set_field(site->password, f[2].text);
    site->port = f[3].number;
    set_field(site->pathname, f[4].text);
    site->flags = flags_from_letters(f[5].text.c_str());
    set_field(site->description, f[6].text);
    return rc;
}

int choose_from_list(const char *title, const void *items, int count, ListPainter painter) {
    if (!g_screen.open) return -1;
    const int rows = video_rows(), cols = video_cols();
    window_opened();
    SavedRect *saved = video_save(2, 4, rows - 2, cols - 5);
    const int attr = colour(CLR_BOOKMARK_BACKGROUND);
    // The open state is -2, since -1 is already the answer for Esc and for Enter on an empty list.
    int cursor = 0, top = 0, offset = 0, result = -2;
    while (result == -2) {
        const int r = video_rows(), c = video_cols();
        // Items fill rows 3 to r - 3, which makes r - 5 of them: 19 on a screen of 24 rows.
        // Computed on each pass, so it follows a resize.
        const int page = std::max(1, r - 5);
        video_clear_box(2, 4, r - 2, c - 5, attr);
        draw_frame(2, 4, r - 2, c - 5);
        put_text_cells(title, c - 10, 2, 5, false);
        for (int row = 3; row <= r - 3; row++) {
            int item = top + row - 3;
            // Rows past the last item stay blank from the clearing above. The width c - 10,
            // starting at column 5, ends just before the right border.
            if (item < count) painter(items, item, c - 10, offset, item == cursor, row, 5);
        }
        video_update(0);
        char32_t ch = 0;
        int key = ui_key(&ch);
        // The two characters stand in for the control keys and move the text sideways by ten
        // cells.
        if (key == '<') key = KEY_CTRL_LEFT;
        if (key == '>') key = KEY_CTRL_RIGHT;
        switch (key) {
            case KEY_UP:
                cursor = std::max(0, cursor - 1);
                top = std::min(top, cursor);
                break;
            case KEY_DOWN:
                cursor = std::max(0, std::min(count - 1, cursor + 1));
                // The list scrolls only when the cursor leaves the page: with 19 rows and top 0,
                // cursor 18 to 19 makes top 1, while cursor 10 to 11 leaves it at 0.
                top = std::max(top, std::min(top + 1, cursor - page + 1));
                break;
            case KEY_PGUP:
                // Moves by one row less than a page, so that one known line stays in sight: with
                // 19 rows, cursor 40 goes to 22.
                cursor = std::max(0, cursor + 1 - page);
                top = std::min(top, cursor);
                break;
            case KEY_PGDN:
                cursor = std::max(0, std::min(count - 1, cursor + page - 1));
                // With 50 items and 19 rows, the first press takes the cursor from 0 to 18 and
                // leaves top at 0; the second goes to 36 with top 18, so the former last line
                // becomes the first. The limit count - page, here 31, keeps this key from
                // scrolling past the last full page.
                top = std::max(top, std::min(count - page, cursor - page + 1));
                break;
            case KEY_HOME:
                cursor = top = offset = 0;
                break;
            case KEY_END:
                cursor = std::max(0, count - 1);
                top = std::max(0, count - page);
                offset = 0;
                break;
            case KEY_LEFT:
                offset = std::max(0, offset - 1);
                break;
            case KEY_RIGHT:
                offset++;
                break;
            case KEY_CTRL_LEFT:
                offset = std::max(0, offset - 10);
                break;
            case KEY_CTRL_RIGHT:
                offset += 10;
                break;
            case KEY_ENTER:
                // An empty list has nothing to choose.
                result = count > 0 ? cursor : -1;
                break;
            case KEY_ESC:
                result = -1;
                break;
            case KEY_RESIZE:
                // Only the cells beneath are handled here; the next pass of the loop draws the
                // list in the new size.
                saved = repaint_beneath(saved, 2, 4, video_rows() - 2, video_cols() - 5);
                break;
            default:
                break;
        }
        top = std::max(0, top);
    }
    video_restore(saved);
    video_update(0);
    window_closed();
    return result;
}

namespace {

struct Tone {
    int hz, ms;
};
struct Signal {
    // How many of the four tones are played; the unused ones are zero and are never reached.
    int count;
    Tone tones[4];
};
const Signal kSignals[4] = {
    {2, {{700, 100}, {800, 100}}},
    {4, {{200, 50}, {400, 50}, {600, 50}, {800, 50}}},
    {4, {{800, 30}, {600, 30}, {400, 30}, {200, 30}}},
    {1, {{3000, 200}}},
};

}  // namespace

void sound_signal(int kind) {
    // Checked before the table is indexed, because kinds count from 1: kind 1 is entry 0, a tone
    // of 700 and then one of 800, each lasting 100 ms.
    if (kind < 1 || kind > 4) return;
    const Signal &s = kSignals[kind - 1];
    for (int i = 0; i < s.count; i++) play_tone(s.tones[i].hz, s.tones[i].ms);
}

}  // namespace vorn
