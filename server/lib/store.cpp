#include "store.hpp"

#include <spdlog/spdlog.h>
#include <fcntl.h>
#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <utility>

#include "sqlite.hpp"
#include "tree_index.hpp"

namespace cloud {

DamagedData::DamagedData(std::string key)
    : std::runtime_error("the value at " + tree::displayPath(key) +
                         " does not decode: the store's file is damaged there"),
      key_(std::move(key)) {}

namespace {

// The leaf stored at key, as it was read; throws DamagedData (and says so in the log) when it does
// not decode.
std::string_view checkedLeaf(std::string_view key, std::string_view value) {
    if (tree::isLeaf(value)) return value;
    DamagedData damaged{std::string(key)};
    spdlog::error("{} (restore it from a backup, or write it anew)", damaged.what());
    throw damaged;
}

constexpr int kSchemaVersion = 4;
constexpr int kCheckpointFrames = 1000;  // WAL frames (pages) written after which the checkpointer runs
constexpr int kWriterBusyMs = 5000;      // how long the writer waits for a lock readers hold

// Durability: an answered write survives a power loss as well as a killed process. The price, an
// fsync of the write-ahead log per commit, is shared: the writer commits every write that is
// waiting in one transaction (group commit). The fsync runs on a thread of its own, which answers
// the writes of a commit once the log holding it is on disk, while the writer goes on with the next
// commit: so the writer connection itself runs with synchronous=NORMAL, which syncs the log at
// checkpoints (before the database file is written) and never between them. While more commits
// wait for the next fsync, the writes just synced are answered on a third thread, so the fsyncs
// follow each other without a pause. The checkpointer's connection runs with FULL. Readers may see
// a commit while its fsync is still under way (as with NORMAL); none of its writes is answered
// before that fsync is done.
constexpr const char* kDurableSetup = "PRAGMA synchronous = FULL; PRAGMA foreign_keys = OFF;";
// synchronous=NORMAL: a killed process still loses nothing; a power loss may drop the last commits.
constexpr const char* kFastSetup = "PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = OFF;";

// Version 1 kept the leaves in a WITHOUT ROWID table, values inside the key's b-tree: a write next
// to a large value rebalanced pages holding it, so its cost grew with its neighbours (a 10 MB
// value made a 20k-key write beside it take half a second and more). Now the keys' index holds
// only keys and the values live in the table by rowid: a write costs what it writes.
constexpr const char* kFromVersion1 = R"sql(
CREATE TABLE nodes_v2 (k BLOB NOT NULL UNIQUE, v TEXT NOT NULL);
INSERT INTO nodes_v2 (k, v) SELECT k, v FROM nodes ORDER BY k;
DROP TABLE nodes;
ALTER TABLE nodes_v2 RENAME TO nodes;
)sql";

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS nodes (
    k BLOB NOT NULL UNIQUE,  -- full path of a leaf, each key preceded by 0x01
    v TEXT NOT NULL          -- the leaf as JSON text
);
-- The indexes (tree_index.hpp): entries (index, parent, sort text, child's sort text), kept with
-- every write. Index 0 lists every node under its parent; the others are the value indexes.
CREATE TABLE IF NOT EXISTS entries (
    i INTEGER NOT NULL,
    p BLOB NOT NULL,
    s BLOB NOT NULL,
    c BLOB NOT NULL,
    r BLOB,  -- a value index's: the child's rows when they are few (tree_index::appendCover)
    PRIMARY KEY (i, p, s, c)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS indexes (
    id INTEGER PRIMARY KEY,   -- from 1
    location TEXT NOT NULL,   -- JSON list of keys, "$" for any key
    child TEXT NOT NULL       -- JSON list of keys, empty for the child's own value
);
CREATE TABLE IF NOT EXISTS users (
    uid TEXT PRIMARY KEY,
    refresh_hash BLOB NOT NULL UNIQUE,  -- SHA-256 of the refresh token; the token itself is never kept
    created_ms INTEGER NOT NULL         -- milliseconds since 1970
);
CREATE TABLE IF NOT EXISTS alive (
    id INTEGER PRIMARY KEY,  -- one row: the last time the store was found writable
    at_ms INTEGER NOT NULL
);
)sql";

// Copies the WAL back into the database file on a thread of its own, so the fsyncs of a checkpoint
// never hold up a write. The writer connection reports the WAL size after each commit, and the
// checkpointer runs once kCheckpointFrames more frames have been written since it was last asked:
// each run syncs the log and the database file, so running after every commit would only add
// fsyncs that compete with the commits' own.
//
// The log starts over at its first frame (and is then overwritten in place, which is cheaper to
// sync than a file that grows) only when a write transaction begins while every frame has been
// copied back. Under steady writes the checkpointer never sees that moment: the writer adds frames
// while it copies. So once the log is large and the checkpointer has left only a short tail, the
// writer copies that tail itself between two commits (finishTail). Should the log still reach its
// limit, the committing writer runs a full checkpoint itself (waiting for readers of old snapshots,
// holding up writes meanwhile), and says so in the log.
class Checkpointer {
public:
    // fullCheckpoint(true) runs on the writer thread before a full checkpoint, fullCheckpoint(false)
    // after it: meanwhile the reader connections must let go of the states they hold.
    // letScansGo() runs on the writer thread when a full checkpoint failed: it lets go of the states
    // that open scans hold, and says whether there were any.
    Checkpointer(const std::filesystem::path& file, const char* setup, std::size_t limitBytes,
                 std::function<void(bool)> fullCheckpoint, std::function<bool()> letScansGo)
        : db_(file, false),
          limitBytes_(limitBytes),
          fullCheckpoint_(std::move(fullCheckpoint)),
          letScansGo_(std::move(letScansGo)),
          thread_([this] { run(); }) {
        db_.exec(setup);
    }
    ~Checkpointer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;

    // Installed as the writer's WAL hook; it replaces SQLite's own checkpoint in the committing thread.
    static int onCommit(void* self, sqlite3* db, const char*, int frames) {
        auto* c = static_cast<Checkpointer*>(self);
        if (frames < c->frames_) {  // the log started over
            c->askedAt_ = c->triedAt_ = c->failedAt_ = 0;
            std::lock_guard lock(c->mutex_);
            ++c->restarts_;
            c->copied_ = 0;
        }
        c->frames_ = frames;
        if (frames - c->askedAt_ >= kCheckpointFrames) {
            c->askedAt_ = frames;
            {
                std::lock_guard lock(c->mutex_);
                c->due_ = true;
            }
            c->wake_.notify_one();
        }
        if (static_cast<std::size_t>(frames) * c->pageBytes(db) >= c->limitBytes_) c->catchUp(db, frames);
        return SQLITE_OK;
    }

    // Writer thread, between transactions: copies the last frames back itself when the checkpointer
    // is idle and has left only a short tail of a large log, so that the next write starts the log over.
    void finishTail(sqlite3* db) {
        if (frames_ < kRestartFrames) return;
        {
            std::lock_guard lock(mutex_);
            if (due_ || running_) return;
            // When writes come faster than the checkpointer's runs shorten the tail, the writer
            // takes on a longer one the larger the log has grown.
            const int tail = std::max(kTailFrames, (frames_ - kRestartFrames) / 2);
            if (frames_ - copied_ > tail) {
                // Each run leaves as tail what was written while it ran: a shorter one each time.
                askedAt_ = frames_;
                due_ = true;
                wake_.notify_one();
                return;
            }
        }
        // Tried again only once the log has grown by a short tail's length (a long read may hold it back).
        if (frames_ - triedAt_ < kTailFrames) return;
        triedAt_ = frames_;
        // RESTART waits for the readers still on the log: reads are short, so only briefly.
        sqlite3_busy_timeout(db, kTailWaitMs);
        checkpointHere(db, SQLITE_CHECKPOINT_RESTART);
        sqlite3_busy_timeout(db, kWriterBusyMs);
    }

private:
    std::size_t pageBytes(sqlite3* db) {
        if (pageBytes_ == 0) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &st, nullptr) == SQLITE_OK &&
                sqlite3_step(st) == SQLITE_ROW)
                pageBytes_ = static_cast<std::size_t>(sqlite3_column_int64(st, 0));
            sqlite3_finalize(st);
            if (pageBytes_ == 0) pageBytes_ = 4096;
        }
        return pageBytes_;
    }

    // A checkpoint on the writer thread that lets the next write start the log over (RESTART, not
    // TRUNCATE: the file is then overwritten in place, and journal_size_limit cuts it back to the
    // limit should it have grown past it). A checkpoint under way on the checkpointer's thread
    // would make it fail at once: that one may finish, and no other begins meanwhile.
    int checkpointHere(sqlite3* db, int mode) {
        std::unique_lock lock(mutex_);
        holdOff_ = true;
        idle_.wait(lock, [this] { return !running_; });
        lock.unlock();
        fullCheckpoint_(true);
        int log = 0, copied = 0;
        int rc = sqlite3_wal_checkpoint_v2(db, "main", mode, &log, &copied);
        fullCheckpoint_(false);
        lock.lock();
        holdOff_ = false;
        if (rc == SQLITE_OK || rc == SQLITE_BUSY) copied_ = copied;
        lock.unlock();
        askedAt_ = 0;
        return rc;
    }

    // A catch-up fails when a reader held an old state for all of the writer's busy time: a scan
    // kept open by a client reading a large answer slowly. The open scans are then let go (their
    // answers end unfinished) and the catch-up runs once more, so no reader can keep the log past
    // its limit for long. Should it fail again, the next one waits until the log has doubled: trying
    // at every commit would hold up each one for the whole busy time.
    void catchUp(sqlite3* db, int frames) {
        if (failedAt_ > 0 && frames < 2 * failedAt_) return;
        auto start = std::chrono::steady_clock::now();
        int rc = checkpointHere(db, SQLITE_CHECKPOINT_RESTART);
        bool letGo = false;
        if (rc != SQLITE_OK && letScansGo_()) {
            letGo = true;
            rc = checkpointHere(db, SQLITE_CHECKPOINT_RESTART);
        }
        failedAt_ = rc == SQLITE_OK ? 0 : frames;
        double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        spdlog::warn(
            "the write-ahead log reached {} MB: checkpoints did not keep up with the writes; a full "
            "checkpoint held up writes for {:.0f} ms{}{}",
            static_cast<std::size_t>(frames) * pageBytes_ >> 20, ms,
            letGo ? ", and ended the large answers still being read from an old state" : "",
            rc == SQLITE_OK ? "" : std::string(" and failed: ") + sqlite3_errmsg(db));
    }

    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return (due_ && !holdOff_) || stopping_; });
            if (stopping_) return;
            due_ = false;
            running_ = true;
            const int restarts = restarts_;
            lock.unlock();
            // PASSIVE: copies what no reader still needs, waits for nobody; a failure is retried next time.
            int log = 0, copied = 0;
            int rc = sqlite3_wal_checkpoint_v2(db_.handle(), "main", SQLITE_CHECKPOINT_PASSIVE, &log, &copied);
            lock.lock();
            running_ = false;
            if (rc == SQLITE_OK && restarts == restarts_) copied_ = copied;
            idle_.notify_all();
        }
    }

    // Frames in the log (pages), at which the writer copies the tail itself, and how short that tail must be.
    static constexpr int kRestartFrames = 2 * kCheckpointFrames;
    static constexpr int kTailFrames = kCheckpointFrames / 4;
    static constexpr int kTailWaitMs = 10;

    sql::Connection db_;
    std::size_t limitBytes_;
    std::function<void(bool)> fullCheckpoint_;
    std::function<bool()> letScansGo_;
    std::size_t pageBytes_ = 0;  // writer thread only
    int frames_ = 0;             // writer thread only: frames in the log after the last commit
    int askedAt_ = 0;            // writer thread only: frames in the log when the checkpointer was last asked
    int triedAt_ = 0;            // writer thread only: frames in the log when finishTail last ran a checkpoint
    int failedAt_ = 0;           // writer thread only: frames in the log when a catch-up last failed (0: none since)
    std::mutex mutex_;
    std::condition_variable wake_;
    bool due_ = false;
    bool running_ = false;
    bool holdOff_ = false;  // the writer runs a full checkpoint
    std::condition_variable idle_;
    int copied_ = 0;    // frames of the log copied back by the last checkpoint
    int restarts_ = 0;  // times the log started over: a checkpoint of an earlier log says nothing of this one
    bool stopping_ = false;
    std::thread thread_;  // last: starts once everything above exists
};

}  // namespace

