#pragma once
// Answers of small reads, kept by the storage key of their path, so that a read of a value that
// has not changed skips the store. Thread-safe.
//
// Soundness: the store's writer calls invalidate() with what a commit touched after the commit and
// before any write of it is answered. A touched key voids the answers at that key and above it, and
// those below it too when its whole subtree was replaced. A read takes a ticket before it reads the
// store and may fill its answer in only if no overlapping key was touched since: an answer read from
// a state older than a commit is either refused or voided by that commit's invalidate(), which ends
// before the commit's writes are answered. So a read served from here sees every write answered
// before it began, as one served by the store does.
//
// Each thread uses a shard of its own (threads are spread over the shards), so hits on one hot key
// from many serving threads do not fight over one lock; a commit voids in every shard.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store.hpp"

namespace cloud {

class AnswerCache {
public:
    using Touched = TouchedKey;  // what a commit changed

    // maxBytes: keys and answers of all shards together; answers longer than maxAnswerBytes are not kept.
    explicit AnswerCache(std::size_t maxBytes = 16u << 20, std::size_t maxAnswerBytes = 4096,
                         std::size_t shards = 16);
    ~AnswerCache();
    AnswerCache(const AnswerCache&) = delete;
    AnswerCache& operator=(const AnswerCache&) = delete;

    using Ticket = std::uint64_t;
    // The kept answer at key, if any, into out. Otherwise the ticket to fill with, taken here,
    // before the store is read.
    bool find(const std::string& key, std::string& out, Ticket& ticket);
    // Keeps the answer read at key after find() gave ticket, unless a commit since then touched an
    // overlapping key (or too many commits came to tell) or the answer is too long.
    void fill(const std::string& key, std::string_view answer, Ticket ticket);
    void invalidate(const std::vector<Touched>& touched);

    std::size_t maxAnswerBytes() const { return maxAnswer_; }

private:
    struct Shard;
    struct Log;
    Shard& mine();

    std::size_t maxAnswer_;
    std::unique_ptr<Log> log_;
    std::vector<std::unique_ptr<Shard>> shards_;
};

}  // namespace cloud
