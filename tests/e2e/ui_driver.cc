// A small program that opens one modal window over a known background, for
// the end-to-end tests of the dialogs, the line editor and the viewer in a
// real terminal.
//
//   ui_driver question RESULT_FILE      a Yes/No/Cancel question
//   ui_driver edit RESULT_FILE [TEXT]   the input box with TEXT proposed
//   ui_driver view RESULT_FILE FILE     the viewer over FILE
//
// It paints the background and shows "READY" on its last row; the first key
// (any) opens the window. When the window closes the result goes to
// RESULT_FILE ("result=N" and, for the editor, "text=..."), and the next key
// ends the program.
#include <cstdio>
#include <cstring>
#include <string>

#include "config/colours.h"
#include "config/messages.h"
#include "toolkit/keyboard.h"
#include "toolkit/screen.h"
#include "toolkit/util.h"
#include "ui/dialogs.h"
#include "ui/viewer.h"

using namespace vorn;

namespace {

void paint_background() {
    const int rows = video_rows(), cols = video_cols();
    for (int r = 0; r < rows - 1; r++) {
        std::string line;
        while (static_cast<int>(line.size()) < cols) line += "bg" + std::to_string(r) + ".";
        video_put_text_attr(line, cols, r, 0, r % 2 ? 0x1f : 0x2e);
    }
    video_put_text_attr("READY", cols, rows - 1, 0, 0x07);
}

void write_result(const char *path, const std::string &text) {
    FILE *f = fopen(path, "w");
    if (f == nullptr) return;
    fputs(text.c_str(), f);
    fclose(f);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: ui_driver question|edit|view RESULT_FILE [ARG]\n");
        return 1;
    }
    std::string mode = argv[1];
    const char *result_file = argv[2];
    std::string nls, why;
    if (load_file(std::string(VORN_SOURCE_DATA_DIR) + "/english.nls", &nls) < 0 ||
        parse_language(nls, "english.nls", &why) != 0) {
        fprintf(stderr, "ui_driver: cannot load the language file: %s\n", why.c_str());
        return 1;
    }
    std::string text;
    if (mode == "view" && (argc < 4 || load_file(argv[3], &text) < 0)) {
        fprintf(stderr, "ui_driver: cannot read the file to view\n");
        return 1;
    }
    set_colour_defaults(false);
    video_init();
    video_open();
    paint_background();
    video_update(0);
    key_wait();

    std::string result;
    if (mode == "question") {
        int rc = dialog_box(DLG_QUESTION, "Replace the file\nreadme.txt?", "Yes\nNo\nCancel");
        result = "result=" + std::to_string(rc) + "\n";
    } else if (mode == "edit") {
        char buf[4096] = "";
        if (argc > 3) snprintf(buf, sizeof buf, "%s", argv[3]);
        int rc = input_line(" Enter a URL ", buf, sizeof buf, 0);
        result = "result=" + std::to_string(rc) + "\ntext=" + buf + "\n";
    } else {
        view_text(text.data(), static_cast<int64_t>(text.size()), argc > 3 ? argv[3] : "");
        result = "result=0\n";
    }
    write_result(result_file, result);
    key_wait();
    video_close();
    video_done();
    return 0;
}
