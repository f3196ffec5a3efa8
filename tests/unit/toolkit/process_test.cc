// Process services: command-line splitting, running and starting programs, the title.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../common/files.h"
#include "toolkit/platform/tty.h"
#include "toolkit/process.h"
#include "toolkit/screen.h"

namespace vorn {
namespace {

// Checks the process helpers mostly from the outside: table cases compare pure text functions,
// while the run and start tests launch small real programs and look at the status, the captured
// output or a file the program leaves behind. The console and title tests send nothing to a
// terminal but point g_tty.capture or g_process.capture at a local string and search the bytes
// collected there. Those pointers sit in globals that outlive the test, so they are reset before
// the string goes out of scope. Tests that change the terminal size or TERM put those back as
// well.
TEST(SplitCommandLine, ShellWordsWithoutExpansion) {
    struct Case {
        const char *line;
        int rc;
        std::vector<std::string> words;
    };
    const Case kCases[] = {
        {"less -R", 0, {"less", "-R"}},
        {"  vi\t +10   file  ", 0, {"vi", "+10", "file"}},
        {"view \"my file\" 'a b'", 0, {"view", "my file", "a b"}},
        {"x 'it''s' \"say \\\"hi\\\" \\\\ \\n\"", 0, {"x", "its", "say \"hi\" \\ \\n"}},
        {"a\\ b c\\'d", 0, {"a b", "c'd"}},
        {"edit $HOME/x;rm -rf `pwd` *", 0, {"edit", "$HOME/x;rm", "-rf", "`pwd`", "*"}},
        {"a \"\" ''", 0, {"a", "", ""}},
        {"", 0, {}},
        {"   ", 0, {}},
        {"less 'open", 1, {}},
        {"less \"open", 1, {}},
        {"less end\\", 1, {}},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.line);
        // The leftover word shows that the result replaces the vector's old content. That holds on
        // failure too: an unclosed quote must leave the list empty, not holding "stale" or the
        // words read so far.
        std::vector<std::string> words = {"stale"};
        std::string why;
        EXPECT_EQ(split_command_line(c.line, &words, &why), c.rc);
        EXPECT_EQ(words, c.words);
        EXPECT_EQ(why.empty(), c.rc == 0);
    }
}

TEST(RunCapture, StatusOutputAndTimeOut) {
    std::string out;
    // The text travels through cat's standard input and no shell sees it, so the quotes and $(x)
    // come back byte for byte.
    EXPECT_EQ(run_capture({"cat"}, "text with 'quotes' and $(x)", &out, 5000), 0);
    EXPECT_EQ(out, "text with 'quotes' and $(x)");
    EXPECT_EQ(run_capture({"/bin/sh", "-c", "exit 3"}, "", nullptr, 5000), 3);
    // A program ended by a signal is reported the way shells do it, as 128 plus the signal number,
    // here 137.
    EXPECT_EQ(run_capture({"/bin/sh", "-c", "kill -9 $$"}, "", nullptr, 5000), 128 + 9);
    EXPECT_EQ(run_capture({"no-such-program-here"}, "", &out, 5000), kRunNotStarted);
    EXPECT_EQ(run_capture({}, "", &out, 5000), kRunNotStarted);
    // Output beyond the limit is dropped, yet the program runs to its end.
    EXPECT_EQ(
        run_capture({"/bin/sh", "-c", "head -c 100000 /dev/zero; exit 4"}, "", &out, 5000, 1000),
        4);
    EXPECT_EQ(out.size(), 1000u);
    // A program that does not read its input does not end the caller with SIGPIPE.
    std::string big(1 << 20, 'x');
    // One MiB is more than a Linux pipe holds by default, so the write cannot finish before true
    // exits and closes its end.
    EXPECT_EQ(run_capture({"true"}, big, nullptr, 5000), 0);
    // A hanging program and what it started are killed at the time-out.
    auto t0 = std::chrono::steady_clock::now();
    // The background sleep inherits the shell's output pipe. If only the shell were killed,
    // reading to end of file would last the full 30 seconds, so the 3 second bound also proves
    // that the grandchild is gone.
    EXPECT_EQ(run_capture({"/bin/sh", "-c", "sleep 30 & sleep 30"}, "", &out, 300), kRunTimedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
}

TEST(StartBackground, DetachedInItsOwnSession) {
    char tmpl[] = "/tmp/vorn-bg-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl, out = dir + "/stat";
    // The program reports its session, its parent and its open descriptors.
    std::string script =
        "s=$(cut -d' ' -f4,6 /proc/$$/stat); f=$(ls /proc/$$/fd | wc -l);"
        "echo \"$s $f $(readlink /proc/$$/fd/0)\" > " +
        out + ".tmp; mv " + out + ".tmp " + out;
    // The script writes to a .tmp name and then renames it. A rename is atomic, so the loop below
    // sees either no file or the complete line, never half of one.
    ASSERT_EQ(start_background({"sh", "-c", script}), 0);
    std::string got;
    // Up to 200 tries of 10 ms give the detached program about two seconds to report, and the loop
    // ends at the first text found.
    for (int i = 0; i < 200 && got.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        got = file_text(out);
    }
    ASSERT_FALSE(got.empty());
    // The order follows the script's echo: fields 4 and 6 of /proc/PID/stat, which are the parent
    // and the session, then the descriptor count and the target of descriptor 0.
    std::istringstream fields(got);
    long ppid = 0, sid = 0, fds = 0;
    std::string stdin_target;
    fields >> ppid >> sid >> fds >> stdin_target;
    EXPECT_NE(ppid, getpid());  // not our child: nothing to reap, no zombie
    EXPECT_NE(sid, getsid(0));
    EXPECT_EQ(stdin_target, "/dev/null");
    EXPECT_LE(fds, 4);  // 0, 1, 2 and the one ls reads through
    EXPECT_EQ(start_background({"no-such-program-here"}), ENOENT);
    // The file exists but cannot be executed, and this too is expected as ENOENT, not EACCES.
    EXPECT_EQ(start_background({"/etc/passwd"}), ENOENT);
    std::string cmd = "rm -rf " + dir;
    EXPECT_EQ(system(cmd.c_str()), 0);
}

TEST(RunProgram, WaitsAndReportsTheStatus) {
    EXPECT_EQ(run_program({"/bin/sh", "-c", "exit 7"}), 7);
    EXPECT_EQ(run_program({"no-such-program-here"}), kRunNotStarted);
}

TEST(RunProgram, GivesTheConsoleBackAndTakesItAgain) {
    std::string out;
    tty_setup();
    g_tty.capture = &out;
    g_tty.forced_rows = 10;
    g_tty.forced_cols = 40;
    video_init();
    video_open();
    // Drops the bytes from opening the screen. Otherwise the search for the enter sequence would
    // find that earlier one, and the order check would fail.
    out.clear();
    EXPECT_EQ(run_program({"true"}), 0);
    EXPECT_TRUE(g_screen.open);
    // 1049l leaves the alternate screen and 1049h enters it, so leaving has to come first: the
    // program runs on the user's normal screen.
    size_t left = out.find("\x1b[?1049l"), back = out.find("\x1b[?1049h");
    EXPECT_NE(left, std::string::npos);
    EXPECT_NE(back, std::string::npos);
    EXPECT_LT(left, back);
    video_close();
    video_done();
    g_tty.capture = nullptr;
    g_tty.forced_rows = g_tty.forced_cols = 0;
}

TEST(WindowTitle, ControlCharactersGoAndTheTextIsCutAt60Characters) {
    struct Case {
        std::string in, out;
    };
    const Case kCases[] = {
        {"vorn - ftp.example.org", "vorn - ftp.example.org"},
        {"host\x1b]0;evil\x07name", "host]0;evilname"},
        {"csi\xc2\x9b"
         "31mred\x7f",
         "csi31mred"},  // C1 CSI as UTF-8, and DEL
        {"bad \xff byte", "bad \xef\xbf\xbd byte"},
        {std::string(70, 'a'), std::string(60, 'a')},
        {[] {
             std::string s;
             for (int i = 0; i < 70; ++i) s += "\xc3\xa9";
             return s;
         }(),
         [] {
             std::string s;
             for (int i = 0; i < 60; ++i) s += "\xc3\xa9";
             return s;
         }()},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.in);
        // The limit counts characters, not bytes: 70 two-byte letters are cut to 60, which is 120
        // bytes.
        EXPECT_EQ(title_text(c.in), c.out);
    }
}

TEST(WindowTitle, SentOnlyToTerminalsThatTakeIt) {
    std::string sent;
    g_process.capture = &sent;
    const char *old_term = getenv("TERM");
    // Copied because a later setenv may invalidate the pointer that getenv returned; afterwards
    // old_term is only compared with null.
    std::string saved = old_term != nullptr ? old_term : "";
    struct Case {
        const char *term;
        const char *title, *bell;
    };
    const Case kCases[] = {
        {"xterm-256color", "\x1b]0;vorn: host 21\x07", "\x07"},
        {"tmux-256color", "\x1b]0;vorn: host 21\x07", "\x07"},
        {"linux", "", "\x1b[10;440]\x1b[11;50]\x07\x1b[10]\x1b[11]"},
        {"dumb", "", "\x07"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.term);
        setenv("TERM", c.term, 1);
        // Runs after TERM is set, so that the choice is made anew for each terminal type.
        title_init();
        sent.clear();
        set_window_title("vorn: %s %d", "host", 21);
        EXPECT_EQ(sent, c.title);
        sent.clear();
        // The Linux console gets the pitch (440) and length (50) set before the bell and both put
        // back to their defaults after it; the other terminals get a bare bell.
        play_tone(440, 50);
        EXPECT_EQ(sent, c.bell);
    }
    if (old_term != nullptr)
        setenv("TERM", saved.c_str(), 1);
    else
        unsetenv("TERM");
    g_process = {};
}

}  // namespace
}  // namespace vorn
