// The named objects of the clipboard exchange and the server's side of it.
#include "toolkit/platform/clip_ipc.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vorn {

namespace {

// glibc keeps named semaphores as files "sem.<name>" in /dev/shm, shared memory objects
// as "<name>"; the owner checks look at those files.
constexpr const char *kShmDir = "/dev/shm/";

// A group or other permission bit is enough to fail: 0600 passes, while 0640 & 077 leaves 040 and
// is refused. With lstat data a symbolic link fails too, because it is not a regular file.
bool private_and_ours(const struct stat &st) {
    return S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

// The acquire load pairs with the release store in store_word: whoever reads a number here also
// sees what the other process wrote before storing it. The const_cast is there because atomic_ref
// is built over a non-const word.
uint64_t load_word(const uint64_t *word) {
    return std::atomic_ref<uint64_t>(*const_cast<uint64_t *>(word)).load(std::memory_order_acquire);
}

void store_word(uint64_t *word, uint64_t value) {
    std::atomic_ref<uint64_t>(*word).store(value, std::memory_order_release);
}

void note(const ClipServer *server, const char *what) {
    if (server->verbose) fprintf(stderr, "cliphost: %s\n", what);
}

}  // namespace

namespace {

// A name no other account holds: missing, or an object of ours (one open to others is still
// ours, and refused where it is opened).
bool name_free(const std::string &file) {
    struct stat st;
    // lstat looks at a link itself, so a link planted under the name counts as taken. So does a
    // name whose lookup fails for a reason other than ENOENT.
    if (lstat(file.c_str(), &st) != 0) return errno == ENOENT;
    return S_ISREG(st.st_mode) && st.st_uid == geteuid();
}

// The base begins with "/", as shm_open and sem_open expect; code that needs the file name in
// /dev/shm drops that character with substr(1).
ClipNames names_with_base(const std::string &base) {
    ClipNames n;
    n.lock = base + "cliplock";
    n.syn = base + "clipsyn";
    n.ctl = base + "clipctl";
    n.req = base + "clipreq";
    n.end = base + "clipend";
    n.data_prefix = base + "clipdata.";
    return n;
}

}  // namespace

// The result depends on the effective user, the tag and what lies in /dev/shm at the moment of the
// call, so both sides must run with the same tag to meet. For user 1000 and tag "t1" the lock is
// "/vorn.1000.t1.cliplock" in set 0 and "/vorn.1000.t1.s1.cliplock" in set 1.
ClipNames clip_names() {
    std::string base = "/vorn." + std::to_string(static_cast<unsigned long>(geteuid())) + ".";
    // A tag keeps test servers apart from the user's own; only a plain word is taken.
    const char *tag = getenv("VORN_CLIP_TAG");
    // strspn equals strlen when no character falls outside the list, which keeps "/" and "." out
    // of the names. A tag that is too long or has other characters is ignored, not shortened.
    if (tag != nullptr && tag[0] != '\0' && strlen(tag) <= 32 &&
        strspn(tag, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-") ==
            strlen(tag)) {
        base += tag;
        base += '.';
    }
    // Another account may create our names first to silence the clipboard: server and clients
    // then both take the first set of names that nobody else holds.
    for (int set = 0; set < kClipNameSets; set++) {
        std::string b = set == 0 ? base : base + "s" + std::to_string(set) + ".";
        ClipNames n = names_with_base(b);
        std::string shm = kShmDir;
        if (name_free(shm + n.lock.substr(1)) && name_free(shm + n.syn.substr(1)) &&
            name_free(shm + n.ctl.substr(1)) && name_free(shm + "sem." + n.req.substr(1)) &&
            name_free(shm + "sem." + n.end.substr(1)))
            return n;
    }
    // With no set free the first one is returned all the same; opening its objects then fails and
    // gives the caller an error to report.
    return names_with_base(base);
}

std::string clip_data_name(const ClipNames &names, uint64_t number) {
    return names.data_prefix + std::to_string(number);
}

// A block is the length in four bytes, lowest first, then the text and a zero byte. A text of 300
// bytes (0x012c) starts with 2c 01 00 00 and makes a block of 305 bytes. The cut at kClipMaxText
// keeps a block within the kClipMaxText + 5 bytes that clip_read_block takes in.
std::string clip_encode_block(std::string_view text) {
    if (text.size() > kClipMaxText) text = text.substr(0, kClipMaxText);
    uint32_t n = static_cast<uint32_t>(text.size());
    std::string block(4, '\0');
    for (int i = 0; i < 4; ++i) block[i] = static_cast<char>((n >> (8 * i)) & 0xff);
    block.append(text);
    block.push_back('\0');
    return block;
}

int clip_decode_block(std::string_view block, std::string *text) {
    text->clear();
    // Five bytes are the smallest block, an empty text: four of length and the closing zero.
    if (block.size() < 5) return 1;
    uint32_t n = 0;
    // The step through uint8_t stops bytes from 0x80 up being sign-extended and setting the higher
    // bits of n.
    for (int i = 0; i < 4; ++i)
        n |= static_cast<uint32_t>(static_cast<uint8_t>(block[i])) << (8 * i);
    // The stored length is capped by what is really there: a block of 8 bytes that claims 100
    // yields at most 8 - 5 = 3. The text also ends at its first zero byte.
    std::string_view body = block.substr(4, std::min<size_t>(n, block.size() - 5));
    size_t zero = body.find('\0');
    if (zero != std::string_view::npos) body = body.substr(0, zero);
    text->assign(body);
    return 0;
}

// Without a line end, find_first_of gives npos and substr takes the whole text; "a\r\nb" gives
// "a".
std::string clip_first_line(std::string_view text) {
    size_t end = text.find_first_of("\r\n");
    return std::string(text.substr(0, end));
}

// Returns a descriptor the caller must close, or a negative errno. O_CREAT is masked out, so a
// missing object stays missing, and the check uses fstat on the open descriptor, so it judges the
// very object that will be used.
int clip_open_object(const std::string &name, int flags) {
    int fd = shm_open(name.c_str(), flags & ~O_CREAT, 0);
    if (fd < 0) return -errno;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !private_and_ours(st)) {
        close(fd);
        return -EACCES;
    }
    return fd;
}

// The old object is unlinked first and O_EXCL then insists on a new one. A process that still has
// the old object open keeps that one and does not see the new.
int clip_create_object(const std::string &name) {
    shm_unlink(name.c_str());
    int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return -errno;
    // The process mask may have taken bits from the mode given to shm_open; fchmod sets exactly
    // 0600.
    if (fchmod(fd, 0600) != 0) {
        int err = errno;
        close(fd);
        shm_unlink(name.c_str());
        return -err;
    }
    return fd;
}

// An existing file is opened, never replaced: flock belongs to the file itself, so a new file
// under the same name would let two servers each hold a lock.
int clip_open_lock_file(const std::string &name) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = clip_open_object(name, O_RDWR);
        if (fd != -ENOENT) return fd;
        fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            fchmod(fd, 0600);
            return fd;
        }
        // EEXIST means another process created the file between the two calls, so the next attempt
        // opens that one.
        if (errno != EEXIST) return -errno;
    }
    return -EEXIST;
}

