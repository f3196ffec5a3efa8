// The panel actions of the file operations, user side: the questions and prompts, the
// boxes that report failures, and the viewers and programs they start. The server and disk
// work is done by ops/file_ops.h.
#pragma once

namespace vorn {

// Remote panel (each needs a site).
void remote_delete_action();
void remote_mkdir_action();
void remote_rename_action();
void remote_view_action(bool external);
void save_listing_action();
void download_wget_action();
void load_descriptions_action();
void hide_descriptions_action();

// Any panel, with a site: the user's raw command.
void quote_action();

// Local panel.
void local_delete_action();
void local_mkdir_action();
void local_rename_action();
void local_view_action();

}  // namespace vorn