struct Store::Batch::Writer {
    sql::Connection db;
    sql::Statement selectRange{db, "SELECT k, v FROM nodes WHERE k >= ?1 AND k < ?2 ORDER BY k"};
    sql::Statement deleteRange{db, "DELETE FROM nodes WHERE k >= ?1 AND k < ?2"};
    sql::Statement deleteOne{db, "DELETE FROM nodes WHERE k = ?1"};
    sql::Statement insertLeaf{db, "INSERT INTO nodes (k, v) VALUES (?1, ?2)"};
    sql::Statement insertUser{db, "INSERT INTO users (uid, refresh_hash, created_ms) VALUES (?1, ?2, ?3)"};
    sql::Statement markAlive{db, "INSERT OR REPLACE INTO alive (id, at_ms) VALUES (1, ?1)"};
    sql::Statement selectOne{db, "SELECT v FROM nodes WHERE k = ?1"};
    sql::Statement anyInRange{db, "SELECT 1 FROM nodes WHERE k >= ?1 AND k < ?2 LIMIT 1"};
    sql::Statement scanRange{db, "SELECT k, v FROM nodes WHERE k >= ?1 AND k < ?2 ORDER BY k"};
    sql::Statement insertEntry{db, "INSERT OR IGNORE INTO entries (i, p, s, c) VALUES (?1, ?2, ?3, ?4)"};
    sql::Statement putEntry{db, "INSERT OR REPLACE INTO entries (i, p, s, c, r) VALUES (?1, ?2, ?3, ?4, ?5)"};
    sql::Statement deleteEntry{db, "DELETE FROM entries WHERE i = ?1 AND p = ?2 AND s = ?3 AND c = ?4"};
    sql::Statement deleteEntries{db, "DELETE FROM entries WHERE i = ?1 AND p >= ?2 AND p < ?3"};
    sql::Statement childSorts{db, "SELECT s FROM entries WHERE i = 0 AND p = ?1 ORDER BY s"};
    sql::Statement insertIndex{db, "INSERT INTO indexes (location, child) VALUES (?1, ?2)"};
    sql::Statement deleteIndex{db, "DELETE FROM indexes WHERE id = ?1"};
    sql::Statement begin{db, "BEGIN IMMEDIATE"};
    sql::Statement commit{db, "COMMIT"};
    sql::Statement rollback{db, "ROLLBACK"};
    sql::Statement savepoint{db, "SAVEPOINT one"};
    sql::Statement release{db, "RELEASE one"};
    sql::Statement rollbackOne{db, "ROLLBACK TO one"};

    void run(sql::Statement& s) {
        sql::ResetGuard guard(s);
        s.step();
    }

