// The debug log as the store writes it. This is the store's only way to the log, so that moving
// the log to a lower layer changes one include here and nothing else.
#pragma once

#include "base/core_state.h"  // debug_log
