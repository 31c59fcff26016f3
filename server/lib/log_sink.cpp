/*
 * Log lines are formatted into a buffer and leave through writeOut(), set off by a full block, a
 * flush, a reopen or the sink's destruction. The base class holds its mutex while it calls
 * sink_it_() and flush_(), so reopen() and fileSize(), which are called from outside, take that
 * mutex themselves. File sinks are also entered as weak pointers in a global list, through which
 * reopenLogFiles() and logFileBytes() reach them without keeping them alive.
 */
#include "log_sink.hpp"

#include <fcntl.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace cloud {

namespace {

constexpr std::size_t kBlockBytes = 32 * 1024;  // written out once this much is waiting

// O_APPEND puts each write at the current end of the file, so opening an existing log adds to it.
// On failure the result is negative and errno holds the reason the callers report.
int openLogFile(const std::filesystem::path& file) {
    return ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

class BufferedSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    BufferedSink() : fd_(STDERR_FILENO) {}
    BufferedSink(int fd, std::filesystem::path file) : fd_(fd), file_(std::move(file)) {}
    // Waiting lines need the descriptor, so they go out before it is closed. Standard error
    // belongs to the process and stays open.
    ~BufferedSink() override {
        writeOut();
        if (fd_ != STDERR_FILENO) ::close(fd_);
    }

    // Writes out what waits to the file open now, then opens the file by its name again.
    void reopen() {
        std::lock_guard lock(mutex_);
        // The old descriptor gets the waiting lines first, so lines logged before a rotation stay
        // in the file that was moved away.
        writeOut();
        if (file_.empty()) return;
        int fd = openLogFile(file_);
        if (fd < 0) {
            // Said on standard error: this sink may be the one the warning would go to.
            std::string line = "wijk-cloud: cannot open the log file " + file_.string() + " again (" +
                               std::strerror(errno) + "); writing on to the old one\n";
            [[maybe_unused]] ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
            return;
        }
        ::close(fd_);
        fd_ = fd;
    }

    // Counts waiting bytes as well as those on disk; standard error or a failed fstat() gives 0.
    std::uint64_t fileSize() {
        std::lock_guard lock(mutex_);
        struct stat st {};
        return !file_.empty() && ::fstat(fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) + pending_.size()
                                                        : 0;
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        spdlog::memory_buf_t line;
        formatter_->format(msg, line);
        pending_.append(line.data(), line.size());
        // The test follows the append, so a block may pass the limit: 32,700 bytes waiting plus a
        // line of 100 makes 32,800, and all of it is written.
        if (pending_.size() >= kBlockBytes) writeOut();
    }
    void flush_() override { writeOut(); }

private:
    void writeOut() {
        std::size_t done = 0;
        while (done < pending_.size()) {
            // write() may take only part of the block; done marks where the next round goes on.
            ssize_t n = ::write(fd_, pending_.data() + done, pending_.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;  // the file is gone: the lines are dropped, nothing else can be done
            done += static_cast<std::size_t>(n);
        }
        pending_.clear();
    }
    int fd_;
    std::filesystem::path file_;  // empty: standard error, which cannot be opened again
    std::string pending_;
};

// The file sinks alive now, for reopenLogFiles().
std::mutex fileSinksMutex;
std::vector<std::weak_ptr<BufferedSink>> fileSinks;

// Strong pointers are gathered under the list's lock and f runs after its release. Slow file work
// thus doesn't block the making of loggers, and a sink can't be destroyed while f uses it.
template <class F>
void forEachFileSink(F f) {
    std::vector<std::shared_ptr<BufferedSink>> live;
    {
        std::lock_guard lock(fileSinksMutex);
        std::erase_if(fileSinks, [](const auto& weak) { return weak.expired(); });
        for (const auto& weak : fileSinks)
            if (auto sink = weak.lock()) live.push_back(std::move(sink));
    }
    for (const auto& sink : live) f(*sink);
}

}  // namespace

std::shared_ptr<spdlog::logger> makeBufferedFileLogger(const std::string& name,
                                                       const std::filesystem::path& file) {
    int fd = openLogFile(file);
    if (fd < 0) throw std::runtime_error("cannot open " + file.string() + ": " + std::strerror(errno));
    // The path is made absolute so that a later change of working directory doesn't send reopen()
    // to another place.
    auto sink = std::make_shared<BufferedSink>(fd, std::filesystem::absolute(file));
    {
        std::lock_guard lock(fileSinksMutex);
        fileSinks.push_back(sink);
    }
    auto logger = std::make_shared<spdlog::logger>(name, std::move(sink));
    logger->set_level(spdlog::level::info);
    logger->flush_on(spdlog::level::warn);
    return logger;
}

std::shared_ptr<spdlog::logger> makeBufferedStderrLogger(const std::string& name) {
    auto logger = std::make_shared<spdlog::logger>(name, std::make_shared<BufferedSink>());
    logger->flush_on(spdlog::level::warn);
    spdlog::flush_every(std::chrono::seconds(1));
    return logger;
}

void reopenLogFiles() {
    forEachFileSink([](BufferedSink& sink) { sink.reopen(); });
}

std::uint64_t logFileBytes() {
    std::uint64_t total = 0;
    forEachFileSink([&total](BufferedSink& sink) { total += sink.fileSize(); });
    return total;
}

}  // namespace cloud
