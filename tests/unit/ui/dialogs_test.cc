// Dialog boxes, the multi-field form, the site dialog, the site-flag letters
// and the list chooser, driven by scripted keys on the in-memory screen.
#include "ui/dialogs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "core/seams.h"
#include "ftp/site.h"
#include "ui/draw.h"
#include "ui/help.h"
#include "ui/viewer.h"
#include "ui_fixture.h"

namespace vorn {
namespace {

using DialogTest = UiTest;

// Exercises modal dialogs without a user: a test queues keys and check callbacks first, then calls
// the dialog, which works through that queue while its window is up. Queue order is therefore the
// order of events, and a check placed between two keys sees the screen as the first key left it.
// Return codes and edited buffers are compared once the call is back, in several tests together
// with a snapshot of the screen's characters and attributes that shows whether the window put back
// what it covered. The queue and the screen are shared state, so a step left over would reach the
// next dialog a test opens.
Site sample_site();
// The list chooser passes its items through as an untyped pointer and paint_name casts it back to
// this type, so a call that uses paint_name must hand over the address of a Painted.
struct Painted {
    std::vector<std::string> names;
};
void paint_name(const void *items, int index, int width, int offset, bool highlighted, int row,
                int col);

TEST_F(DialogTest, MessageBoxAnswers) {
    struct Case {
        std::vector<int> keys;
        int flags;
        int result;
    };
    // Esc gives 0 even in a DLG_INFO box, where Enter gives 1, so 0 covers both an explicit No and
    // a box that was dismissed.
    const Case kCases[] = {
        {{KEY_ENTER}, DLG_QUESTION, 1},
        {{KEY_RIGHT, KEY_ENTER}, DLG_QUESTION, 0},  // No
        {{KEY_ESC}, DLG_QUESTION, 0},
        {{KEY_RIGHT, KEY_RIGHT, KEY_ENTER}, DLG_QUESTION, 1},  // wraps back to Yes
        {{KEY_F1, 'x', KEY_ENTER}, DLG_QUESTION, 1},           // other keys are ignored
        {{KEY_RIGHT, 'y'}, DLG_QUESTION, 1},                   // the hot keys of Yes and No
        {{'N'}, DLG_QUESTION, 0},
        {{KEY_ENTER}, DLG_INFO, 1},
        {{KEY_ESC}, DLG_WARN | DLG_INFO, 0},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " keys " << c.keys.size());
        for (int k : c.keys) keys({k});
        EXPECT_EQ(message_box(c.flags, "%s?", "Really"), c.result);
    }
}

TEST_F(DialogTest, ButtonsWrapAndHighlight) {
    // Left on the first button goes to the last.
    keys({KEY_LEFT});
    // Queued between Left and Enter, so it runs after the highlight has wrapped to Cancel and
    // before the box closes.
    check([] {
        // The highlighted button carries the selected colour.
        int row = -1, col = -1;
        for (int r = 0; r < g_screen.rows && row < 0; r++) {
            size_t at = row_text(r).find("Cancel");
            if (at != std::string::npos) row = r, col = static_cast<int>(at);
        }
        // ASSERT leaves only this callback, not the test, but that is enough to keep attr_at from
        // being called with row and column -1.
        ASSERT_GE(row, 0);
        EXPECT_EQ(attr_at(row, col), colour(CLR_DIALOG_BOX_SELECTED));
    });
    keys({KEY_ENTER});
    EXPECT_EQ(dialog_box(0, "Replace it?", "Yes\nNo\nCancel"), 3);
    // Results count buttons from 1. Three Rights on three buttons go 1, 2, 3 and back to 1.
    keys({KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_ENTER});
    EXPECT_EQ(dialog_box(0, "Replace it?", "Yes\nNo\nCancel"), 1);
}

TEST_F(DialogTest, FirstLettersAreHotKeys) {
    struct Case {
        std::vector<int> keys;
        const char *buttons;
        int rc;
    };
    // A letter that belongs to one button chooses it at once, in either case, with no Enter. A
    // shared letter moves on from the current button: with Resume 1 highlighted, the first r goes
    // to Rename 3 and the second wraps to Resume 1, while s goes to Skip 4 and then Stop 5.
    const Case kCases[] = {
        {{'n'}, "Yes\nNo\nCancel", 2},
        {{'Y'}, "Yes\nNo\nCancel", 1},
        {{'x', '7', 'c'}, "Yes\nNo\nCancel", 3},  // letters of no button do nothing
        // A letter two buttons share moves between them; Enter chooses.
        {{'r', KEY_ENTER}, "Resume\nOverwrite\nRename\nSkip\nStop", 3},
        {{'r', 'r', KEY_ENTER}, "Resume\nOverwrite\nRename\nSkip\nStop", 1},
        {{'s', 's', KEY_ENTER}, "Resume\nOverwrite\nRename\nSkip\nStop", 5},
        {{'o'}, "Resume\nOverwrite\nRename\nSkip\nStop", 2},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.buttons);
        for (int k : c.keys) g_script.push_back({k, 0, nullptr});
        EXPECT_EQ(dialog_box(0, "Replace it?", c.buttons), c.rc);
    }
}

