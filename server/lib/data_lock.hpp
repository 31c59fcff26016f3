#pragma once
// A data folder is served by one running cloud at a time. Two processes (or two servers in one
// process) on one store would each go by their own idea of what is committed, so each takes an
// exclusive lock on the folder's lock file before it writes anything there and holds it while its
// store is open. The holder writes its pid into the file, so a refused start can name it.

#include <filesystem>

namespace cloud {

class DataDirLock {
public:
    // Takes the lock on dir/cloud.lock (made 0600 when missing). Throws std::runtime_error naming
    // the folder (and the holder's pid when the file tells it) when another holds the lock, or
    // saying why when the file cannot be made or locked. dir must exist.
    explicit DataDirLock(const std::filesystem::path& dir);
    ~DataDirLock();  // lets go; the file stays, emptied
    DataDirLock(const DataDirLock&) = delete;
    DataDirLock& operator=(const DataDirLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace cloud