// sem_open hands out no descriptor to examine, so the check goes to the file by name:
// "/vorn.1000.clipreq" is "/dev/shm/sem.vorn.1000.clipreq". On failure the result is null and *err
// holds the errno.
sem_t *clip_open_semaphore(const std::string &name, int *err) {
    std::string file = std::string(kShmDir) + "sem." + name.substr(1);
    struct stat st {};
    if (lstat(file.c_str(), &st) != 0) {
        *err = errno;
        return nullptr;
    }
    if (!private_and_ours(st)) {
        *err = EACCES;
        return nullptr;
    }
    sem_t *sem = sem_open(name.c_str(), 0);
    if (sem == SEM_FAILED) {
        *err = errno;
        return nullptr;
    }
    return sem;
}

// Unlinking first gives a fresh semaphore with count 0, so posts left from an earlier server do
// not carry over.
sem_t *clip_create_semaphore(const std::string &name, int *err) {
    sem_unlink(name.c_str());
    // The mode passes through the process mask, which may only take bits away from 0600.
    sem_t *sem = sem_open(name.c_str(), O_CREAT | O_EXCL, 0600, 0);
    if (sem == SEM_FAILED) {
        *err = errno;
        return nullptr;
    }
    return sem;
}

// Errors come back as positive errno values, unlike the negative ones of the open functions. A
// failed write removes the object, so no half-written block stays under the name.
int clip_write_block(const std::string &name, std::string_view text) {
    int fd = clip_create_object(name);
    if (fd < 0) return -fd;
    std::string block = clip_encode_block(text);
    size_t done = 0;
    while (done < block.size()) {
        ssize_t w = write(fd, block.data() + done, block.size() - done);
        if (w < 0 && errno == EINTR) continue;
        // A write of 0 bytes is treated as EIO; otherwise the loop could go round without
        // progress.
        if (w <= 0) {
            int err = w < 0 ? errno : EIO;
            close(fd);
            shm_unlink(name.c_str());
            return err;
        }
        done += static_cast<size_t>(w);
    }
    close(fd);
    return 0;
}

