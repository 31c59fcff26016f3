#pragma once
// Security rules of the realtime database: a rules document in the hosted service's JSON form,
// {"rules": {...}}, whose nodes mirror the tree and carry ".read", ".write" and ".validate"
// expressions (or true/false) over auth, $ variables, data, newData, root and now, and ".indexOn",
// the child paths a query may order the children there by. Judged on every request before the store
// is touched; independent of the HTTP layer and of the store's layout.
//
// How a request is judged, as the hosted service does it:
// - .read and .write cascade: a grant at the requested node or at any node above it holds for all
//   below, and no rule further down can take it back. Without a grant on the way, it is refused.
// - .validate does not cascade: it is checked on every node a write changes that holds a value
//   afterwards (each node above a written path, the path itself, each node of the written value).
// - A multi-path update is judged as a whole: every one of its paths needs a grant, and data, newData
//   and root see the tree before and after the whole update.
// - An expression that fails (auth.uid without auth, a method of the wrong kind, a child key that
//   cannot be a key) counts as false for its rule.
// Rules are immutable once parsed; judging is thread-safe.

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "tree.hpp"

namespace cloud::rules {

// A rules document that does not parse; what() is "[FILE:]LINE:COLUMN: message" (1-based, columns
// in characters), the parts also given apart.
class RulesError : public std::runtime_error {
public:
    RulesError(int line, int column, const std::string& message, const std::string& file = {});
    int line() const { return line_; }
    int column() const { return column_; }
    const std::string& message() const { return message_; }

private:
    int line_, column_;
    std::string message_;
};

// The value stored at a path, null when nothing is there (read by the rules as data and root).
using ReadValue = std::function<nlohmann::json(const tree::Path&)>;

// One path of a write with its value after the write: normalized (tree::normalize); null removes.
struct Write {
    const tree::Path& path;
    const nlohmann::json& value;
};

struct Verdict {
    bool allowed = false;
    bool readStored = false;       // the verdict depended on stored data (so it can change with the tree)
    std::vector<tree::Path> read;  // the stored paths it read, each with everything below it
    // The work judging took: steps of the walks along the rules, the written values and the paths,
    // and of the expressions. It grows as n log n in the paths of a write (a measure, not a limit).
    std::size_t steps = 0;
};

struct Node;  // a node of the rules tree

class Rules {
public:
    // Throws RulesError for a document that is not valid JSON (comments allowed), not of the form
    // {"rules": {...}}, or holds an expression that does not parse.
    static Rules parse(std::string_view document);
    // The document in file; RulesError's message then starts with "FILE:". Throws
    // std::runtime_error when the file cannot be read.
    static Rules load(const std::filesystem::path& file);

    // uid: the signed-in caller, none for a request without a token.
    Verdict canRead(const std::optional<std::string>& uid, const tree::Path& path,
                    const ReadValue& read) const;
    // now: the time the rules see as now (ms since 1970), the request's own when it wrote server
    // timestamps; none: the clock's.
    Verdict canWrite(const std::optional<std::string>& uid, const std::vector<Write>& writes,
                     const ReadValue& read, std::optional<double> now = std::nullopt) const;
    // Whether an .indexOn at the rules node of path (exact names before $ variables) lists child:
    // what a query ordered by that child path needs there.
    bool indexed(const tree::Path& path, const tree::Path& child) const;
    // Every .indexOn of the document as (location, child path): "$" in the location for a $
    // variable, an empty child path for ".value".
    std::vector<std::pair<tree::Path, tree::Path>> indexes() const;

private:
    std::shared_ptr<const Node> root_;
};

// Applies the rules to requests so that a grant still holds when its write lands. A write granted
// on stored data is judged again and applied while it holds the paths it read: no other write may
// land in them meanwhile, and it waits for the writes that are landing there. Everything else runs in
// parallel: writes granted by auth and path alone (the common case) wait only for such a holder of
// their paths, and refusals wait for nothing. Claims are granted in the order they came, whether
// their writer waits on a thread (write) or not (writeThen).
class Gate {
public:
    // commits, if given, counts the store's commits: a read begun after it has moved sees the commit.
    // A writeThen granted on stored data when it has not moved between judging and claiming is not
    // judged again (nothing can have landed in between: a landing write holds its paths until the
    // count has moved).
    using Commits = std::function<std::uint64_t()>;
    Gate(Rules rules, ReadValue read, Commits commits = {});
    ~Gate();  // writes still waiting in writeThen are dropped, their callbacks never called
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