TEST_F(DialogTest, BoxesDrawInsideAndRestoreTheScreenExactly) {
    struct Size {
        int rows, cols;
    };
    for (Size s : {Size{24, 80}, Size{10, 30}, Size{8, 20}}) {
        SCOPED_TRACE(testing::Message() << s.rows << "x" << s.cols);
        open_screen(s.rows, s.cols);
        // The pattern gives the covered cells recognisable contents; on a blank screen a window
        // that merely erased itself could pass for one that restored it.
        paint_pattern();
        std::vector<char32_t> chars = g_screen.chars;
        std::vector<uint8_t> attrs = g_screen.attrs;
        // 300 characters are more than the 160 cells of the 8 x 20 screen, so there the box has to
        // cut the text whichever way it lays it out.
        std::string long_text(300, 'x');
        check([&] {
            // The box is there and its frame is on the screen.
            int corners = 0;
            // Counting the top-left corner character finds the frame wherever the box was placed.
            // This relies on the painted pattern not containing that character.
            for (char32_t ch : g_screen.chars) corners += ch == message_char(M_LU);
            EXPECT_EQ(corners, 1);
        });
        keys({KEY_RIGHT, KEY_ENTER});
        EXPECT_EQ(dialog_box(DLG_WARN, (long_text + "\nsecond\nthird").c_str(), "Yes\nNo"), 2);
        EXPECT_EQ(g_screen.chars, chars);
        EXPECT_EQ(g_screen.attrs, attrs);

        char buf[64] = "proposal";
        // End comes first because a character typed as the first key would replace the proposal
        // instead of extending it.
        keys({KEY_END, 'x', KEY_ENTER});
        EXPECT_EQ(input_line("Name:", buf, sizeof buf, 0), EDIT_OK);
        EXPECT_STREQ(buf, "proposalx");
        EXPECT_EQ(g_screen.chars, chars);
        EXPECT_EQ(g_screen.attrs, attrs);
    }
}

TEST_F(DialogTest, EveryWindowGivesATinyScreenBack) {
    Painted p{{"one", "two", "three"}};
    std::vector<std::string_view> lines(40, "a line of text that is longer than the screen");
    struct Size {
        int rows, cols;
    };
    for (Size sz : {Size{8, 20}, Size{10, 30}, Size{5, 12}}) {
        SCOPED_TRACE(testing::Message() << sz.rows << "x" << sz.cols);
        open_screen(sz.rows, sz.cols);
        paint_pattern();
        std::vector<char32_t> chars = g_screen.chars;
        std::vector<uint8_t> attrs = g_screen.attrs;
        Site s = sample_site();
        keys({KEY_TAB, KEY_TAB, KEY_F1, KEY_END, KEY_ESC, KEY_ESC});
        EXPECT_EQ(edit_site(&s), EDIT_CANCEL);
        keys({KEY_END, KEY_DOWN, KEY_ESC});
        EXPECT_EQ(choose_from_list("A title wider than the screen", &p, 3, paint_name), -1);
        // 'F' - '@' is 70 - 64 = 6, the code a terminal sends for Ctrl-F.
        keys({KEY_END, '>', 'F' - '@', 'x', KEY_ENTER, KEY_ESC});
        view_lines(lines.data(), static_cast<int>(lines.size()), "title");
        keys({KEY_PGDN, KEY_ESC});
        help_window(lines);
        // One comparison covers all four windows above: they open one after another over the same
        // pattern, so damage left by an earlier one would normally still show here.
        EXPECT_EQ(g_screen.chars, chars);
        EXPECT_EQ(g_screen.attrs, attrs);
        // Has to follow the comparison, since it leaves its box on the screen. The next round
        // opens a new screen and takes its own snapshot.
        message_window("%s", "a note\nof two lines");  // stays: it is not modal
    }
}