    // Keys known to hold no row, so that removing the leaf at one (as every write does for each
    // ancestor of its path) needs no statement. Only this connection writes rows, so a key stays
    // in it until a row is inserted there. Keys learnt by the transaction under way are forgotten
    // when any of it is undone: the rows they held may be back.
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };
    std::unordered_set<std::string, KeyHash, std::equal_to<>> noRow;
    std::vector<std::string> learnt;  // added to noRow by the transaction under way
    static constexpr std::size_t kNoRowKeys = 1 << 16;

    void learn(std::string_view key) {
        if (noRow.size() >= kNoRowKeys) {
            noRow.clear();
            learnt.clear();
        }
        if (noRow.emplace(key).second) learnt.emplace_back(key);
    }
    void forgetLearnt() {
        for (const std::string& key : learnt) noRow.erase(key);
        learnt.clear();
        chained.clear();
    }

    // What the transaction under way changed in the tree, for Options::committed (when it is set).
    // A key at or above, or inside, the last replaced subtree adds nothing to it.
    bool recordTouched = false;
    std::vector<TouchedKey> touched;
    std::size_t lastSubtree = SIZE_MAX;
    void touch(std::string_view key, bool subtree) {
        if (!recordTouched) return;
        auto atOrAbove = [](std::string_view a, std::string_view b) {
            return b.substr(0, a.size()) == a && (b.size() == a.size() || b[a.size()] == '\x01');
        };
        if (!subtree && lastSubtree < touched.size() &&
            (atOrAbove(key, touched[lastSubtree].key) || atOrAbove(touched[lastSubtree].key, key)))
            return;
        if (subtree) lastSubtree = touched.size();
        touched.push_back({std::string(key), subtree});
    }

    // The value indexes as this connection's transactions leave them; changed marks a change not
    // yet published to the readers (Impl::indexes).
    std::vector<IndexDef> indexes;
    bool indexesChanged = false;
    std::size_t insertedBytes = 0;  // of leaves inserted since the last commit group
    // A node listed in the children index with all its ancestors, by this transaction (empty: none
    // known); forgotten at every removal and whenever some of the transaction is undone.
    std::string chained;

    Writer(const std::filesystem::path& file, const char* setup, std::size_t walLimitBytes)
        : db(file, false, kWriterBusyMs) {
        db.exec(setup);
        // After a checkpoint lets the log start over, the file is cut back to this size.
        db.exec(("PRAGMA journal_size_limit = " + std::to_string(walLimitBytes)).c_str());
    }
};

namespace {

std::vector<IndexDef> loadIndexes(sql::Connection& db) {
    std::vector<IndexDef> out;
    sql::Statement all(db, "SELECT id, location, child FROM indexes ORDER BY id");
    while (all.step())
        out.push_back({all.intColumn(0), nlohmann::json::parse(all.textColumn(1)).get<tree::Path>(),
                       nlohmann::json::parse(all.textColumn(2)).get<tree::Path>()});
    return out;
}

// The children index of every node already stored, from the stored leaves (a store older than the
// index): each leaf key names its ancestors, and a key shares its first ones with the key before.
void buildChildrenIndex(sql::Connection& db) {
    sql::Statement keys(db, "SELECT k FROM nodes ORDER BY k");
    sql::Statement insert(db, "INSERT OR IGNORE INTO entries (i, p, s, c) VALUES (0, ?1, ?2, x'')");
    std::string previous;
    while (keys.step()) {
        std::string key(keys.blobColumn(0));
        for (std::size_t at = 0; at < key.size();) {  // at: the separator before a key
            std::size_t end = key.find('\x01', at + 1);
            if (end == std::string::npos) end = key.size();
            bool known = previous.size() >= end && previous.compare(0, end, key, 0, end) == 0 &&
                         (previous.size() == end || previous[end] == '\x01');
            if (!known) {
                sql::ResetGuard guard(insert);
                insert.bindBlob(1, std::string_view(key).substr(0, at))
                    .bindBlob(2, tree_index::keyOrder(std::string_view(key).substr(at + 1, end - at - 1)))
                    .step();
            }
            at = end;
        }
        previous = std::move(key);
    }
}

}  // namespace

struct Store::Reader {
    sql::Connection db;
    sql::Statement childSorts{db, "SELECT s FROM entries WHERE i = 0 AND p = ?1 ORDER BY s"};
    sql::Statement rangeUp{db,
                           "SELECT s, c, r FROM entries WHERE i = ?1 AND p = ?2 AND s >= ?3 AND s <= ?4 "
                           "ORDER BY s, c LIMIT ?5"};
    sql::Statement rangeDown{db,
                             "SELECT s, c, r FROM entries WHERE i = ?1 AND p = ?2 AND s >= ?3 AND s <= ?4 "
                             "ORDER BY s DESC, c DESC LIMIT ?5"};
    sql::Statement selectRange{db, "SELECT k, v FROM nodes WHERE k >= ?1 AND k < ?2 ORDER BY k"};
    sql::Statement anyInRange{db, "SELECT 1 FROM nodes WHERE k >= ?1 AND k < ?2 LIMIT 1"};
    sql::Statement firstInRange{db, "SELECT k FROM nodes WHERE k >= ?1 AND k < ?2 ORDER BY k LIMIT 1"};
    sql::Statement selectOne{db, "SELECT v FROM nodes WHERE k = ?1"};
    sql::Statement selectUser{db, "SELECT uid FROM users WHERE refresh_hash = ?1"};
    sql::Statement scan{db, "SELECT k, v FROM nodes WHERE k >= ?1 AND k < ?2 ORDER BY k"};  // Scan's own
    sql::Statement childScan{db,
                             "SELECT s FROM entries WHERE i = 0 AND p = ?1 ORDER BY s"};  // ... of children
    sql::Statement& statementOf(Scan::Kind kind) { return kind == Scan::Kind::rows ? scan : childScan; }
    sql::Statement begin{db, "BEGIN"};
    sql::Statement commit{db, "COMMIT"};

    // Reads map the file: pages come straight from the system's cache, with no copy into a cache
    // of each connection's own (a random key's read, or a query's children, are mostly misses there).
    explicit Reader(const std::filesystem::path& file) : db(file, false) {
        db.exec("PRAGMA query_only = 1; PRAGMA mmap_size = 17179869184");
    }

    // A connection keeps its read transaction between uses while the store's epoch has not moved
    // since it began (the epoch moves after each commit, before any write of it is answered): its
    // state is then still the latest one anybody may know of, and beginning anew would only take
    // and drop the same locks again, which parallel readers contend for.
    bool inRead = false;
    std::uint64_t readAt = 0;  // the epoch before the read transaction began

    // Makes sure a read transaction is open that sees every commit counted before epoch.
    void startRead(std::uint64_t epoch) {
        if (inRead && sqlite3_get_autocommit(db.handle())) inRead = false;  // ended by a failure
        if (inRead && readAt == epoch) return;
        endRead();
        sql::ResetGuard guard(begin);
        begin.step();
        inRead = true;
        readAt = epoch;
    }

    // Ends the read transaction, if one is open; it has nothing to keep, so a failure leaves nothing behind.
    void endRead() {
        if (!inRead) return;
        inRead = false;
        try {
            commit.step();
        } catch (const sql::Error&) {
        }
        commit.reset();
    }
};

// Items handed from some threads to one, in order; the taking thread sleeps while there are none.
template <class T>
class Handoff {
public:
    void push(T item) {
        {
            std::lock_guard lock(mutex_);
            items_.push_back(std::move(item));
        }
        ready_.notify_one();
    }
    void pushAll(std::deque<T>& items) {
        {
            std::lock_guard lock(mutex_);
            for (auto& item : items) items_.push_back(std::move(item));
        }
        ready_.notify_one();
    }
    bool waiting() {
        std::lock_guard lock(mutex_);
        return !items_.empty();
    }
    // Waits for items and moves every one into out (empty before); false once stopped with none left.
    bool takeAll(std::deque<T>& out) {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !items_.empty() || stopped_; });
        if (items_.empty()) return false;
        out.swap(items_);
        return true;
    }
    // The same for the first item alone.
    bool takeOne(T& out) {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !items_.empty() || stopped_; });
        if (items_.empty()) return false;
        out = std::move(items_.front());
        items_.pop_front();
        return true;
    }
    // The taker finishes what is queued, then its take returns false.
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        ready_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<T> items_;
    bool stopped_ = false;
};

