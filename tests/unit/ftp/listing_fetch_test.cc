// The LIST command line for the current site and settings.
#include <gtest/gtest.h>

#include "config/settings.h"
#include "ftp/control.h"
#include "ftp/listing_fetch.h"
#include "ftp/site.h"
#include "listing/directory.h"

namespace vorn {
namespace {

// Runs each row's system type and settings through list_command(): on SYS_UNIX with flags on and
// no refusal, "-l" gains "L" for dereferencing and "a" for dotted names; otherwise a bare LIST
// goes out.
TEST(ListingFetch, ListCommand) {
    struct {
        int sys;
        bool flags, refused;
        int deref, dotted;
        const char *cmd;
    } cases[] = {
        {SYS_UNIX, true, false, 1, 1, "LIST -lLa"}, {SYS_UNIX, true, false, 1, 0, "LIST -lL"},
        {SYS_UNIX, true, false, 0, 1, "LIST -la"},  {SYS_UNIX, false, false, 1, 1, "LIST"},
        {SYS_UNIX, true, true, 1, 1, "LIST"},       {SYS_NT, true, false, 1, 1, "LIST"},
    };
    // Other tests share these globals, so they are put back at the end; EXPECT_EQ doesn't return
    // on a mismatch, so the restore is still reached.
    int sys = g_ftp.system_type, deref = g_set.dereference_links, dotted = g_set.show_dotted;
    for (const auto &c : cases) {
        g_ftp.system_type = c.sys;
        g_set.use_flags = c.flags;
        g_listing.options_refused = c.refused;
        g_set.dereference_links = c.deref;
        g_set.show_dotted = c.dotted;
        EXPECT_EQ(list_command(), c.cmd);
    }
    g_set.use_flags = false;
    g_listing.options_refused = true;
    toggle_useflags();  // back on: a refusal is forgotten
    // The last row left SYS_NT here, which would give a bare LIST; its deref and dotted values of
    // 1 still stand, hence "-lLa".
    g_ftp.system_type = SYS_UNIX;
    EXPECT_EQ(list_command(), "LIST -lLa");
    g_ftp.system_type = sys, g_set.dereference_links = deref, g_set.show_dotted = dotted;
}

}  // namespace
}  // namespace vorn
