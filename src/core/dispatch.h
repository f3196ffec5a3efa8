// The dispatcher: one key (or direct action code) to the handler its action has in the
// current view. The table of handlers says, for each action, in which views it acts and
// whether it needs a site; the menus are enabled from the same table.
#pragma once

#include <span>

namespace vorn {

// Views of a dispatch row, as bits.
enum DispatchViews : unsigned {
    DV_REMOTE = 1,  // remote panel
    DV_LOCAL = 2,   // local panel
    DV_CC = 4,      // control-connection view
    DV_ANY = 7,
};

// One row: the action is taken by handler in the views named, and only while a site is set
// up when needs_site is set. The first row that fits the current view and state is taken.
struct DispatchRow {
    int action;
    unsigned views;
    bool needs_site;
    void (*handler)(int action);
};

std::span<const DispatchRow> dispatch_table();

// The row that takes the action in the view with or without a site, or null.
const DispatchRow *dispatch_row(int action, int view, bool site_set_up);

// Whether the action does something in the current view now (the menus switch items off
// where it does not).
bool action_available(int action);

// The only entry point of the dispatcher: offers the key to the handler of its action in
// the current view, then to quick search in the panels, beeps when nobody takes it, and
// redraws. A key of 0 does nothing at all.
void do_key(int key);

}  // namespace vorn