TEST_F(DialogTest, AskUnlessUnattendedAsksNothingInUnattendedMode) {
    g_core.unattended = true;
    // The first argument is the answer handed back when nobody can be asked. No keys are queued
    // for these two calls, so a box that opened would have nothing to read.
    EXPECT_EQ(ask_unless_unattended(1, "%s", "Overwrite?"), 1);
    EXPECT_EQ(ask_unless_unattended(0, "%s", "Overwrite?"), 0);
    g_core.unattended = false;
    keys({KEY_RIGHT, KEY_ENTER});
    // The default is 1 but the user picks No, so the 0 shows that a real answer takes precedence
    // over the default.
    EXPECT_EQ(ask_unless_unattended(1, "%s", "Overwrite?"), 0);
}

TEST_F(DialogTest, FatalErrorShowsTheBoxThenGivesTheTerminalBack) {
    keys({KEY_ENTER});
    // The death test runs the statement in a child process and matches the pattern against its
    // stderr, so the formatted message must be written there as well as shown in the box, and the
    // exit status must be 1.
    EXPECT_EXIT({ fatal_error("inconsistent state %d", 7); }, testing::ExitedWithCode(1),
                "inconsistent state 7");
    // The box and its key ran in the child process.
    g_script.clear();
}

TEST_F(DialogTest, WithoutAScreenNothingWaitsForAKey) {
    video_close();
    // Cleared after the close, so that whatever closing the screen writes is not counted and the
    // final check sees only output from the calls below.
    capture_.clear();
    char buf[16] = "kept";
    Site s = {};
    // With no screen the question is answered as No, so a caller asking before a deletion does not
    // go ahead.
    EXPECT_EQ(message_box(DLG_QUESTION, "%s", "Delete?"), 0);
    EXPECT_EQ(input_line("Name", buf, sizeof buf, 0), EDIT_CANCEL);
    EXPECT_STREQ(buf, "kept");
    EXPECT_EQ(edit_site(&s), EDIT_CANCEL);
    message_window("%s", "Connecting");
    EXPECT_EQ(capture_, "");
}

TEST(SiteFlags, LettersRoundTrip) {
    struct Case {
        int flags;
        const char *letters;
    };
    // The bits are f = 1, p = 2 and r = 4, and letters come out in that order: 5 = 1 + 4 gives
    // "fr". Reading accepts them in any order, as "r x f" below shows.
    const Case kCases[] = {{0, ""}, {1, "f"}, {2, "p"}, {4, "r"}, {5, "fr"}, {7, "fpr"}};
    for (const Case &c : kCases) {
        EXPECT_STREQ(letters_from_flags(c.flags), c.letters);
        EXPECT_EQ(flags_from_letters(c.letters), c.flags);
    }
    EXPECT_EQ(flags_from_letters("r x f"), 5);  // other characters are ignored
    EXPECT_EQ(flags_from_letters("FPR"), 0);    // lower case only
}

// The view beneath the windows, painted for the screen's size of the moment.
int g_view_paints = 0;
// The text carries the screen height, so a row left from before a resize differs from a fresh one:
// row 3 starts "r3/24 " at first and "r3/12 " afterwards. At 40 columns, seven copies of the
// six-character cell make 42, cut to 40.
std::string view_row(int r) {
    char cell[32];
    snprintf(cell, sizeof cell, "r%d/%d ", r, video_rows());
    std::string line;
    while (static_cast<int>(line.size()) < video_cols()) line += cell;
    return line.substr(0, static_cast<size_t>(video_cols()));
}
void paint_view() {
    g_view_paints++;
    for (int r = 0; r < video_rows(); r++) video_put_text_attr(view_row(r), r, 0, 0x07);
}
// The terminal shrinks to 12 x 40 and the window is told.
void resize_step() {
    // The resize is a callback in the queue, so the size changes while the window is open and
    // waiting, not when this function is called.
    g_script.push_back({KEY_RESIZE, 0, [] { video_resize(12, 40); }});
}

