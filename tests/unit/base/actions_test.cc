// The action table: names and codes agree in both directions.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/actions.h"

namespace vorn {
namespace {

TEST(ActionTable, NamesAndCodesAreUniqueAndRoundTrip) {
    std::set<std::string> names;
    std::set<int> codes;
    int previous = -2;
    for (const ActionDef &a : action_table()) {
        SCOPED_TRACE(a.name);
        EXPECT_TRUE(names.insert(a.name).second);
        EXPECT_TRUE(codes.insert(a.code).second);
        EXPECT_GT(a.code, previous);  // ascending, `nothing` first
        previous = a.code;
        EXPECT_EQ(action_by_name(a.name), a.code);
        EXPECT_STREQ(action_name(a.code), a.name);
        EXPECT_LT(a.code, 100);  // navigation codes and above have no names
    }
    EXPECT_EQ(action_table().front().code, ACT_NOTHING);
    EXPECT_EQ(action_table().size(), 63u);  // 62 named actions and `nothing`
}

TEST(ActionTable, LookupsOfUnknownAndUnnamed) {
    EXPECT_EQ(action_by_name("Exit"), kUnknownAction);  // exact, case counts
    EXPECT_EQ(action_by_name(""), kUnknownAction);
    EXPECT_EQ(action_by_name("exit"), ACT_EXIT);
    EXPECT_EQ(action_name(ACT_MENU_HELP), nullptr);
    EXPECT_EQ(action_name(ACT_CTRL_Z), nullptr);
    EXPECT_EQ(action_name(ACT_NAV_ENTER), nullptr);
}

}  // namespace
}  // namespace vorn