int clip_read_block(const std::string &name, std::string *text) {
    text->clear();
    int fd = clip_open_object(name, O_RDONLY);
    if (fd < 0) return -fd;
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        int err = errno;
        close(fd);
        return err;
    }
    // The cap bounds the memory taken, whatever size the object has.
    size_t size = static_cast<size_t>(std::min<off_t>(st.st_size, kClipMaxText + 5));
    std::string block(size, '\0');
    size_t done = 0;
    while (done < size) {
        ssize_t r = pread(fd, block.data() + done, size - done, static_cast<off_t>(done));
        if (r < 0 && errno == EINTR) continue;
        // An early end or a read error is not reported here; the bytes read so far go to the
        // decoder, which refuses fewer than five.
        if (r <= 0) break;
        done += static_cast<size_t>(r);
    }
    close(fd);
    block.resize(done);
    return clip_decode_block(block, text) == 0 ? 0 : EPROTO;
}

// Monotonic time does not jump when the wall clock is set. Deadlines for clip_wait must be on this
// scale.
double clip_now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

int clip_wait(sem_t *sem, double deadline) {
    for (;;) {
        double left = deadline - clip_now();
        // Even past the deadline one attempt is made, so a post that has already arrived is not
        // lost.
        if (left <= 0) return sem_trywait(sem) == 0 ? 0 : ETIMEDOUT;
        timespec abs{};
        clock_gettime(CLOCK_MONOTONIC, &abs);
        // The carry keeps tv_nsec below one second: 0.5 s left at 700000000 ns gives 1200000000,
        // which is one more second and 200000000 ns.
        long long ns = static_cast<long long>(left * 1e9) + abs.tv_nsec;
        abs.tv_sec += static_cast<time_t>(ns / 1000000000LL);
        abs.tv_nsec = static_cast<long>(ns % 1000000000LL);
        if (sem_clockwait(sem, CLOCK_MONOTONIC, &abs) == 0) return 0;
        // An interruption or a timeout goes back to the top, where the time left decides whether
        // to wait again.
        if (errno != EINTR && errno != ETIMEDOUT) return errno;
    }
}

bool clip_server_running(const ClipNames &names) {
    int fd = clip_open_object(names.lock, O_RDWR);
    if (fd < 0) return false;
    // Nobody holds the exclusive lock when a shared one can be taken.
    bool running = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    // Closing also drops the shared lock, if the probe obtained it.
    close(fd);
    return running;
}

// The lock and syn files are left in place. Data blocks have numbers in their names, so they are
// found by scanning the directory for the prefix.
void clip_remove_objects(const ClipNames &names) {
    shm_unlink(names.ctl.c_str());
    sem_unlink(names.req.c_str());
    sem_unlink(names.end.c_str());
    std::string prefix = names.data_prefix.substr(1);
    DIR *dir = opendir(kShmDir);
    if (dir == nullptr) return;
    while (dirent *e = readdir(dir)) {
        if (strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0) {
            std::string name = "/";
            name += e->d_name;
            shm_unlink(name.c_str());
        }
    }
    closedir(dir);
}

// ---- Server ------------------------------------------------------------------------

int clip_server_open(ClipServer *server, std::string *why) {
    // Returns 0 when ready, 1 when the lock is held, 2 on other failures, with *why filled in. The
    // lock must come before the clean-up, which would otherwise delete the objects of a running
    // server. After a late failure, what was opened stays in *server for clip_server_close.
    server->names = clip_names();
    const ClipNames &n = server->names;
    int fd = clip_open_lock_file(n.lock);
    if (fd < 0) {
        *why = "cannot open " + n.lock + ": " + strerror(-fd);
        return 2;
    }
    // The kernel drops this lock when the process ends, even by a crash, so a leftover lock file
    // does not stop the next server.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        *why = "another cliphost is running";
        return 1;
    }
    server->lock_fd = fd;
    // Whatever is left of the objects belongs to a server that has died.
    clip_remove_objects(n);
    server->syn_fd = clip_open_lock_file(n.syn);
    if (server->syn_fd < 0) {
        *why = "cannot open " + n.syn + ": " + strerror(-server->syn_fd);
        return 2;
    }
    int err = 0;
    server->end = clip_create_semaphore(n.end, &err);
    if (server->end == nullptr) {
        *why = "cannot create " + n.end + ": " + strerror(err);
        return 2;
    }
    server->req = clip_create_semaphore(n.req, &err);
    if (server->req == nullptr) {
        *why = "cannot create " + n.req + ": " + strerror(err);
        return 2;
    }
    server->ctl_fd = clip_create_object(n.ctl);
    // A new object has size 0, and touching its mapping would raise SIGBUS; ftruncate gives it
    // room, filled with zeros.
    if (server->ctl_fd < 0 || ftruncate(server->ctl_fd, sizeof(ClipControl)) != 0) {
        *why = "cannot create " + n.ctl;
        return 2;
    }
    void *map =
        mmap(nullptr, sizeof(ClipControl), PROT_READ | PROT_WRITE, MAP_SHARED, server->ctl_fd, 0);
    if (map == MAP_FAILED) {
        *why = "cannot map " + n.ctl;
        return 2;
    }
    server->ctl = static_cast<ClipControl *>(map);
    server->ctl->server_pid = static_cast<uint32_t>(getpid());
    store_word(&server->ctl->request, 0);
    store_word(&server->ctl->done, 0);
    // The magic comes last: a client that finds it finds every other object too.
    std::atomic_ref<uint32_t>(server->ctl->magic).store(kClipMagic, std::memory_order_release);
    note(server, ("objects ready: " + n.ctl).c_str());
    return 0;
}

