// The selection actions of the panels (by key, by filter, all, none, invert, whole remote
// trees) and the `information` action with the marked statistics.
#pragma once

namespace vorn {

// The selection actions of a panel (remote true: the remote panel). Returns true when the
// action is one of them and was carried out (select-alldirs and deselect-alldirs only on the
// remote panel).
bool selection_action(bool remote, int action);

// The `information` action: the marked statistics and the URL of the entry under the cursor,
// with the offer to copy the URL (never with the password) to the clipboard.
void information_action();

}  // namespace vorn
