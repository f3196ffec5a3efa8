// Every unit-test program starts with the console's user port installed, as vorn does at
// start-up: the engine's questions and notices reach the dialogs of the in-memory screen the
// tests read. A test that wants to see what the engine told instead swaps in the recording
// double of recording_port.h.
#include <gtest/gtest.h>

#include "base/user_port.h"
#include "ui/console_port.h"

namespace vorn {
namespace {

class ConsolePortEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { g_user = console_user_port(); }
};

const ::testing::Environment *const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new ConsolePortEnvironment);

}  // namespace
}  // namespace vorn