// A resize under an open window: the outermost window has the view painted
// again at the new size and draws itself there; one inside another leaves the
// view alone. When the window closes the new view is all there is, and typing
// carries on where it was.
TEST_F(DialogTest, WindowsFollowAResize) {
    // The hooks are global and are put back by hand on the last line. A failing ASSERT in this
    // body would return before that, so the checks here use EXPECT.
    CoreHooks saved_hooks = g_hooks;
    g_hooks.redraw = paint_view;
    Painted p{{"one", "two"}};
    std::vector<std::string_view> help(30, "help text");
    struct Case {
        const char *name;
        std::function<void()> run;
        // How often the redraw hook must run during the case; the direct paint_view call in the
        // loop is not included.
        int paints;
    };
    const Case kCases[] = {
        {"message box",
         [] {
             resize_step();
             check([] { EXPECT_NE(row_text(4).find("Note"), std::string::npos); });
             keys({KEY_ENTER});
             EXPECT_EQ(message_box(0, "Note"), 1);
         },
         1},
        {"input line: field moves, first-key rule spent stays spent",
         [] {
             char buf[64] = "abc";
             // This q uses up the first-key rule and replaces "abc". If the resize started the
             // editor afresh, the r after it would replace the q and the result would be "r"
             // instead of "qr".
             type("q");
             resize_step();
             type("r");
             check([] { EXPECT_EQ(row_cells(7, 6, 2), "qr"); });  // the field's new row
             keys({KEY_ENTER});
             EXPECT_EQ(input_line("Prompt", buf, sizeof buf, 0), EDIT_OK);
             EXPECT_STREQ(buf, "qr");
         },
         1},
        {"form",
         [] {
             Field f[2];
             f[0].label = "Host";
             f[1].label = "Port";
             f[1].type = FIELD_INT;
             f[1].number = 21;
             // Half of the host is typed before the resize and half after it, so "hx" shows that
             // text not yet accepted by Enter survives the redraw.
             type("h");
             resize_step();
             type("x");
             check([] {
                 EXPECT_NE(row_text(6).find("Host"), std::string::npos);
                 EXPECT_NE(row_text(6).find("hx"), std::string::npos);
                 EXPECT_NE(row_text(7).find("21"), std::string::npos);
             });
             keys({KEY_ENTER});
             EXPECT_EQ(edit_fields(2, f), EDIT_OK);
             EXPECT_EQ(f[0].text, "hx");
         },
         1},
        {"list chooser",
         [&p] {
             resize_step();
             keys({KEY_DOWN, KEY_ENTER});
             EXPECT_EQ(choose_from_list("Title", &p, 2, paint_name), 1);
         },
         1},
        {"a box inside the help",
         [&help] {
             // The callback opens a box while the help waits for a key, and both read the same
             // queue. The inner box takes the first resize and Enter; the help then gets the
             // second resize and Esc. Only the help's resize repaints the view, hence one paint.
             check([] { EXPECT_EQ(message_box(0, "Inner"), 1); });
             resize_step();  // the inner box's
             keys({KEY_ENTER});
             resize_step();  // the help's own
             keys({KEY_ESC});
             help_window(help);
         },
         1},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        // The case before left the screen at 12 x 40, so each one starts again from 24 x 80.
        open_screen(24, 80);
        paint_view();
        // Reset after the direct paint above, so that only calls through the hook are counted.
        g_view_paints = 0;
        c.run();
        EXPECT_EQ(g_view_paints, c.paints);
        EXPECT_EQ(g_ui.windows_open, 0);
        // video_rows() and view_row() both use the size after the resize, so leftovers of the
        // window or of the old view fail here.
        for (int r = 0; r < video_rows(); r++) EXPECT_EQ(row_text(r), view_row(r)) << r;
    }
    g_hooks = saved_hooks;
}

TEST_F(DialogTest, FieldValuesAreParsedByType) {
    Field f[3];
    f[0].label = "Port";
    f[0].type = FIELD_INT;
    f[0].number = 21;
    f[1].label = "Passive";
    f[1].type = FIELD_YESNO;
    f[2].label = "Retry";
    f[2].type = FIELD_YESNO;
    // Starts at 1 so that a value left alone can be told from one that was parsed as no.
    f[2].number = 1;
    keys({KEY_BACKSPACE});
    type("abc");
    keys({KEY_TAB});
    // Blanks around the word and its case do not matter: this is read as yes.
    type("  YES ");
    keys({KEY_DOWN});
    type("maybe");
    keys({KEY_ENTER});
    EXPECT_EQ(edit_fields(3, f), EDIT_OK);
    EXPECT_EQ(f[0].number, 0);  // not a number
    EXPECT_EQ(f[1].number, 1);
    EXPECT_EQ(f[2].number, 1);  // neither yes nor no: unchanged
}

