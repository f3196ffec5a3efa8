// Descriptions read out of index files: the shapes of index lines found on archives, what
// counts as the start of an entry's line, and hostile texts (NUL bytes, long lines, controls).
#include "listing/descriptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn {
namespace {

TEST(Descriptions, IndexFileNames) {
    for (const char *n : {"00index.txt", "00INDEX.TXT", "00_index.txt", "00index", "00-index",
                          "index.txt", "Files.BBS", "descript.ion", "INDEX", "!index"})
        EXPECT_TRUE(is_index_file(n)) << n;
    for (const char *n : {"index.html", "00index.txt.gz", "my00index.txt", "", "index "})
        EXPECT_FALSE(is_index_file(n)) << n;
}

TEST(Descriptions, LineShapes) {
    struct Case {
        const char *text;
        const char *name;
        uint64_t size;
        const char *want;
    };
    const Case kCases[] = {
        {"foo.zip - The foo tools\n", "foo.zip", 9, "The foo tools"},
        {"foo.zip = The foo tools\r\n", "foo.zip", 9, "The foo tools"},
        {"FOO.ZIP\tTabbed text\n", "foo.zip", 9, "Tabbed text"},
        {"sub/ A directory\n", "sub", 0, "A directory"},
        {"sub\\Backslashed\n", "sub", 0, "Backslashed"},
        // Listing-shaped lines: the size, the date and the time go.
        {"xyz.zip     123456  Jan 12  1999  Archive of xyz\n", "xyz.zip", 123456, "Archive of xyz"},
        {"xyz.zip  123456 Feb  3 12:30 Fresh build\n", "xyz.zip", 123456, "Fresh build"},
        {"a.txt 990112 Compact date\n", "a.txt", 1, "Compact date"},
        {"a.txt 1999/01/12 Slashed date\n", "a.txt", 1, "Slashed date"},
        {"docs DIR  Documentation\n", "docs", 0, "Documentation"},
        {"a.txt Jan \n", "a.txt", 1, ""},  // only a month: nothing left
        // A name that begins another is not that name; the line that names it exactly is.
        {"foo.zipper - other\nfoo.zip - mine\n", "foo.zip", 1, "mine"},
        {"x foo.zip - not at a line start\n", "foo.zip", 1, ""},
        {"foo.zip\n", "foo.zip", 1, ""},  // nothing follows the name
        // The first counting line wins, even when it holds no text.
        {"foo.zip  \nfoo.zip - later\n", "foo.zip", 1, ""},
        // The size heuristic eats a "0 " inside the text, as index readers always did.
        {"e.txt - has 10 files\n", "e.txt", 0, "files"},
        {"my file.txt - blank in the name\n", "my file.txt", 1, "blank in the name"},
        {"", "a", 1, ""},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(find_description(c.text, c.name, c.size), c.want);
    }
}

TEST(Descriptions, ManyNamesInOnePassOverARealIndex) {
    const char kIndex[] =
        "This directory holds the tools.\r\n"
        "\r\n"
        "README        1024  Read this first\r\n"
        "tools.tar.gz  20480 Jan  5  2001 The tools, version 2\r\n"
        "old/                Older versions\r\n"
        "readme.1st    - Duplicate readme\r\n";
    std::vector<DescriptionQuery> q = {{"README", 1024},  {"tools.tar.gz", 20480}, {"old", 0},
                                       {"readme.1st", 7}, {"missing.txt", 3},      {"", 0}};
    std::vector<std::string> out;
    find_descriptions(kIndex, q, &out);
    ASSERT_EQ(out.size(), q.size());
    EXPECT_EQ(out[0], "Read this first");
    EXPECT_EQ(out[1], "The tools, version 2");
    EXPECT_EQ(out[2], "Older versions");
    EXPECT_EQ(out[3], "Duplicate readme");
    EXPECT_EQ(out[4], "");
    EXPECT_EQ(out[5], "");
}

TEST(Descriptions, HostileTexts) {
    // Control characters never reach the panel; NUL bytes neither end nor break a line.
    std::string nul("a.txt - bad\x1b]0;x\x07 text\0more\n", 28);
    EXPECT_EQ(find_description(nul, "a.txt", 1), "bad]0;x textmore");
    // A one-megabyte line is cut to the bound at a character boundary.
    std::string longline = "a.txt - " + std::string(1 << 20, 'x') + "\n";
    EXPECT_EQ(find_description(longline, "a.txt", 1).size(), kDescriptionMax);
    std::string utf8 = "a.txt - " + std::string(kDescriptionMax - 1, 'y') + "\xc3\xa9" + "\n";
    EXPECT_EQ(find_description(utf8, "a.txt", 1).size(), kDescriptionMax - 1);
    // A large text of lines naming nobody in the directory ends quickly and finds nothing.
    std::string big;
    for (int i = 0; i < 200000; i++) big += "other" + std::to_string(i) + " text\n";
    EXPECT_EQ(find_description(big, "a.txt", 1), "");
}

TEST(Descriptions, StoreKeepsExactLengthsAndIsBounded) {
    clear_entry_texts();
    std::string with_nul("ab\0cd", 5);
    const char *p = keep_entry_text(with_nul);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(kept_text_length(p), 5u);
    EXPECT_EQ(std::string(p, 5), with_nul);
    EXPECT_EQ(kept_text_length("other"), 0u);
    EXPECT_EQ(keep_entry_text(std::string(kTextStoreMax, 'z')), nullptr);  // no room left
    clear_entry_texts();
    EXPECT_EQ(kept_text_length(p), 0u);
}

}  // namespace
}  // namespace vorn
