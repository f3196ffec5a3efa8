// The user port of the console: the engine's questions, notices, progress and key waits
// answered by the dialogs, the status line, the transfer screen and the keyboard.
#pragma once

#include "base/user_port.h"

namespace vorn {

UserPort console_user_port();

}  // namespace vorn
