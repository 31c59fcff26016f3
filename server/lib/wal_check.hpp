#pragma once
// The store's write-ahead log, read at start before SQLite opens it. SQLite takes the frames of the
// log up to the first one it cannot read and drops the rest without a word: right for a write torn
// by a kill (it was never answered), wrong when the log's header or a frame in its middle is
// damaged, which would drop writes that were committed and answered. So the log is read here first,
// in the layout SQLite documents (a 32-byte header, then frames of a 24-byte header and one page,
// each with a checksum running on from the header through every frame before it).

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace cloud {

struct WalReport {
    enum class State {
        none,     // no log, or an empty one
        whole,    // every frame reads
        tornEnd,  // the frames read up to an end that was cut or never written: nothing committed is lost
        damaged,  // committed frames past the damage would be dropped
    };
    State state = State::none;
    std::filesystem::path file;   // the log
    std::uint64_t keptFrames = 0;  // frames SQLite keeps (up to the last whole commit before any damage)
    std::uint64_t keptBytes = 0;   // ... the length of the log they take, header included
    std::uint64_t droppedFrames = 0;   // damaged: committed frames past the damage
    std::uint64_t droppedCommits = 0;  // ... and the commits among them
    std::string damage;                // damaged: what is wrong, in words
};

// Reads database's log (database + "-wal"). Throws std::runtime_error when it cannot be read.
WalReport checkWal(const std::filesystem::path& database);

// Lets the store start from what survives of a damaged log: the log is kept whole beside it (its
// name + ".damaged-" + the time, mode 0600) and the store's log is cut after its last whole commit
// before the damage (removed when its header is the damage); the log's index (-shm) is removed, so
// SQLite builds it again. Returns the copy's path. Throws std::runtime_error when it cannot.
std::filesystem::path setDamagedWalAside(const WalReport& report);

// A start refused for a damaged log: a program can tell it apart and say so in its own way (the game
// shows it in its window).
class DamagedLog : public std::runtime_error {
public:
    DamagedLog(const std::string& what, WalReport report) : std::runtime_error(what), report(std::move(report)) {}
    WalReport report;
};

}  // namespace cloud
