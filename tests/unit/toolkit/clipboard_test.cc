// The clipboard exchange: the data block, the client against a server running in a
// thread of the test, the owner checks, and the desktop tools (fakes on PATH).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "../common/files.h"
#include "toolkit/clipboard.h"
#include "toolkit/keyboard.h"
#include "toolkit/keys.h"
#include "toolkit/platform/clip_ipc.h"
#include "toolkit/platform/tty.h"

namespace vorn {
namespace {

TEST(ClipBlock, DecodeNeverReadsPastTheBlock) {
    struct Case {
        std::string block;
        int rc;
        const char *text;
    };
    using namespace std::string_literals;
    const Case kCases[] = {
        {"\0\0\0\0\0"s, 0, ""},                      // the empty answer
        {"\3\0\0\0abc\0"s, 0, "abc"},                // as laid out
        {"\xff\xff\xff\x7f"s + "abc\0"s, 0, "abc"},  // length far beyond the block
        {"\5\0\0\0abcde"s, 0, "abcd"},               // no zero: the last byte is the zero's place
        {"\5\0\0\0ab\0de\0"s, 0, "ab"},              // cut at the first zero
        {"\1\0\0\0"s, 1, ""},                        // shorter than an empty answer
        {""s, 1, ""},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(testing::PrintToString(c.block));
        std::string text = "old";
        EXPECT_EQ(clip_decode_block(c.block, &text), c.rc);
        EXPECT_EQ(text, c.text);
    }
    std::string text;
    ASSERT_EQ(clip_decode_block(clip_encode_block("line 1\r\nline 2"), &text), 0);
    EXPECT_EQ(text, "line 1\r\nline 2");
    EXPECT_EQ(clip_encode_block("").size(), 5u);
}

TEST(ClipBlock, FirstLine) {
    EXPECT_EQ(clip_first_line("ftp://host/a\r\nsecond"), "ftp://host/a");
    EXPECT_EQ(clip_first_line("one\rtwo"), "one");
    EXPECT_EQ(clip_first_line("\nafter"), "");
    EXPECT_EQ(clip_first_line("whole"), "whole");
}

TEST(ClipNames, PrivateToTheUserAndTheTag) {
    setenv("VORN_CLIP_TAG", "t1", 1);
    ClipNames tagged = clip_names();
    setenv("VORN_CLIP_TAG", "../x", 1);  // not a plain word: ignored
    ClipNames odd = clip_names();
    unsetenv("VORN_CLIP_TAG");
    ClipNames plain = clip_names();
    std::string uid = std::to_string(geteuid());
    EXPECT_EQ(plain.lock, "/vorn." + uid + ".cliplock");
    EXPECT_EQ(tagged.ctl, "/vorn." + uid + ".t1.clipctl");
    EXPECT_EQ(odd.req, plain.req);
}

// Another account creating our lock name first must not silence the clipboard: the next set
// of names is taken, by the server and the clients alike.
TEST(ClipNames, ANameHeldByAnotherAccountIsPassedOver) {
    if (geteuid() != 0) GTEST_SKIP() << "making an object of another account needs root";
    std::string tag = "squat" + std::to_string(getpid());
    setenv("VORN_CLIP_TAG", tag.c_str(), 1);
    ClipNames first = clip_names();
    int fd = shm_open(first.lock.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fchown(fd, 65534, 65534), 0);
    close(fd);
    ClipNames next = clip_names();
    shm_unlink(first.lock.c_str());
    ClipNames back = clip_names();
    unsetenv("VORN_CLIP_TAG");
    std::string uid = std::to_string(geteuid());
    EXPECT_EQ(next.lock, "/vorn." + uid + "." + tag + ".s1.cliplock");
    EXPECT_EQ(next.ctl, "/vorn." + uid + "." + tag + ".s1.clipctl");
    EXPECT_EQ(back.lock, first.lock) << "the first set again once it is free";
}

// The two lock files stay for good in normal use; a test removes those of its tag.
void remove_lock_files() {
    ClipNames names = clip_names();
    shm_unlink(names.lock.c_str());
    shm_unlink(names.syn.c_str());
}

// A server in a thread of the test, with its own tag and a backend the test controls.
std::string g_store;
std::atomic<int> g_get_delay_ms{0};
std::atomic<int> g_put_delay_ms{0};
std::atomic<int> g_backend_fail{0};

int test_get(std::string *text) {
    std::this_thread::sleep_for(std::chrono::milliseconds(g_get_delay_ms.load()));
    if (g_backend_fail.load() != 0) return 1;
    *text = g_store;
    return 0;
}

int test_put(std::string_view text) {
    std::this_thread::sleep_for(std::chrono::milliseconds(g_put_delay_ms.load()));
    g_store.assign(text);
    return 0;
}

class ClipServerTest : public testing::Test {
  protected:
    void SetUp() override {
        tag_ = "unit" + std::to_string(getpid());
        setenv("VORN_CLIP_TAG", tag_.c_str(), 1);
        g_store = "stored";
        g_get_delay_ms = 0;
        g_put_delay_ms = 0;
        g_backend_fail = 0;
        g_clip.timeout_ms = 2000;
        std::string why;
        ASSERT_EQ(clip_server_open(&server_, &why), 0) << why;
        server_.backend = {test_get, test_put};
        thread_ = std::thread([this] { clip_server_run(&server_, &stop_); });
    }
    void TearDown() override {
        stop_ = 1;
        clip_server_wake(&server_);
        if (thread_.joinable()) thread_.join();
        clip_server_close(&server_);
        remove_lock_files();
        unsetenv("VORN_CLIP_TAG");
        g_clip = {};
    }
    std::string tag_;
    ClipServer server_;
    volatile int stop_ = 0;
    std::thread thread_;
};

TEST_F(ClipServerTest, PutAndGet) {
    EXPECT_EQ(clip_get(), std::optional<std::string>("stored"));
    EXPECT_EQ(clip_put("ftp://example.org/pub\r\nnext line"), 0);
    EXPECT_EQ(g_store, "ftp://example.org/pub\r\nnext line");  // the clipboard keeps it all
    EXPECT_EQ(clip_get(), std::optional<std::string>("ftp://example.org/pub"));
    EXPECT_EQ(clip_put(""), 0);
    EXPECT_EQ(g_store, "");
    EXPECT_EQ(clip_get(), std::optional<std::string>(""));  // empty, not none
    // A clipboard that cannot be read (or holds no text) gives "" as well.
    g_store = "x";
    g_backend_fail = 1;
    EXPECT_EQ(clip_get(), std::optional<std::string>(""));
    // Nothing of the exchange is left behind but the server's own objects.
    std::string data = "/dev/shm/" + server_.names.data_prefix.substr(1);
    EXPECT_NE(access((data + "1").c_str(), F_OK), 0);
}

// A terminal paste is what the next get gives, once; a copy made while it is
// still unread replaces it.
TEST_F(ClipServerTest, UnreadTerminalPasteGivesWayToANewerCopy) {
    int saved_in = g_tty.in_fd;
    for (bool copy_after : {false, true}) {
        SCOPED_TRACE(copy_after);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const char bytes[] = "\x1b[200~pasted text\x1b[201~";
        ASSERT_EQ(write(fds[1], bytes, sizeof bytes - 1), static_cast<ssize_t>(sizeof bytes - 1));
        close(fds[1]);
        g_tty.in_fd = fds[0];
        EXPECT_EQ(key_read(1000), KEY_SHIFT_INSERT);
        if (copy_after) {
            EXPECT_EQ(clip_put("copied"), 0);
            EXPECT_EQ(clip_get(), std::optional<std::string>("copied"));
        } else {
            EXPECT_EQ(clip_get(), std::optional<std::string>("pasted text"));
            EXPECT_EQ(clip_get(), std::optional<std::string>("stored"));  // only once
        }
        close(fds[0]);
        g_tty.in_fd = saved_in;
    }
}

TEST_F(ClipServerTest, LateAnswerToAnAbandonedRequestIsNotTakenForTheNext) {
    g_get_delay_ms = 600;
    g_clip.timeout_ms = 200;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(clip_get(), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
    g_clip.timeout_ms = 3000;
    g_get_delay_ms = 0;
    g_put_delay_ms = 100;
    // The server is still busy with the abandoned get; when it is done it posts clipend,
    // which the put must not take for its own answer (the put's own answer comes later).
    EXPECT_EQ(clip_put("new text"), 0);
    EXPECT_EQ(g_store, "new text");
    EXPECT_EQ(clip_get(), std::optional<std::string>("new text"));
}

TEST_F(ClipServerTest, ManyClientsTakeTurns) {
    std::vector<std::thread> clients;
    std::atomic<int> failures{0};
    for (int c = 0; c < 6; ++c) {
        clients.emplace_back([c, &failures] {
            for (int i = 0; i < 30; ++i) {
                std::string text = "client " + std::to_string(c) + " " + std::to_string(i);
                if (clip_put(text) != 0) ++failures;
                if (!clip_get().has_value()) ++failures;
            }
        });
    }
    for (std::thread &t : clients) t.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST_F(ClipServerTest, SecondServerIsRefusedAndTheFirstKeepsServing) {
    ClipServer second;
    std::string why;
    EXPECT_EQ(clip_server_open(&second, &why), 1);
    clip_server_close(&second);
    EXPECT_EQ(clip_put("still here"), 0);
    EXPECT_EQ(clip_get(), std::optional<std::string>("still here"));
}

TEST_F(ClipServerTest, ObjectOpenToOthersIsRefused) {
    ASSERT_EQ(fchmod(server_.ctl_fd, 0644), 0);
    EXPECT_EQ(clip_put("secret"), EACCES);
    EXPECT_EQ(clip_get(), std::nullopt);
    EXPECT_EQ(g_store, "stored");
    ASSERT_EQ(fchmod(server_.ctl_fd, 0600), 0);
    std::string sem = "/dev/shm/sem." + server_.names.req.substr(1);
    ASSERT_EQ(chmod(sem.c_str(), 0666), 0);
    EXPECT_EQ(clip_put("secret"), EACCES);
}

TEST(ClipServerOne, MissingBlockAndRepeatedPostsLeaveTheClipboardAlone) {
    setenv("VORN_CLIP_TAG", ("one" + std::to_string(getpid())).c_str(), 1);
    ClipServer server;
    std::string why;
    ASSERT_EQ(clip_server_open(&server, &why), 0) << why;
    server.backend = {test_get, test_put};
    g_store = "unchanged";
    // A put whose client made no block: answered (so the client is released), no change.
    server.ctl->request = (uint64_t{5} << 8) | kClipPut;
    EXPECT_EQ(clip_server_serve_one(&server), 1);
    EXPECT_EQ(server.ctl->done, 5u);
    EXPECT_EQ(g_store, "unchanged");
    // A second post for the same request (a client that gave up) is not served again.
    ASSERT_EQ(clip_write_block(clip_data_name(server.names, 5), "late"), 0);
    EXPECT_EQ(clip_server_serve_one(&server), 0);
    EXPECT_EQ(g_store, "unchanged");
    shm_unlink(clip_data_name(server.names, 5).c_str());
    // The block of a get stays only until the next request.
    server.ctl->request = (uint64_t{6} << 8) | kClipGet;
    EXPECT_EQ(clip_server_serve_one(&server), 1);
    std::string text;
    EXPECT_EQ(clip_read_block(clip_data_name(server.names, 6), &text), 0);
    EXPECT_EQ(text, "unchanged");
    server.ctl->request = (uint64_t{7} << 8) | kClipGet;
    EXPECT_EQ(clip_server_serve_one(&server), 1);
    EXPECT_NE(clip_read_block(clip_data_name(server.names, 6), &text), 0);
    clip_server_close(&server);
    remove_lock_files();
    unsetenv("VORN_CLIP_TAG");
}

TEST(ClipClient, NoServerGivesNoneAtOnce) {
    setenv("VORN_CLIP_TAG", ("none" + std::to_string(getpid())).c_str(), 1);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(clip_get(), std::nullopt);
    EXPECT_EQ(clip_put("x"), ENOENT);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
    // Names left by a server that died do not count as a server.
    ClipServer dead;
    std::string why;
    ASSERT_EQ(clip_server_open(&dead, &why), 0);
    close(dead.lock_fd);  // its lock goes with it, its names stay
    dead.lock_fd = -1;
    EXPECT_EQ(clip_put("x"), ENOENT);
    // The next server cleans up and serves.
    ClipServer next;
    ASSERT_EQ(clip_server_open(&next, &why), 0) << why;
    clip_server_close(&next);
    clip_server_close(&dead);
    remove_lock_files();
    unsetenv("VORN_CLIP_TAG");
}

// ---- Desktop tools -------------------------------------------------------------------

// Writes a fake desktop tool into dir: it records its arguments and standard input and
// prints "<tool> text" when asked for output; or it hangs, or it fails.
enum FakeTool { FAKE_OK, FAKE_HANG, FAKE_FAIL };
void write_fake_tool(const std::string &dir, const std::string &name, FakeTool mode = FAKE_OK) {
    std::string path = dir + "/" + name;
    std::ofstream out(path);
    out << "#!/bin/sh\n";
    if (mode == FAKE_HANG) out << "exec sleep 30\n";
    if (mode == FAKE_FAIL) out << "exit 1\n";
    out << "echo \"$*\" >> " << dir << "/" << name << ".args\n"
        << "case \"$*\" in *-o*|*--output*|*--no-newline*) printf '%s text' " << name
        << "; exit 0;; esac\n"
        << "cat >> " << dir << "/" << name << ".stdin\n";
    out.close();
    chmod(path.c_str(), 0755);
}

class ClipDesktopTest : public testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vorn-clipdesk-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        const char *path = getenv("PATH");
        old_path_ = path != nullptr ? path : "";
        setenv("PATH", (dir_ + ":/usr/bin:/bin").c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("DISPLAY");
    }
    void TearDown() override {
        setenv("PATH", old_path_.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("DISPLAY");
        std::string cmd = "rm -rf " + dir_;
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
    std::string dir_, old_path_;
};

TEST_F(ClipDesktopTest, ToolChosenFromTheEnvironment) {
    EXPECT_STREQ(clip_desktop_kind(), "memory");
    setenv("DISPLAY", ":0", 1);
    EXPECT_STREQ(clip_desktop_kind(), "memory");  // no tool installed
    write_fake_tool(dir_, "xsel");
    EXPECT_STREQ(clip_desktop_kind(), "xsel");
    write_fake_tool(dir_, "xclip");
    EXPECT_STREQ(clip_desktop_kind(), "xclip");
    setenv("WAYLAND_DISPLAY", "wayland-0", 1);
    write_fake_tool(dir_, "wl-copy");
    EXPECT_STREQ(clip_desktop_kind(), "xclip");  // wl-paste is missing
    write_fake_tool(dir_, "wl-paste");
    EXPECT_STREQ(clip_desktop_kind(), "wl");
}

TEST_F(ClipDesktopTest, ToolsGetTheTextOnStandardInputNeverInArguments) {
    struct Case {
        const char *display, *wayland, *put_tool, *get_tool;
        const char *put_args, *clear_args, *get_args;
    };
    const Case kCases[] = {
        {":0", nullptr, "xclip", "xclip", "-selection clipboard -i", "-selection clipboard -i",
         "-selection clipboard -o -target UTF8_STRING"},
        {":0", nullptr, "xsel", "xsel", "--clipboard --input", "--clipboard --clear",
         "--clipboard --output"},
        {nullptr, "wayland-0", "wl-copy", "wl-paste", "", "--clear", "--no-newline --type text"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.put_tool);
        std::string cmd = "rm -f " + dir_ + "/*";
        ASSERT_EQ(system(cmd.c_str()), 0);
        if (c.display != nullptr)
            setenv("DISPLAY", c.display, 1);
        else
            unsetenv("DISPLAY");
        if (c.wayland != nullptr)
            setenv("WAYLAND_DISPLAY", c.wayland, 1);
        else
            unsetenv("WAYLAND_DISPLAY");
        write_fake_tool(dir_, c.put_tool);
        write_fake_tool(dir_, c.get_tool);
        EXPECT_EQ(kClipDesktopBackend.put("$(touch pwned) 'a'\nb"), 0);
        EXPECT_EQ(file_text(dir_ + "/" + c.put_tool + ".stdin"), "$(touch pwned) 'a'\nb");
        EXPECT_EQ(kClipDesktopBackend.put(""), 0);
        EXPECT_EQ(file_text(dir_ + "/" + c.put_tool + ".args"),
                  std::string(c.put_args) + "\n" + c.clear_args + "\n");
        std::string text;
        EXPECT_EQ(kClipDesktopBackend.get(&text), 0);
        EXPECT_EQ(text, std::string(c.get_tool) + " text");
        EXPECT_NE(access((dir_ + "/pwned").c_str(), F_OK), 0);
    }
    std::string text;
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("DISPLAY");
    EXPECT_EQ(kClipDesktopBackend.put("kept in memory"), 0);
    EXPECT_EQ(kClipDesktopBackend.get(&text), 0);
    EXPECT_EQ(text, "kept in memory");
}

TEST_F(ClipDesktopTest, BrokenToolsNeitherHangNorLoseTheText) {
    setenv("DISPLAY", ":0", 1);
    write_fake_tool(dir_, "xclip", FAKE_HANG);
    auto t0 = std::chrono::steady_clock::now();
    std::string text = "old";
    EXPECT_NE(kClipDesktopBackend.get(&text), 0);
    EXPECT_EQ(text, "");
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(2500));
    // A desktop that refuses the text (an X server that has gone): the server's memory
    // keeps it until the desktop takes a text again.
    write_fake_tool(dir_, "xclip", FAKE_FAIL);
    EXPECT_NE(kClipDesktopBackend.put("kept"), 0);
    EXPECT_EQ(kClipDesktopBackend.get(&text), 0);
    EXPECT_EQ(text, "kept");
    write_fake_tool(dir_, "xclip");
    EXPECT_EQ(kClipDesktopBackend.put("on the desktop"), 0);
    EXPECT_EQ(kClipDesktopBackend.get(&text), 0);
    EXPECT_EQ(text, "xclip text");
}

// Not a test of its own: with VORN_CLIP_TOOL set, the end-to-end tests run this binary as
// a clipboard client. VORN_CLIP_TOOL is "put:<text>", "get", or "loop:<n>" (n rounds of
// put and get of texts of this process); the result goes to the file VORN_CLIP_TOOL_OUT:
// "ok", "none", "error <code>", or "text:<first line>".
TEST(ClipTool, Run) {
    const char *op_env = getenv("VORN_CLIP_TOOL");
    if (op_env == nullptr) GTEST_SKIP() << "only run by the end-to-end tests";
    const char *out_env = getenv("VORN_CLIP_TOOL_OUT");
    ASSERT_NE(out_env, nullptr);
    const char *timeout = getenv("VORN_CLIP_TIMEOUT_MS");
    if (timeout != nullptr) g_clip.timeout_ms = atoi(timeout);
    std::string op = op_env, result;
    if (op.rfind("put:", 0) == 0) {
        int rc = clip_put(op.substr(4));
        result = rc == 0 ? "ok" : "error " + std::to_string(rc);
    } else if (op == "get") {
        std::optional<std::string> text = clip_get();
        result = text.has_value() ? "text:" + *text : "none";
    } else if (op.rfind("loop:", 0) == 0) {
        int rounds = atoi(op.c_str() + 5), bad = 0;
        for (int i = 0; i < rounds; ++i) {
            if (clip_put("p" + std::to_string(getpid()) + "." + std::to_string(i)) != 0) ++bad;
            if (!clip_get().has_value()) ++bad;
        }
        result = bad == 0 ? "ok" : "error " + std::to_string(bad);
    } else {
        result = "bad op";
    }
    std::ofstream(out_env) << result << "\n";
}

}  // namespace
}  // namespace vorn
