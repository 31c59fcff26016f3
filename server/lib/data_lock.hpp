#pragma once
// A data folder is served by one running cloud at a time. Two processes (or two servers in one
// process) on one store would each go by their own idea of what is committed, so each takes an
// exclusive lock on the folder's lock file before it writes anything there and holds it while its
// store is open. The holder writes its pid into the file, so a refused start can name it.

#include <filesystem>
#include <stdexcept>
#include <string>

namespace cloud {

// The refusal of a folder another process holds: a program can tell it apart from other faults and
// say so in its own way (the game shows it in its window).
class DataDirInUse : public std::runtime_error {
public:
    DataDirInUse(const std::string& what, std::filesystem::path dir, std::string pid)
        : std::runtime_error(what), folder(std::move(dir)), holderPid(std::move(pid)) {}
    std::filesystem::path folder;  // the data folder
    std::string holderPid;         // the holder's pid as the lock file tells it; "" when it does not
};

class DataDirLock {
public:
    // Takes the lock on dir/cloud.lock (made 0600 when missing). Throws DataDirInUse naming the
    // folder (and the holder's pid when the file tells it) when another holds the lock, or
    // std::runtime_error saying why when the file cannot be made or locked. dir must exist.
    explicit DataDirLock(const std::filesystem::path& dir);
    ~DataDirLock();  // lets go; the file stays, emptied
    DataDirLock(const DataDirLock&) = delete;
    DataDirLock& operator=(const DataDirLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace cloud