    bool read(const std::optional<std::string>& uid, const tree::Path& path) const;
    // The same with what the verdict read (a stream is judged again when that changes).
    Verdict judgeRead(const std::optional<std::string>& uid, const tree::Path& path) const;
    bool indexed(const tree::Path& path, const tree::Path& child) const {
        return rules_.indexed(path, child);
    }
    // Calls apply() and returns true when the rules allow the writes; false, applying nothing, when
    // they refuse them. Exceptions of apply() are passed on.
    // now: as for Rules::canWrite, the same each time the writes are judged.
    bool write(const std::optional<std::string>& uid, const std::vector<Write>& writes,
               const std::function<void()>& apply, std::optional<double> now = std::nullopt);

    // Lets go of the paths a granted write holds; call it once the write has landed or failed (from
    // any thread). Calls after the first do nothing.
    using Release = std::function<void()>;
    // The same without waiting. When the rules allow the writes, apply(release) is called once they
    // may land: at once on this thread, or later on the gate's own thread when an earlier write holds
    // paths they need. apply must start the writes without waiting for them, must not throw, and must
    // see that release is called once they have landed (the next write is judged on the tree they
    // leave). Otherwise denied(error) is called instead, on either thread, with nothing applied: error
    // is null when the rules refuse the writes, else what failed while judging them (reading the
    // stored data). uid and writes must stay valid until one of the two has been called.
    void writeThen(const std::optional<std::string>& uid, const std::vector<Write>& writes,
                   std::function<void(Release)> apply, std::function<void(std::exception_ptr)> denied,
                   std::optional<double> now = std::nullopt);

    struct Claim;  // the paths one write reads and writes while it is judged again or applied

private:
    struct Later;  // a writeThen under way

    void acquire(Claim& claim);
    bool tryAcquire(Claim& claim);  // true: held now; false: resume runs on the gate's thread once it is
    void release(Claim& claim);
    bool mayGo(std::list<Claim*>::iterator mine) const;
    void judgeLater(const std::shared_ptr<Later>& later);  // with its claim held
    void grantLater(const std::shared_ptr<Later>& later);  // with its claim held
    // Takes its claim, now or later; judgedAt: the commits counted before it was judged.
    void waitLater(const std::shared_ptr<Later>& later, std::optional<std::uint64_t> judgedAt = {});
    void runResumed();  // the gate's thread

    Rules rules_;
    ReadValue read_;
    std::mutex mutex_;
    std::condition_variable released_;
    std::list<Claim*> claims_;  // held or waiting, in the order they came
    std::size_t blocked_ = 0;   // threads waiting in acquire()
    std::size_t parked_ = 0;    // claims of writeThen waiting for their turn
    std::size_t reading_ = 0;   // claims with paths they read (only those can hold others up)
    // The first keys of the paths the claims in claims_ read and write, each with how many paths
    // start there, and how many paths are the whole tree: a claim none of whose paths meets one of
    // the other kind there conflicts with no claim, and the list need not be looked at.
    std::unordered_map<std::string, std::size_t> readRoots_, writeRoots_;
    std::size_t readsAll_ = 0, writesAll_ = 0;
    void count(const Claim& claim, int by);
    bool mayConflict(const Claim& claim) const;
    std::condition_variable resumable_;
    std::vector<std::function<void()>> resumed_;  // for the gate's thread
    Commits commits_;
    bool stopping_ = false;
    std::thread thread_;  // last: starts once the rest is set up
};

}  // namespace cloud::rules
