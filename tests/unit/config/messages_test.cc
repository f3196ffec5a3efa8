// The message catalogue: the shipped English file, the language-file parser
// and its refusals, the conversion check and the frame sets.
#include "config/messages.h"
#include "../common/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace vorn {
namespace {

std::string english_path() {
    return std::string(VORN_FIXTURES) + "/../../data/english.nls";
}

// A complete language file whose texts carry exactly the conversions asked
// for, with `skip` left out and `extra` appended.
std::string complete_file(const std::string &skip = "", const std::string &extra = "") {
    std::string out;
    for (const MsgDef &d : message_table()) {
        if (skip == d.name) continue;
        std::string text = d.name;
        for (const char *a = d.args; *a; a++) {
            text += *a == 's'                  ? " %s"
                    : *a == 'f'                ? " %.1f"
                    : (*a == 'D' || *a == 'U') ? " %lld"
                                               : " %d";
        }
        out += "{" + std::string(d.name) + " \"" + text + "\"}\n";
    }
    return out + extra;
}

TEST(Messages, EnglishFileLoadsAndFitsTheScreen) {
    std::string why;
    ASSERT_EQ(parse_language(file_text(english_path()), "english.nls", &why), 0) << why;
    EXPECT_STREQ(message(M_OK), "OK");
    EXPECT_EQ(message_char(M_HBAR), U'─');
    EXPECT_EQ(message_char(M_LU), U'┌');
    // Help pages are shown in a box 73 cells wide on an 80-column screen.
    for (const MsgDef &d : message_table()) {
        if (d.num < M_HLP_MAIN || d.num > M_HLP_USING_MENU) continue;
        std::istringstream lines(message(d.num));
        std::string line;
        while (std::getline(lines, line)) EXPECT_LE(line.size(), 72u) << d.name << ": " << line;
    }
    // Every identifier of the table has its own text.
    for (const MsgDef &d : message_table()) EXPECT_STRNE(message(d.num), "undefined") << d.name;
}

TEST(Messages, GroupsValuesAndComments) {
    struct Case {
        const char *extra_ok;  // replaces the M_OK group
        const char *text;      // expected text of M_OK
    };
    const Case kCases[] = {
        {"{M_OK\n\"a\"\n\"b\"}", "a\nb"},         // a group over several lines
        {"{M_OK \"a\" \"b\" \"c\"}", "a\nb\nc"},  // pieces are lines
        {"{M_OK \"x { y } z\"}", "x { y } z"},    // braces inside quotes
        {"{M_OK\"tight\"}", "tight"},             // no blank before the value
        {"{M_OK \"a\"\n# a comment line\n\"b\"}", "a\nb"},
        {"{M_OK \"a # b\"}  ", "a # b"},
        {"{M_OK \"back\\\"slash\"}", "back\\\"slash"},  // \" does not end a value
        {"{M_OK \"\" \"after\"}", "\nafter"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.extra_ok);
        std::string why;
        ASSERT_EQ(parse_language(complete_file("M_OK", c.extra_ok), "t.nls", &why), 0) << why;
        EXPECT_STREQ(message(M_OK), c.text);
    }
}

TEST(Messages, RefusalsNameFilePlaceAndFault) {
    struct Case {
        std::string text;
        std::string fault;
    };
    const std::string long_tail(150, 'x');
    const Case kCases[] = {
        {complete_file("", "stray"),
         "t.nls:295: error parsing language file: stray text outside group:stray"},
        {complete_file("", "{M_X \"a\""), "no matching } for :{M_X"},
        {complete_file("", "{M_X { \"a\"}"), "stray { in :{M_X"},
        {complete_file("", "{  }"), "empty group: {  }"},
        {complete_file("", "{M_X}"), "no delimiting space after variable name: M_X"},
        {complete_file("", "{M_X abc}"), "value does not start with double quote: abc"},
        {complete_file("", "{M_X \"abc\\\"}"), "no matching }"},
        {complete_file("", "{M_X }"), "no value has been specified for M_X"},
        {complete_file("", "{M_NOPE \"a\"}"), "bogus variable: M_NOPE"},
        {complete_file("", "{M_OK \"again\"}"), "duplicated variable: M_OK"},
        {complete_file("M_OK"), "t.nls: M_OK is missing"},
        {complete_file("M_OK", "{M_OK \"undefined\"}"), "M_OK is missing"},
        {complete_file("M_OK", "{M_OK\t\"OK\"}"), "bogus variable: M_OK?"},  // a tab is no blank
        // The rest of the text is cut to 90 characters and "...".
        {complete_file("", "{M_X " + long_tail + "}"),
         "value does not start with double quote: " + long_tail.substr(0, 90) + "...\n"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.fault);
        std::string why;
        EXPECT_EQ(parse_language(c.text, "t.nls", &why), 1);
        EXPECT_NE(why.find(c.fault), std::string::npos) << why;
    }
}

TEST(Messages, ConversionsMustMatchWhatTheProgramPasses) {
    struct Case {
        const char *text;
        const char *args;
        bool ok;
    };
    const Case kCases[] = {
        {"plain", "", true},
        {"100%% sure", "", true},
        {"%s of %lld (%d%%)", "sDd", true},
        {"%-20s|%5.2f|%08llx", "sfU", true},
        {"%c%u%x", "cud", true},  // all travel as int
        {"%ld", "D", true},
        {"%s", "", false},     // a value the program does not pass
        {"%d", "s", false},    // an integer where a text is passed
        {"%s", "D", false},    // a text where a 64-bit value is passed
        {"%d", "D", false},    // 32 bits where 64 are passed
        {"%s", "ss", false},   // fewer than passed: would shift later texts
        {"%n", "d", false},    // never allowed
        {"%*d", "dd", false},  // a width taken from the arguments
        {"%1$s", "s", false},  // positional arguments
        {"%ls", "s", false},
        {"50%", "", false},  // ends inside a conversion
        {"%Lf", "f", false},
        {"%p", "s", false},
        {"%9999d", "d", false},  // would make megabytes of blanks
        {"%.999f", "f", true},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.text);
        std::string why;
        EXPECT_EQ(check_conversions(c.text, c.args, &why) == 0, c.ok) << why;
    }
    // The refusal of a language file names the identifier and what is passed.
    std::string why;
    ASSERT_EQ(parse_language(complete_file("M_CCLINES", "{M_CCLINES \"%s lines\"}"), "t.nls", &why),
              1);
    EXPECT_NE(why.find("M_CCLINES"), std::string::npos) << why;
    EXPECT_NE(why.find("an integer"), std::string::npos) << why;
}

