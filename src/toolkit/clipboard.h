// The clipboard client: vorn reaches the desktop clipboard (or, without a desktop, a
// clipboard shared by the user's vorn processes) through the cliphost server. Every call
// has a time-out, so a missing or dead cliphost never hangs the caller. Text the terminal
// pasted (a bracketed paste) is what the next read returns.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorn {

// Process-wide state of the clipboard client.
struct ClipState {
    // How long one exchange with cliphost may take, from the first lock to the answer.
    int timeout_ms = 2000;
};
extern ClipState g_clip;

// Result codes of clip_put besides 0 (they are errno values, "a system error code").
// ENOENT: no cliphost is running; ETIMEDOUT: it did not answer in time; EACCES: one of
// its objects belongs to someone else or is open to others; any other errno: a call
// failed on the way.

// The first line of the clipboard text (cut at the first CR or LF), or none when cliphost
// is not running, does not answer in time, or no answer came back. An empty clipboard or
// one holding no text gives "" (not none). The text of a terminal paste that no one has
// read yet (key_take_paste, keyboard.h) comes first: its first line is returned instead.
std::optional<std::string> clip_get();

// Puts the text on the clipboard; an empty text empties it. Returns 0, or an error code
// as above.
int clip_put(std::string_view text);

}  // namespace vorn
