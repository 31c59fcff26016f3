// The cloud store: group commits that refuse a failing write alone, a write-ahead log that stays
// within its limit under steady writes and reads, and scans that keep one state.

#include "server/lib/store.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "server/lib/sqlite.hpp"
#include "server/lib/tree_index.hpp"
#include "support/process.hpp"

namespace cloudtest {
namespace {

long fileSize(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

// A store without fsyncs (log checks need no durability), whose log is checkpointed in full at limit.
cloud::Store::Options withLogLimit(long limit) {
    cloud::Store::Options options;
    options.durable = false;
    options.walLimitBytes = static_cast<std::size_t>(limit);
    return options;
}

TEST(CloudStore, should_refuse_a_failing_write_alone_and_undo_what_it_did_inside_a_group) {
    testsupport::TempDir dir;
    cloud::Store store(dir.path() + "/s.sqlite");
    constexpr int kWrites = 64;
    std::vector<int> outcome(kWrites, -1);  // 1 stored, 0 refused
    std::atomic<bool> go{false};
    std::vector<std::thread> writers;
    for (int i = 0; i < kWrites; ++i)
        writers.emplace_back([&, i] {
            while (!go) std::this_thread::yield();
            try {
                store.write([i](cloud::Store::Batch& b) {
                    b.insertLeaf("\x01w\x01" + std::to_string(i), std::to_string(i));
                    if (i % 5 == 0) throw std::runtime_error("refused");
                });
                outcome[i] = 1;
            } catch (const std::runtime_error&) {
                outcome[i] = 0;
            }
        });
    go = true;
    for (auto& t : writers) t.join();
    auto rows = store.readSubtree("\x01w");
    std::set<std::string> stored;
    for (auto& r : rows) stored.insert(r.key);
    for (int i = 0; i < kWrites; ++i) {
        EXPECT_EQ(outcome[i], i % 5 == 0 ? 0 : 1) << i;
        EXPECT_EQ(stored.count("\x01" + std::to_string(i)), i % 5 == 0 ? 0u : 1u) << i;
    }
}

TEST(CloudStore, should_keep_the_write_ahead_log_within_its_limit_under_steady_writes_and_reads) {
    testsupport::TempDir dir;
    const std::string file = dir.path() + "/s.sqlite";
    constexpr long kLimit = 1L << 20;
    cloud::Store store(file, withLogLimit(kLimit));
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done) store.readSubtree("\x01k");
    });
    const std::string value = "\"" + std::string(2000, 'v') + "\"";
    long largest = 0;
    for (int i = 0; i < 4000; ++i) {  // 8 MB over 16 keys
        store.write([&](cloud::Store::Batch& b) {
            std::string key = "\x01k\x01" + std::to_string(i % 16);
            b.removeLeaf(key);
            b.insertLeaf(key, value);
        });
        largest = std::max(largest, fileSize(file + "-wal"));
    }
    done = true;
    reader.join();
    // A full checkpoint that cannot pass the readers within the writer's busy time is tried again
    // once the log has doubled (a disk slowed by a build's write-back showed it): that is the bound.
    // Without checkpoints the log would hold all 8 MB.
    EXPECT_LT(largest, 2 * kLimit + (256L << 10));
    EXPECT_EQ(store.readSubtree("\x01k").size(), 16u);
}

