// Reading FEAT replies.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ftp/features.h"

namespace vorn {
namespace {

TEST(Features, RepliesOfRealServersAreRead) {
    // As vsftpd, pyftpdlib and proftpd word it, blanks and case as they send them.
    std::vector<std::string> lines = {"211-Features:", " AUTH TLS",
                                      " EPRT",         " EPSV",
                                      " MDTM",         " PASV",
                                      " PBSZ",         " PROT",
                                      " REST STREAM",  " SIZE",
                                      " TVFS",         " UTF8",
                                      " mfmt",         " MLST type*;size*;modify*;perm;unix.mode;",
                                      "211 End"};
    ServerFeatures f = parse_feat_reply(lines, true);
    EXPECT_TRUE(f.answered);
    EXPECT_TRUE(f.auth_tls && f.pbsz && f.prot && f.epsv && f.eprt && f.mdtm && f.size);
    EXPECT_TRUE(f.rest_stream && f.utf8 && f.mfmt && f.mlsd);
    EXPECT_EQ(f.mlst_facts, "type*;size*;modify*;perm;unix.mode;");
}

TEST(Features, RefusalsAndOddFormsTurnNothingOn) {
    struct Case {
        std::vector<std::string> lines;
        bool class2;
        bool answered, auth_tls, mlsd, epsv;
    };
    const Case cases[] = {
        {{"500 FEAT not understood"}, false, false, false, false, false},
        {{"530 Please login with USER and PASS."}, false, false, false, false, false},
        // A one-line reply lists nothing; the code lines are never read as features.
        {{"211 No features"}, true, true, false, false, false},
        {{"211-EPSV", "211 MLST"}, true, true, false, false, false},
        // No leading blank, other AUTH wordings, REST without STREAM.
        {{"211-Features", "AUTH SSL;TLS", "EPSV", "211 End"}, true, true, true, false, true},
        {{"211-x", " AUTH SSL", " MLSD", " REST", "211 End"}, true, true, false, true, false},
        {{"211-x", " AUTH", "", "   ", "211 End"}, true, true, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines.front());
        ServerFeatures f = parse_feat_reply(c.lines, c.class2);
        EXPECT_EQ(f.answered, c.answered);
        EXPECT_EQ(f.auth_tls, c.auth_tls);
        EXPECT_EQ(f.mlsd, c.mlsd);
        EXPECT_EQ(f.epsv, c.epsv);
        EXPECT_FALSE(f.rest_stream);
    }
}

TEST(Features, MlstOptionsAskOnlyForTheFactsTheListingReads) {
    struct Case {
        const char *facts;  // the MLST feature's argument
        const char *command;
    };
    const Case cases[] = {
        // proftpd: every fact sent, the server's spelling of unix.mode kept.
        {"modify*;perm*;size*;type*;unique*;UNIX.group*;UNIX.mode*;UNIX.owner*;",
         "OPTS MLST modify;size;type;UNIX.mode;"},
        // pyftpdlib: unix.mode offered but not sent.
        {"type*;perm*;size*;modify*;unique*;unix.mode;unix.uid;unix.gid;",
         "OPTS MLST type;size;modify;unix.mode;"},
        // Already just what is read, or only unread facts sent but none of ours offered more.
        {"type*;size*;modify*;", ""},
        {"type*;size*;modify*;perm;unique;", ""},
        {"perm*;unique*;", ""},
        {"", ""},
        {";;*;", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.facts);
        ServerFeatures f;
        f.mlsd = true;
        f.mlst_facts = c.facts;
        EXPECT_EQ(mlst_opts_command(f), c.command);
    }
}

}  // namespace
}  // namespace vorn
