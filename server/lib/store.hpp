#pragma once
// The cloud store: one SQLite file holding the tree's leaf rows and the signed-up users.
//
// Writes go through one writer connection on a thread of its own, in arrival order; the writer
// takes every write waiting in its queue into one transaction (each in a savepoint of its own, so a
// failing one is refused alone) and answers them after one commit (and, when durable, once the log
// holding it is on disk). Reads run in parallel, each on a connection of its own taken from a bounded
// pool (a read waits for one while all are taken; a scan whose client has gone slow gives its one
// up); in WAL mode they never wait for the writer, and each sees every write answered before it
// began. Thread-safe.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tree.hpp"

namespace cloud {

// A stored leaf that does not decode (the store's file is damaged there): a read that meets it fails
// with this, and its bytes never go into an answer. what() names its path.
class DamagedData : public std::runtime_error {
public:
    explicit DamagedData(std::string key);
    const std::string& key() const { return key_; }  // storage form

private:
    std::string key_;
};

// A change one commit made in the tree: the rows at key (subtree false), or every row from key down.
struct TouchedKey {
    std::string key;  // storage form
    bool subtree = false;
};

// What a write tells Options::landed about itself once it is committed; the store never looks inside.
struct WriteNote {
    virtual ~WriteNote() = default;
};

// A value index (see tree_index.hpp): the parents at location ("$" stands for any key) have their
// children sorted by the value at the child path (empty: the child's own value).
struct IndexDef {
    std::int64_t id = 0;
    tree::Path location;
    tree::Path child;
};

class Store {
    struct Reader;
    class ReaderLease;
    struct Impl;

public:
    struct Options {
        bool durable = true;                    // an answered write survives a power loss (see store.cpp)
        std::size_t walLimitBytes = 48u << 20;  // the write-ahead log is checkpointed in full at this size
        // Called on the writer thread after each commit that changed the tree, before any write of
        // it is answered, with what it changed (perhaps more). Must be short and must not throw.
        std::function<void(const std::vector<TouchedKey>&)> committed{};
        // Called on the writer thread after each commit, after committed, with the notes of the
        // writes it kept that carry one, in the order they were applied, before any of them is
        // answered; no commit lands and no readPublished() starts meanwhile. It may keep the notes.
        // Must be short and must not throw.
        std::function<void(const std::vector<std::shared_ptr<const WriteNote>>&)> landed{};
        // For the server's metrics: called on the writer thread with the seconds each group commit
        // took (its writes applied and committed), and on the syncing thread with the seconds of each
        // fsync of the log. Must be short and must not throw.
        std::function<void(double seconds)> timedCommit{}, timedSync{};
        // Reader connections: at most maxReaders open at once (a read waits for one: enough for
        // every thread that reads, so that only scans held by slow clients make reads wait); of
        // those left idle, all but idleReaders are closed once idle for idleClose. Scans hold at
        // most three quarters of them (at least one), so short reads always find one.
        std::size_t maxReaders = 64;
        std::size_t idleReaders = 4;
        std::chrono::milliseconds idleClose{2000};
        // A held scan that has not been stepped for this long (its client reads slowly) is let go when
        // a read waits for a connection: its answer ends unfinished, and its connection is taken.
        std::chrono::milliseconds slowScan{500};
    };
    // Opens or creates the file and its tables. Throws sql::Error when the file is unusable.
    explicit Store(const std::filesystem::path& file, Options options);
    explicit Store(const std::filesystem::path& file) : Store(file, Options{}) {}
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Every read sees the last commit counted before it began, or a later one. Rows of the subtree
    // at key (storage form), keys relative to it, in key order, all of one state.
    std::vector<tree::Row> readSubtree(std::string_view key);
    bool hasSubtree(std::string_view key);  // some row lies in the subtree at key
    // What a shallow read needs, from the children index alone, never reading the leaves below:
    // the leaf at key if it holds a primitive; else none, after child() has been given the sort
    // text (tree_index::keyOrder) of each direct child, in that order (integer keys first).
    std::optional<std::string> readChildren(std::string_view key, const std::function<void(std::string_view)>& child);

    // The index that holds every node under its parent, sorted by key (tree_index::keyOrder).
    static constexpr std::int64_t kChildrenIndex = 0;
    // A range of one index's entries under one parent: sort texts from low to high (both
    // included), the first (or, fromEnd, the last) limit of them.
    struct IndexRange {
        std::int64_t index = kChildrenIndex;
        std::string low, high = std::string(1, '\xff');
        std::optional<std::size_t> limit;
        bool fromEnd = false;
        bool shallow = false;  // each child as one row: its primitive, or "true" for an object
    };
    // The rows of the children at key that the range picks, whole (keys relative to key, in key
    // order), or shallow; the leaf at key when it holds a primitive. One state of the store.
    std::vector<tree::Row> readIndexed(std::string_view key, const IndexRange& range);
    std::vector<IndexDef> indexes() const;  // the value indexes as of the last commit

