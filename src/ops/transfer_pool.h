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
enum PoolMessageKind : int {
    POOL_READY,
    POOL_FILE,
    POOL_STOP,
    POOL_BYTES,
    POOL_END,
    POOL_PASS,
    POOL_DROP,
};

struct PoolMessage {
    int kind = POOL_READY;
    int task = -1;
    int outcome = 0;  // an Outcome as its number
    int64_t offset = 0;
    int64_t moved = 0;
    int64_t size = 0;
    bool counted = false;
    int64_t rate = 0;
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

// Transfers one task on the current connection (the parent's, or a worker's own).
Outcome pool_transfer(const PoolTask &t, TransferRecord *totals, int nfiles, int *handled);

}  // namespace vorn
