// The connections of one command's files (see transfer_pool.h).
#include "ops/transfer_pool.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "base/actions.h"
#include "base/core_state.h"
#include "config/messages.h"
#include "config/settings.h"
#include "ftp/control.h"
#include "ftp/listing_fetch.h"
#include "ftp/navigation.h"
#include "ftp/site.h"
#include "ftp/transfer.h"
#include "listing/directory.h"
#include "listing/marks.h"
#include "ops/transfers.h"
#include "toolkit/process.h"
#include "toolkit/util.h"

namespace vorn {

namespace {

// The screen and the workers' byte counts follow at this pace.
constexpr double kFrameInterval = 0.1;
// A message never holds more: a refusal is one reply line.
constexpr size_t kPacketMax = 16384;

constexpr const char *kKindWords[] = {"ready", "file", "stop", "bytes", "end",
                                      "pass",  "drop", "list", "listed"};

bool send_packet(int fd, const PoolMessage &m) {
    std::string p = pool_format(m);
    if (p.size() > kPacketMax) p.resize(kPacketMax);
    ssize_t n;
    do {
        n = send(fd, p.data(), p.size(), MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n == ssize_t(p.size());
}

// 1 a message, 0 the other side has gone, -1 nothing (or no message) there.
int recv_packet(int fd, PoolMessage *m, bool wait) {
    char buf[kPacketMax];
    ssize_t n;
    do {
        n = recv(fd, buf, sizeof buf, wait ? 0 : MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n == 0) return 0;
    if (n < 0) return errno == EAGAIN ? -1 : 0;
    if (pool_parse(std::string_view(buf, size_t(n)), m) != 0) {
        debug_log("pool: not a message: [%.*s]\n", int(std::min<ssize_t>(n, 80)), buf);
        return -1;
    }
    return 1;
}

std::string task_title(const PoolTask &t) {
    std::string title = t.remote_dir;
    path_append(&title, t.remote_name);
    return title;
}

// ---- The worker's side --------------------------------------------------------------

struct WorkerSide {
    int fd = -1;
    bool stop = false;  // the parent said stop, or has gone
    int task = -1;      // the task on the way
    double last_bytes = 0;
    std::deque<PoolMessage> next;  // files and directories handed out and not yet begun
};
WorkerSide g_worker;

// Reads what the parent sent: the next files, or a stop.
void worker_take(const PoolMessage &m, int r) {
    if (r == 0 || (r == 1 && m.kind == POOL_STOP)) g_worker.stop = true;
    if (r == 1 && (m.kind == POOL_FILE || m.kind == POOL_LIST)) g_worker.next.push_back(m);
}

void worker_check(int wait_ms) {
    if (g_worker.stop) return;
    pollfd p{.fd = g_worker.fd, .events = POLLIN, .revents = 0};
    if (poll(&p, 1, wait_ms) <= 0) return;
    for (int r; !g_worker.stop;) {
        PoolMessage m;
        if ((r = recv_packet(g_worker.fd, &m, false)) < 0) break;
        worker_take(m, r);
    }
}

int worker_key_poll() {
    worker_check(0);
    return g_worker.stop ? 'q' : 0;
}

int worker_key_read(int ms) {
    worker_check(ms);
    return g_worker.stop ? kKeyEsc : 0;
}

bool worker_stop_requested() {
    worker_check(0);
    return g_worker.stop;
}

void worker_progress(const TransferProgress &p) {
    if (p.kind != DISPLAY_FULL || g_worker.task < 0) return;
    double now = now_seconds();
    if (now - g_worker.last_bytes < kFrameInterval) return;
    g_worker.last_bytes = now;
    PoolMessage m;
    m.kind = POOL_BYTES;
    m.task = g_worker.task;
    m.moved = p.file.offset + p.file.transferred;
    m.size = p.file.size;
    send_packet(g_worker.fd, m);
}

// Moves task t on this process's connection: the server's directory first, whose refusal
// passes the file over (*passed) as the single connection passes over such a directory.
Outcome run_task(const PoolTask &t, TransferRecord *totals, int nfiles, int *handled,
                 bool *passed) {
    *passed = false;
    g_ftp.refusal.clear();
    Outcome d = t.remote_dir.empty() ? Outcome::done : set_server_dir(t.remote_dir);
    if (d == Outcome::refused) {
        *passed = true;
        return d;
    }
    if (d != Outcome::done) return d;
    return pool_transfer(t, totals, nfiles, handled);
}

// Lists a walk's directory on this process's connection into a file for the parent.
PoolMessage run_list(const PoolMessage &in) {
    PoolMessage out;
    out.kind = POOL_LISTED;
    out.task = in.task;
    g_ftp.refusal.clear();
    Outcome rc = set_server_dir(in.text, true);
    bool mlsd = false;
    if (rc == Outcome::done) rc = fetch_listing_file(in.text.c_str(), &out.text, &mlsd);
    if (rc != Outcome::done) out.text = g_ftp.refusal;
    out.outcome = int(rc);
    out.flags = (mlsd ? kPoolListedMlsd : 0) | (g_ftp.mlsd_refused ? kPoolMlsdRefused : 0) |
                (g_listing.options_refused ? kPoolOptionsRefused : 0);
    return out;
}

// A worker: its own login with the site and trust the parent has, then files until told to
// stop. It never asks and never waits for a retry: such a login leaves the pool.
[[noreturn]] void worker_main(int fd, const std::vector<PoolTask> &tasks, int nfiles) {
    g_worker = WorkerSide{};
    g_worker.fd = fd;
    UserPort port = quiet_user_port();
    port.key_poll = worker_key_poll;
    port.key_read = worker_key_read;
    port.stop_requested = worker_stop_requested;
    port.progress = worker_progress;
    g_user = port;
    g_core.console_open = false;
    g_core.unattended = true;
    g_core.view = VIEW_TRANSFER;
    g_set.login_retry = 0;
    g_set.log_transfers = 0;  // the parent keeps the log
    g_set.auto_switch_to_control = 0;
    g_ftp_hooks = FtpHooks{};
    g_xfer.log_pending.clear();
    g_xfer.log_batch = false;
    g_ftp.cc_lines.clear();
    // The parent's connection stays the parent's: not a byte is written to it from here.
    conn_abandon(&g_ftp.cc);
    g_ftp.connected = false;
    g_ftp.cc_rx.clear();

    Outcome rc = reconnect();
    PoolMessage m;
    if (rc != Outcome::done || !g_ftp.connected) {
        m.kind = POOL_DROP;
        m.text = g_ftp.refusal.empty() ? std::string(outcome_name(rc)) : g_ftp.refusal;
        send_packet(fd, m);
        _exit(0);
    }
    m.kind = POOL_READY;
    send_packet(fd, m);
    TransferRecord totals;
    int handled = 0;
    for (;;) {
        worker_check(0);
        if (g_worker.next.empty() && !g_worker.stop) {
            PoolMessage in;
            worker_take(in, recv_packet(fd, &in, true));
        }
        if (g_worker.stop) break;
        if (g_worker.next.empty()) continue;
        PoolMessage in = g_worker.next.front();
        g_worker.next.pop_front();
        if (in.kind == POOL_LIST) {
            PoolMessage out = run_list(in);
            if (out.outcome == int(Outcome::lost) && !g_ftp.connected) {
                out.kind = POOL_DROP;
                out.text = "connection lost";
                send_packet(fd, out);
                break;
            }
            if (!send_packet(fd, out)) break;
            continue;
        }
        if (in.task < 0 || size_t(in.task) >= tasks.size()) break;
        const PoolTask &t = tasks[size_t(in.task)];
        g_worker.task = in.task;
        g_worker.last_bytes = now_seconds();
        TransferRecord before = totals;
        int counted = handled;
        bool passed = false;
        rc = run_task(t, &totals, nfiles, &handled, &passed);
        PoolMessage out;
        out.task = in.task;
        if (passed) {
            out.kind = POOL_PASS;
        } else if (rc != Outcome::done && rc != Outcome::skipped && rc != Outcome::refused &&
                   !g_ftp.connected && !g_worker.stop) {
            // The connection is gone and could not be had again: the file goes back.
            out.kind = POOL_DROP;
            out.text = g_ftp.refusal.empty() ? "connection lost" : g_ftp.refusal;
            send_packet(fd, out);
            break;
        } else {
            out.kind = POOL_END;
            out.outcome = int(rc);
            out.offset = totals.offset - before.offset;
            out.moved = totals.transferred - before.transferred;
            out.counted = handled != counted;
            out.rate = int64_t(g_ftp.last_rate);
            if (rc != Outcome::done) out.text = g_ftp.refusal;
        }
        g_worker.task = -1;
        if (!send_packet(fd, out)) break;
    }
    close_control();
    _exit(0);
}

// ---- The parent's side --------------------------------------------------------------

// Files handed to one worker at a time: the one on the way and the next, so that a worker
// never waits for the parent between two files.
constexpr size_t kWorkerWindow = 2;
// A walk goes on the pool only with at least this many directories below its top to list.
constexpr size_t kWalkPoolMin = 3;
// Only files up to this size are handed out ahead: waiting for the parent matters for them.
constexpr int64_t kPrefetchMax = 1 << 20;
// The longest work waits for a first worker to log in, in seconds: a login takes a few round
// trips, and some servers hold a PASS for a few seconds.
constexpr int kLoginPatienceS = 15;

struct Worker {
    int pid = -1;
    int fd = -1;
    bool ready = false;    // logged in
    std::deque<int> held;  // handed out, in order: the first is on the way
    int64_t done = 0;      // of the first
    int64_t size = 0;
    std::string title;
};

// The screen's line for the worker's file on the way.
void start_file(Worker *w, const std::vector<PoolTask> &tasks, int t) {
    w->done = 0;
    w->size = tasks[size_t(t)].size;
    w->title = task_title(tasks[size_t(t)]);
}

// A worker's files go back to the queue in their order.
void give_back_all(PoolQueue *q, Worker *w) {
    while (!w->held.empty()) {
        pool_give_back(q, w->held.back());
        w->held.pop_back();
    }
}

// The file a worker would take next, or -1.
int worker_peek(const PoolQueue &q, const std::vector<PoolTask> &tasks) {
    for (int t : q.pending)
        if (!tasks[size_t(t)].parent_only) return t;
    return -1;
}

// Whether a file waits that a worker may take.
bool worker_files_wait(const PoolQueue &q, const std::vector<PoolTask> &tasks) {
    return worker_peek(q, tasks) >= 0;
}

size_t logging_in(const std::vector<Worker> &workers) {
    size_t n = 0;
    for (const Worker &w : workers) n += w.fd >= 0 && !w.ready ? 1 : 0;
    return n;
}

bool stop_key(int key) {
    return key == 'q' || key == 'Q' || key == kKeyEsc;
}

void end_worker(Worker *w) {
    if (w->fd >= 0) close(w->fd);
    w->fd = -1;
    if (w->pid > 0) {
        int status = 0;
        while (waitpid(w->pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    w->pid = -1;
}

// How long work waits for workers when none of them has logged in yet. A server that stops
// accepting at its limit leaves such logins without a greeting until the reply time-out (five
// network time-outs); sooner than that, the parent's own connection does the work.
int login_patience_s() {
    return std::clamp(g_set.data_timeout_s, 1, kLoginPatienceS);
}

// When the patience since `started` is over, the workers still logging in are stopped (the
// control log says so for each) and true is returned: what waits is the parent's to do.
bool give_up_logins(std::vector<Worker> *workers, double started) {
    const int patience = login_patience_s();
    if (now_seconds() - started < patience) return false;
    for (Worker &w : *workers) {
        if (w.fd < 0 || w.ready) continue;
        cc_log("%s", msgf(M_RESP_POOL_NO_LOGIN, patience).c_str());
        // Its connect or handshake may not look at us until it ends.
        kill(w.pid, SIGKILL);
        end_worker(&w);
    }
    return true;
}

// The workers still there: whether one holds work, whether one is still logging in, and what
// to wait on.
struct Watch {
    bool busy = false;
    bool waiting = false;
    std::vector<pollfd> fds;
};

Watch watch_workers(const std::vector<Worker> &workers) {
    Watch out;
    for (const Worker &w : workers) {
        if (w.fd < 0) continue;
        out.busy = out.busy || !w.held.empty();
        out.waiting = out.waiting || !w.ready;
        out.fds.push_back(pollfd{.fd = w.fd, .events = POLLIN, .revents = 0});
    }
    return out;
}

// Whether poll found something on fd.
bool has_input(const std::vector<pollfd> &fds, int fd) {
    auto it = std::find_if(fds.begin(), fds.end(), [&](const pollfd &p) { return p.fd == fd; });
    return it != fds.end() && it->revents != 0;
}

// Forks `want` workers (fewer when the system will not have more) for the tasks.
std::vector<Worker> start_workers(size_t want, const std::vector<PoolTask> &tasks, int nfiles) {
    std::vector<Worker> workers;
    for (size_t i = 0; i < want; i++) {
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) break;
        int pid = fork_worker();
        if (pid == 0) {
            close(sv[0]);
            // Another worker's end would keep its parent's end from ever reading as closed.
            for (const Worker &w : workers) close(w.fd);
            worker_main(sv[1], tasks, nfiles);
        }
        close(sv[1]);
        if (pid < 0) {
            close(sv[0]);
            break;
        }
        Worker w;
        w.pid = pid;
        w.fd = sv[0];
        workers.push_back(w);
    }
    return workers;
}

}  // namespace

std::string pool_format(const PoolMessage &m) {
    std::string out = kKindWords[m.kind];
    auto add = [&](int64_t v) {
        out += ' ';
        out += std::to_string(v);
    };
    switch (m.kind) {
        case POOL_READY:
        case POOL_STOP:
            break;
        case POOL_FILE:
        case POOL_PASS:
            add(m.task);
            break;
        case POOL_BYTES:
            add(m.task);
            add(m.moved);
            add(m.size);
            break;
        case POOL_END:
            add(m.task);
            add(m.outcome);
            add(m.offset);
            add(m.moved);
            add(m.counted ? 1 : 0);
            add(m.rate);
            break;
        case POOL_DROP:
        case POOL_LIST:
            add(m.task);
            break;
        case POOL_LISTED:
            add(m.task);
            add(m.outcome);
            add(m.flags);
            break;
    }
    if ((m.kind == POOL_END || m.kind == POOL_DROP) && !m.text.empty()) {
        out += ' ';
        // One line: a reply's line end would end nothing here but reads badly in the log.
        for (char c : m.text) out += (c == '\r' || c == '\n') ? ' ' : c;
    }
    // A path and a file name go as they are: the server knows the directory by its bytes.
    if (m.kind == POOL_LIST || m.kind == POOL_LISTED) {
        out += ' ';
        out += m.text;
    }
    return out;
}

int pool_parse(std::string_view packet, PoolMessage *m) {
    *m = PoolMessage{};
    size_t sp = packet.find(' ');
    std::string_view word = packet.substr(0, sp);
    int kind = -1;
    for (int k = 0; k < int(std::size(kKindWords)); k++)
        if (word == kKindWords[k]) kind = k;
    if (kind < 0) return 1;
    m->kind = kind;
    std::string_view rest = sp == std::string_view::npos ? "" : packet.substr(sp + 1);
    // The numbers of each kind, in order; a refusal text may follow those of end and drop.
    auto number = [&](int64_t *v) {
        size_t end = std::min(rest.find(' '), rest.size());
        if (end == 0) return false;
        auto [p, ec] = std::from_chars(rest.data(), rest.data() + end, *v);
        if (ec != std::errc() || p != rest.data() + end) return false;
        rest = end < rest.size() ? rest.substr(end + 1) : "";
        return true;
    };
    int64_t task = -1, outcome = 0, counted = 0, flags = 0;
    bool ok = true;
    switch (kind) {
        case POOL_READY:
        case POOL_STOP:
            ok = rest.empty();
            break;
        case POOL_FILE:
        case POOL_PASS:
            ok = number(&task) && rest.empty();
            break;
        case POOL_BYTES:
            ok = number(&task) && number(&m->moved) && number(&m->size) && rest.empty();
            break;
        case POOL_END:
            ok = number(&task) && number(&outcome) && number(&m->offset) && number(&m->moved) &&
                 number(&counted) && number(&m->rate);
            ok = ok && outcome >= 0 && outcome <= int(Outcome::stopped) && (counted | 1) == 1;
            m->text = rest;
            break;
        case POOL_DROP:
            ok = number(&task);
            m->text = rest;
            break;
        case POOL_LIST:
            ok = number(&task) && task >= 0 && !rest.empty();
            m->text = rest;
            break;
        case POOL_LISTED:
            ok = number(&task) && number(&outcome) && number(&flags);
            ok = ok && outcome >= 0 && outcome <= int(Outcome::stopped) && flags >= 0 && flags <= 7;
            m->text = rest;
            break;
    }
    if (!ok || task < -1 || task > INT32_MAX) return 1;
    m->task = int(task);
    m->outcome = int(outcome);
    m->counted = counted == 1;
    m->flags = int(flags);
    return 0;
}

void pool_queue_init(PoolQueue *q, size_t n) {
    q->pending.clear();
    for (size_t i = 0; i < n; i++) q->pending.push_back(int(i));
}

int pool_next(PoolQueue *q, const std::vector<PoolTask> &tasks, bool for_parent) {
    for (auto it = q->pending.begin(); it != q->pending.end(); ++it) {
        if (!for_parent && tasks[size_t(*it)].parent_only) continue;
        int t = *it;
        q->pending.erase(it);
        return t;
    }
    return -1;
}

void pool_give_back(PoolQueue *q, int task) {
    q->pending.push_front(task);
}

Outcome pool_transfer(const PoolTask &t, TransferRecord *totals, int nfiles, int *handled) {
    FileJob j = file_job(t.direction, t.remote_name, t.remote_dir, t.local_name, t.local_dir,
                         t.size, &t.time, totals, nfiles, handled);
    j.listed = t.direction == XFER_RECEIVE;
    return transfer_file(j);
}

bool pool_run(const std::vector<PoolTask> &tasks, std::vector<PoolResult> *results, int connections,
              TransferRecord *totals, int *handled) {
    results->assign(tasks.size(), PoolResult{});
    PoolQueue q;
    pool_queue_init(&q, tasks.size());
    const int nfiles = int(tasks.size());
    size_t movable = 0;
    for (const PoolTask &t : tasks) movable += t.parent_only ? 0 : 1;
    const size_t want = std::min(size_t(std::max(connections, 0)), movable);

    std::vector<Worker> workers = start_workers(want, tasks, nfiles);
    const double started = now_seconds();
    debug_log("pool: %zu of %zu connections started for %d files\n", workers.size(), want, nfiles);

    const int direction = tasks.empty() ? XFER_RECEIVE : tasks[0].direction;
    std::vector<ActiveFile> active;
    auto draw = [&](bool force) {
        TransferProgress p;
        p.job = *totals;
        p.file = TransferRecord{.size = 0, .offset = 0, .transferred = 0, .start = totals->start};
        active.clear();
        for (const Worker &w : workers) {
            if (w.fd < 0 || w.held.empty()) continue;
            p.file.size += w.size;
            p.file.transferred += w.done;
            active.push_back(ActiveFile{.name = w.title, .size = w.size, .done = w.done});
        }
        p.nfiles = nfiles;
        p.files_done = *handled;
        p.name = active.empty() ? std::string_view() : active[0].name;
        p.kind = DISPLAY_FULL;
        p.direction = direction;
        p.force = force;
        p.active = active;
        g_user.progress(p);
    };
    if (totals->start == 0) totals->start = now_seconds();
    g_user.transfer_begin();
    draw(true);
    double next_frame = now_seconds() + kFrameInterval;

    bool stopping = false;
    std::vector<int> retry;  // passed over by a worker, in the order they came back
    for (;;) {
        // Every idle worker gets a file first; then those on the way get their next one, while
        // it is small (a large one would wait behind the other) and files are left for the
        // workers still logging in.
        for (size_t window = 1; window <= kWorkerWindow && !stopping; window++) {
            for (Worker &w : workers) {
                if (w.fd < 0 || !w.ready || w.held.size() >= window) continue;
                int next = worker_peek(q, tasks);
                if (next < 0) break;
                if (window > 1 && (tasks[size_t(next)].size > kPrefetchMax ||
                                   q.pending.size() <= logging_in(workers)))
                    break;
                int t = pool_next(&q, tasks, false);
                PoolMessage m;
                m.kind = POOL_FILE;
                m.task = t;
                if (w.held.empty()) start_file(&w, tasks, t);
                w.held.push_back(t);
                if (!send_packet(w.fd, m)) {
                    give_back_all(&q, &w);
                    end_worker(&w);
                }
            }
        }
        Watch watch = watch_workers(workers);
        const bool busy = watch.busy, waiting = watch.waiting;
        std::vector<pollfd> &fds = watch.fds;
        // Done when nothing is on the way and nothing more will be handed out; a worker still
        // logging in matters only while files wait for it.
        bool files_wait = !stopping && worker_files_wait(q, tasks);
        if (!busy && !(waiting && files_wait)) break;
        if (!busy && give_up_logins(&workers, started)) break;

        double now = now_seconds();
        int wait_ms = int(std::clamp((next_frame - now) * 1000.0, 0.0, 100.0));
        int n = poll(fds.data(), nfds_t(fds.size()), wait_ms);
        if (n < 0 && errno != EINTR) break;
        for (Worker &w : workers) {
            if (w.fd < 0 || !has_input(fds, w.fd)) continue;
            // Every message that waits, so that a worker's end is never left for the next pass.
            for (;;) {
                PoolMessage m;
                int r = recv_packet(w.fd, &m, false);
                if (r < 0) break;
                if (r == 0) {
                    // Gone without a word: its files go back to the queue.
                    give_back_all(&q, &w);
                    end_worker(&w);
                    break;
                }
                const int first = w.held.empty() ? -1 : w.held.front();
                if (m.kind == POOL_READY) {
                    w.ready = true;
                } else if (m.kind == POOL_BYTES && m.task == first) {
                    w.done = m.moved;
                    if (m.size > 0) w.size = m.size;
                } else if ((m.kind == POOL_END || m.kind == POOL_PASS) && m.task == first) {
                    PoolResult &res = (*results)[size_t(m.task)];
                    // A directory refused to a worker may be its session's trouble (a server
                    // process that died leaves a stray reply behind): the parent's connection
                    // tries it again and decides as one connection does.
                    if (m.kind == POOL_PASS) retry.push_back(m.task);
                    if (m.kind == POOL_END) {
                        res.attempted = true;
                        res.rc = Outcome(m.outcome);
                        res.refusal = m.text;
                        totals->offset += m.offset;
                        totals->transferred += m.moved;
                        if (m.counted) ++*handled;
                        const PoolTask &t = tasks[size_t(m.task)];
                        if (res.rc == Outcome::done)
                            log_file_done(t.size > 0 ? t.size : m.offset + m.moved, double(m.rate),
                                          w.title);
                    }
                    w.held.pop_front();
                    if (!w.held.empty()) start_file(&w, tasks, w.held.front());
                } else if (m.kind == POOL_DROP) {
                    give_back_all(&q, &w);
                    cc_log("%s", msgf(M_RESP_POOL_LEFT, sanitize_text(m.text).c_str()).c_str());
                    end_worker(&w);
                    break;
                }
            }
        }
        if (!stopping) {
            for (int key; (key = g_user.key_poll()) != 0;) {
                if (!stop_key(key)) continue;
                stopping = true;
                cc_log("%s", msgf(M_RESP_WAIT_STOPPED).c_str());
                PoolMessage stop;
                stop.kind = POOL_STOP;
                for (Worker &w : workers)
                    if (w.fd >= 0) send_packet(w.fd, stop);
                break;
            }
        }
        if (now_seconds() >= next_frame) {
            draw(false);
            next_frame = now_seconds() + kFrameInterval;
        }
    }
    for (Worker &w : workers) end_worker(&w);
    for (auto it = retry.rbegin(); it != retry.rend(); ++it) pool_give_back(&q, *it);

    // What no worker took: everything when none could log in, and the files only the
    // parent's connection may decide about.
    for (int t; !stopping && (t = pool_next(&q, tasks, true)) >= 0;) {
        bool passed = false;
        Outcome rc = run_task(tasks[size_t(t)], totals, nfiles, handled, &passed);
        PoolResult &res = (*results)[size_t(t)];
        res.attempted = !passed;
        res.rc = rc;
        if (rc != Outcome::done) res.refusal = g_ftp.refusal;
        // A directory the server refuses is passed over; a lost connection or a stop ends it.
        if (rc == Outcome::stopped || (!passed && (rc == Outcome::lost))) stopping = true;
    }
    draw(true);
    return stopping;
}

namespace {

// Goes on from a listed directory of a walk: its subdirectories not cached yet wait to be
// listed, those cached are looked into at once, as the walk on one connection does.
void walk_children(const WalkDir &d, std::vector<WalkDir> *all, std::deque<int> *pending) {
    int slot = find_cached_dir(d.path.c_str());
    if (slot < 1) return;
    std::vector<std::string> subdirs;
    for (const FileEntry &fe : g_listing.rdir[size_t(slot)].entries)
        if (walkable_dir(fe)) subdirs.emplace_back(fe.name);
    for (const std::string &sub : subdirs) {
        WalkDir c{.path = d.path, .depth = d.depth + 1};
        path_append(&c.path, sub);
        normalize_path(&c.path);
        if (c.depth >= kWalkDepthMax || c.path.size() > kWalkPathMax) {
            std::string shown = sanitize_text(c.path);
            cc_log("%s", msgf(M_RESP_TRANSFER_SKIPPED, shown.c_str()).c_str());
            continue;
        }
        if (find_cached_dir(c.path.c_str()) >= 1) {
            walk_children(c, all, pending);
        } else {
            all->push_back(c);
            pending->push_back(int(all->size() - 1));
        }
    }
}

}  // namespace

bool pool_walk(const WalkDir &top, int connections, std::vector<WalkDir> *left) {
    const int home = g_listing.rdir_cur;
    std::vector<WalkDir> all;
    std::deque<int> pending;
    walk_children(top, &all, &pending);
    // A login costs about what two listings do: a few directories are listed sooner on the
    // connection that is already there.
    if (pending.size() < kWalkPoolMin) {
        for (int t : pending) left->push_back(all[size_t(t)]);
        return false;
    }
    const std::vector<PoolTask> no_files;
    std::vector<Worker> workers =
        start_workers(std::min(size_t(std::max(connections, 0)), pending.size()), no_files, 0);
    const double started = now_seconds();
    debug_log("pool: %zu connections started for a walk from %zu directories\n", workers.size(),
              pending.size());
    auto give_back = [&](Worker *w) {
        while (!w->held.empty()) {
            pending.push_front(w->held.back());
            w->held.pop_back();
        }
    };
    bool stopping = false;
    for (;;) {
        for (size_t window = 1; window <= kWorkerWindow && !stopping; window++) {
            for (Worker &w : workers) {
                if (w.fd < 0 || !w.ready || w.held.size() >= window || pending.empty()) continue;
                if (window > 1 && pending.size() <= logging_in(workers)) break;
                PoolMessage m;
                m.kind = POOL_LIST;
                m.task = pending.front();
                m.text = all[size_t(m.task)].path;
                pending.pop_front();
                w.held.push_back(m.task);
                if (!send_packet(w.fd, m)) {
                    give_back(&w);
                    end_worker(&w);
                }
            }
        }
        Watch watch = watch_workers(workers);
        const bool busy = watch.busy, waiting = watch.waiting;
        std::vector<pollfd> &fds = watch.fds;
        // Done when nothing is on the way and nothing more will be handed out; after a stop,
        // once the workers have let go of what they had.
        if (!busy && (stopping || !waiting || pending.empty())) break;
        if (!busy && give_up_logins(&workers, started)) break;
        int n = poll(fds.data(), nfds_t(fds.size()), 100);
        if (n < 0 && errno != EINTR) break;
        for (Worker &w : workers) {
            if (w.fd < 0 || !has_input(fds, w.fd)) continue;
            for (;;) {
                PoolMessage m;
                int r = recv_packet(w.fd, &m, false);
                if (r < 0) break;
                if (r == 0 || m.kind == POOL_DROP) {
                    if (m.kind == POOL_DROP)
                        cc_log("%s", msgf(M_RESP_POOL_LEFT, sanitize_text(m.text).c_str()).c_str());
                    give_back(&w);
                    end_worker(&w);
                    break;
                }
                if (m.kind == POOL_READY) {
                    w.ready = true;
                } else if (m.kind == POOL_LISTED && !w.held.empty() && m.task == w.held.front()) {
                    w.held.pop_front();
                    const WalkDir d = all[size_t(m.task)];
                    const bool listed = Outcome(m.outcome) == Outcome::done && !m.text.empty();
                    if (stopping) {
                        if (listed) unlink(m.text.c_str());
                        continue;
                    }
                    if (m.flags & kPoolMlsdRefused) g_ftp.mlsd_refused = true;
                    if (m.flags & kPoolOptionsRefused) g_listing.options_refused = true;
                    // Anything but a listing goes to the walk's own connection, which reports a
                    // refusal where it happens.
                    if (listed && read_listing_file(d.path.c_str(), m.text,
                                                    (m.flags & kPoolListedMlsd) != 0) == 0)
                        walk_children(d, &all, &pending);
                    else
                        left->push_back(d);
                }
            }
        }
        if (!stopping && g_user.stop_requested()) {
            stopping = true;
            PoolMessage stop;
            stop.kind = POOL_STOP;
            for (Worker &w : workers)
                if (w.fd >= 0) send_packet(w.fd, stop);
        }
    }
    for (Worker &w : workers) end_worker(&w);
    if (!stopping)
        for (int t : pending) left->push_back(all[size_t(t)]);
    g_listing.rdir_cur = home;
    return stopping;
}

}  // namespace vorn