    // The rows of the subtree at key one by one, in key order (keys relative to it), all from one
    // committed state, which the reads below see as well (one read transaction). Holds a reader
    // connection, and keeps checkpoints from passing its state, until it goes: keep it short. Used
    // by one thread at a time. Should the write-ahead log reach its limit while a held scan (see
    // hold()) still holds an old state (a client reading a large answer slowly), the writer lets
    // that state go: every later call throws sql::Error, so an answer is never made of two states.
    // The same happens to a held scan left unstepped for Options::slowScan while a read waits for
    // a connection.
    class Scan {
    public:
        // What a scan gives: the rows of the subtree, or the direct children's sort texts
        // (tree_index::keyOrder) from the children index, in that order, as row keys with no value.
        enum class Kind { rows, children };
        Scan(Store& store, std::string_view key, Kind kind = Kind::rows);
        ~Scan();
        Scan(const Scan&) = delete;
        Scan& operator=(const Scan&) = delete;
        // Marks the scan as one that may stay open long (its rows read as a client takes them): only
        // such scans are let go (see above). A scan read through at once needs none.
        void hold();
        bool next(tree::Row& row);  // false after the last
        // The next rows, given to row(key, value) until it returns false (true then) or the scan
        // has given its last (false then); key and value are valid during the call only.
        bool nextWhile(const std::function<bool(std::string_view key, std::string_view value)>& row);
        std::vector<tree::Row> readSubtree(std::string_view key);  // as Store::readSubtree
        std::optional<std::string> leaf(std::string_view key);     // the leaf at key, if one is there
        // Keys of the direct children of key whose first byte lies in [low, high), in key order, at
        // most limit of them (one index lookup each).
        std::vector<std::string> childKeys(std::string_view key, char low, char high, std::size_t limit);

    private:
        friend class Store;
        friend struct Store::Impl;
        void checkHeld() const;  // throws once the state has been let go
        // Lets the state go (under use_): every later call throws; returns the connection, if held.
        std::unique_ptr<ReaderLease> letGo();

        Store& store_;
        std::unique_ptr<ReaderLease> lease_;  // none once let go
        std::atomic<bool> held_{true};        // lease_ is there (read without use_)
        std::size_t prefix_;
        Kind kind_;
        bool done_ = false;  // a finished statement would start over when stepped again
        std::mutex use_;     // a call under way, or the state being let go
        bool letGo_ = false;
        // When the scan was last created or stepped (steady clock, looked at every few steps), for
        // picking a slow one to let go.
        std::atomic<std::chrono::steady_clock::rep> lastUsed_{0};
        unsigned steps_ = 0;
        bool listed_ = false;  // hold() has listed it with the store
        void used();
    };

    // The rows of the subtree at key (keys relative to it, in key order) as the last commit left
    // them whose landed() call is over; atState() runs while no further commit can land, so what
    // it sets up hears through landed() of every commit after that state and of none before it.
    // Only the start of the read holds up commits: the rest is read after atState() has returned.
    std::vector<tree::Row> readPublished(std::string_view key, const std::function<void()>& atState);

    // How many group commits there have been: it moves after each, before any write of it is
    // answered, so a read begun after it has moved sees that commit.
    std::uint64_t commits() const;
    std::size_t waitingWrites() const;  // writes queued for the writer and not yet committed
    std::size_t readerConnections() const;  // reader connections open now, in use or idle

    // The user whose refresh-token hash is refreshHash, if any.
    std::optional<std::string> userByRefreshHash(std::string_view refreshHash);

    // Changes made inside write(); valid only there.
    class Batch {
    public:
        // Rows of the subtree at key as this transaction has left them so far (keys relative to it,
        // in key order): every write before this one in it, and no write after.
        std::vector<tree::Row> readSubtree(std::string_view key);
        void removeSubtree(std::string_view key);  // every row of the subtree at key
        void removeLeaf(std::string_view key);     // the one row at key, if it is there
        void insertLeaf(std::string_view key, std::string_view json);
        void insertUser(std::string_view uid, std::string_view refreshHash, std::int64_t createdMs);
        // Rewrites the store's one "alive" row: a write that touches no data, to learn whether the
        // store can still be written (the server's health check).
        void markAlive(std::int64_t nowMs);

        // What the indexes' upkeep reads and writes (tree_index.hpp). An entry is (index, parent
        // storage key, sort text, child sort text: empty in the children index).
        std::optional<std::string> leaf(std::string_view key);  // the JSON at key, if a leaf is there
        bool hasSubtree(std::string_view key);
        bool insertEntry(std::int64_t index, std::string_view parent, std::string_view sort, std::string_view child);
        // An entry of a value index with its child's rows (tree_index::appendCover; empty: none),
        // in place of the one there; and the cover of the rows at key as they stand (empty when
        // they are too many).
        void putEntry(std::int64_t index, std::string_view parent, std::string_view sort,
                      std::string_view child, std::string_view cover);
        std::string cover(std::string_view key);
        void removeEntry(std::int64_t index, std::string_view parent, std::string_view sort, std::string_view child);
        void removeEntriesBelow(std::int64_t index, std::string_view key);  // parents at or below key
        std::vector<std::string> childSorts(std::string_view parent);  // children index, in its order
        // Every row of the subtree at key in key order (full keys), without holding them all.
        void scanSubtree(std::string_view key, const std::function<void(std::string_view, std::string_view)>& row);
        const std::vector<IndexDef>& indexes() const;                   // the value indexes
        IndexDef defineIndex(const tree::Path& location, const tree::Path& child);  // still empty
        void dropIndex(std::int64_t id);  // with its entries

    private:
        friend class Store;
        struct Writer;
        void pruneFrom(std::string_view key);
        explicit Batch(Writer& w) : w_(w) {}
        Writer& w_;
    };

    // Runs change in one transaction on the writer thread and returns once it is committed. When
    // change or the commit throws, nothing of it is kept and the exception is passed on here.
    void write(const std::function<void(Batch&)>& change, std::shared_ptr<const WriteNote> note = nullptr);
    // The same without waiting: queues change and returns; done(error) runs on the writer thread
    // once change is committed (no error) or has failed (its exception). done must be short, must
    // not throw and must not wait for this store.
    // note, if any, goes to Options::landed once change is committed.
    void writeThen(std::function<void(Batch&)> change, std::function<void(std::exception_ptr)> done,
                   std::shared_ptr<const WriteNote> note = nullptr);

private:
    std::filesystem::path file_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace cloud
