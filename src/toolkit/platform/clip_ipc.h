// The exchange between the clipboard client (vorn) and the clipboard server (cliphost):
// the names of the shared objects, their owner checks, the layout of the data block and
// the request word, and the serving of one request. Shared by both sides.
//
// Objects, all POSIX named objects of the user (mode 0600, name "/vorn.<uid>.<object>",
// or "/vorn.<uid>.<tag>.<object>" with VORN_CLIP_TAG set, which keeps tests apart):
//   cliplock  file the running server holds an exclusive flock on: liveness
//   clipsyn   file the clients flock in turn: one exchange at a time; a client that dies
//             holding it releases it with its descriptors
//   clipctl   shared block with the request word and the number of the request done
//   clipreq   semaphore a client posts after writing the request word
//   clipend   semaphore the server posts when it has finished a request
//   clipdata.<n>  block with the text of request n, made by the side that supplies it
//             (the server for a get, the client for a put); the client removes it when
//             its exchange ends, the server the block of a get whose client gave up
// The semaphores count posts, so no post is ever lost; every request carries a number,
// so a post left over from a client that gave up can never be taken for a later answer.
#pragma once

#include <semaphore.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

// Written last into a control block that is complete.
constexpr uint32_t kClipMagic = 0x564f4350;
// Request kinds (the user values of the server's wait: 1 get, 2 put).
constexpr uint32_t kClipGet = 1;
constexpr uint32_t kClipPut = 2;
// Largest text that crosses the exchange; longer clipboard texts are cut.
constexpr uint32_t kClipMaxText = 16u << 20;

// The shared control block. request is (number << 8) | kind, written by the client that
// holds clipsyn; done is the number of the last request the server has answered.
struct ClipControl {
    uint32_t magic;
    uint32_t server_pid;
    uint64_t request;
    uint64_t done;
};

struct ClipNames {
    std::string lock, syn, ctl, req, end;
    std::string data_prefix;  // "/vorn.<uid>.clipdata." + request number
};

// How many sets of names are tried before the first one is used whatever holds it.
constexpr int kClipNameSets = 8;

// The names for the current user and VORN_CLIP_TAG: the first set of them that no other
// account holds.
ClipNames clip_names();
std::string clip_data_name(const ClipNames &names, uint64_t number);

// The block layout: 4 bytes little-endian length n, the n bytes of text, one zero byte.
std::string clip_encode_block(std::string_view text);
// Reads a block of any size without reading past it: the text is cut at its stated length,
// at the end of the block and at the first zero byte. Returns 0, or 1 when the block is
// shorter than the 5 bytes of an empty answer.
int clip_decode_block(std::string_view block, std::string *text);

// The first line of a text: everything before the first CR or LF.
std::string clip_first_line(std::string_view text);

// Opens a named shared object (shm_open flags, without O_CREAT) and checks that it is a
// regular file of this user with no access for group or others. Returns the descriptor,
// or -errno (-EACCES when the check fails).
int clip_open_object(const std::string &name, int flags);
// Creates the named object afresh: any old one of that name is removed, then it is made
// with O_EXCL and mode 0600. Returns the descriptor or -errno.
int clip_create_object(const std::string &name);
// Opens the named object, creating it (mode 0600) only when it does not exist yet; for
// the two lock files, which are never removed so that every process locks the same file.
int clip_open_lock_file(const std::string &name);

// Opens an existing named semaphore after checking its owner and mode like
// clip_open_object. Returns null with *err set on failure.
sem_t *clip_open_semaphore(const std::string &name, int *err);
// Creates the named semaphore afresh with count 0 and mode 0600; null with *err set.
sem_t *clip_create_semaphore(const std::string &name, int *err);

// Writes a data block with the text under the name (afresh, mode 0600). 0 or errno.
int clip_write_block(const std::string &name, std::string_view text);
// Reads the data block of that name after the owner check. 0 or errno.
int clip_read_block(const std::string &name, std::string *text);

// Seconds on the monotonic clock, for the deadlines below.
double clip_now();
// Waits for a post until the deadline (clip_now clock). 0, or ETIMEDOUT.
int clip_wait(sem_t *sem, double deadline);

// Whether a server holds the liveness lock.
bool clip_server_running(const ClipNames &names);

// Removes every object of the exchange (a new server cleans up after a crashed one, an
// ending server after itself), except the two lock files.
void clip_remove_objects(const ClipNames &names);

// ---- Server side -------------------------------------------------------------------

// Where the server keeps the text: the desktop clipboard or its own memory.
struct ClipBackend {
    // Fills *text with the clipboard's plain text; returns 0, or non-zero when the
    // clipboard cannot be read (the client then gets an empty text).
    int (*get)(std::string *text);
    // Replaces the clipboard's content by the text (an empty text empties it). 0 or not.
    int (*put)(std::string_view text);
};

// Objects a running server holds.
struct ClipServer {
    ClipNames names;
    int lock_fd = -1;
    int syn_fd = -1;
    int ctl_fd = -1;
    ClipControl *ctl = nullptr;
    sem_t *req = nullptr;
    sem_t *end = nullptr;
    uint64_t last_done = 0;
    std::string last_answer;  // data block of the last get, removed at the next request
    ClipBackend backend{};
    bool verbose = false;  // object names and failures on standard error, never any text
};

// Takes the liveness lock, cleans stale objects and creates fresh ones. Returns 0; 1 when
// another server holds the lock; 2 when an object cannot be created (why says which).
int clip_server_open(ClipServer *server, std::string *why);
// Serves requests until *stop becomes non-zero (clip_server_wake makes the wait return).
void clip_server_run(ClipServer *server, volatile int *stop);
// Serves the request in the control block, if it is new. Returns 1 when one was served.
int clip_server_serve_one(ClipServer *server);
// Async-signal-safe: makes the server's wait return so that it checks *stop.
void clip_server_wake(ClipServer *server);
// Removes the objects and releases the lock.
void clip_server_close(ClipServer *server);

// Backends. The desktop one is chosen per request from the environment: wl-paste and
// wl-copy with WAYLAND_DISPLAY, xclip or xsel with DISPLAY, when the program is found;
// otherwise the server's own memory.
extern const ClipBackend kClipMemoryBackend;
extern const ClipBackend kClipDesktopBackend;
// Which desktop tool would serve a request now: "wl", "xclip", "xsel" or "memory".
const char *clip_desktop_kind();

}  // namespace vorn