// On a narrow screen the labels are cut so that the values stay inside the frame.
TEST_F(DialogTest, NarrowFormKeepsValuesInsideTheFrame) {
    open_screen(10, 20);
    // Between the borders lie columns 5 to 14, ten cells. The nine characters of "Host name" would
    // leave one cell for the value if the label were not cut.
    Field f[2];
    f[0].label = "Host name";
    f[0].text = "abcdefgh";
    f[1].label = "Port";
    f[1].type = FIELD_INT;
    f[1].number = 21;
    check([] {
        // The frame spans columns 4 to 15, the fields rows 4 and 5.
        for (int r : {4, 5}) {
            // Compared with the left border instead of a fixed character, so the check does not
            // depend on how the frame is drawn.
            EXPECT_EQ(row_cells(r, 15, 1), row_cells(r, 4, 1)) << r;  // the right border
            EXPECT_EQ(row_cells(r, 16, 4), "    ") << r;
        }
        EXPECT_NE(row_text(4).find("abcd"), std::string::npos);
        EXPECT_NE(row_text(5).find("21"), std::string::npos);
    });
    keys({KEY_ESC});
    EXPECT_EQ(edit_fields(2, f), EDIT_CANCEL);
}

TEST_F(DialogTest, TabbingThroughKeepsLongValues) {
    Field f[2];
    f[0].label = "Path";
    // 1023 bytes plus the terminator fill the size of 1024 exactly, so moving out of the field and
    // back must not lose even one byte.
    f[0].text = "/" + std::string(1022, 'p');
    f[0].size = 1024;
    f[1].label = "Other";
    keys({KEY_TAB, KEY_SHIFT_TAB, KEY_UP, KEY_ENTER});
    EXPECT_EQ(edit_fields(2, f), EDIT_OK);
    EXPECT_EQ(f[0].text.size(), 1023u);
}

Site sample_site() {
    Site s;
    // Runs before the assignments, which then replace its defaults for the members the tests look
    // at.
    init_site(&s);
    set_field(s.hostname, "ftp.example.org");
    set_field(s.userid, "joe");
    set_field(s.password, "s3cret");
    // 5 + 900 = 905 characters, the length the site dialog test expects to get back.
    set_field(s.pathname, "/pub/" + std::string(900, 'd'));
    set_field(s.description, "Example");
    s.port = 2121;
    s.flags = 2;
    parse_numeric_addr("127.0.0.1", &s.addr);
    return s;
}

TEST_F(DialogTest, SiteDialogKeepsPasswordAndClearsAddressOnNewHost) {
    Site s = sample_site();
    s.tls = SITE_TLS_EXPLICIT;  // the bookmark's scheme, which the dialog does not show
    // Through every field with Tab, the password field left as it was.
    check([] {
        // Searches the whole screen, so the password may not appear in clear anywhere. Six stars
        // match the six characters of "s3cret".
        bool stars = false, clear = false;
        for (int r = 0; r < g_screen.rows; r++) {
            stars |= row_text(r).find("******") != std::string::npos;
            clear |= row_text(r).find("s3cret") != std::string::npos;
        }
        EXPECT_TRUE(stars);
        EXPECT_FALSE(clear) << "the password is shown";
    });
    keys({KEY_TAB, KEY_TAB, KEY_TAB, KEY_TAB, KEY_TAB, KEY_TAB, KEY_TAB, KEY_ENTER});
    EXPECT_EQ(edit_site(&s), EDIT_OK);
    EXPECT_STREQ(s.password, "s3cret");
    EXPECT_EQ(addr_text(s.addr), "127.0.0.1");  // same host: the address stays
    EXPECT_EQ(strlen(s.pathname), 905u);
    EXPECT_EQ(s.port, 2121);
    EXPECT_EQ(s.flags, 2);
    EXPECT_TRUE(g_ui.history.size() <= 1);  // only the last Enter, never the password
    for (const std::string &h : g_ui.history) EXPECT_NE(h, "s3cret");

    type("other.example.org");
    // Five Tabs lead from the host to the flags. The letters typed there replace the "p" already
    // in the field: "fr" gives 1 + 4 = 5, where adding to it would give 7.
    keys({KEY_TAB, KEY_TAB, KEY_TAB, KEY_TAB, KEY_TAB});
    type("fr");
    keys({KEY_ENTER});
    EXPECT_EQ(edit_site(&s), EDIT_OK);
    EXPECT_STREQ(s.hostname, "other.example.org");
    // The stored address belonged to the old host name, so a changed name must drop it or the site
    // would still point at the old machine.
    EXPECT_FALSE(s.addr.valid());
    EXPECT_EQ(s.flags, 5);
    EXPECT_EQ(s.tls, SITE_TLS_EXPLICIT);
}

