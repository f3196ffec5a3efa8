#include <gtest/gtest.h>

#include "toolkit/util.h"

namespace vorn {
namespace {

TEST(Utf8, WidthOfTexts) {
    struct Case {
        const char *text;
        int width;
    };
    const Case kCases[] = {
        {"", 0},
        {"abc", 3},
        {"\xc3\xa9t\xc3\xa9", 3},         // été
        {"e\xcc\x81", 1},                 // e + combining acute
        {"\xe4\xb8\xad\xe6\x96\x87", 4},  // 中文
        {"\xf0\x9f\x98\x80", 2},          // an emoji
        {"\xe2\x94\x80\xe2\x94\x80", 2},  // box drawing is narrow
        {"\xff\xfe", 2},                  // invalid bytes: one cell each
        {"\xe4\xb8", 2},                  // truncated sequence: each byte a cell
        {"a\tb", 3},                      // a control character is drawn as a space
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(text_width(c.text), c.width);
    }
}

TEST(Utf8, DecodeRejectsOverlongsAndSurrogates) {
    struct Case {
        const char *bytes;
        char32_t first;
        size_t advance;
    };
    const Case kCases[] = {
        {"A", U'A', 1},
        {"\xc3\xa9", 0xE9, 2},
        {"\xc0\xaf", kReplacementChar, 1},          // overlong '/'
        {"\xe0\x80\xaf", kReplacementChar, 1},      // overlong '/'
        {"\xed\xa0\x80", kReplacementChar, 1},      // a surrogate
        {"\xf4\x90\x80\x80", kReplacementChar, 1},  // above U+10FFFF
        {"\xf0\x9f\x98\x80", 0x1F600, 4},
        {"\x80", kReplacementChar, 1},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.bytes);
        size_t pos = 0;
        EXPECT_EQ(utf8_next(c.bytes, &pos), c.first);
        EXPECT_EQ(pos, c.advance);
    }
}

TEST(Utf8, CutAndFitCountCells) {
    const char *wide =
        "a\xe4\xb8\xad"
        "b";                                // a中b: 4 cells
    EXPECT_EQ(cut_to_width(wide, 2), "a");  // the wide character does not fit half
    EXPECT_EQ(cut_to_width(wide, 3), "a\xe4\xb8\xad");
    EXPECT_EQ(fit_to_width(wide, 2), "a ");
    EXPECT_EQ(fit_to_width(wide, 6),
              "a\xe4\xb8\xad"
              "b  ");
    EXPECT_EQ(fit_to_width("12", 5, true), "   12");
    EXPECT_EQ(fit_to_width("", 0), "");
    EXPECT_EQ(prefix_bytes_for_width("\xc3\xa9t\xc3\xa9", 2), 3u);
}

TEST(Utf8, SanitizeRemovesEveryControl) {
    // A server name with ESC, a CSI, a C1 CSI (U+009B), a raw 0x9B byte and BEL.
    std::string name =
        "x\x1b[2Jy\xc2\x9b"
        "31mz\x9b\x07\x7f";
    std::string safe = sanitize_text(name);
    for (size_t pos = 0; pos < safe.size();) {
        char32_t cp = utf8_next(safe, &pos);
        EXPECT_FALSE(is_control_char(cp)) << static_cast<uint32_t>(cp);
    }
    EXPECT_EQ(safe, "x [2Jy 31mz\xef\xbf\xbd  ");
    EXPECT_EQ(text_width(safe), text_width(name));
}

}  // namespace
}  // namespace vorn
