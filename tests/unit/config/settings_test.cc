// The settings loader, its derived values and the update of an old file.
#include "config/settings.h"
#include "../common/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/actions.h"
#include "config/colours.h"
#include "config/keybind.h"
#include "config/messages.h"
#include "toolkit/keys.h"

namespace vorn {
namespace {

// Runs the settings loader, the updater and the edit command on real files in a fresh temporary
// directory. Each fixture test loads the English catalogue, points the hooks at fakes and clears
// g_set; load() then writes vorn.ini and fills g_set, which the test reads. What the loader or
// updater reports goes to a temporary stream that err_text() reads back. Key maps, colours and
// frame characters are global too, so a test sees the state of its latest load.
std::string fixture(const char *name) {
    return std::string(VORN_FIXTURES) + "/config/" + name;
}

// Counts the calls of the wait hook; SetUp sets it back to 0.
int g_waits = 0;
std::string fake_host() {
    return "box.example.org";
}
bool fake_utf8() {
    return true;
}
// Returns at once, so a load that reports wrong key names does not block the test run.
void fake_wait() {
    g_waits++;
}

class Settings_ : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        std::string nls = file_text(std::string(VORN_FIXTURES) + "/../../data/english.nls");
        ASSERT_EQ(parse_language(nls, "english.nls", &why), 0) << why;
        char tmpl[] = "/tmp/vorn-set-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        err_ = tmpfile();
        // The fakes make results independent of the machine: the host name goes into the default
        // anonymous password, and the UTF-8 answer keeps the language file's frames.
        g_settings_hooks = {fake_host, fake_utf8, fake_wait, nullptr, nullptr, err_};
        g_waits = 0;
        g_set = {};
        ctx_.user_dir = dir_;
        setenv("LOGNAME", "alice", 1);
        setenv("PAGER", "most", 1);
    }
    void TearDown() override {
        fclose(err_);
        std::string cmd = "rm -rf " + dir_;
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    // Loads a settings file holding `text`.
    void load(const std::string &text) {
        std::string path = dir_ + "/vorn.ini";
        std::ofstream(path) << text;
        std::string why;
        ASSERT_EQ(load_settings(path, ctx_, &why), 0) << why;
    }
    // Returns everything written to the stream so far. The flush and rewind are needed because the
    // loader writes through the same FILE, whose position is at its end.
    std::string err_text() {
        fflush(err_);
        rewind(err_);
        std::string out;
        int c;
        while ((c = getc(err_)) != EOF) out.push_back(static_cast<char>(c));
        return out;
    }
    std::string dir_;
    FILE *err_ = nullptr;
    SettingsContext ctx_;
};

// Works in two steps: an empty file fixes the defaults, then the shipped template with its
// defaults made active must give the same settings.
TEST_F(Settings_, EmptyFileGivesEveryDefault) {
    load("");
    EXPECT_EQ(g_set.debug, 0);
    EXPECT_EQ(g_set.login_retry, 300);
    EXPECT_EQ(g_set.desc_size_warn, 51200);
    EXPECT_EQ(g_set.desc_time_warn, 25000);
    EXPECT_EQ(g_set.persite_watermark, 500);
    EXPECT_EQ(g_set.start_prompt, 5);
    EXPECT_EQ(g_set.default_port, 21);
    EXPECT_EQ(g_set.control_timeout_ms, 900000);  // 5 x network-timeout
    EXPECT_EQ(g_set.anonymous_password, "alice@box.example.org");
    EXPECT_EQ(g_set.text_viewer, "most");
    EXPECT_EQ(g_set.launch_wget, "wget -a wget.log -i %s >/dev/null 2>&1 &");
    EXPECT_EQ(g_set.log_transfers_name, dir_ + "/vorn.fls");
    EXPECT_EQ(g_set.history_file, dir_ + "/vorn.hst");
    EXPECT_EQ(g_set.version, "1.00");
    EXPECT_EQ(message_char(M_VBAR), U'│');  // the language file's frames

    // The template documents every key with the value an empty file gives.
    Settings empty = g_set;
    std::string tmpl = file_text(std::string(VORN_FIXTURES) + "/../../data/vorn.i");
    for (const SettingDef &d : settings_table()) {
        if (std::string_view(d.key) == "version") continue;
        // The leading line feed ties the match to the start of a line, so a key that is only the
        // tail of a longer one is not found.
        std::string line = std::string("\n;") + d.key + " =";
        size_t at = tmpl.find(line);
        ASSERT_NE(at, std::string::npos) << d.key;
        // The nearest header above the entry must be the section of the table. Comparing one
        // character more than the name takes in the closing bracket, so a section that merely
        // begins with the same letters fails.
        size_t section = tmpl.rfind("\n[", at);
        EXPECT_EQ(tmpl.substr(section + 2, strlen(d.section) + 1), std::string(d.section) + "]")
            << d.key;
        tmpl.erase(at + 1, 1);  // make the commented-out default active
    }
    load(tmpl);
    // The loop skipped version, so it is made equal here and the comparison covers the other
    // fields.
    g_set.version = empty.version;
    EXPECT_TRUE(g_set == empty);
    EXPECT_EQ(err_text(), "");  // and its keys section holds no wrong key name
}

TEST_F(Settings_, ValuesConvertedAndDerived) {
    struct Case {
        const char *text;
        void (*check)(const Settings &);
    };
    const Case kCases[] = {
        {"[options]\ndesc-size-warn = 10\ndesc-time-warn = 0",
         [](const Settings &s) {
             // The file gives the size in units of 1024 bytes: 10 x 1024 = 10240.
             EXPECT_EQ(s.desc_size_warn, 10240);
             // Zero is a valid value here and does not bring back the default of 25000.
             EXPECT_EQ(s.desc_time_warn, 0);
         }},
        {"[options]\ndesc-size-warn = 99999999999999999",  // clamped, never into negatives
         [](const Settings &s) { EXPECT_EQ(s.desc_size_warn, int64_t(1) << 40); }},
        {"[history]\nrecord-everything = no",
         [](const Settings &s) { EXPECT_EQ(s.persite_watermark, 50); }},
        {"[options]\nlog-transfers = no\nlog-transfers-name = /x/log",
         [](const Settings &s) { EXPECT_NE(s.log_transfers_name, "/x/log"); }},
        {"[options]\nlog-transfers-name = /x/log",
         [](const Settings &s) { EXPECT_EQ(s.log_transfers_name, "/x/log"); }},
        {"[network]\nnetwork-timeout = 0",  // one second for every wait, not 1 s here and 180 there
         [](const Settings &s) {
             // Zero is raised to 1 second before the other waits are derived, so control gets 5 x
             // 1000 ms and connect 1000 ms.
             EXPECT_EQ(s.network_timeout, 1);
             EXPECT_EQ(s.control_timeout_ms, 5000);
             EXPECT_EQ(s.connect_timeout_ms, 1000);
             EXPECT_EQ(s.data_timeout_s, 1);
         }},
        {"[network]\nnetwork-timeout = 3000000\ndefault-port = 99999",  // would overflow an int
         [](const Settings &s) {
             // The limit is applied before the multiplication: 86400 x 5 x 1000 = 432000000 fits
             // an int, while 3000000 x 5 x 1000 would not.
             EXPECT_EQ(s.network_timeout, 86400);
             EXPECT_EQ(s.control_timeout_ms, 432000000);
             EXPECT_EQ(s.default_port, 65535);
         }},
        {"[options]\ndefault-sort = -2147483648\nlogin-retry = 99999999999999\nstart-prompt = 9",
         [](const Settings &s) {
             // Each number is pulled to the nearer end of its range: the sort to its lower end -4,
             // the retry to 86400 and the prompt to 5.
             EXPECT_EQ(s.default_sort, -4);
             EXPECT_EQ(s.login_retry, 86400);
             EXPECT_EQ(s.start_prompt, 5);
         }},
        {"[network]\ndefault-port =\nnetwork-timeout = x",  // unusable numbers keep defaults
         [](const Settings &s) {
             EXPECT_EQ(s.default_port, 21);
             EXPECT_EQ(s.network_timeout, 180);
         }},
        {"[network]\nanonymous-name =\n[options]\nlaunch-wget = \"\"",  // empty: the default
         [](const Settings &s) {
             EXPECT_EQ(s.anonymous_name, "anonymous");
             EXPECT_EQ(s.launch_wget, "wget -a wget.log -i %s >/dev/null 2>&1 &");
         }},
        {"[network]\nparallel-transfers = 40",  // at most 16 connections
         [](const Settings &s) { EXPECT_EQ(s.parallel_transfers, 16); }},
        {"[network]\nparallel-transfers = 0",  // at least the one connection
         [](const Settings &s) { EXPECT_EQ(s.parallel_transfers, 1); }},
        {"[network]\nanonymous-password = me@here\n",
         [](const Settings &s) { EXPECT_EQ(s.anonymous_password, "me@here"); }},
        {"[options]\nversion = 1.41.12345678901234567890",  // cut to its 16-byte area
         [](const Settings &s) { EXPECT_EQ(s.version, "1.41.1234567890"); }},
        {"[options]\ntext-editor = \"emacs -nw, please\"",
         [](const Settings &s) { EXPECT_EQ(s.text_editor, "emacs -nw, please"); }},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.text);
        // Cleared for each case, so a value left by the one before cannot pass for a result of
        // this one.
        g_set = {};
        load(c.text);
        c.check(g_set);
    }
}

