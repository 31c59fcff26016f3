#include "data_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace cloud {

namespace {

// The pid the holder wrote into the lock file, or "" when there is none (yet).
std::string holderOf(int fd) {
    char text[32] = {};
    ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    std::string pid;
    for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i) pid += text[i];
    return pid;
}

}  // namespace

DataDirLock::DataDirLock(const std::filesystem::path& dir) {
    const std::filesystem::path file = dir / "cloud.lock";
    auto failure = [&](const std::string& what) {
        return std::runtime_error("data folder " + dir.string() + " cannot be used: " + what + ": " +
                                  std::strerror(errno));
    };
    // Not followed through a link: the lock file is the folder's own.
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) throw failure("its lock file cannot be opened");
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        bool held = errno == EWOULDBLOCK;
        auto error = failure("its lock file cannot be locked");
        std::string pid = held ? holderOf(fd_) : "";
        ::close(fd_);
        fd_ = -1;
        if (!held) throw error;
        throw DataDirInUse("data folder " + dir.string() + " is in use by another wijk-cloud or wijk" +
                               (pid.empty() ? "" : " (pid " + pid + ")") +
                               "; one data folder serves one cloud at a time",
                           dir, pid);
    }
    ::fchmod(fd_, 0600);  // private like the rest of the folder, whatever mode an older file had
    std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd_, 0) != 0 ||
        ::pwrite(fd_, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        auto error = failure("its lock file cannot be written");
        ::close(fd_);
        fd_ = -1;
        throw error;
    }
}

DataDirLock::~DataDirLock() {
    if (fd_ < 0) return;
    // Emptied while still held, so the file never names a process that has let go.
    [[maybe_unused]] int emptied = ::ftruncate(fd_, 0);
    ::close(fd_);
}

}  // namespace cloud
