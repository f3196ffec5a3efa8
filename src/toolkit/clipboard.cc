// The client's side of the clipboard exchange with cliphost.
#include "toolkit/clipboard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "toolkit/keyboard.h"
#include "toolkit/platform/clip_ipc.h"

namespace vorn {

ClipState g_clip;

namespace {

// The objects one exchange holds; all are let go when it ends, however it ends.
struct Exchange {
    int syn_fd = -1;
    int ctl_fd = -1;
    ClipControl *ctl = nullptr;
    sem_t *req = nullptr;
    sem_t *end = nullptr;
    std::string data;  // name of the data block this exchange made or received

    ~Exchange() {
        if (!data.empty()) shm_unlink(data.c_str());
        if (ctl != nullptr) munmap(ctl, sizeof(ClipControl));
        if (req != nullptr) sem_close(req);
        if (end != nullptr) sem_close(end);
        if (ctl_fd >= 0) close(ctl_fd);
        // Closing the descriptor releases clipsyn for the next client.
        if (syn_fd >= 0) close(syn_fd);
    }
};

// Takes clipsyn and opens the objects. Returns 0 or an errno value.
int begin(const ClipNames &names, double deadline, Exchange *x) {
    if (!clip_server_running(names)) return ENOENT;
    x->syn_fd = clip_open_object(names.syn, O_RDWR);
    if (x->syn_fd < 0) return -x->syn_fd;
    // flock has no time-out of its own: try until the deadline.
    while (flock(x->syn_fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) return errno;
        if (clip_now() >= deadline) return ETIMEDOUT;
        usleep(5000);
    }
    x->ctl_fd = clip_open_object(names.ctl, O_RDWR);
    if (x->ctl_fd < 0) return -x->ctl_fd;
    struct stat st {};
    if (fstat(x->ctl_fd, &st) != 0 || st.st_size < static_cast<off_t>(sizeof(ClipControl))) {
        return EPROTO;
    }
    void *map =
        mmap(nullptr, sizeof(ClipControl), PROT_READ | PROT_WRITE, MAP_SHARED, x->ctl_fd, 0);
    if (map == MAP_FAILED) return errno;
    x->ctl = static_cast<ClipControl *>(map);
    // A server that is just starting has not finished its objects yet.
    while (std::atomic_ref<uint32_t>(x->ctl->magic).load(std::memory_order_acquire) != kClipMagic) {
        if (clip_now() >= deadline) return EPROTO;
        usleep(5000);
    }
    int err = 0;
    x->req = clip_open_semaphore(names.req, &err);
    if (x->req == nullptr) return err;
    x->end = clip_open_semaphore(names.end, &err);
    if (x->end == nullptr) return err;
    return 0;
}

// Posts a request of the kind (for a put, with the text in a new block) and waits until
// the server reports this request done. Returns 0 or an errno value; x->data names the
// request's block either way.
int request(Exchange *x, const ClipNames &names, uint32_t kind, std::string_view text,
            double deadline) {
    std::atomic_ref<uint64_t> request_word(x->ctl->request);
    std::atomic_ref<uint64_t> done_word(x->ctl->done);
    // Posts of clipend from an exchange that gave up are dropped here; one that comes
    // late is recognised below by its number.
    while (sem_trywait(x->end) == 0) {
    }
    uint64_t number = (request_word.load(std::memory_order_acquire) >> 8) + 1;
    if (number >= (uint64_t{1} << 55)) number = 1;
    x->data = clip_data_name(names, number);
    if (kind == kClipPut) {
        int err = clip_write_block(x->data, text);
        if (err != 0) return err;
    }
    request_word.store((number << 8) | kind, std::memory_order_release);
    if (sem_post(x->req) != 0) return errno;
    for (;;) {
        int err = clip_wait(x->end, deadline);
        if (err != 0) return err;
        if (done_word.load(std::memory_order_acquire) == number) return 0;
    }
}

}  // namespace

std::optional<std::string> clip_get() {
    std::string pasted;
    if (key_take_paste(&pasted)) return clip_first_line(pasted);
    ClipNames names = clip_names();
    double deadline = clip_now() + g_clip.timeout_ms / 1000.0;
    Exchange x;
    if (begin(names, deadline, &x) != 0) return std::nullopt;
    if (request(&x, names, kClipGet, "", deadline) != 0) return std::nullopt;
    std::string text;
    if (clip_read_block(x.data, &text) != 0) return std::nullopt;
    return clip_first_line(text);
}

int clip_put(std::string_view text) {
    // A terminal paste nobody has read yet is older than this copy: the next
    // get must give the copy.
    std::string unread;
    key_take_paste(&unread);
    ClipNames names = clip_names();
    double deadline = clip_now() + g_clip.timeout_ms / 1000.0;
    Exchange x;
    int err = begin(names, deadline, &x);
    if (err != 0) return err;
    return request(&x, names, kClipPut, text, deadline);
}

}  // namespace vorn