// A number without a range would be loaded unchecked, and a default outside its range would
// contradict the limits set for users.
TEST(SettingsTable, EveryNumberHasItsRangeAndItsDefaultLiesInIt) {
    for (const SettingDef &d : settings_table()) {
        if (d.type != SET_INT && d.type != SET_INT64) continue;
        SCOPED_TRACE(d.key);
        const SettingRange *range = nullptr;
        // Ranges are matched by key alone, without the section, so a key name used for two numbers
        // would share one range.
        for (const SettingRange &r : setting_ranges())
            if (std::string(r.key) == d.key) range = &r;
        // Must stop the test here, because the next lines read through the pointer.
        ASSERT_NE(range, nullptr);
        EXPECT_GE(d.def, range->lo);
        EXPECT_LE(d.def, range->hi);
    }
}

TEST_F(Settings_, MonochromeFramesAndColours) {
    const std::string file = "[options]\nmonochrome = yes\n[colours]\ndir = 1E\n";
    ctx_.force_mono = true;
    ctx_.force_colour = true;  // -c wins over -m and over the file
    load(file);
    EXPECT_EQ(g_set.monochrome, 0);
    EXPECT_EQ(colour(CLR_DIR), 0x1E);
    ctx_.force_colour = false;
    load("[colours]\ndir = 1E\n");  // -m alone: the section is not read
    EXPECT_EQ(g_set.monochrome, 1);
    // 0x07 is the monochrome value of the table; 1E from the section would show if it had been
    // read.
    EXPECT_EQ(colour(CLR_DIR), 0x07);

    // Drops both forced flags, so the following loads depend on the file and the terminal only.
    ctx_ = {dir_, false, false};
    load("[options]\npseudographics = 2");
    EXPECT_STREQ(message(M_VBAR), " ");
    load("[options]\npseudographics = 0");  // the file's frames come back
    EXPECT_EQ(message_char(M_VBAR), U'│');
    // With no pseudographics in the file the terminal decides, and the hook now denies UTF-8.
    g_settings_hooks.utf8_terminal = [] { return false; };
    load("");
    EXPECT_STREQ(message(M_VBAR), "|");  // no UTF-8 terminal: ASCII frames
}