// Durable writes queued faster than the log is synced are each answered once, after their commit is
// on disk and in the store, also those still on their way when the store closes.
TEST(CloudStore, should_answer_every_queued_durable_write_once_also_when_the_store_closes) {
    testsupport::TempDir dir;
    const std::string file = dir.path() + "/s.sqlite";
    constexpr int kWrites = 3000;
    std::vector<std::atomic<int>> answers(kWrites);
    std::atomic<int> failed{0};
    {
        cloud::Store store(file);  // durable
        for (int i = 0; i < kWrites; ++i) {
            // In bursts, so that commits come while the log of the ones before is being synced.
            if (i % 10 == 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
            store.writeThen(
                [i](cloud::Store::Batch& b) { b.insertLeaf("\x01q\x01" + std::to_string(i), std::to_string(i)); },
                [&, i](std::exception_ptr error) {
                    if (error) ++failed;
                    ++answers[i];
                });
        }
    }
    EXPECT_EQ(failed, 0);
    for (int i = 0; i < kWrites; ++i) ASSERT_EQ(answers[i], 1) << i;
    cloud::Store reopened(file);
    EXPECT_EQ(reopened.readSubtree("\x01q").size(), static_cast<std::size_t>(kWrites));
}

// The writer skips removing a leaf it knows is not there; what it knows must follow every insert
// and every write that was undone.
TEST(CloudStore, should_remove_a_leaf_that_came_back_or_was_written_since_it_was_last_removed) {
    const std::string sep = "\x01";  // before each key of a stored path
    const std::string k = sep + "k", below = k + sep + "c";
    using Change = std::function<void(cloud::Store::Batch&)>;
    const Change removeK = [&](cloud::Store::Batch& b) { b.removeLeaf(k); };
    const Change insertK = [&](cloud::Store::Batch& b) { b.insertLeaf(k, "5"); };
    const Change removeKThenFail = [&](cloud::Store::Batch& b) {
        b.removeLeaf(k);
        throw std::runtime_error("refused after removing");
    };
    struct Case {
        const char* name;
        std::vector<Change> before;  // each its own write; a failing one is expected to fail
    };
    const Case cases[] = {
        {"written again after a removal", {insertK, removeK, insertK}},
        {"back because the write removing it failed", {insertK, removeKThenFail}},
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        cloud::Store store(dir.path() + "/s.sqlite");
        store.write(removeK);  // learnt: nothing at k
        for (const Change& change : c.before) {
            try {
                store.write(change);
            } catch (const std::runtime_error&) {
            }
        }
        store.write([&](cloud::Store::Batch& b) {
            b.removeLeaf(k);
            b.insertLeaf(below, "1");
        });
        auto rows = store.readSubtree(k);
        ASSERT_EQ(rows.size(), 1u) << c.name;
        EXPECT_EQ(rows[0].key, sep + "c") << c.name;
    }
}

// Writes that never let the writer rest leave no moment in which the checkpointer has copied every
// frame back, yet the log must still start over within its limit. (How far below the limit it stays
// depends on how fast the disk takes the checkpoints; the load benchmark measures that.)
TEST(CloudStore, should_keep_the_write_ahead_log_within_its_limit_under_writes_without_pause) {
    testsupport::TempDir dir;
    const std::string file = dir.path() + "/s.sqlite";
    constexpr long kLimit = 8L << 20;
    cloud::Store store(file, withLogLimit(kLimit));
    std::atomic<bool> done{false};
    std::atomic<long> largest{0};
    std::thread watcher([&] {
        while (!done) {
            largest = std::max(largest.load(), fileSize(file + "-wal"));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::thread reader([&] {  // short reads, as a game's are
        while (!done) store.readSubtree("\x01k\x01" + std::to_string(std::rand() % 20000));
    });
    const std::string value = "\"" + std::string(3000, 'v') + "\"";
    std::vector<std::thread> writers;
    for (int t = 0; t < 8; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < 2500; ++i)  // one page each, 20,000 in all: 80 MB of log, ten times the limit
                store.write([&](cloud::Store::Batch& b) {
                    std::string key = "\x01k\x01" + std::to_string(t * 2500 + i);
                    b.removeLeaf(key);
                    b.insertLeaf(key, value);
                });
        });
    for (auto& w : writers) w.join();
    done = true;
    reader.join();
    watcher.join();
    EXPECT_LT(largest, kLimit + (1L << 20));  // the limit and one last group's pages
    EXPECT_EQ(store.readSubtree("\x01k").size(), 20000u);
}

// A scan kept open (a client reading a large answer slowly) holds its state, so the log cannot
// start over. Writes past the limit must still go on meanwhile, not wait the writer's busy time
// again on every commit for the same reader.
TEST(CloudStore, should_go_on_writing_past_the_log_limit_while_a_scan_holds_an_old_state) {
    testsupport::TempDir dir;
    const std::string file = dir.path() + "/s.sqlite";
    cloud::Store store(file, withLogLimit(1L << 20));
    store.write([](cloud::Store::Batch& b) { b.insertLeaf("\x01o\x01" "a", "1"); });
    std::mutex held;
    auto scan = std::make_unique<cloud::Store::Scan>(store, "\x01o");
    scan->hold();
    cloud::tree::Row row;
    ASSERT_TRUE(scan->next(row));
    std::atomic<bool> written{false};
    bool letGoFirst = false;
    // Lets the scan go after a while should the writes still wait for it.
    std::thread holder([&] {
        for (int i = 0; i < 300 && !written; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::lock_guard lock(held);
        letGoFirst = !written;
        scan.reset();
    });
    const std::string value = "\"" + std::string(100000, 'v') + "\"";
    for (int i = 0; i < 18; ++i)  // 1.8 MB of log, almost twice the limit
        store.write([&](cloud::Store::Batch& b) {
            std::string key = "\x01k\x01" + std::to_string(i % 8);
            b.removeLeaf(key);
            b.insertLeaf(key, value);
        });
    written = true;
    holder.join();
    EXPECT_FALSE(letGoFirst) << "the writes waited for the scan to end";
    EXPECT_EQ(store.readSubtree("\x01k").size(), 8u);
    // Once the scan is gone the log starts over again within its limit.
    for (int i = 0; i < 40; ++i)
        store.write([&](cloud::Store::Batch& b) {
            std::string key = "\x01k\x01" + std::to_string(i % 8);
            b.removeLeaf(key);
            b.insertLeaf(key, value);
        });
    EXPECT_LT(fileSize(file + "-wal"), 2L << 20);
}

// A scan that holds an old state while the log reaches its limit (a client reading a large answer
// slowly) is let go, so the log starts over within its limit while the scan is still open; the scan
// then refuses to go on rather than mix two states.
TEST(CloudStore, should_let_an_open_scan_go_when_the_log_reaches_its_limit) {
    testsupport::TempDir dir;
    const std::string file = dir.path() + "/s.sqlite";
    cloud::Store store(file, withLogLimit(1L << 20));
    store.write([](cloud::Store::Batch& b) {
        b.insertLeaf("\x01o\x01" "a", "1");
        b.insertLeaf("\x01o\x01" "b", "2");
    });
    cloud::Store::Scan scan(store, "\x01o");
    scan.hold();
    cloud::tree::Row row;
    ASSERT_TRUE(scan.next(row));
    const std::string value = "\"" + std::string(100000, 'v') + "\"";
    for (int i = 0; i < 40; ++i)  // 4 MB of log, four times the limit
        store.write([&](cloud::Store::Batch& b) {
            std::string key = "\x01k\x01" + std::to_string(i % 8);
            b.removeLeaf(key);
            b.insertLeaf(key, value);
        });
    EXPECT_LT(fileSize(file + "-wal"), 2L << 20);
    EXPECT_THROW(scan.next(row), cloud::sql::Error);
    EXPECT_THROW(scan.readSubtree("\x01o"), cloud::sql::Error);
    EXPECT_EQ(store.readSubtree("\x01k").size(), 8u);
}

// Reader connections keep their read transaction between reads while nothing is committed: a read
// that begins after a write is answered still sees it, from any thread and for every kind of read.
TEST(CloudStore, should_show_every_answered_write_to_the_reads_after_it) {
    testsupport::TempDir dir;
    cloud::Store store(dir.path() + "/s.sqlite");
    const std::string sep = "\x01";
    const std::string k = sep + "k";
    for (int i = 0; i < 40; ++i) {
        store.write([&](cloud::Store::Batch& b) {
            b.removeSubtree(k);
            b.insertLeaf(k + sep + "v" + std::to_string(i), std::to_string(i));
        });
        std::vector<cloud::tree::Row> seen[2];
        std::thread other([&] { seen[1] = store.readSubtree(k); });
        seen[0] = store.readSubtree(k);
        other.join();
        for (const auto& rows : seen) {
            ASSERT_EQ(rows.size(), 1u) << i;
            EXPECT_EQ(rows[0].value, std::to_string(i));
        }
        std::vector<std::string> children;
        EXPECT_FALSE(store.readChildren(k, [&](std::string_view sort) { children.emplace_back(sort); }));
        ASSERT_EQ(children.size(), 1u) << i;
        EXPECT_EQ(children[0], cloud::tree_index::keyOrder("v" + std::to_string(i)));
        cloud::Store::Scan scan(store, k);
        cloud::tree::Row row;
        ASSERT_TRUE(scan.next(row));
        EXPECT_EQ(row.value, std::to_string(i));
    }
}

// A scan answers from the state of its first row: its own later rows, and the reads made through
// it, also after its last row; writes meanwhile are seen by every read that begins after them.
TEST(CloudStore, should_keep_one_state_for_a_scan_and_its_reads_while_writes_go_on) {
    testsupport::TempDir dir;
    cloud::Store store(dir.path() + "/s.sqlite");
    const std::string sep = "\x01";  // before each key of a stored path
    const std::string o = sep + "o";
    store.write([&](cloud::Store::Batch& b) {
        for (const char* k : {"a", "b", "c"}) b.insertLeaf(o + sep + k, "1");
    });
    cloud::Store::Scan scan(store, o);
    cloud::tree::Row row;
    ASSERT_TRUE(scan.next(row));
    EXPECT_EQ(row.key, sep + "a");
    store.write([&](cloud::Store::Batch& b) {
        b.removeLeaf(o + sep + "b");
        b.insertLeaf(o + sep + "d", "2");
    });
    std::vector<std::string> rest;
    while (scan.next(row)) rest.push_back(row.key);
    EXPECT_EQ(rest, (std::vector<std::string>{sep + "b", sep + "c"}));
    EXPECT_EQ(scan.readSubtree(o).size(), 3u);
    EXPECT_EQ(scan.childKeys(o, ' ', '\x7f', 10), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(store.readSubtree(o).size(), 3u);  // a, c, d
    EXPECT_EQ(store.readSubtree(o + sep + "d").size(), 1u);
}

long openFiles() {
    long n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// Many reads at once, beside scans held open, use no more connections than the pool's bound; once
// they are over, the connections above the idle ones are closed (at once here), and their files with them
// (SQLite may keep a closed one's descriptor for the next while other connections hold locks on the file).
TEST(CloudStore, should_bound_the_reader_connections_and_close_the_surplus_once_reads_end) {
    testsupport::TempDir dir;
    cloud::Store::Options options;
    options.durable = false;
    options.maxReaders = 4;
    options.idleReaders = 1;
    options.idleClose = std::chrono::milliseconds(0);
    options.slowScan = std::chrono::hours(1);
    cloud::Store store(dir.path() + "/s.sqlite", options);
    store.write([](cloud::Store::Batch& b) {
        for (const char* k : {"a", "b", "c"}) b.insertLeaf(std::string("\x01o\x01") + k, "1");
    });
    const long before = openFiles();
    constexpr long kBound = 2 * 4;  // the file and its log, for each connection
    {
        std::vector<std::unique_ptr<cloud::Store::Scan>> scans;
        for (int i = 0; i < 3; ++i) {  // three quarters of the pool
            scans.push_back(std::make_unique<cloud::Store::Scan>(store, "\x01o"));
            cloud::tree::Row row;
            ASSERT_TRUE(scans.back()->next(row));
        }
        std::atomic<std::size_t> most{0};
        std::vector<std::thread> readers;
        for (int t = 0; t < 16; ++t)
            readers.emplace_back([&] {
                for (int i = 0; i < 50; ++i) {
                    EXPECT_EQ(store.readSubtree("\x01o").size(), 3u);
                    std::size_t now = store.readerConnections();
                    for (std::size_t seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
                    }
                }
            });
        for (auto& t : readers) t.join();
        EXPECT_LE(most, 4u);
        EXPECT_LE(openFiles() - before, kBound);
    }
    // The surplus is closed by the store's own thread: waited for, bounded.
    for (int i = 0; i < 1000 && store.readerConnections() > 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(store.readerConnections(), 1u);
    EXPECT_LE(openFiles() - before, kBound);
}

// With every connection taken by a scan, a read waits for one to come back; a scan left unstepped
// for the slow-scan time gives its connection up to a waiting read and then refuses to go on.
TEST(CloudStore, should_make_a_read_wait_for_a_connection_or_take_a_slow_scans) {
    testsupport::TempDir dir;
    for (bool slow : {false, true}) {
        SCOPED_TRACE(slow ? "slow scan" : "scan ended");
        cloud::Store::Options options;
        options.durable = false;
        options.maxReaders = 1;
        options.idleReaders = 1;
        options.slowScan =
            slow ? std::chrono::milliseconds(20) : std::chrono::milliseconds(std::chrono::hours(1));
        cloud::Store store(dir.path() + (slow ? "/slow.sqlite" : "/ended.sqlite"), options);
        store.write([](cloud::Store::Batch& b) {
            b.insertLeaf(
                "\x01o\x01"
                "a",
                "1");
            b.insertLeaf(
                "\x01o\x01"
                "b",
                "2");
        });
        auto scan = std::make_unique<cloud::Store::Scan>(store, "\x01o");
        scan->hold();
        cloud::tree::Row row;
        ASSERT_TRUE(scan->next(row));
        std::atomic<bool> read{false};
        std::thread reader([&] {
            EXPECT_EQ(store.readSubtree("\x01o").size(), 2u);
            read = true;
        });
        if (slow) {
            reader.join();
            EXPECT_THROW(scan->next(row), cloud::sql::Error);
        } else {
            EXPECT_TRUE(scan->next(row));
            EXPECT_FALSE(read);
            scan.reset();
            reader.join();
        }
        EXPECT_TRUE(read);
        EXPECT_EQ(store.readerConnections(), 1u);
    }
}

TEST(CloudStore, should_carry_a_store_of_the_first_layout_over_whole) {
    testsupport::TempDir dir;
    const std::string file = dir.path() + "/s.sqlite";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(
            db,
            "PRAGMA journal_mode = WAL;"
            "CREATE TABLE nodes (k BLOB PRIMARY KEY, v TEXT NOT NULL) WITHOUT ROWID;"
            "CREATE TABLE users (uid TEXT PRIMARY KEY, refresh_hash BLOB NOT NULL UNIQUE,"
            " created_ms INTEGER NOT NULL);"
            "INSERT INTO nodes VALUES (CAST(x'01610162' AS BLOB), '1'), (CAST(x'01610163' AS BLOB), '\"x\"');"
            "INSERT INTO users VALUES ('u1', x'00', 5);"
            "PRAGMA user_version = 1;",
            nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
    {
        cloud::Store store(file);
        auto rows = store.readSubtree(
            "\x01"
            "a");
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].key,
                  "\x01"
                  "b");
        EXPECT_EQ(rows[1].value, "\"x\"");
        EXPECT_EQ(store.userByRefreshHash(std::string(1, '\0')), "u1");
        store.write([](cloud::Store::Batch& b) {
            b.insertLeaf(
                "\x01"
                "a\x01"
                "d",
                "2");
        });
    }
    cloud::Store again(file);  // opens the new layout as it is
    EXPECT_EQ(again
                  .readSubtree("\x01"
                               "a")
                  .size(),
              3u);
}

}  // namespace
}  // namespace cloudtest
