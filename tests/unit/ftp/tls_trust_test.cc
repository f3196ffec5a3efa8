// The file of certificates trusted always.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "../common/files.h"
#include "ftp/tls.h"

namespace vorn {
namespace {

// Checks the list of trusted certificate fingerprints, one "host port fingerprint" line per entry.
// trust_lookup and trust_put work on the text in memory, and trust_save writes such a text to
// disk, so a change means putting an entry into the text and then saving the result whole. Lookups
// return 1 for found and 0 for not found, while trust_save returns 0 on success.
TEST(TlsTrust, EntriesAreFoundByHostAndPortAndReplacedInPlace) {
    // Malformed lines sit between good ones to show that a lookup passes over them and goes on.
    std::string text =
        "a.example 990 AA:01\n"
        "a.example 21 BB:02\n"
        "broken line\n"
        "b.example x CC:03\n"
        "b.example 21 DD:04";  // no line end at the end
    std::string fp;
    EXPECT_EQ(trust_lookup(text, "a.example", 21, &fp), 1);
    EXPECT_EQ(fp, "BB:02");
    EXPECT_EQ(trust_lookup(text, "a.example", 990, &fp), 1);
    EXPECT_EQ(fp, "AA:01");
    EXPECT_EQ(trust_lookup(text, "b.example", 21, &fp), 1);
    EXPECT_EQ(fp, "DD:04");
    EXPECT_EQ(trust_lookup(text, "a.example", 2121, &fp), 0);
    EXPECT_EQ(trust_lookup(text, "a.exampl", 21, &fp), 0);
    EXPECT_EQ(trust_lookup(text, "b.example", 0, &fp), 0);  // "x" is no port

    // The old entry is removed and the new one added at the end. Lines that cannot be read are
    // kept, and the last line gets its missing line end first, or the two entries would run
    // together.
    std::string changed = trust_put(text, "a.example", 21, "EE:05");
    EXPECT_EQ(changed,
              "a.example 990 AA:01\n"
              "broken line\n"
              "b.example x CC:03\n"
              "b.example 21 DD:04\n"
              "a.example 21 EE:05\n");
    EXPECT_EQ(trust_put("", "[::1]", 2121, "FF"), "[::1] 2121 FF\n");
    std::string last = trust_put(changed, "a.example", 21, "GG");
    EXPECT_EQ(trust_lookup(last, "a.example", 21, &fp), 1);
    EXPECT_EQ(fp, "GG");
    EXPECT_EQ(last.find("EE:05"), std::string::npos);
}

TEST(TlsTrust, SavedFileIsPrivateAndReplacedWhole) {
    char dir[] = "/tmp/vorn-trust-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/tls-trust";
    // An older file readable by everybody becomes private.
    FILE *f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("old 21 AA\n", f);
    fclose(f);
    // Set explicitly because the mode fopen gives depends on the umask.
    chmod(path.c_str(), 0644);
    std::string why;
    ASSERT_EQ(trust_save(path, "h 990 BB\n", &why), 0) << why;
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(file_text(path), "h 990 BB\n");
    // No file with the .new suffix may remain beside the saved one.
    EXPECT_NE(access((path + ".new").c_str(), F_OK), 0);
    // A directory that cannot be written keeps the old file and says why.
    EXPECT_EQ(trust_save(std::string(dir) + "/missing/tls-trust", "x", &why), 1);
    EXPECT_NE(why.find("missing"), std::string::npos);
    unlink(path.c_str());
    // rmdir removes only an empty directory, so the file has to go first.
    rmdir(dir);
}

}  // namespace
}  // namespace vorn