TEST(Messages, FrameSetsCanBeChangedBackAndForth) {
    std::string why;
    ASSERT_EQ(parse_language(file_text(english_path()), "english.nls", &why), 0) << why;
    select_frame_set(1);
    EXPECT_STREQ(message(M_RU), "\\");
    EXPECT_STREQ(message(M_VBAR), "|");
    select_frame_set(2);
    EXPECT_STREQ(message(M_VBAR), " ");
    EXPECT_STREQ(message(M_LU), "-");
    select_frame_set(0);  // a reload with the language file's characters
    EXPECT_EQ(message_char(M_VBAR), U'│');
    EXPECT_STREQ(message(M_OK), "OK");
}

TEST(Messages, LookupsStayInRange) {
    EXPECT_STREQ(message(-1), "undefined");
    EXPECT_STREQ(message(kMessageSlots), "undefined");
    EXPECT_STREQ(message(13), "undefined");  // a number that names no message
}

TEST(Messages, LanguageFileSearchAndVornLang) {
    char tmpl[] = "/tmp/vorn-msg-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string user = std::string(tmpl) + "/user", prog = std::string(tmpl) + "/prog";
    mkdir(user.c_str(), 0700);
    mkdir(prog.c_str(), 0700);
    mkdir((prog + "/nls").c_str(), 0700);
    std::ofstream(prog + "/nls/english.nls") << complete_file();
    std::ofstream(user + "/english.nls") << complete_file("M_OK", "{M_OK \"mine\"}");
    std::string why;

    unsetenv("VORN_LANG");
    ASSERT_EQ(load_messages(prog, user, &why), 0) << why;
    EXPECT_STREQ(message(M_OK), "mine");  // the user directory comes first

    unlink((user + "/english.nls").c_str());
    setenv("VORN_LANG", "english  ", 1);  // trailing blanks are dropped
    ASSERT_EQ(load_messages(prog, user, &why), 0) << why;
    EXPECT_STREQ(message(M_OK), "M_OK");

    const char *kBad[] = {"xx", "../prog/nls/english"};
    for (const char *lang : kBad) {
        setenv("VORN_LANG", lang, 1);
        EXPECT_EQ(load_messages(prog, user, &why), 1);
        EXPECT_NE(why.find("Failed to load"), std::string::npos) << why;
        EXPECT_NE(why.find(std::string("for '") + lang + "' language."), std::string::npos) << why;
    }
    unsetenv("VORN_LANG");
    std::string cmd = std::string("rm -rf ") + tmpl;
    ASSERT_EQ(system(cmd.c_str()), 0);
}

}  // namespace
}  // namespace vorn
