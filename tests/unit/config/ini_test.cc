// The ini reader against a sample file that holds its edge cases.
#include "config/ini.h"

#include <gtest/gtest.h>

#include <string>

namespace vorn {
namespace {

class Ini : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(ini_load(std::string(VORN_FIXTURES) + "/config/edge.ini", &buf_), INI_OK);
    }
    std::string buf_;
};

TEST_F(Ini, StringFields) {
    struct Case {
        const char *section, *key;
        int field;
        bool found;
        const char *text;
    };
    const Case kCases[] = {
        {"options", ";semi", 1, true, "yes"},  // ';' after blanks is text
        {"options", "quoted", 1, true, "a b"},
        {"options", "quoted", 2, true, "x"},
        {"options", "quoted", 3, false, ""},
        {"options", "qeq", 1, true, "a=b,c"},
        {"options", "lead", 1, true, ""},  // empty but found
        {"options", "lead", 2, true, "x"},
        {"options", "raw", 1, true, "b"},  // text before an unquoted '=' is no field
        {"options", "bell", 1, true, "a\ab"},
        {"options", "dup", 1, true, "first"},
        {"options", "second", 1, false, ""},  // only the first [options] counts
        {"options", "before", 1, false, ""},  // entries before any header
        {"options", "spaced", 1, false, ""},  // "[ options ]" is another section
        {" options ", "spaced", 1, true, "1"},
        {"OPTIONS", "DEBUG", 1, true, "YES"},
        {"last", "noeol", 1, true, "yes"},  // last line without a line feed
        {"nosuch", "debug", 1, false, ""},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        std::string out = "junk";
        EXPECT_EQ(ini_get_string(buf_, c.section, c.key, c.field, &out), c.found);
        if (c.found) {
            EXPECT_EQ(out, c.text);
        }
    }
    std::string raw;
    EXPECT_TRUE(ini_get_value(buf_, "options", "quoted", &raw));
    EXPECT_EQ(raw, " \"a b\", x");
}

TEST_F(Ini, TypedFields) {
    int b = -1;
    EXPECT_TRUE(ini_get_bool(buf_, "options", "debug", 1, &b));
    EXPECT_EQ(b, 1);
    EXPECT_FALSE(ini_get_bool(buf_, "options", "maybe", 1, &b));

    struct IntCase {
        const char *key;
        bool found;
        int64_t v;
    };
    const IntCase kInts[] = {
        {"num", true, -42},
        {"nonum", false, 0},  // no digit: the caller's default applies
        {"empty", false, 0},
        {"big", true, INT64_MAX},
    };
    for (const IntCase &c : kInts) {
        SCOPED_TRACE(c.key);
        int64_t v = 7;
        EXPECT_EQ(ini_get_int(buf_, "options", c.key, 1, &v), c.found);
        EXPECT_EQ(v, c.found ? c.v : 7);
    }

    struct ColourCase {
        const char *key;
        bool found;
        uint8_t v;
    };
    const ColourCase kColours[] = {
        {"colour", true, 0x1F}, {"three", false, 0}, {"one", false, 0}, {"half", true, 0x01}};
    for (const ColourCase &c : kColours) {
        SCOPED_TRACE(c.key);
        uint8_t v = 0;
        EXPECT_EQ(ini_get_colour(buf_, "options", c.key, 1, &v), c.found);
        if (c.found) {
            EXPECT_EQ(v, c.v);
        }
    }
}

TEST(IniCompile, BufferLayoutAndLoadFailures) {
    // Comments and control characters go; headers get their mark; the end mark closes.
    EXPECT_EQ(ini_compile("; c\n[s]\n\x02\nk=v\r\n"), std::string("\x01[s]\0k=v\0\x1A", 10));
    std::string buf;
    EXPECT_EQ(ini_load("/nonexistent/vorn.ini", &buf), INI_CANT_OPEN);
    EXPECT_EQ(ini_load(VORN_FIXTURES, &buf), INI_CANT_OPEN);  // a directory
    std::string_view entry;
    std::string b = ini_compile("[s]\na=1\nb=2\n[t]\nc=3");
    size_t pos = ini_find_section(b, "s");
    ASSERT_NE(pos, kIniNone);
    pos = ini_next_entry(b, pos, &entry);
    EXPECT_EQ(entry, "a=1");
    pos = ini_next_entry(b, pos, &entry);
    EXPECT_EQ(entry, "b=2");
    EXPECT_EQ(ini_next_entry(b, pos, &entry), kIniNone);  // stops at [t]
}

}  // namespace
}  // namespace vorn
