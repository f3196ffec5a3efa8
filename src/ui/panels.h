// The main screen: the remote panel, the local panel and the control-connection
// view, with the status line above and the footer below; everything is drawn into
// the screen buffer and sent by its update.
#pragma once

#include <ctime>
#include <string>

#include "listing/directory.h"

namespace vorn {

// Remote display modes.
enum : int {
    DIRMODE_RAW = 1,
    DIRMODE_COLUMNS = 2,
};

// Presentation state. The current view itself is g_core.view (base/core_state.h).
struct PanelState {
    int remote_mode = DIRMODE_COLUMNS;  // set at start from `default-dir-mode`
    int remote_offset = 0;  // characters hidden at the left of names in the remote panel
    int local_offset = 0;
    std::string quick_search;  // text typed so far in a quick search, empty when none
    std::string notice;        // a failure told on the status line; the next key clears it
    bool hint = false;         // the footer says where the menu and help are, until a key
    bool fixed_now = false;    // tests: paint dates against `now` instead of the clock
    std::tm now{};
};
extern PanelState g_panels;

// Redraws the current view completely and updates the display (changed cells only).
void refresh_view();

void paint_remote_view();
void paint_local_view();
void paint_control_view();

// Paint entry `e` of the shown directory on panel line `line` (screen row line + 2).
void paint_remote_line(int e, int line);
void paint_local_line(int e, int line);

// Scrolls the remote panel so that its cursor is visible.
void show_cursor_entry();

// The columns form of one entry without colour: date, size, bar, mark and name,
// with `offset` characters of the name hidden. `now` is the current local time.
std::string format_entry_columns(const FileEntry &fe, int offset, bool monochrome,
                                 const std::tm &now);

}  // namespace vorn
