// The user port of the console: the engine's questions, notices, progress and key waits
// answered by the dialogs, the status line, the transfer screen and the keyboard.
#pragma once

#include "base/user_port.h"

namespace vorn {

UserPort console_user_port();

// While on, the passing output of the engine (busy windows, status notes, the progress of
// listings, repaints of the view) is drawn at most every kTransientInterval seconds: a walk
// through a tree lists one small directory after another, and drawing every step of each
// costs more time than the listings. Warnings, failures and questions are always shown.
void throttle_transients(bool on);
constexpr double kTransientInterval = 0.1;

}  // namespace vorn
