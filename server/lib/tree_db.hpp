#pragma once
// Tree operations of the realtime database on the store: read a subtree, replace one, apply a
// multi-path update. Paths are checked keys (tree::Path); values are normalized JSON
// (tree::normalize), where an empty value means "remove". Thread-safe.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "query.hpp"
#include "store.hpp"
#include "tree.hpp"

namespace cloud {

// A conditional update (TreeDb::Prepared::condition) that did not hold: nothing was written.
class ConditionFailed : public std::runtime_error {
public:
    explicit ConditionFailed(std::string current)
        : std::runtime_error("the condition of the write did not hold"), current_(std::move(current)) {}
    const std::string& current() const { return current_; }  // the value there, as answer text

private:
    std::string current_;
};

class TreeDb {
public:
    explicit TreeDb(Store& store) : store_(store) {}  // store not owned; outlives this

    std::string get(const tree::Path& path, bool shallow = false);     // answer text; "null" when absent
    bool has(const tree::Path& path);                                  // something is stored at path
    std::uint64_t commits() const { return store_.commits(); }         // as Store::commits
    // The children q picks, as text: from the children index when ordered by key, from a value
    // index when one is defined for path and the order (setIndexes), else by reading every child.
    std::string query(const tree::Path& path, const query::Query& q);

    // The value indexes wanted, as (location, child path) pairs ("$" in a location for any key;
    // an empty child path for the children's own values): those no longer wanted are dropped, the
    // new ones built from the data already stored, all in one write.
    void setIndexes(const std::vector<std::pair<tree::Path, tree::Path>>& wanted);

    // An answer written in pieces, all from one state of the store.
    class Pieces {
    public:
        virtual ~Pieces() = default;
        virtual bool next(
            std::string& out) = 0;  // appends the next piece (about 64 KB); false after the last
    };

    // The answer to a GET of path written in pieces, each child read when its turn comes; the text
    // is the same get() would give.
    class Stream : public Pieces {
    public:
        bool next(std::string& out) override;

    private:
        friend class TreeDb;
        Stream(std::unique_ptr<Store::Scan> scan, std::string key, std::vector<tree::Row> read)
            : scan_(std::move(scan)), key_(std::move(key)), read_(std::move(read)) {}
        bool nextRow();                       // the scan's next row into row_; false after the last
        bool integersNext(std::string& out);  // one child with an integer key; false when none is left
        bool othersNext(std::string& out);    // one child with another key; false when none is left
        void separate(std::string& out);

        std::unique_ptr<Store::Scan> scan_;
        std::string key_;  // storage key of the path
        // Integer keys come first in numeric order, which is not the stored order: each is read
        // alone. The other keys come in stored order: one pass of the scan, whose first rows were
        // read before the answer was known to be large.
        std::vector<tree::Row> read_;
        std::size_t nextRead_ = 0;
        std::vector<std::pair<std::int64_t, std::string>> integers_;
        std::size_t nextInteger_ = 0;
        tree::Row row_;  // the scan's row not yet used
        bool haveRow_ = false;
        bool array_ = false;
        bool started_ = false;
        std::size_t written_ = 0;     // members or elements written
        std::int64_t nextIndex_ = 0;  // next array index
    };
    // The answer to a GET of path (shallow: its direct children's keys alone): pieces when the value
    // there is an object of at least minChildren children, else its whole text (as get() gives
    // it). One read of the store for a small value.
    struct Answer {
        std::string text;
        std::unique_ptr<Pieces> stream;
    };
    Answer read(const tree::Path& path, std::size_t minChildren, bool shallow = false);

    // Replaces everything at path (children included) by value; an ancestor holding a primitive gives
    // way to it. A null value removes the path. One transaction; throws sql::Error when it fails.
    void set(const tree::Path& path, const nlohmann::json& value);
    void remove(const tree::Path& path) { set(path, nullptr); }

    // Several set()s in one transaction. Throws BadRequest, writing nothing, when one path lies
    // inside another.
    using Change = std::pair<tree::Path, nlohmann::json>;
    void update(const std::vector<Change>& changes);
    // The same without waiting: checks and queues the update (throwing BadRequest as update() does),
    // then returns; done runs as for Store::writeThen.
    void updateThen(const std::vector<Change>& changes, std::function<void(std::exception_ptr)> done);

    // An update worked out into the rows it stores, before it is queued. It is the note its write
    // gives Store::Options::landed.
    struct Prepared : WriteNote {
        // One path's new value: everything in the subtree at key gives way to rows, and so do the
        // primitives stored at the keys above it (none when the value is empty: a removal).
        struct Replacement {
            tree::Path path;
            std::string key;                 // storage key of the path
            std::vector<std::string> above;  // storage keys of its ancestors, the root ("") included
            std::vector<tree::Row> rows;     // leaves, full storage keys
        };
        std::vector<Replacement> all;
        bool multiPath = false;         // sent as a multi-path update (streams hear of it as a patch)
        // When set, the update is applied only if this holds for the value stored at the path of
        // the first replacement just before (as answer text), with no other write in between;
        // otherwise it fails with ConditionFailed and writes nothing.
        std::function<bool(const std::string& current)> condition;
        // When set, checked as condition is (before anything is written, with no other write in
        // between; false fails the update with ConditionFailed), with read(key) giving the value at
        // any storage key as answer text.
        std::function<bool(const std::function<std::string(const std::string& key)>& read)> check;
    };
    // Checks the changes as update() does (throws BadRequest) and works them out; multiPath as in
    // Prepared.
    static std::shared_ptr<Prepared> prepare(const std::vector<Change>& changes, bool multiPath = false);
    // The replacement of everything at path by a value given as its rows (tree::flatten, keys
    // relative to path): for a caller that has flattened the value already.
    static std::shared_ptr<Prepared> prepare(const tree::Path& path, std::vector<tree::Row> rows);
    void update(std::shared_ptr<const Prepared> update);  // as update(changes)
    void updateThen(std::shared_ptr<const Prepared> update, std::function<void(std::exception_ptr)> done);

private:
    // The stream of an object whose first rows (of at least one child) the scan has given as read.
    std::unique_ptr<Stream> stream(std::unique_ptr<Store::Scan> scan, std::string key, std::vector<tree::Row> read);

    Store& store_;
};

}  // namespace cloud