// One write waiting for the writer thread, which owns it once queued.
struct WriteJob {
    std::function<void(Store::Batch&)> change;
    std::function<void(std::exception_ptr)> done;  // called once, after the commit
    std::exception_ptr error;
    std::shared_ptr<const WriteNote> note;  // for Options::landed
};

struct Store::Impl {
    std::unique_ptr<Checkpointer> checkpointer;  // outlives the writer, which reports to it
    std::unique_ptr<Batch::Writer> writer;       // used by writerThread only

    // The reader connections: at most maxReaders open (idle or leased), scans leasing at most
    // scanShare of them; idle ones above idleReaders are closed once idle for idleClose.
    std::filesystem::path file;
    std::size_t maxReaders = 0, scanShare = 0, idleReaders = 0;
    std::chrono::steady_clock::duration slowScan{}, idleClose{};
    std::mutex poolMutex;
    std::condition_variable poolFreed;  // a connection came back, or one may be opened
    struct Idle {
        std::unique_ptr<Reader> reader;
        std::chrono::steady_clock::time_point since;
    };
    std::deque<Idle> idle;  // the one given back last at the back: reads take it, still warm
    std::size_t openReaders = 0, scanning = 0, readersWaiting = 0;
    std::condition_variable surplus;  // more connections idle than kept
    bool closing = false;
    std::thread closerThread;
    void runCloser();  // closes the surplus idle connections, the longest idle first

    std::unique_ptr<Reader> takeReader(bool forScan);
    void giveBack(std::unique_ptr<Reader> reader, bool forScan);
    // Lets go of the scan left unstepped longest, if it has been so for slowScan: zero then; else
    // how long until some scan may have been (slowScan when there is none).
    std::chrono::steady_clock::duration letSlowestGo();
    // Counted after each group commit, before any write of it is answered (see Reader).
    std::atomic<std::uint64_t> epoch{0};
    // Held by the writer from each commit until its landed() call is over, and by readPublished()
    // while its read takes its state: that state is then always one whose landed() is over.
    std::mutex publish;
    std::function<void(const std::vector<std::shared_ptr<const WriteNote>>&)> landed;  // Options::landed
    // While a full checkpoint waits for every reader of the log, read transactions end after each use.
    std::atomic<bool> fullCheckpoint{false};
    // The value indexes as of the last commit, for the readers.
    mutable std::mutex indexMutex;
    std::vector<IndexDef> indexes;

    // After a commit, the read transactions kept by idle connections hold an old state: they would
    // keep checkpoints from passing it. A connection in use ends its own when it comes back.
    void endIdleReads() {
        std::lock_guard lock(poolMutex);
        for (auto& i : idle) i.reader->endRead();
    }

    // The open scans, so that the writer can let go of the states they hold (see Scan).
    std::mutex scansMutex;
    std::vector<Scan*> scans;

    bool letScansGo();  // on the writer thread; true when there was a state to let go

    // Writes queue up for one writer thread, in arrival order. While writes keep coming, it goes from
    // one transaction straight to the next instead of waiting for a woken request thread to take a lock.
    Handoff<std::unique_ptr<WriteJob>> queue;
    std::thread writerThread;

