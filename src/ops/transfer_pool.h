// Several logged-in connections moving the files of one command: the queue of files, the
// worker processes (each with its own connection and connection state, made by fork once the
// queue is known), and the messages between the parent and its workers. The parent hands the
// files out in queue order, draws the transfer screen and counts how each file ended; a worker
// that cannot log in, or would have to wait or ask to, leaves the pool and never the command.
#pragma once

#include <cstdint>
#include <ctime>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "base/outcome.h"
#include "base/user_port.h"

namespace vorn {

// One file of a command's queue.
struct PoolTask {
    int direction = 1;  // TransferDirection
    std::string remote_dir;
    std::string remote_name;
    std::string local_dir;  // empty: the current local directory
    std::string local_name;
    int64_t size = 0;
    std::tm time{};
    // Only the parent's connection may take it (deciding about it may need a question).
    bool parent_only = false;
};

// How one file of the queue ended.
struct PoolResult {
    bool attempted = false;  // false: never started, or its directory was refused
    Outcome rc = Outcome::done;
    std::string refusal;  // the server's reply that refused it
};

// The messages, one per packet:
//   ready                      a worker has logged in and waits for a file
//   file 12                    the parent hands out task 12
//   stop                       the parent: stop the file on the way, then end
//   bytes 12 4096 65536        task 12 has 4096 of 65536 bytes here (0: size unknown)
//   end 12 2 0 4096 1 30000 550 Permission denied.
//                              task 12 ended with outcome 2 (failed), resumed at 0, moved 4096,
//                              counted among the files handled (1), at 30000 B/s; the rest is
//                              the server's refusal
//   pass 12                    the server refused task 12's directory: passed over
//   drop 12 421 Too many connections.
//                              the worker leaves the pool; task 12 (-1: none) goes back
//   list 3 /pub/a b            the parent hands out directory 3 of a walk, to list (the path
//                              exactly, to the end of the packet)
//   listed 3 0 1 /tmp/vorn-0/vorn123.004
//                              directory 3 listed with outcome 0 (done) into that file, flags 1
//                              (kPoolListedMlsd and the others below); a refusal's text in
//                              place of the file otherwise
enum PoolMessageKind : int {
    POOL_READY,
    POOL_FILE,
    POOL_STOP,
    POOL_BYTES,
    POOL_END,
    POOL_PASS,
    POOL_DROP,
    POOL_LIST,
    POOL_LISTED,
};

// The flags of a listed message: the file holds MLSD facts; the worker's server refused MLSD,
// or LIST's options, from now on.
constexpr int kPoolListedMlsd = 1;
constexpr int kPoolMlsdRefused = 2;
constexpr int kPoolOptionsRefused = 4;

struct PoolMessage {
    int kind = POOL_READY;
    int task = -1;
    int outcome = 0;  // an Outcome as its number
    int64_t offset = 0;
    int64_t moved = 0;
    int64_t size = 0;
    bool counted = false;
    int64_t rate = 0;
    int flags = 0;  // of a listed message
    std::string text;
};

// The packet of a message, and a packet read back. pool_parse returns 0, or 1 when the packet
// is not a message.
std::string pool_format(const PoolMessage &m);
int pool_parse(std::string_view packet, PoolMessage *m);

// The files not yet handed out, in queue order.
struct PoolQueue {
    std::deque<int> pending;
};

// Fills the queue with the tasks 0 .. n-1.
void pool_queue_init(PoolQueue *q, size_t n);
// The next task a worker may take (parent_only ones are left for the parent), taken off the
// queue; -1 when there is none. With for_parent every task may be taken.
int pool_next(PoolQueue *q, const std::vector<PoolTask> &tasks, bool for_parent);
// A task a worker gave back goes first again.
void pool_give_back(PoolQueue *q, int task);

// Runs the tasks on up to `connections` connections besides the parent's and fills results
// (one per task). The parent coordinates and draws; when no worker can log in it takes the
// files itself on its own connection. q, Esc and a stop end every transfer on the way and
// hand out no more. totals and handled are the command's, as for transfer_file. Returns true
// when the command was stopped (by a key or a file's stop), whether or not a file had begun.
bool pool_run(const std::vector<PoolTask> &tasks, std::vector<PoolResult> *results, int connections,
              TransferRecord *totals, int *handled);

// A directory of a walk: its full path as the cache names it, and how deep below the walk's
// top it lies.
struct WalkDir {
    std::string path;
    int depth = 0;
};

// Lists every directory below top (which is cached) that is not cached yet on up to
// `connections` worker connections, into the directory cache, so that a walk waits for one
// server answer at a time no more. What no worker could do (a directory a worker's session
// refused, one left when no worker was logged in or left) is added to *left, in the order
// found, for the caller's connection, which decides as a walk on one connection does; so is
// everything when fewer than three directories wait right below top. The current slot is the
// same afterwards. Returns true when stopped (Esc).
bool pool_walk(const WalkDir &top, int connections, std::vector<WalkDir> *left);

// Transfers one task on the current connection (the parent's, or a worker's own).
Outcome pool_transfer(const PoolTask &t, TransferRecord *totals, int nfiles, int *handled);

}  // namespace vorn
