// The pure pieces of the pool of connections: the messages between the parent and its
// workers, read back as written and refused when malformed, and the hand-out of the queue.
#include "ops/transfer_pool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn {
namespace {

TEST(PoolMessages, ReadBackAsWritten) {
    struct Case {
        const char *packet;
        int kind, task, outcome;
        int64_t offset, moved, size;
        bool counted;
        int64_t rate;
        const char *text;
    };
    const Case kCases[] = {
        {"ready", POOL_READY, -1, 0, 0, 0, 0, false, 0, ""},
        {"stop", POOL_STOP, -1, 0, 0, 0, 0, false, 0, ""},
        {"file 12", POOL_FILE, 12, 0, 0, 0, 0, false, 0, ""},
        {"pass 3", POOL_PASS, 3, 0, 0, 0, 0, false, 0, ""},
        {"bytes 12 4096 5000000000", POOL_BYTES, 12, 0, 0, 4096, 5000000000, false, 0, ""},
        {"end 7 0 1000 3096 1 1527788", POOL_END, 7, 0, 1000, 3096, 0, true, 1527788, ""},
        {"end 9 3 0 0 0 0 550 Failed to open file.", POOL_END, 9, 3, 0, 0, 0, false, 0,
         "550 Failed to open file."},
        {"drop -1 421 There are too many connections from your internet address.", POOL_DROP, -1, 0,
         0, 0, 0, false, 0, "421 There are too many connections from your internet address."},
        {"drop 4", POOL_DROP, 4, 0, 0, 0, 0, false, 0, ""},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.packet);
        PoolMessage m;
        ASSERT_EQ(pool_parse(c.packet, &m), 0);
        EXPECT_EQ(m.kind, c.kind);
        EXPECT_EQ(m.task, c.task);
        EXPECT_EQ(m.outcome, c.outcome);
        EXPECT_EQ(m.offset, c.offset);
        EXPECT_EQ(m.moved, c.moved);
        EXPECT_EQ(m.size, c.size);
        EXPECT_EQ(m.counted, c.counted);
        EXPECT_EQ(m.rate, c.rate);
        EXPECT_EQ(m.text, c.text);
        EXPECT_EQ(pool_format(m), c.packet);
    }
}

TEST(PoolMessages, MalformedPacketsAreRefused) {
    const char *kBad[] = {
        "",
        "hello 1",
        "file",              // no task
        "file x",            // not a number
        "file 1 2",          // one number too many
        "file -2",           // no such task
        "ready now",         // ready takes nothing
        "bytes 1 2",         // the size is missing
        "end 1 9 0 0 0 0",   // no such outcome
        "end 1 0 0 0 2 0",   // counted is 0 or 1
        "end 1 0 0 0 1",     // the rate is missing
        "file 99999999999",  // beyond any task number
    };
    for (const char *p : kBad) {
        SCOPED_TRACE(p);
        PoolMessage m;
        EXPECT_EQ(pool_parse(p, &m), 1);
    }
}

// A walk's directory and its listing file go byte for byte, blanks and line ends included.
TEST(PoolMessages, ListingMessagesKeepTheirPathsExactly) {
    PoolMessage list;
    list.kind = POOL_LIST;
    list.task = 3;
    list.text = "/pub/a b\r/ c";
    PoolMessage back;
    ASSERT_EQ(pool_parse(pool_format(list), &back), 0);
    EXPECT_EQ(back.kind, POOL_LIST);
    EXPECT_EQ(back.task, 3);
    EXPECT_EQ(back.text, list.text);

    PoolMessage listed;
    listed.kind = POOL_LISTED;
    listed.task = 3;
    listed.outcome = int(Outcome::refused);
    listed.flags = kPoolListedMlsd | kPoolOptionsRefused;
    listed.text = "550 No such directory.";
    EXPECT_EQ(pool_format(listed), "listed 3 3 5 550 No such directory.");
    ASSERT_EQ(pool_parse(pool_format(listed), &back), 0);
    EXPECT_EQ(back.outcome, listed.outcome);
    EXPECT_EQ(back.flags, listed.flags);
    EXPECT_EQ(back.text, listed.text);

    for (const char *bad : {"list 3", "list -1 /pub", "listed 3 0", "listed 3 0 8 f",
                            "listed 3 9 0 f", "list x /pub"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(pool_parse(bad, &back), 1);
    }
}

TEST(PoolMessages, ARefusalStaysOneLine) {
    PoolMessage m;
    m.kind = POOL_END;
    m.task = 1;
    m.outcome = 3;
    m.text = "550 No.\r\nRETR x";
    PoolMessage back;
    ASSERT_EQ(pool_parse(pool_format(m), &back), 0);
    EXPECT_EQ(back.text, "550 No.  RETR x");
}

TEST(PoolQueue, HandsOutInOrderLeavesTheParentsFilesAndTakesBackFirst) {
    std::vector<PoolTask> tasks(5);
    tasks[1].parent_only = true;
    PoolQueue q;
    pool_queue_init(&q, tasks.size());
    EXPECT_EQ(pool_next(&q, tasks, false), 0);
    EXPECT_EQ(pool_next(&q, tasks, false), 2) << "task 1 waits for the parent";
    pool_give_back(&q, 2);  // a worker that left gives its file back
    EXPECT_EQ(pool_next(&q, tasks, false), 2);
    EXPECT_EQ(pool_next(&q, tasks, false), 3);
    EXPECT_EQ(pool_next(&q, tasks, false), 4);
    EXPECT_EQ(pool_next(&q, tasks, false), -1) << "only the parent's file is left";
    EXPECT_EQ(pool_next(&q, tasks, true), 1);
    EXPECT_EQ(pool_next(&q, tasks, true), -1);
}

}  // namespace
}  // namespace vorn