    // Applies the jobs in order in one transaction, each inside a savepoint of its own so that a
    // job that fails is undone alone, then commits once and answers them all. Should a failure end
    // the whole transaction (SQLite does so on some I/O errors), the jobs applied before it fail
    // with it and the rest go on in a new transaction: an answer never claims a write that was lost.
    void commitGroup(std::deque<std::unique_ptr<WriteJob>>& jobs) {
        Batch::Writer& w = *writer;
        std::size_t next = 0, answered = 0;
        while (next < jobs.size()) {
            std::vector<WriteJob*> applied;
            std::exception_ptr groupError;
            std::unique_lock published(publish, std::defer_lock);
            const auto started = std::chrono::steady_clock::now();
            try {
                sql::Transaction t(w.begin, w.commit, w.rollback);
                Batch batch(w);
                for (; next < jobs.size(); ++next) {
                    WriteJob* job = jobs[next].get();
                    w.run(w.savepoint);
                    try {
                        job->change(batch);
                        w.run(w.release);
                        applied.push_back(job);
                    } catch (...) {
                        job->error = std::current_exception();
                        if (sqlite3_get_autocommit(w.db.handle())) {  // the transaction is gone
                            groupError = job->error;
                            ++next;
                            break;
                        }
                        w.forgetLearnt();
                        w.run(w.rollbackOne);
                        w.run(w.release);
                    }
                }
                if (!groupError) {
                    published.lock();
                    t.commit();
                    w.learnt.clear();
                    w.chained.clear();
                    if (w.indexesChanged) {
                        std::lock_guard lock(indexMutex);
                        indexes = w.indexes;
                    }
                    w.indexesChanged = false;
                }
            } catch (...) {
                groupError = std::current_exception();
                if (next < jobs.size() && applied.empty()) jobs[next++]->error = groupError;  // BEGIN failed
            }
            if (groupError) {
                if (w.indexesChanged) {  // undone with the transaction
                    w.indexes = loadIndexes(w.db);
                    w.indexesChanged = false;
                }
                w.forgetLearnt();
                for (WriteJob* job : applied) job->error = groupError;
            }
            if (timedCommit)
                timedCommit(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
            if (!published.owns_lock()) published.lock();
            epoch.fetch_add(1, std::memory_order_release);  // before any answer, so later reads see it
            if (!w.touched.empty()) {
                committed(w.touched);
                w.touched.clear();
                w.lastSubtree = SIZE_MAX;
            }
            if (landed && !groupError) {
                std::vector<std::shared_ptr<const WriteNote>> notes;
                for (WriteJob* job : applied)
                    if (job->note) notes.push_back(job->note);
                if (!notes.empty()) landed(notes);
            }
            published.unlock();
            std::deque<std::unique_ptr<WriteJob>> committed, settled;
            for (; answered < next; ++answered)
                (durable && !jobs[answered]->error ? committed : settled).push_back(std::move(jobs[answered]));
            if (!settled.empty()) {
                // Answering takes a good part of the writer's time: while more writes wait for it,
                // the answering thread gives them.
                if (queue.waiting()) {
                    toAnswer.push({std::move(settled), nullptr});
                } else {
                    for (auto& job : settled) job->done(job->error);
                }
            }
            if (!committed.empty()) toSync.pushAll(committed);
        }
    }

    std::function<void(const std::vector<TouchedKey>&)> committed;  // Options::committed
    std::function<void(double)> timedCommit, timedSync;             // Options::timedCommit, timedSync
    std::atomic<std::size_t> queuedWrites{0};                         // writes queued and not yet committed

    static constexpr std::size_t kAnswerHere = 16;  // fewer synced writes are answered on the sync thread

    // Durable stores: the committed writes wait here for the fsync of the log that holds them.
    bool durable = false;
    std::filesystem::path logFile;
    Handoff<std::unique_ptr<WriteJob>> toSync;
    std::thread syncThread;

    void runSyncs() {
        int log = -1;
        std::deque<std::unique_ptr<WriteJob>> taken;
        while (toSync.takeAll(taken)) {
            // The log exists once a commit has been written to it, and stays while the store is open
            // (checkpoints cut it back, they do not replace it). Its folder entry goes to disk once.
            if (log < 0) {
                log = ::open(logFile.c_str(), O_RDWR | O_CLOEXEC);
                int folder = ::open(logFile.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                if (folder >= 0) {
                    ::fsync(folder);
                    ::close(folder);
                }
            }
            std::exception_ptr error;
            const auto started = std::chrono::steady_clock::now();
            const bool synced = log >= 0 && ::fdatasync(log) == 0;
            if (timedSync) timedSync(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
            if (!synced)
                error = std::make_exception_ptr(
                    sql::Error(std::string("cannot write the write-ahead log to disk: ") + std::strerror(errno)));
            // Answering many writes takes about as long as an fsync: while more commits wait for the
            // next one, the answers are given on the answering thread and the next fsync starts now.
            // A few are answered here: handing them over costs a wake-up, more than answering them.
            if (taken.size() >= kAnswerHere && toSync.waiting()) {
                toAnswer.push({std::move(taken), error});
                taken.clear();  // moved from: made empty again
            } else {
                for (auto& job : taken) job->done(error);
                taken.clear();
            }
        }
        if (log >= 0) ::close(log);
    }

    // Writes whose commit is over (and, when durable, on disk), to be answered.
    struct Synced {
        std::deque<std::unique_ptr<WriteJob>> jobs;
        std::exception_ptr error;  // of the fsync, for them all; else each job's own
    };
    Handoff<Synced> toAnswer;
    std::thread answerThread;

    void runAnswers() {
        Synced synced;
        while (toAnswer.takeOne(synced))
            for (auto& job : synced.jobs) job->done(synced.error ? synced.error : job->error);
    }

    // Large writes leave much memory free once they are answered (their bodies, parsed values and
    // rows), and so do reader connections closed once the pool has more idle than it keeps; the C
    // library's allocator would keep it in its pools: once such writes have gone quiet for a
    // moment, it is given back to the system.
    std::mutex trimMutex;
    std::condition_variable trimWake;
    std::size_t untrimmed = 0;  // bytes of large writes since the trims began
    bool trimStopping = false;
    std::thread trimThread;
    static constexpr std::size_t kLargeWrite = 1u << 20;
    static constexpr std::size_t kReaderCache = 2u << 20;  // a reader connection's page cache, at most
    static constexpr std::size_t kTrimAfter = 8u << 20;
    static constexpr std::chrono::milliseconds kQuiet{20};

    void noteWritten(std::size_t bytes) {
        if (bytes >= kLargeWrite) noteFreed(bytes);
    }
    void noteFreed(std::size_t bytes) {
        {
            std::lock_guard lock(trimMutex);
            untrimmed += bytes;
        }
        trimWake.notify_one();
    }

    // Trims once large writes have gone quiet for a moment, and again after longer pauses: their
    // memory is freed once their answers are out, which may come later.
    void runTrims() {
        std::unique_lock lock(trimMutex);
        for (;;) {
            trimWake.wait(lock, [this] { return untrimmed >= kTrimAfter || trimStopping; });
            untrimmed = 0;
            for (auto pause : {kQuiet, kQuiet * 10, kQuiet * 50}) {
                // A pause starts over while more large writes come.
                for (std::size_t seen = SIZE_MAX; seen != untrimmed && !trimStopping;) {
                    seen = untrimmed;
                    trimWake.wait_for(lock, pause, [this] { return trimStopping; });
                }
                if (trimStopping) return;
                lock.unlock();
                malloc_trim(0);
                lock.lock();
            }
        }
    }

    void runWrites() {
        std::deque<std::unique_ptr<WriteJob>> taken;
        while (queue.takeAll(taken)) {
            commitGroup(taken);
            noteWritten(std::exchange(writer->insertedBytes, 0));
            queuedWrites -= taken.size();
            taken.clear();
            endIdleReads();
            checkpointer->finishTail(writer->db.handle());
        }
    }
};

std::unique_ptr<Store::Reader> Store::Impl::takeReader(bool forScan) {
    for (;;) {
        auto available = [&] {
            return (!forScan || scanning < scanShare) && (!idle.empty() || openReaders < maxReaders);
        };
        {
            std::unique_lock lock(poolMutex);
            if (available()) {
                if (forScan) ++scanning;
                if (!idle.empty()) {
                    std::unique_ptr<Reader> r = std::move(idle.back().reader);
                    idle.pop_back();
                    return r;
                }
                ++openReaders;
                lock.unlock();
                try {
                    return std::make_unique<Reader>(file);
                } catch (...) {
                    lock.lock();
                    --openReaders;
                    if (forScan) --scanning;
                    poolFreed.notify_all();
                    throw;
                }
            }
        }
        // Every connection is taken: a slow scan gives its one up, or the read waits for one to
        // come back (or for a scan to become slow).
        const auto wait = letSlowestGo();
        if (wait == std::chrono::steady_clock::duration::zero()) continue;
        std::unique_lock lock(poolMutex);
        ++readersWaiting;
        poolFreed.wait_for(lock, wait, available);
        --readersWaiting;
    }
}

void Store::Impl::giveBack(std::unique_ptr<Reader> reader, bool forScan) {
    bool more, waiting;
    {
        std::lock_guard lock(poolMutex);
        if (forScan) --scanning;
        idle.push_back({std::move(reader), std::chrono::steady_clock::now()});
        // The closer waits for the first surplus connection, then for the time the oldest is due.
        more = idle.size() == idleReaders + 1;
        waiting = readersWaiting > 0;
    }
    if (waiting) poolFreed.notify_all();
    if (more) surplus.notify_one();
}

void Store::Impl::runCloser() {
    std::unique_lock lock(poolMutex);
    while (!closing) {
        if (idle.size() <= idleReaders) {
            surplus.wait(lock, [this] { return closing || idle.size() > idleReaders; });
            continue;
        }
        const auto due = idle.front().since + idleClose;
        if (std::chrono::steady_clock::now() < due) {
            surplus.wait_until(lock, due);
            continue;
        }
        std::unique_ptr<Reader> r = std::move(idle.front().reader);
        idle.pop_front();
        --openReaders;
        lock.unlock();
        r.reset();
        noteFreed(kReaderCache);  // its page cache, once enough of them have gone
        lock.lock();
    }
}

std::size_t Store::readerConnections() const {
    std::lock_guard lock(impl_->poolMutex);
    return impl_->openReaders;
}

// Borrows a reader connection from the pool and gives it back when done.
class Store::ReaderLease {
public:
    ReaderLease(Store& s, bool forScan = false)
        : store_(s), forScan_(forScan), reader_(s.impl_->takeReader(forScan)) {
        try {
            reader_->startRead(store_.impl_->epoch.load(std::memory_order_acquire));
        } catch (...) {
            store_.impl_->giveBack(std::move(reader_), forScan_);
            throw;
        }
    }
    ~ReaderLease() {
        if (reader_->readAt != store_.impl_->epoch.load(std::memory_order_acquire) || store_.impl_->fullCheckpoint)
            reader_->endRead();
        store_.impl_->giveBack(std::move(reader_), forScan_);
    }
    ReaderLease(const ReaderLease&) = delete;
    ReaderLease& operator=(const ReaderLease&) = delete;
    Reader* operator->() { return reader_.get(); }

private:
    Store& store_;
    bool forScan_;
    std::unique_ptr<Reader> reader_;
};

Store::Store(const std::filesystem::path& file, Options options)
    : file_(file), impl_(std::make_unique<Impl>()) {
    // SQLite's allocation statistics take a process-wide lock on every allocation, which parallel
    // readers would fight over. It can only be switched off before SQLite starts; later it stays on.
    // The C library's allocator keeps a pool per thread that allocates, up to eight a core, each
    // holding on to what large writes freed: a few pools serve the store's threads as well.
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        mallopt(M_ARENA_MAX, 4);
    });
    {
        // Schema and journal mode first, on a connection of its own; the writer's statements need the tables.
        sql::Connection setup(file_, true);
        sql::Statement mode(setup, "PRAGMA journal_mode = WAL");
        if (!mode.step() || mode.textColumn(0) != "wal")
            throw sql::Error("cannot switch " + file_.string() + " to WAL mode");
        mode.reset();
        sql::Statement version(setup, "PRAGMA user_version");
        version.step();
        auto found = version.intColumn(0);
        version.reset();
        if (found > kSchemaVersion)
            throw sql::Error(file_.string() + " was made by a newer version of wijk-cloud");
        sql::Transaction t(setup);
        if (found == 1) setup.exec(kFromVersion1);
        setup.exec(kSchema);
        if (found > 0 && found < 3) buildChildrenIndex(setup);
        if (found == 3)
            setup.exec("ALTER TABLE entries ADD COLUMN r BLOB");  // entries without rows read the leaves
        setup.exec(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
        t.commit();
    }
    const char* setup = options.durable ? kDurableSetup : kFastSetup;
    impl_->file = file_;
    impl_->maxReaders = std::max<std::size_t>(options.maxReaders, 1);
    impl_->scanShare = std::max<std::size_t>(impl_->maxReaders - impl_->maxReaders / 4, 1);
    impl_->idleReaders = std::min(options.idleReaders, impl_->maxReaders);
    impl_->slowScan = options.slowScan;
    impl_->idleClose = options.idleClose;
    impl_->durable = options.durable;
    impl_->logFile = file_.string() + "-wal";
    impl_->checkpointer = std::make_unique<Checkpointer>(file_, setup, options.walLimitBytes,
                                                         [impl = impl_.get()](bool starting) {
                                                             impl->fullCheckpoint = starting;
                                                             if (starting) impl->endIdleReads();
                                                         },
                                                         [impl = impl_.get()] { return impl->letScansGo(); });
    impl_->writer = std::make_unique<Batch::Writer>(file_, kFastSetup, options.walLimitBytes);
    impl_->writer->indexes = impl_->indexes = loadIndexes(impl_->writer->db);
    impl_->committed = std::move(options.committed);
    impl_->timedCommit = std::move(options.timedCommit);
    impl_->timedSync = std::move(options.timedSync);
    impl_->landed = std::move(options.landed);
    impl_->writer->recordTouched = static_cast<bool>(impl_->committed);
    sqlite3_wal_hook(impl_->writer->db.handle(), &Checkpointer::onCommit, impl_->checkpointer.get());
    impl_->writerThread = std::thread([impl = impl_.get()] { impl->runWrites(); });
    impl_->answerThread = std::thread([impl = impl_.get()] { impl->runAnswers(); });
    impl_->trimThread = std::thread([impl = impl_.get()] { impl->runTrims(); });
    impl_->closerThread = std::thread([impl = impl_.get()] { impl->runCloser(); });
    if (impl_->durable) impl_->syncThread = std::thread([impl = impl_.get()] { impl->runSyncs(); });
}

Store::~Store() {
    impl_->queue.stop();
    impl_->writerThread.join();  // finishes the writes already queued
    if (impl_->syncThread.joinable()) {
        impl_->toSync.stop();
        impl_->syncThread.join();  // syncs the writes already committed
    }
    impl_->toAnswer.stop();
    impl_->answerThread.join();  // answers the writes already settled
    {
        std::lock_guard lock(impl_->trimMutex);
        impl_->trimStopping = true;
    }
    impl_->trimWake.notify_one();
    impl_->trimThread.join();
    {
        std::lock_guard lock(impl_->poolMutex);
        impl_->closing = true;
    }
    impl_->surplus.notify_one();
    impl_->closerThread.join();
}

namespace {

std::vector<tree::Row> subtreeOn(sql::Statement& selectRange, std::string_view key) {
    sql::ResetGuard guard(selectRange);
    selectRange.bindBlob(1, key).bindBlob(2, tree::storageKeyEnd(key));
    std::vector<tree::Row> rows;
    while (selectRange.step()) {
        std::string_view k = selectRange.blobColumn(0);
        rows.push_back(
            {std::string(k.substr(key.size())), std::string(checkedLeaf(k, selectRange.textColumn(1)))});
    }
    return rows;
}

}  // namespace

std::vector<tree::Row> Store::readSubtree(std::string_view key) {
    ReaderLease r(*this);
    return subtreeOn(r->selectRange, key);
}

bool Store::hasSubtree(std::string_view key) {
    ReaderLease r(*this);
    sql::ResetGuard guard(r->anyInRange);
    r->anyInRange.bindBlob(1, key).bindBlob(2, tree::storageKeyEnd(key));
    return r->anyInRange.step();
}

std::optional<std::string> Store::readChildren(std::string_view key,
                                               const std::function<void(std::string_view)>& child) {
    ReaderLease r(*this);  // one read transaction: the lookups all see one state
    {
        sql::ResetGuard guard(r->selectOne);
        if (r->selectOne.bindBlob(1, key).step())
            return std::string(checkedLeaf(key, r->selectOne.textColumn(0)));
    }
    sql::ResetGuard guard(r->childSorts);
    r->childSorts.bindBlob(1, key);
    while (r->childSorts.step()) child(r->childSorts.blobColumn(0));
    return std::nullopt;
}

std::vector<tree::Row> Store::readIndexed(std::string_view key, const IndexRange& range) {
    ReaderLease r(*this);
    struct Child {
        std::string key, cover;
    };
    std::vector<Child> children;
    {
        sql::Statement& st = range.fromEnd ? r->rangeDown : r->rangeUp;
        sql::ResetGuard guard(st);
        st.bindInt(1, range.index).bindBlob(2, key).bindBlob(3, range.low).bindBlob(4, range.high);
        st.bindInt(5, range.limit ? static_cast<std::int64_t>(*range.limit) : -1);
        const int column = range.index == kChildrenIndex ? 0 : 1;
        while (st.step())
            children.push_back({tree_index::keyFromOrder(st.blobColumn(column)),
                                range.shallow ? std::string() : std::string(st.blobColumn(2))});
    }
    std::vector<tree::Row> rows;
    if (children.empty()) {
        sql::ResetGuard guard(r->selectOne);
        if (r->selectOne.bindBlob(1, key).step())
            rows.push_back({"", std::string(checkedLeaf(key, r->selectOne.textColumn(0)))});
        return rows;
    }
    // Storage order.
    std::sort(children.begin(), children.end(), [](const Child& a, const Child& b) { return a.key < b.key; });
    for (const Child& child : children) {
        const std::string prefix = '\x01' + child.key;
        if (range.shallow) {
            sql::ResetGuard guard(r->selectOne);
            const bool leaf = r->selectOne.bindBlob(1, std::string(key) + prefix).step();
            rows.push_back({prefix, leaf ? std::string(checkedLeaf(std::string(key) + prefix,
                                                                   r->selectOne.textColumn(0)))
                                         : "true"});
            continue;
        }
        const std::size_t from = rows.size();
        if (tree_index::readCover(child.cover, prefix, rows)) {
            for (std::size_t i = from; i < rows.size(); ++i)
                checkedLeaf(std::string(key) + rows[i].key, rows[i].value);
            continue;
        }
        for (tree::Row& row : subtreeOn(r->selectRange, std::string(key) + prefix)) {
            row.key.insert(0, prefix);
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

std::vector<IndexDef> Store::indexes() const {
    std::lock_guard lock(impl_->indexMutex);
    return impl_->indexes;
}

bool Store::Impl::letScansGo() {
    std::vector<std::unique_ptr<ReaderLease>> freed;  // given back once the locks are let go
    std::lock_guard lock(scansMutex);
    for (Scan* scan : scans) {
        std::lock_guard use(scan->use_);
        if (!scan->letGo_) freed.push_back(scan->letGo());
    }
    return !freed.empty();
}

std::chrono::steady_clock::duration Store::Impl::letSlowestGo() {
    using Clock = std::chrono::steady_clock;
    std::unique_ptr<ReaderLease> freed;  // given back once the locks are let go
    std::lock_guard lock(scansMutex);
    Scan* slowest = nullptr;
    Clock::rep oldest = 0;
    for (Scan* scan : scans) {
        Clock::rep used = scan->lastUsed_.load(std::memory_order_relaxed);
        if (scan->held_.load(std::memory_order_relaxed) && (!slowest || used < oldest))
            slowest = scan, oldest = used;
    }
    if (!slowest) return slowScan;
    const Clock::duration idleFor = Clock::now().time_since_epoch() - Clock::duration(oldest);
    if (idleFor < slowScan) return slowScan - idleFor;
    std::unique_lock use(slowest->use_, std::try_to_lock);
    if (!use.owns_lock()) return Clock::duration(1);  // stepped right now: look again
    freed = slowest->letGo();
    spdlog::info(
        "a large answer was read too slowly while reads waited for a store connection: it was ended");
    return Clock::duration::zero();
}

Store::Scan::Scan(Store& store, std::string_view key, Kind kind)
    : store_(store), lease_(std::make_unique<ReaderLease>(store, true)), prefix_(key.size()), kind_(kind) {
    if (kind_ == Kind::rows)
        (*lease_)->scan.bindBlob(1, key).bindBlob(2, tree::storageKeyEnd(key));
    else
        (*lease_)->childScan.bindBlob(1, key);
}

void Store::Scan::hold() {
    if (listed_) return;
    lastUsed_ = std::chrono::steady_clock::now().time_since_epoch().count();
    std::lock_guard lock(store_.impl_->scansMutex);
    store_.impl_->scans.push_back(this);
    listed_ = true;
}

Store::Scan::~Scan() {
    if (listed_) {
        std::lock_guard lock(store_.impl_->scansMutex);
        auto& scans = store_.impl_->scans;
        scans.erase(std::find(scans.begin(), scans.end(), this));
    }
    if (lease_) (*lease_)->statementOf(kind_).reset();
}

std::unique_ptr<Store::ReaderLease> Store::Scan::letGo() {
    letGo_ = true;
    held_ = false;
    if (lease_) {
        (*lease_)->statementOf(kind_).reset();
        (*lease_)->endRead();
    }
    return std::move(lease_);
}

void Store::Scan::checkHeld() const {
    if (letGo_)
        throw sql::Error(
            "the answer was read too slowly: its state was let go so that the store could go on");
}

void Store::Scan::used() {
    if (steps_++ % 64 == 0)
        lastUsed_.store(std::chrono::steady_clock::now().time_since_epoch().count(),
                        std::memory_order_relaxed);
}

bool Store::Scan::nextWhile(const std::function<bool(std::string_view, std::string_view)>& row) {
    std::lock_guard use(use_);
    checkHeld();
    used();
    if (done_) return false;
    sql::Statement& scan = (*lease_)->statementOf(kind_);
    for (;;) {
        if (!scan.step()) {
            done_ = true;
            return false;
        }
        bool more = kind_ == Kind::children ? row(scan.blobColumn(0), {})
                                            : row(scan.blobColumn(0).substr(prefix_),
                                                  checkedLeaf(scan.blobColumn(0), scan.textColumn(1)));
        if (!more) return true;
    }
}

bool Store::Scan::next(tree::Row& row) {
    std::lock_guard use(use_);
    checkHeld();
    used();
    if (done_) return false;
    sql::Statement& scan = (*lease_)->statementOf(kind_);
    if (!scan.step()) {
        done_ = true;
        return false;
    }
    if (kind_ == Kind::children) {
        row.key.assign(scan.blobColumn(0));
        row.value.clear();
        return true;
    }
    row.key.assign(scan.blobColumn(0).substr(prefix_));
    row.value.assign(checkedLeaf(scan.blobColumn(0), scan.textColumn(1)));
    return true;
}

std::optional<std::string> Store::Scan::leaf(std::string_view key) {
    std::lock_guard use(use_);
    checkHeld();
    sql::Statement& one = (*lease_)->selectOne;
    sql::ResetGuard guard(one);
    if (!one.bindBlob(1, key).step()) return std::nullopt;
    return std::string(checkedLeaf(key, one.textColumn(0)));
}

std::vector<tree::Row> Store::Scan::readSubtree(std::string_view key) {
    std::lock_guard use(use_);
    checkHeld();
    return subtreeOn((*lease_)->selectRange, key);
}

std::vector<std::string> Store::Scan::childKeys(std::string_view key, char low, char high, std::size_t limit) {
    std::lock_guard use(use_);
    checkHeld();
    sql::Statement& first = (*lease_)->firstInRange;
    std::vector<std::string> keys;
    const std::string end = std::string(key) + '\x01' + high;
    std::string from = std::string(key) + '\x01' + low;
    while (keys.size() < limit) {
        sql::ResetGuard guard(first);
        if (!first.bindBlob(1, from).bindBlob(2, end).step()) break;
        std::string_view k = first.blobColumn(0).substr(key.size() + 1);
        keys.emplace_back(k.substr(0, k.find('\x01')));
        from = std::string(key) + '\x01' + keys.back() + '\x02';
    }
    return keys;
}

std::optional<std::string> Store::userByRefreshHash(std::string_view refreshHash) {
    ReaderLease r(*this);
    sql::ResetGuard guard(r->selectUser);
    r->selectUser.bindBlob(1, refreshHash);
    if (!r->selectUser.step()) return std::nullopt;
    return std::string(r->selectUser.textColumn(0));
}

std::vector<tree::Row> Store::Batch::readSubtree(std::string_view key) {
    return subtreeOn(w_.selectRange, key);
}

// The children index follows the rows: a node is listed under its parent while some row lies at or
// below it. The removals take away the entries of the nodes left with nothing below them.
void Store::Batch::pruneFrom(std::string_view key) {
    w_.chained.clear();
    while (!key.empty() && !hasSubtree(key)) {
        std::size_t at = key.rfind('\x01');
        removeEntry(kChildrenIndex, key.substr(0, at), tree_index::keyOrder(key.substr(at + 1)), "");
        key = key.substr(0, at);
    }
}

void Store::Batch::removeSubtree(std::string_view key) {
    w_.touch(key, true);
    {
        sql::ResetGuard guard(w_.deleteRange);
        w_.deleteRange.bindBlob(1, key).bindBlob(2, tree::storageKeyEnd(key)).step();
        if (sqlite3_changes(w_.db.handle()) == 0) return;
    }
    removeEntriesBelow(kChildrenIndex, key);
    pruneFrom(key);
}

void Store::Batch::removeLeaf(std::string_view key) {
    w_.touch(key, false);
    if (w_.noRow.find(key) != w_.noRow.end()) return;
    {
        sql::ResetGuard guard(w_.deleteOne);
        w_.deleteOne.bindBlob(1, key).step();
        if (sqlite3_changes(w_.db.handle()) > 0) pruneFrom(key);
    }
    w_.learn(key);
}

void Store::Batch::insertLeaf(std::string_view key, std::string_view json) {
    w_.touch(key, false);
    if (auto known = w_.noRow.find(key); known != w_.noRow.end()) w_.noRow.erase(known);
    {
        sql::ResetGuard guard(w_.insertLeaf);
        w_.insertLeaf.bindBlob(1, key).bindText(2, json).step();
    }
    w_.insertedBytes += key.size() + json.size();
    // The leaf and its ancestors under their parents, up to one listed already. The parent of the
    // leaf inserted before in this transaction is listed, with everything above it: a large value,
    // whose leaves come in key order, costs one entry a node.
    const std::string& known = w_.chained;
    std::string_view node = key;
    while (!node.empty()) {
        std::size_t at = node.rfind('\x01');
        std::string_view parent = node.substr(0, at);
        bool listed = known.size() >= node.size() && known.compare(0, node.size(), node) == 0 &&
                      (known.size() == node.size() || known[node.size()] == '\x01');
        if (listed) break;
        if (!insertEntry(kChildrenIndex, parent, tree_index::keyOrder(node.substr(at + 1)), "")) break;
        node = parent;
    }
    w_.chained.assign(key.substr(0, key.rfind('\x01')));
}

void Store::Batch::insertUser(std::string_view uid, std::string_view refreshHash, std::int64_t createdMs) {
    sql::ResetGuard guard(w_.insertUser);
    w_.insertUser.bindText(1, uid).bindBlob(2, refreshHash).bindInt(3, createdMs).step();
}

void Store::Batch::markAlive(std::int64_t nowMs) {
    sql::ResetGuard guard(w_.markAlive);
    w_.markAlive.bindInt(1, nowMs).step();
}

std::size_t Store::waitingWrites() const {
    return impl_->queuedWrites.load(std::memory_order_relaxed);
}

std::optional<std::string> Store::Batch::leaf(std::string_view key) {
    sql::ResetGuard guard(w_.selectOne);
    if (!w_.selectOne.bindBlob(1, key).step()) return std::nullopt;
    return std::string(checkedLeaf(key, w_.selectOne.textColumn(0)));
}

bool Store::Batch::hasSubtree(std::string_view key) {
    sql::ResetGuard guard(w_.anyInRange);
    return w_.anyInRange.bindBlob(1, key).bindBlob(2, tree::storageKeyEnd(key)).step();
}

bool Store::Batch::insertEntry(std::int64_t index, std::string_view parent, std::string_view sort,
                               std::string_view child) {
    sql::ResetGuard guard(w_.insertEntry);
    w_.insertEntry.bindInt(1, index).bindBlob(2, parent).bindBlob(3, sort).bindBlob(4, child).step();
    return sqlite3_changes(w_.db.handle()) > 0;
}

void Store::Batch::putEntry(std::int64_t index, std::string_view parent, std::string_view sort,
                            std::string_view child, std::string_view cover) {
    sql::ResetGuard guard(w_.putEntry);
    w_.putEntry.bindInt(1, index).bindBlob(2, parent).bindBlob(3, sort).bindBlob(4, child);
    if (!cover.empty()) w_.putEntry.bindBlob(5, cover);  // else NULL
    w_.putEntry.step();
}

std::string Store::Batch::cover(std::string_view key) {
    sql::ResetGuard guard(w_.scanRange);
    w_.scanRange.bindBlob(1, key).bindBlob(2, tree::storageKeyEnd(key));
    std::string out;
    while (w_.scanRange.step()) {
        tree_index::appendCover(out, w_.scanRange.blobColumn(0).substr(key.size()),
                                w_.scanRange.textColumn(1));
        if (out.size() > tree_index::kMaxCoverBytes) return {};
    }
    return out;
}

void Store::Batch::removeEntry(std::int64_t index, std::string_view parent, std::string_view sort,
                               std::string_view child) {
    sql::ResetGuard guard(w_.deleteEntry);
    w_.deleteEntry.bindInt(1, index).bindBlob(2, parent).bindBlob(3, sort).bindBlob(4, child).step();
}

void Store::Batch::removeEntriesBelow(std::int64_t index, std::string_view key) {
    sql::ResetGuard guard(w_.deleteEntries);
    w_.deleteEntries.bindInt(1, index).bindBlob(2, key).bindBlob(3, tree::storageKeyEnd(key)).step();
}

std::vector<std::string> Store::Batch::childSorts(std::string_view parent) {
    sql::ResetGuard guard(w_.childSorts);
    w_.childSorts.bindBlob(1, parent);
    std::vector<std::string> out;
    while (w_.childSorts.step()) out.emplace_back(w_.childSorts.blobColumn(0));
    return out;
}

void Store::Batch::scanSubtree(std::string_view key,
                               const std::function<void(std::string_view, std::string_view)>& row) {
    sql::ResetGuard guard(w_.scanRange);
    w_.scanRange.bindBlob(1, key).bindBlob(2, tree::storageKeyEnd(key));
    while (w_.scanRange.step())
        row(w_.scanRange.blobColumn(0), checkedLeaf(w_.scanRange.blobColumn(0), w_.scanRange.textColumn(1)));
}

const std::vector<IndexDef>& Store::Batch::indexes() const {
    return w_.indexes;
}

IndexDef Store::Batch::defineIndex(const tree::Path& location, const tree::Path& child) {
    sql::ResetGuard guard(w_.insertIndex);
    w_.insertIndex.bindText(1, nlohmann::json(location).dump()).bindText(2, nlohmann::json(child).dump()).step();
    w_.indexes.push_back({sqlite3_last_insert_rowid(w_.db.handle()), location, child});
    w_.indexesChanged = true;
    return w_.indexes.back();
}

void Store::Batch::dropIndex(std::int64_t id) {
    {
        sql::ResetGuard guard(w_.deleteIndex);
        w_.deleteIndex.bindInt(1, id).step();
    }
    removeEntriesBelow(id, "");
    std::erase_if(w_.indexes, [id](const IndexDef& d) { return d.id == id; });
    w_.indexesChanged = true;
}

std::uint64_t Store::commits() const {
    return impl_->epoch.load(std::memory_order_acquire);
}

std::vector<tree::Row> Store::readPublished(std::string_view key, const std::function<void()>& atState) {
    Scan scan(*this, key);  // may wait for a connection: not while commits are held up
    std::unique_lock published(impl_->publish);
    // The state is taken now, under the lock: one kept from before a commit would miss its landed().
    {
        std::lock_guard use(scan.use_);
        scan.checkHeld();
        (*scan.lease_)->startRead(impl_->epoch.load(std::memory_order_acquire));
    }
    std::vector<tree::Row> rows;
    tree::Row row;
    if (scan.next(row)) rows.push_back(std::move(row));  // the first step fixes the read's state
    atState();
    published.unlock();
    while (scan.next(row)) rows.push_back(std::move(row));
    return rows;
}

void Store::write(const std::function<void(Batch&)>& change, std::shared_ptr<const WriteNote> note) {
    // Waits on a condition variable: no spinning or yielding while the commit takes its time.
    std::mutex m;
    std::condition_variable committed;
    bool finished = false;
    std::exception_ptr error;
    writeThen(
        change,
        [&](std::exception_ptr e) {
            // Notified under the lock, so this frame cannot go before the writer is done with it.
            std::lock_guard lock(m);
            error = e;
            finished = true;
            committed.notify_one();
        },
        std::move(note));
    std::unique_lock lock(m);
    committed.wait(lock, [&] { return finished; });
    if (error) std::rethrow_exception(error);
}

void Store::writeThen(std::function<void(Batch&)> change, std::function<void(std::exception_ptr)> done,
                      std::shared_ptr<const WriteNote> note) {
    auto job = std::make_unique<WriteJob>(WriteJob{std::move(change), std::move(done), nullptr, std::move(note)});
    ++impl_->queuedWrites;
    impl_->queue.push(std::move(job));
}

}  // namespace cloud