TEST_F(Settings_, KeysSectionReportsWrongNamesOnce) {
    load(file_text(fixture("bindings.ini")));
    EXPECT_EQ(key_action(KEY_F1 + 4), ACT_DOWNLOAD);
    EXPECT_EQ(key_action('D'), ACT_DOWNLOAD);
    EXPECT_EQ(key_action('d'), ACT_NOTHING);  // lower case stays for quick search
    EXPECT_EQ(key_action(key_code_by_name("alt-c")), ACT_CHANGE_DIRECTORY);  // fall-back shows
    // f6 uploads in the built-in map, so ACT_NOTHING shows that the load took the binding away.
    EXPECT_EQ(key_action(KEY_F1 + 5), ACT_NOTHING);
    EXPECT_EQ(key_action(KEY_RIGHT), ACT_ENTER_DIRECTORY);  // lynx keys
    EXPECT_EQ(key_action(KEY_LEFT), ACT_GO_UP);
    EXPECT_EQ(key_action('>'), ACT_SCROLL_10_RIGHT);
    std::string err = err_text();
    EXPECT_NE(err.find(dir_ + "/vorn.ini: [keys] select: unknown key name ctrl-pgdown\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("keys section: 1."), std::string::npos) << err;
    // The loader waits once for the whole section, after reporting.
    EXPECT_EQ(g_waits, 1);
}

// The reason must carry the path and the system's error text, since the caller gets nothing else
// but the return value 1.
TEST_F(Settings_, UnloadableFileIsFatal) {
    std::string why;
    EXPECT_EQ(load_settings(dir_ + "/missing.ini", ctx_, &why), 1);
    EXPECT_EQ(why,
              "Cannot load the settings file " + dir_ + "/missing.ini: " + strerror(ENOENT) + "\n");
}

TEST_F(Settings_, UpdateKeepsValuesAndBacksUp) {
    std::string ini = dir_ + "/vorn.ini";
    std::ofstream(ini) << file_text(fixture("old-1.00.ini"));
    // With .001 taken, the backup must go to the next free number, .002, and leave the older one
    // alone.
    std::ofstream(ini + ".001") << "an older backup";
    // Starts readable by others, so the 0600 checked below must come from the update; both the new
    // file and the backup can hold passwords.
    chmod(ini.c_str(), 0644);
    FILE *in = fmemopen(const_cast<char *>(""), 0, "r");  // the user's line: end of input
    std::string why;
    ASSERT_EQ(update_settings_file(ini, fixture("template.i"), &why, err_, in), 0) << why;
    fclose(in);
    // The result follows the template's order and comments. A key with a user value becomes an
    // active line, and one without, such as anonymous-name, stays commented out.
    EXPECT_EQ(file_text(ini),
              "; template\n[options]\n; Write a debug log.\ndebug = yes\n"
              "text-editor = \"emacs -nw\"\nversion = 1.41\n\n[network]\n"
              ";anonymous-name = anonymous\n\n[firewalling]\n"
              "firewall-host = fw2.example.com\nfirewall-password = s3cret\n");
    EXPECT_EQ(file_text(ini + ".002"), file_text(fixture("old-1.00.ini")));
    struct stat st;
    ASSERT_EQ(stat(ini.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((ini + ".002").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string err = err_text();
    // Values that are not carried over silently are listed for the user, but a password appears
    // only as asterisks.
    EXPECT_EQ(err.find("s3cret"), std::string::npos) << err;
    EXPECT_NE(err.find("[firewalling] : firewall-password = ********"), std::string::npos) << err;
    EXPECT_NE(err.find("[options] : unknown-key = kept only in the backup"), std::string::npos);
    EXPECT_NE(err.find("The old " + ini + " is kept as " + ini + ".002"), std::string::npos);

    // The updated file loads with the user's values.
    std::string why2;
    ASSERT_EQ(load_settings(ini, ctx_, &why2), 0) << why2;
    EXPECT_EQ(g_set.debug, 1);
    EXPECT_EQ(g_set.version, "1.41");
}

TEST_F(Settings_, UpdateRefusesEntryOutsideSections) {
    std::string ini = dir_ + "/vorn.ini";
    std::ofstream(ini) << file_text(fixture("no-section.ini"));
    std::string why;
    // An entry before any header belongs to no section, so the update gives up before it writes
    // anything.
    EXPECT_EQ(update_settings_file(ini, fixture("template.i"), &why, err_, nullptr), 1);
    EXPECT_NE(why.find("firewall-password = ********"), std::string::npos) << why;
    EXPECT_EQ(why.find("hunter2"), std::string::npos) << why;
    EXPECT_EQ(file_text(ini), file_text(fixture("no-section.ini")));  // untouched, no backup
    EXPECT_NE(access((ini + ".001").c_str(), F_OK), 0);

    // The settings file still holds its stray entry, yet only the template is reported: it is
    // opened before the entries are judged.
    EXPECT_EQ(update_settings_file(ini, dir_ + "/none.i", &why, err_, nullptr), 1);
    EXPECT_EQ(why, "Cannot open " + dir_ + "/none.i for reading\n");
}

TEST_F(Settings_, EditRunsTheEditorOnThePathAndReloads) {
    // A user directory that a shell would misread if it were pasted into the command.
    std::string odd = dir_ + "/my $HOME's \"dir\"";
    ASSERT_EQ(mkdir(odd.c_str(), 0700), 0);
    std::ofstream(odd + "/vorn.ini") << "[options]\n";
    ctx_.user_dir = odd;
    // The path is appended to the editor command, so the closing > makes it the target of the
    // redirection. Only a correctly quoted path, with its blank, dollar sign and both kinds of
    // quotes, lets printf write to the right file.
    g_set.text_editor = "printf '[options]\\ndebug = yes\\n' >";
    std::string why;
    ASSERT_EQ(edit_settings_file(ctx_, &why), 0) << why;
    // The value was never loaded before the editor ran, so it proves the reload.
    EXPECT_EQ(g_set.debug, 1);
    EXPECT_EQ(file_text(odd + "/vorn.ini"), "[options]\ndebug = yes\n");
}

}  // namespace
}  // namespace vorn
