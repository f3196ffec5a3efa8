// The fixture of the directory-model tests: a fixed "now" (20 December 2026) for the dates of
// the listings, and an empty remote cache.
#pragma once

#include <gtest/gtest.h>

#include "listing/directory.h"
#include "listing/parse.h"

namespace vorn {

class ListingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_parse = ParseState{};
        g_parse.fixed_now = true;
        g_parse.now.tm_year = 126;
        g_parse.now.tm_mon = 11;
        g_parse.now.tm_mday = 20;
        g_listing = ListingState{};
        reset_remote_cache();
    }
    void TearDown() override {
        g_parse = ParseState{};
        g_listing = ListingState{};
    }
};

}  // namespace vorn