// The request word carries the kind in its low 8 bits and the number above them: 0x0502 is request
// 5 of kind 2. Returns 1 when a request was completed, 0 when there was nothing new.
int clip_server_serve_one(ClipServer *server) {
    uint64_t word = load_word(&server->ctl->request);
    uint64_t number = word >> 8;
    uint32_t kind = static_cast<uint32_t>(word & 0xff);
    // A post without a new request is one left over from a client that gave up.
    if (number == 0 || number == server->last_done) return 0;
    // An answer block lives until the next new request, which gives its client time to read it and
    // leaves one at most behind.
    if (!server->last_answer.empty()) {
        shm_unlink(server->last_answer.c_str());
        server->last_answer.clear();
    }
    // Both directions use this name: for a get the server creates the block, for a put it reads
    // the one already there.
    std::string name = clip_data_name(server->names, number);
    if (kind == kClipGet) {
        std::string text;
        if (server->backend.get == nullptr || server->backend.get(&text) != 0) {
            note(server, "the clipboard cannot be read; answering empty");
            text.clear();
        }
        if (clip_write_block(name, text) != 0) {
            note(server, "tone 200 Hz 500 ms: cannot create the answer block");
        } else {
            server->last_answer = name;
        }
    } else if (kind == kClipPut) {
        std::string text;
        if (clip_read_block(name, &text) != 0) {
            note(server, "tone 500 Hz 7500 ms: the client's block is missing");
        } else if (server->backend.put == nullptr || server->backend.put(text) != 0) {
            note(server, "tone 100 Hz 1500 ms: the clipboard refused the text");
        }
    }
    // This is reached after failures and for unknown kinds too, so the waiting client is still
    // woken. The number is stored before the post, so that a client that wakes finds it in done.
    server->last_done = number;
    store_word(&server->ctl->done, number);
    sem_post(server->end);
    return 1;
}

void clip_server_run(ClipServer *server, volatile int *stop) {
    while (*stop == 0) {
        // An interrupted wait returns to the loop test, so a signal handler that sets *stop ends
        // the loop.
        if (sem_wait(server->req) != 0) continue;
        // The wake-up may come from clip_server_wake, which posts without a request; *stop must be
        // set before that call.
        if (*stop != 0) break;
        clip_server_serve_one(server);
    }
}

void clip_server_wake(ClipServer *server) {
    // sem_post may be called from a signal handler.
    if (server->req != nullptr) sem_post(server->req);
}

void clip_server_close(ClipServer *server) {
    // Without the lock the objects may belong to another server, so they are left alone. The lock
    // is released last, so a new server cannot create its objects while these are being removed.
    if (server->lock_fd >= 0) clip_remove_objects(server->names);
    if (server->ctl != nullptr) munmap(server->ctl, sizeof(ClipControl));
    if (server->req != nullptr) sem_close(server->req);
    if (server->end != nullptr) sem_close(server->end);
    if (server->ctl_fd >= 0) close(server->ctl_fd);
    if (server->syn_fd >= 0) close(server->syn_fd);
    if (server->lock_fd >= 0) close(server->lock_fd);
    // The cleared fields make a second call do nothing.
    server->ctl = nullptr;
    server->req = server->end = nullptr;
    server->ctl_fd = server->syn_fd = server->lock_fd = -1;
}

}  // namespace vorn