TEST_F(DialogTest, SiteDialogEscChangesNothing) {
    Site s = sample_site();
    type("changed");
    keys({KEY_TAB});
    type("someone");
    // The host field has already been left with Tab, yet its text must not reach the site: edits
    // are written back only when the dialog ends with EDIT_OK.
    keys({KEY_ESC});
    EXPECT_EQ(edit_site(&s), EDIT_CANCEL);
    EXPECT_STREQ(s.hostname, "ftp.example.org");
    EXPECT_STREQ(s.userid, "joe");
    EXPECT_EQ(addr_text(s.addr), "127.0.0.1");
}

void paint_name(const void *items, int index, int width, int offset, bool highlighted, int row,
                int col) {
    const Painted *p = static_cast<const Painted *>(items);
    std::string text = p->names[static_cast<size_t>(index)];
    // Scrolling can move the offset past the end of a short name, where substr would throw, so
    // such a name is painted as empty. With offset 2, "site0" becomes "te0".
    text = offset < static_cast<int>(text.size()) ? text.substr(static_cast<size_t>(offset)) : "";
    video_put_text_attr(text, width, row, col, highlighted ? 0x70 : 0x07);
}

TEST_F(DialogTest, ListChooser) {
    Painted p;
    for (int i = 0; i < 100; i++) p.names.push_back("site" + std::to_string(i));
    struct Case {
        std::vector<int> keys;
        int count;
        int result;
    };
    // Results are indexes from 0, so the first item is a valid 0 and -1 alone means that nothing
    // was chosen, by Esc or because the list is empty. The count limits the list, not the names
    // behind it: with a count of 1, End stays on 0 although 100 names exist.
    const Case kCases[] = {
        {{KEY_ENTER}, 100, 0},
        {{KEY_DOWN, KEY_DOWN, KEY_ENTER}, 100, 2},
        {{KEY_END, KEY_ENTER}, 100, 99},
        {{KEY_END, KEY_UP, KEY_ENTER}, 100, 98},
        {{KEY_PGDN, KEY_ENTER}, 100, 18},  // page of 19 on 24 rows
        {{KEY_PGDN, KEY_PGUP, KEY_ENTER}, 100, 0},
        {{KEY_END, KEY_HOME, KEY_ENTER}, 100, 0},
        {{KEY_END, KEY_ENTER}, 1, 0},
        {{KEY_DOWN, KEY_PGDN, KEY_ENTER}, 1, 0},
        {{KEY_ESC}, 100, -1},
        {{KEY_DOWN, KEY_ENTER}, 0, -1},  // nothing to choose
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << " keys " << c.keys.size());
        for (int k : c.keys) keys({k});
        EXPECT_EQ(choose_from_list("Sites", &p, c.count, paint_name), c.result);
    }

    // Fewer items than rows: blank rows below them; the horizontal offset moves.
    paint_pattern();
    std::vector<char32_t> before = g_screen.chars;
    // The three items take rows 3 to 5, so row 6 is the first that must be blanked; without that
    // the painted pattern would show through.
    check([] {
        EXPECT_NE(row_text(3).find("site0"), std::string::npos);
        EXPECT_NE(row_text(5).find("site2"), std::string::npos);
        EXPECT_EQ(row_cells(6, 5, 60), std::string(60, ' '));
    });
    keys({KEY_RIGHT, KEY_RIGHT});
    check([] { EXPECT_NE(row_text(3).find("te0"), std::string::npos); });
    keys({KEY_ESC});
    EXPECT_EQ(choose_from_list("Sites", &p, 3, paint_name), -1);
    EXPECT_EQ(g_screen.chars, before);
}

}  // namespace
}  // namespace vorn
